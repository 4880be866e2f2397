#pragma once
// The content faults a run meets at start-up, gathered from the app root once
// the first scene has been built: the executable stops on them instead of
// letting the player walk into a scene that cannot play.

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/value.h"
#include "game/core/level_config_manager.h"

namespace game {

/// Every fault of freshly read level scripts and scene order, each with its file and JSON path.
std::vector<engine::ContentError> LevelContentErrors(const LevelContent& content);

/// Every fault of the level scripts, the scene order and the faces that the live app root met
/// while loading, each with its file and JSON path; empty without an app root.
std::vector<engine::ContentError> StartUpContentErrors();

}  // namespace game
