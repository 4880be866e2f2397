#include "game/app/content_errors.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "game/app/asset_check.h"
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

std::vector<engine::ContentError> MissingFaceErrors(const LevelConfig& config, const std::string& file,
                                                    const std::set<std::string>& faces) {
    std::vector<engine::ContentError> errors;
    for (size_t p = 0; p < config.Phases.size(); ++p) {
        const auto& collections = config.Phases[p].ScreenChangeCollections;
        for (size_t c = 0; c < collections.size(); ++c)
            for (size_t s = 0; s < collections[c].ScreenChanges.size(); ++s) {
                const std::string& face = collections[c].ScreenChanges[s].FaceType;
                // A name that is no face at all is the script's own format fault, reported with it.
                if (!FaceTypeFromName(face) || faces.count(face)) continue;
                errors.push_back({file,
                                  "/Phases/" + std::to_string(p) + "/ScreenChangeCollections/" + std::to_string(c) +
                                      "/ScreenChanges/" + std::to_string(s) + "/FaceType",
                                  "no face image named \"" + face + "\""});
            }
    }
    return errors;
}

std::vector<engine::ContentError> StartUpContentErrors() {
    std::vector<engine::ContentError> errors;
    AppManager* root = AppManager::Instance.Get();
    if (!root) return errors;
    const LevelConfigManager* levels = root->levelConfigManager;
    if (levels) errors = LevelContentErrors({levels->levelConfigs, levels->sceneFlows, levels->loadErrors});
    if (const ScreenFileManager* faces = root->screenFileManager) {
        errors.insert(errors.end(), faces->loadErrors.begin(), faces->loadErrors.end());
        // A face a script shows that has no image would leave the face screen dark mid-line.
        std::set<std::string> names;
        for (const ScreenFile& file : faces->screenFiles) names.insert(file.Name);
        if (levels)
            for (const LevelConfig& config : levels->levelConfigs)
                for (auto& e : MissingFaceErrors(config, "LevelConfigs/" + config.SceneName + ".json", names))
                    errors.push_back(std::move(e));
    }
    // Without its font the game plays every scene with no text at all.
    for (auto& e : CheckFonts(root->engine().resources())) errors.push_back(std::move(e));
    return errors;
}

}  // namespace game
