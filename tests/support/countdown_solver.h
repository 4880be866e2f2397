#pragma once
// The countdown level played as a player plays it: watch the big button
// until its number turns into "?", count the six hidden seconds, press.
// Nothing here reads the level's clock; only the button's label and taps.

#include <stdexcept>
#include <string>

#include "game/levels/gestures/countdown_to_zero_manager.h"
#include "tests/support/level_session.h"

namespace countdown {

/// A ground cell in the middle of the button (cells 4..11 both ways).
inline constexpr int BUTTON_X = 7;
inline constexpr int BUTTON_Y = 7;

/// What the button shows now ("" without a button).
inline std::string Shown(const game::CountdownToZeroManager& level) {
    game::Button* button = level.CountdownButton();
    engine::TextMesh* label = button ? button->GetText() : nullptr;
    return label ? label->text : "";
}

/// Waits for the next countdown to hide its number, then taps the button `secondsBeforeZero`
/// (negative: after zero) before the hidden count reaches zero, give or take a frame or two.
inline void PressBeforeZero(level_play::LevelSession& session, const game::CountdownToZeroManager& level,
                            double secondsBeforeZero) {
    // A countdown that is already hiding its number may be too far gone: wait for a fresh one.
    if (Shown(level) == game::CountdownToZeroManager::HIDDEN_TEXT &&
        !session.RunUntil([&] { return Shown(level) != game::CountdownToZeroManager::HIDDEN_TEXT; }, 15))
        throw std::runtime_error("the countdown never started again");
    if (!session.RunUntil([&] { return Shown(level) == game::CountdownToZeroManager::HIDDEN_TEXT; }, 15))
        throw std::runtime_error("the countdown never hid its number");
    // The "?" came on the first frame with fewer than six seconds left; the tap lands a frame after the wait.
    const double wait = game::CountdownToZeroManager::HIDE_NUMBER_AT - secondsBeforeZero - level_play::FRAME;
    if (wait > 0) session.engine().RunFor(wait);
    session.TapCell(BUTTON_X, BUTTON_Y);
}

/// Waits for the button, then presses just before zero: the winning press.
inline void Play(level_play::LevelSession& session, const game::CountdownToZeroManager& level) {
    PressBeforeZero(session, level, 0.05);
}

}  // namespace countdown
