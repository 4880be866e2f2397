#include "game/core/trigger_manager.h"

#include "engine/core/engine.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/world/touch_adapter.h"

namespace game {

void TriggerManager::Awake() {
    if (AppManager::IsOnDuplicateRoot(*this)) return;
    eventManager = GetComponent<EventManager>();
    gameDataManager = GetComponent<GameDataManager>();
}

void TriggerManager::Update() {
    const float now = static_cast<float>(engine().time().time);
    // Any finger, or the primary mouse button pressed, held or released this frame.
    if (GetTouchAdapter(*this).isTouched()) lastUserInputAt = now;
    if (gameDataManager && gameDataManager->appData.hasCompletedGame) return;

    bool due;
    if (lastNoUserInputTriggeredAt <= 0)
        due = now - lastUserInputAt > secondsUntilNoUserInputTrigger;
    else
        due = now - lastNoUserInputTriggeredAt > secondsBetweenNoUserInputTriggers &&
              now - lastUserInputAt > secondsBetweenNoUserInputTriggers;
    if (!due || !eventManager) return;
    lastNoUserInputTriggeredAt = now;
    eventManager->CreateTrigger(TriggerType::NoUserInput);
}

}  // namespace game
