#include "game/levels/gestures/countdown_to_zero_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/core/engine.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"

namespace game {

namespace {

/// Seconds with two decimals and at least one digit before the point ("0.15", "-0.15").
std::string TwoDecimals(float seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(seconds));
    return text;
}

ScreenChange Line(const char* face, std::string text) {
    ScreenChange change;
    change.FaceType = face;
    change.Text = std::move(text);
    change.IsCustom = true;
    return change;
}

}  // namespace

double CountdownToZeroManager::Now() const { return engine().time().time; }

std::string CountdownToZeroManager::CounterText(float secondsLeft) {
    if (secondsLeft < HIDE_NUMBER_AT) return HIDDEN_TEXT;
    return std::to_string(static_cast<int>(secondsLeft + 1));
}

ScreenChange CountdownToZeroManager::Verdict(float secondsLeft, float frameSeconds) {
    if (std::fabs(secondsLeft) <= std::max(PERFECT_THRESHOLD, frameSeconds / 2)) return Line("Shock", "Oh wow - perfect!");
    if (std::fabs(secondsLeft) <= CORRECT_THRESHOLD)
        return Line("Smile", "You did it!\n\n" + TwoDecimals(secondsLeft) + " seconds left");
    if (secondsLeft > 0) return Line("Meh", "Too early\n\n" + TwoDecimals(secondsLeft) + " seconds left");
    return Line("Meh", "Too late");
}

engine::Routine CountdownToZeroManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    AddButton({.id = BUTTON_ID, .label = "10", .cells = {4, 4, 11, 11}, .fontSize = BUTTON_FONT_SIZE});
}

engine::Routine CountdownToZeroManager::Play() {
    while (!IsComplete()) {
        co_await CountDown();
        co_await CheckResult();
    }
}

void CountdownToZeroManager::ResetTimer() {
    countdownStartedAt = Now();
    counter = COUNTDOWN_FROM;
    isCounterEnabled = true;
}

engine::Routine CountdownToZeroManager::CountDown() {
    ResetTimer();
    // Every frame, after the frame's presses: a press stops the count, else it shows what is left,
    // and a second past zero it stops by itself.
    for (;;) {
        co_await engine::NextFrame{};
        if (!isCounterEnabled) co_return;
        counter = static_cast<float>(countdownStartedAt - Now()) + COUNTDOWN_FROM;
        if (counter <= -TIMEOUT_AFTER_ZERO) co_return;
        if (Button* button = CountdownButton()) button->SetText(CounterText(counter));
    }
}

void CountdownToZeroManager::OnTap(Touchable&) {
    // The count running shows at the press; a press while a verdict is up is not heard.
    isCounterEnabled = false;
}

engine::Routine CountdownToZeroManager::CheckResult() {
    isCounterEnabled = false;
    const float left = static_cast<float>(countdownStartedAt - Now()) + COUNTDOWN_FROM;
    const ScreenChange verdict = Verdict(left, static_cast<float>(engine().time().deltaTime));
    Say(verdict.FaceType, verdict.Text);
    if (std::fabs(left) <= CORRECT_THRESHOLD) {
        // Won like every level: LevelComplete, the finish recorded, the button taken away, and the
        // way out once the verdict has been read. The pause comes before the leave, as a script's
        // last line's does, so the menu button still leads home meanwhile.
        Complete();
        TearDown();
        StartRoutine(LeaveAfterTheVerdict(), WIN_PAUSE_ROUTINE);
        co_return;
    }
    co_await engine::WaitForSeconds{left > 0 ? EARLY_PAUSE_SECONDS : LATE_PAUSE_SECONDS};
}

engine::Routine CountdownToZeroManager::LeaveAfterTheVerdict() {
    co_await engine::WaitForSeconds{WIN_PAUSE_SECONDS};
    // The player may have gone home by the menu meanwhile.
    if (!IsLeaving()) LeaveForNextScene();
}

}  // namespace game
