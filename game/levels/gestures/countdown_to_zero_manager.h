#pragma once
// The countdown level: one big button counts down from 10; below 6 seconds
// the number hides behind a question mark, and the player presses when the
// hidden count reaches zero. A press within 0.2 s of zero wins; too early,
// too late or no press at all shows a verdict and counts down again.
// Wompy gives the verdicts in lines the level builds itself, and the level
// leaves for the next scene on its own after a win; the finish is recorded
// like any other level's.

#include <string>

#include "engine/core/fields.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class CountdownToZeroManager : public AbstractLevelManager {
public:
    /// Seconds on the counter when a countdown starts.
    static constexpr float COUNTDOWN_FROM = 9.99f;
    /// Below this many seconds left the button shows HIDDEN_TEXT.
    static constexpr float HIDE_NUMBER_AT = 6.0f;
    static constexpr const char* HIDDEN_TEXT = "?";
    /// Largest distance from zero, in seconds, that still wins.
    static constexpr float CORRECT_THRESHOLD = 0.2f;
    /// Closest a float clock comes to an exact zero: a stop this near counts as perfect. A press is
    /// seen only in a frame, so half the frame's length counts too when that is more.
    static constexpr float PERFECT_THRESHOLD = 0.005f;
    /// The counter stops this far past zero when nobody presses.
    static constexpr float TIMEOUT_AFTER_ZERO = 1.0f;
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 9;
    static constexpr int BUTTON_FONT_SIZE = 16;
    static constexpr const char* BUTTON_ID = "btn";
    /// Seconds each verdict stays before the next countdown (or, after a win, the next scene).
    static constexpr float WIN_PAUSE_SECONDS = 3.5f;
    static constexpr float EARLY_PAUSE_SECONDS = 3;
    static constexpr float LATE_PAUSE_SECONDS = 2;

    /// Seconds left, as last computed; -1 before the first countdown.
    float counter = -1;
    /// Game time the running countdown started; 0 until the first.
    double countdownStartedAt = 0;
    /// The countdown is running (and a press is judged).
    bool isCounterEnabled = false;

    /// The button's text for `secondsLeft`: the whole seconds plus one ("10" from 9.99 to 9), or "?".
    static std::string CounterText(float secondsLeft);
    /// The verdict's text and face for a press `secondsLeft` before zero (negative: after), seen in a
    /// frame `frameSeconds` long: the frame nearest zero is perfect.
    static ScreenChange Verdict(float secondsLeft, float frameSeconds = 0);
    /// A new countdown from COUNTDOWN_FROM, starting now.
    void ResetTimer();
    /// The countdown button, or nullptr before the build and after the win.
    Button* CountdownButton() const { return Buttons().empty() ? nullptr : Buttons().front().Get(); }

    /// A press stops the count while it runs; a press during a verdict is not heard.
    void OnTap(Touchable& button) override;

protected:
    engine::Routine ShowLevel() override;
    /// Countdown after countdown, each judged by a press or by the time running out, until the win.
    engine::Routine Play() override;

private:
    /// Routine: a new countdown, shown frame by frame until a press or a second past zero ends it.
    engine::Routine CountDown();
    /// Routine: shows the verdict on the count as it is now, then the verdict's pause, or the win.
    /// After a win the verdict stays up for WIN_PAUSE_SECONDS before the way out.
    engine::Routine CheckResult();
    /// Routine: the win's pause, then the way to the next scene. Part of leaving, so named.
    engine::Routine LeaveAfterTheVerdict();
    static constexpr const char* WIN_PAUSE_ROUTINE = "leaving the scene: the win's verdict is read";
    double Now() const;
};

}  // namespace game
