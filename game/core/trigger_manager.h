#pragma once
// The idle trigger source: when the screen has not been touched for a while,
// a NoUserInput trigger goes on the event bus and the level script's idle
// phase plays. Lives on the app root; its times cross scene changes, so an
// idle spell begun in one scene can bring the trigger in the next.

#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace game {

class EventManager;
class GameDataManager;
class LevelPhaseManager;

class TriggerManager : public engine::Component {
public:
    /// Idle seconds before the first idle trigger of the run.
    float secondsUntilNoUserInputTrigger = 0;
    /// Least seconds between later idle triggers, and the idle time they need.
    float secondsBetweenNoUserInputTriggers = 0;
    /// Game-clock seconds of the last touch.
    float lastUserInputAt = 0;
    /// Game-clock seconds of the last idle trigger; 0 for never.
    float lastNoUserInputTriggeredAt = 0;
    EventManager* eventManager = nullptr;
    GameDataManager* gameDataManager = nullptr;
    LevelPhaseManager* levelPhaseManager = nullptr;

    /// Play the touch sampling does not see (keys steering a ball): levels that take it as play
    /// report it here, so the player is not told off for being idle.
    void NoteUserInput();
    /// NoteUserInput on the live app root's source, if there is one.
    static void NoteUserInputOnRoot();

    static void Reflect(engine::FieldList<TriggerManager>& f) {
        f("secondsUntilNoUserInputTrigger", &TriggerManager::secondsUntilNoUserInputTrigger)(
            "secondsBetweenNoUserInputTriggers", &TriggerManager::secondsBetweenNoUserInputTriggers);
    }

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace game
