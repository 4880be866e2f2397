#pragma once
// Whether every line a script types fits the text screen: each line is laid
// out with the game's font in the typed text of the shared level frame, and
// a line whose wrapped height is more than the text box is a fault.

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/value.h"
#include "game/core/level_content.h"

namespace game {

/// Appends a fault for every screen change of `configs` whose text overflows the typed text of the
/// template "LevelFrame" (a content without that template, its text mesh or a font is not measured).
void CheckLinesFit(engine::Engine& engine, const std::vector<LevelConfig>& configs,
                   const std::function<std::string(const LevelConfig&)>& fileOf,
                   std::vector<engine::ContentError>& errors);

}  // namespace game
