#pragma once
// What the character says in each scene and which scene follows which: read
// once when the app root is created, kept for the whole run.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/resources.h"
#include "game/core/level_content.h"

namespace game {

class AppManager;

/// Every level script and the scene order, as read from the content folder.
struct LevelContent {
    std::vector<LevelConfig> levelConfigs;
    std::vector<SceneFlow> sceneFlows;  // numbered
    /// Every fault of every file; the content is unusable unless this is empty.
    std::vector<engine::ContentError> errors;
};

/// Reads every script of the folder "LevelConfigs" (in listing order) and the resource "scene-flows".
LevelContent LoadLevelContent(const engine::Resources& resources);

class LevelConfigManager : public engine::Component {
public:
    static constexpr std::string_view LEVEL_CONFIG_DIRECTORY = "LevelConfigs";
    static constexpr std::string_view SCENE_FLOWS_FILE = "scene-flows";

    /// The script of the running scene; null until the first ActivateLevelConfig. Points into levelConfigs.
    const LevelConfig* currentLevelConfig = nullptr;
    std::vector<LevelConfig> levelConfigs;
    std::vector<SceneFlow> sceneFlows;
    AppManager* appManager = nullptr;
    /// Faults met while loading (each also logged as an error line).
    std::vector<engine::ContentError> loadErrors;

    /// Makes the one script for the active scene current; throws LevelContentError if there is none or several.
    void ActivateLevelConfig();
    /// The current script if it is `name`'s, else the one loaded script of that name (throws LevelContentError).
    const LevelConfig& GetCurrentOrByName(const std::string& name) const;
    /// The scene after `currentScene` (marks the demo completed when it ends there). Throws LevelContentError.
    std::string GetNextScene(const std::string& currentScene);
    /// Override `index` of `currentScene`'s entry; throws std::out_of_range past the list, LevelContentError
    /// when the scene has no entry or several.
    std::string GetNextSceneOverride(const std::string& currentScene, size_t index) const;
    /// Whether entry `index` may be chosen as a successor (reads the save data's demo mode).
    bool IsPlayableSceneFlow(size_t index) const;
    /// The scene order; valid for the manager's life.
    const std::vector<SceneFlow>& GetSceneFlows() const { return sceneFlows; }

    /// Replaces the loaded content (loading, and tests that build content in code).
    void SetContent(LevelContent content);

protected:
    void Awake() override;

private:
    bool IsDemoMode() const;
};

}  // namespace game
