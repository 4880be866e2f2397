#pragma once
// The character's voice across the whole game: a line is said once in all the
// scripts (a joke told twice is no joke), and every level has something to say
// to a player who stops touching it.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/value.h"
#include "game/core/level_content.h"

namespace game {

/// A fault at every line that another place already says (compared without case and extra spaces),
/// naming the first place.
void CheckLinesAreSaidOnce(const std::vector<LevelConfig>& configs,
                           const std::function<std::string(const LevelConfig&)>& fileOf,
                           std::vector<engine::ContentError>& errors);

/// A fault for every level of the order without idle remarks (a NoUserInput phase with lines). The
/// last level of the order is left alone: it closes the game, when idle remarks have stopped.
void CheckIdleRemarks(const std::vector<LevelConfig>& configs, const std::vector<SceneFlow>& flows,
                      const std::function<std::string(const LevelConfig&)>& fileOf,
                      std::vector<engine::ContentError>& errors);

}  // namespace game
