#pragma once
// Checks all of the game's content at once, as the game would meet it, and
// reports every fault with its file and JSON path: broken formats, scenes and
// scripts that do not match up, trigger and action words no level raises or
// answers, faces with no image, scene files that do not build.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/value.h"

namespace game {

/// Every fault of the content folder `contentDir`; empty when all is well. `registerMore` adds
/// component types beyond the game's (tests use it for levels of their own).
std::vector<engine::ContentError> CheckContent(
    const std::filesystem::path& contentDir,
    const std::function<void(engine::ComponentRegistry&)>& registerMore = {});

}  // namespace game
