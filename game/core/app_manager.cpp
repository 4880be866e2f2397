#include "game/core/app_manager.h"

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/core/level_phase_manager.h"
#include "game/core/trigger_manager.h"
#include "game/screen/screen_file_manager.h"

namespace game {

LiveInstance<AppManager> AppManager::instance;

bool AppManager::IsOnDuplicateRoot(const engine::Component& component) {
    AppManager* live = instance;
    return live && &live->gameObject() != &component.gameObject();
}

void AppManager::Awake() {
    if (AppManager* live = instance; live && live != this) {
        // A later scene's copy: the first root and its state carry on.
        engine().Destroy(&gameObject());
        return;
    }
    engine().DontDestroyOnLoad(&gameObject());
    instance = this;
    eventManager = GetComponent<EventManager>();
    triggerManager = GetComponent<TriggerManager>();
    levelPhaseManager = GetComponent<LevelPhaseManager>();
    screenFileManager = GetComponent<ScreenFileManager>();
    levelConfigManager = GetComponent<LevelConfigManager>();
    gameDataManager = GetComponent<GameDataManager>();
    audioManager = GetComponent<AudioManager>();
}

void AppManager::OnDestroy() { instance.ClearIf(this); }

}  // namespace game
