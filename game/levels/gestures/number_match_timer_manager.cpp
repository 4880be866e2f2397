/*
 * Runs a looping counter beside the level script and lights a button only when it is tapped on its
 * own number. Tick changes currentTimerNumber and OnTap compares against it, so the two share that
 * one field. ShowLevel gives each button its index as id, which NumberOf turns back into the
 * number.
 */
#include "game/levels/gestures/number_match_timer_manager.h"

#include <string>

#include "engine/core/engine.h"

namespace game {

void NumberMatchTimerManager::Start() {
    AbstractLevelManager::Start();
    StartRoutine(Tick(), std::string(SCENE_ROUTINE) + ": the counter");
}

engine::Routine NumberMatchTimerManager::Tick() {
    for (;;) {
        currentTimerNumber = currentTimerNumber >= HIGHEST_NUMBER ? 1 : currentTimerNumber + 1;
        if (engine::TextMesh* text = timerText.Get()) text->text = std::to_string(currentTimerNumber);
        // Timed from the actual tick, so a long frame delays the counter but never makes it skip:
        // after 2.5 seconds it still moves on by one.
        const double tickedAt = engine().time().time;
        engine::WaitUntil second{[this, tickedAt] { return engine().time().time - tickedAt >= TICK_SECONDS; }};
        co_await second;
    }
}

engine::Routine NumberMatchTimerManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    for (int i = 0; i < static_cast<int>(numbersToMatch.size()); ++i)
        AddButton({.id = std::to_string(i),
                   .label = std::to_string(numbersToMatch[static_cast<size_t>(i)]),
                   .cells = {2 + 5 * i, 8, 5 + 5 * i, 11}});
}

engine::Routine NumberMatchTimerManager::DestroyLevel() {
    // Through the ground's removal: a finger still on a button reaches nothing once it has gone.
    return RemoveAll(REMOVE_DELAY_SECONDS, 0);
}

int NumberMatchTimerManager::NumberOf(const Touchable& button) const {
    // Relies on the numeric ids from ShowLevel; stoi throws on other text and at() on an index
    // outside the list.
    const size_t index = static_cast<size_t>(std::stoi(button.id));
    return numbersToMatch.at(index);
}

void NumberMatchTimerManager::OnTap(Touchable& button) {
    if (!button.ArePixelsOn()) {
        if (currentTimerNumber == NumberOf(button)) {
            button.TurnOnNow();
        } else {
            // A wrong tap also clears buttons lit earlier, while tapping a lit button changes
            // nothing.
            for (const auto& each : Buttons())
                if (Button* b = each.Get()) b->TurnOffNow();
        }
    }
    if (AllButtonsLit()) Complete();
}

}  // namespace game
