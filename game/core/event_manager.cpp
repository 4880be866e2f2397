/*
 * Turns each request into a direct delivery to that event's handlers, which have run by the time
 * the call returns. Arguments taken by reference reach handlers as the caller's own objects, so a
 * handler that needs them later must copy them.
 */
#include "game/core/event_manager.h"

#include "engine/core/log.h"

namespace game {

std::string EventManager::TriggerLogLine(TriggerType triggerType, const std::vector<std::string>& parameters) {
    std::string line = "Trigger created - ";
    line += TriggerTypeName(triggerType);
    line += " - ";
    // Parameters "a" and "b" end the line with "a,b"; an empty list leaves it ending in " - ".
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0) line += ',';
        line += parameters[i];
    }
    return line;
}

void EventManager::CreateTrigger(TriggerType triggerType, const std::vector<std::string>& parameters) {
    // Logged before delivery, so a trigger created by a handler appears after the one that caused
    // it.
    engine::Log::Info(TriggerLogLine(triggerType, parameters), "events");
    OnTriggerCreated.Raise(triggerType, parameters);
}

void EventManager::RequestSceneChange(const std::string& sceneName) { OnSceneChangeRequested.Raise(sceneName); }

void EventManager::RequestScreenChange(const ScreenChange& screenChange) { OnScreenChangeRequested.Raise(screenChange); }

void EventManager::FinishScreenChangeTyping(const ScreenChange& screenChange) {
    OnScreenChangeFinishedTyping.Raise(screenChange);
}

void EventManager::StartAction(const std::string& action) { OnActionStarted.Raise(action); }

void EventManager::StartLevel(const std::string& name, const SceneFlow& sceneFlow, bool isPlayable) {
    OnLevelStarted.Raise(name, sceneFlow, isPlayable);
}

void EventManager::FinishLevel(const std::string& name, int32_t durationSeconds) {
    OnLevelFinished.Raise(name, durationSeconds);
}

}  // namespace game
