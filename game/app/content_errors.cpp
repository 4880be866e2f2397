#include "game/app/content_errors.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/screen/screen_file_manager.h"

namespace game {

std::vector<engine::ContentError> LevelContentErrors(const LevelContent& content) {
    std::vector<engine::ContentError> errors = content.errors;
    // The loaded scripts carry no file names; the content keeps one script per scene, named after it.
    std::map<std::string, int> scripts;
    for (const LevelConfig& config : content.levelConfigs) {
        const std::string file = "LevelConfigs/" + config.SceneName + ".json";
        for (auto& e : CheckLevelConfig(config, file)) errors.push_back(std::move(e));
        ++scripts[config.SceneName];
    }
    SceneFlowCollection order;
    order.SceneFlows = content.sceneFlows;
    for (auto& e : CheckSceneFlows(order, "scene-flows.json")) errors.push_back(std::move(e));
    // A scene of the order without exactly one script cannot start.
    for (size_t i = 0; i < content.sceneFlows.size(); ++i) {
        const std::string& scene = content.sceneFlows[i].Scene;
        const int n = scripts.count(scene) ? scripts[scene] : 0;
        // A script that could not be read has said so already: its scene missing one follows from that.
        const std::string file = "LevelConfigs/" + scene + ".json";
        const bool unreadable = n == 0 && std::any_of(content.errors.begin(), content.errors.end(),
                                                      [&](const engine::ContentError& e) { return e.file == file; });
        if (n != 1 && !scene.empty() && !unreadable)
            errors.push_back({"scene-flows.json", "/SceneFlows/" + std::to_string(i) + "/Scene",
                              "scene \"" + scene + "\" has " + std::to_string(n) + " level scripts, needs one"});
    }
    return errors;
}

std::vector<engine::ContentError> StartUpContentErrors() {
    std::vector<engine::ContentError> errors;
    AppManager* root = AppManager::Instance.Get();
    if (!root) return errors;
    if (const LevelConfigManager* levels = root->levelConfigManager)
        errors = LevelContentErrors({levels->levelConfigs, levels->sceneFlows, levels->loadErrors});
    if (const ScreenFileManager* faces = root->screenFileManager)
        errors.insert(errors.end(), faces->loadErrors.begin(), faces->loadErrors.end());
    return errors;
}

}  // namespace game
