/*
 * Loads the level scripts and the scene order, then answers which script is running and which
 * scene comes next. Awake gathers content and faults together and hands them to SetContent, which
 * replaces everything held so far. Lookups by scene name insist on exactly one match and throw
 * otherwise. The choice of the next scene is left to the free functions on the scene order, with
 * demo mode read from the save data at each call, and reaching the end of the demo is written back
 * to that data.
 */
#include "game/core/level_config_manager.h"

#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/game_data_manager.h"

namespace game {

namespace {

// Goes on after the first match, so that a second script for the scene is reported instead of
// silently ignored. The reference points into `configs` and lasts only as long as its elements
// stay put.
const LevelConfig& FindOneConfig(const std::vector<LevelConfig>& configs, std::string_view sceneName) {
    const LevelConfig* found = nullptr;
    for (const LevelConfig& c : configs) {
        if (c.SceneName != sceneName) continue;
        if (found) throw LevelContentError("More than one level script for scene \"" + std::string(sceneName) + "\"");
        found = &c;
    }
    if (!found) throw LevelContentError("No level script for scene \"" + std::string(sceneName) + "\"");
    return *found;
}

}  // namespace

LevelContent LoadLevelContent(const engine::Resources& resources) {
    LevelContent content;
    const std::string folder(LevelConfigManager::LEVEL_CONFIG_DIRECTORY);
    // Faults are collected and the loop goes on, so one start lists the faults of every file. A
    // script with a fault adds its errors but no config.
    for (const auto& entry : resources.List(folder, ".json")) {
        const std::string fileName = entry.name + ".json";
        auto text = resources.LoadText(entry.name);
        if (!text) {
            content.errors.push_back({fileName, "", "cannot be read"});
            continue;
        }
        auto result = LoadLevelConfig(*text, fileName);
        if (result.Ok())
            content.levelConfigs.push_back(std::move(*result.value));
        else
            content.errors.insert(content.errors.end(), result.errors.begin(), result.errors.end());
    }
    const std::string flowsName(LevelConfigManager::SCENE_FLOWS_FILE);
    if (auto text = resources.LoadText(flowsName)) {
        auto result = LoadSceneFlowCollection(*text, flowsName + ".json");
        if (result.Ok())
            content.sceneFlows = std::move(result.value->SceneFlows);
        else
            content.errors.insert(content.errors.end(), result.errors.begin(), result.errors.end());
    } else {
        content.errors.push_back({flowsName + ".json", "", "missing"});
    }
    NumberLevels(content.sceneFlows);
    return content;
}

void LevelConfigManager::Awake() {
    if (AppManager::IsOnDuplicateRoot(*this)) return;
    appManager = GetComponent<AppManager>();
    SetContent(LoadLevelContent(engine().resources()));
    for (const auto& e : loadErrors) engine::Log::Error(e.ToString(), "content");
}

void LevelConfigManager::SetContent(LevelContent content) {
    // Cleared first because it points into the levelConfigs about to be replaced.
    currentLevelConfig = nullptr;
    levelConfigs = std::move(content.levelConfigs);
    sceneFlows = std::move(content.sceneFlows);
    loadErrors = std::move(content.errors);
}

void LevelConfigManager::ActivateLevelConfig() {
    // If the lookup throws, the assignment does not happen and the previous script stays current.
    currentLevelConfig = &FindOneConfig(levelConfigs, engine().activeSceneName());
}

const LevelConfig& LevelConfigManager::GetCurrentOrByName(const std::string& name) const {
    if (currentLevelConfig && currentLevelConfig->SceneName == name) return *currentLevelConfig;
    return FindOneConfig(levelConfigs, name);
}

bool LevelConfigManager::IsDemoMode() const {
    // Without an app manager or its data manager the game counts as not in demo mode.
    const GameDataManager* data = appManager ? appManager->gameDataManager : nullptr;
    return data && data->appData.isDemoMode;
}

std::string LevelConfigManager::GetNextScene(const std::string& currentScene) {
    NextSceneChoice choice = ChooseNextScene(sceneFlows, currentScene, IsDemoMode());
    // The next scene is already chosen here; this only records the completion, and saves the first
    // time alone.
    if (choice.completedDemo && appManager && appManager->gameDataManager) {
        GameDataManager& data = *appManager->gameDataManager;
        // Written at once: a web player who reloads at the end of the demo keeps it.
        if (!data.appData.hasCompletedDemo) {
            data.appData.hasCompletedDemo = true;
            data.Save();
        }
    }
    return choice.scene;
}

std::string LevelConfigManager::GetNextSceneOverride(const std::string& currentScene, size_t index) const {
    // FindSceneFlowIndex throws for an unknown scene, so the subscript is in range.
    const SceneFlow& flow = sceneFlows[FindSceneFlowIndex(sceneFlows, currentScene)];
    if (index >= flow.NextSceneOverrides.size())
        throw std::out_of_range("Scene \"" + currentScene + "\" has no next-scene override " + std::to_string(index));
    return flow.NextSceneOverrides[index];
}

bool LevelConfigManager::IsPlayableSceneFlow(size_t index) const {
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    return game::IsPlayableSceneFlow(sceneFlows, index, IsDemoMode());
}

}  // namespace game
