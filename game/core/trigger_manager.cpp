/*
 * Turns a spell without touches into NoUserInput triggers on the event bus. Each Update stamps the
 * input time while a touch is active, then compares the clock with that stamp and with the last
 * trigger.
 */
#include "game/core/trigger_manager.h"

#include "engine/core/engine.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_phase_manager.h"
#include "game/core/touch_adapter.h"

namespace game {

void TriggerManager::Awake() {
    // On a duplicate root the pointers stay null, and Update then stops at its eventManager test.
    if (AppManager::IsOnDuplicateRoot(*this)) return;
    eventManager = GetComponent<EventManager>();
    gameDataManager = GetComponent<GameDataManager>();
    levelPhaseManager = GetComponent<LevelPhaseManager>();
}

void TriggerManager::NoteUserInput() { lastUserInputAt = static_cast<float>(engine().time().time); }

void TriggerManager::NoteUserInputOnRoot() {
    if (AppManager* root = AppManager::Instance.Get())
        if (root->triggerManager) root->triggerManager->NoteUserInput();
}

void TriggerManager::Update() {
    const float now = static_cast<float>(engine().time().time);
    // Any finger, or the primary mouse button pressed, held or released this frame.
    if (GetTouchAdapter(*this).isTouched()) lastUserInputAt = now;
    if (gameDataManager && gameDataManager->appData.hasCompletedGame) return;

    bool due;
    // With limits of 10 and 30 and the last input at 5, the first trigger is due just after 15. If
    // it goes out at 15.1, the next is due after 45.1, provided no touch comes between.
    if (lastNoUserInputTriggeredAt <= 0)
        due = now - lastUserInputAt > secondsUntilNoUserInputTrigger;
    else
        due = now - lastNoUserInputTriggeredAt > secondsBetweenNoUserInputTriggers &&
              now - lastUserInputAt > secondsBetweenNoUserInputTriggers;
    if (!due || !eventManager) return;
    lastNoUserInputTriggeredAt = now;
    // Held back, not dropped for good: the next try comes after the usual spacing.
    if (levelPhaseManager && levelPhaseManager->HoldsBackIdleTriggers()) return;
    eventManager->CreateTrigger(TriggerType::NoUserInput);
}

}  // namespace game
