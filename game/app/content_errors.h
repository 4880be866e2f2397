#pragma once
// The content faults a run meets at start-up, gathered from the app root once
// the first scene has been built: the executable stops on them instead of
// letting the player walk into a scene that cannot play, a face that is not
// there or a game with no text.

#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/value.h"
#include "game/core/level_config_manager.h"

namespace game {

/// Every fault of freshly read level scripts and scene order, each with its file and JSON path.
std::vector<engine::ContentError> LevelContentErrors(const LevelContent& content);

/// Every screen change of `config` (read from `file`) that shows a face with no image among `faces`.
std::vector<engine::ContentError> MissingFaceErrors(const LevelConfig& config, const std::string& file,
                                                    const std::set<std::string>& faces);

/// Every fault of the level scripts, the scene order and the faces that the live app root met
/// while loading, of the faces the scripts show and of the font the text is drawn in, each with
/// its file and JSON path; empty without an app root.
std::vector<engine::ContentError> StartUpContentErrors();

}  // namespace game
