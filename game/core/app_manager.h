#pragma once
// The app root: the one object that lives for the whole run and carries the
// core managers. Every scene may carry its own copy so that any scene can be
// started on its own while developing; the first copy wins and every later one
// removes itself at creation, before its managers do anything.
//
// AppManager must be the first component of the root object: the managers'
// creation steps run in component order and read `AppManager::Instance`.

#include "engine/core/object.h"
#include "game/core/live_instance.h"

namespace game {

class EventManager;
class TriggerManager;
class LevelPhaseManager;
class ScreenFileManager;
class LevelConfigManager;
class GameDataManager;
class AudioManager;

class AppManager : public engine::Component {
public:
    /// The live app root; reads empty before the first root is created and after it is destroyed.
    static LiveInstance<AppManager> Instance;

    // Siblings on the root object, found at creation; they live and die with this component.
    EventManager* eventManager = nullptr;
    TriggerManager* triggerManager = nullptr;
    LevelPhaseManager* levelPhaseManager = nullptr;
    /// Set by the ScreenFileManager of this root itself: the faces belong to a layer above this one.
    ScreenFileManager* screenFileManager = nullptr;
    LevelConfigManager* levelConfigManager = nullptr;
    GameDataManager* gameDataManager = nullptr;
    AudioManager* audioManager = nullptr;

    /// True when `component` sits on a later copy of the app root that is removing itself
    /// (or on no root while another one lives): its set-up must not run.
    static bool IsOnDuplicateRoot(const engine::Component& component);

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace game
