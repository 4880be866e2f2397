#include "game/core/trigger_manager.h"

#include "engine/core/engine.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"

namespace game {

bool IsScreenTouched(const engine::Input& input) {
    // The single-touch reading: finger 0 if any, else mouse button 0; an unfilled (0, 0) is no touch.
    engine::Vector2 position;
    if (input.touchCount() > 0)
        position = input.GetTouch(0).position;
    else if (input.GetMouseButtonDown(0) || input.GetMouseButton(0) || input.GetMouseButtonUp(0))
        position = input.mousePosition();
    else
        return false;
    return position.x != 0 || position.y != 0;
}

void TriggerManager::Awake() {
    if (AppManager::IsOnDuplicateRoot(*this)) return;
    eventManager = GetComponent<EventManager>();
    gameDataManager = GetComponent<GameDataManager>();
}

void TriggerManager::Update() {
    const float now = static_cast<float>(engine().time().time);
    if (IsScreenTouched(engine().input())) lastUserInputAt = now;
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
