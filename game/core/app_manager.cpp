/*
 * Keeps one app root alive across scene loads and hands its managers to the rest of the game. The
 * first copy to wake claims `Instance` and looks up its siblings; a later copy only destroys its
 * own object.
 */
#include "game/core/app_manager.h"

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/core/level_phase_manager.h"
#include "game/core/trigger_manager.h"

namespace game {

LiveInstance<AppManager> AppManager::Instance;

// Compares objects, not components, so a sibling manager can ask about itself. With no live root
// the answer is false.
bool AppManager::IsOnDuplicateRoot(const engine::Component& component) {
    AppManager* live = Instance;
    return live && &live->gameObject() != &component.gameObject();
}

void AppManager::Awake() {
    if (AppManager* live = Instance; live && live != this) {
        // A later scene's copy: the first root and its state carry on.
        engine().Destroy(&gameObject());
        return;
    }
    engine().DontDestroyOnLoad(&gameObject());
    // Set before the siblings wake: AudioManager copies this pointer in its own Awake.
    Instance = this;
    eventManager = GetComponent<EventManager>();
    triggerManager = GetComponent<TriggerManager>();
    levelPhaseManager = GetComponent<LevelPhaseManager>();
    levelConfigManager = GetComponent<LevelConfigManager>();
    gameDataManager = GetComponent<GameDataManager>();
    audioManager = GetComponent<AudioManager>();
}

void AppManager::OnDestroy() { Instance.ClearIf(this); }

}  // namespace game
