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
    ResetTimer();
}

void CountdownToZeroManager::ResetTimer() {
    countdownStartedAt = Now();
    counter = COUNTDOWN_FROM;
    isCounterEnabled = true;
}

void CountdownToZeroManager::Update() {
    AbstractLevelManager::Update();
    if (countdownStartedAt <= 0 || !isCounterEnabled) return;
    counter = static_cast<float>(countdownStartedAt - Now()) + COUNTDOWN_FROM;
    if (counter <= -TIMEOUT_AFTER_ZERO) {
        StartRoutine(CheckResult());
        return;
    }
    if (Button* button = CountdownButton()) button->SetText(CounterText(counter));
}

void CountdownToZeroManager::OnTap(Touchable&) {
    // A press while a verdict is up would judge the same count again and stack a second verdict.
    if (!isCounterEnabled) return;
    StartRoutine(CheckResult());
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
    ResetTimer();
}

engine::Routine CountdownToZeroManager::LeaveAfterTheVerdict() {
    co_await engine::WaitForSeconds{WIN_PAUSE_SECONDS};
    // The player may have gone home by the menu meanwhile.
    if (!IsLeaving()) LeaveForNextScene();
}

}  // namespace game
