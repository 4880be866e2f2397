#pragma once
// The content's scene order, read as the game reads it, for the tables that
// run over every scene or every level of it.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/level_content.h"
#include "game/level_base/abstract_level_manager.h"

namespace level_play {

/// The scene order the content gives; empty when it does not load.
inline std::vector<game::SceneFlow> ContentSceneOrder() {
    std::ifstream file(WOMPY_CONTENT_DIR "/scene-flows.json");
    std::stringstream text;
    text << file.rdbuf();
    auto flows = game::LoadSceneFlowCollection(text.str(), "scene-flows.json");
    return flows.Ok() ? flows.value->SceneFlows : std::vector<game::SceneFlow>{};
}

/// Every scene of the order, menus and secrets included.
inline std::vector<std::string> OrderedScenes() {
    std::vector<std::string> scenes;
    for (const auto& flow : ContentSceneOrder()) scenes.push_back(flow.Scene);
    return scenes;
}

/// The levels of the order a player who never unlocks a secret plays, in order.
inline std::vector<std::string> OrderedLevels() {
    std::vector<std::string> levels;
    for (const auto& flow : ContentSceneOrder())
        if (!flow.IsMenuLevel && !flow.IsSecretLevel && game::AbstractLevelManager::IsPlayableSceneName(flow.Scene))
            levels.push_back(flow.Scene);
    return levels;
}

}  // namespace level_play
