#pragma once
// The number match timer played as a player plays it: watch the counter in
// the scene, and press each button while it shows the button's label.

#include <array>
#include <stdexcept>
#include <string>

#include "game/levels/gestures/number_match_timer_manager.h"
#include "tests/support/level_session.h"

namespace number_match {

/// A ground cell in the middle of button `index` (columns 2 + 5i .. 5 + 5i, rows 8 .. 11).
inline std::array<int, 2> ButtonCell(int index) { return {3 + 5 * index, 9}; }

/// What the counter shows.
inline std::string Shown(const game::NumberMatchTimerManager& level) {
    const engine::TextMesh* text = level.timerText.Get();
    return text ? text->text : "";
}

/// The label of button `index`, as the player reads it.
inline std::string Label(const game::NumberMatchTimerManager& level, int index) {
    game::Button* button = level.Buttons().at(static_cast<size_t>(index)).Get();
    return button && button->GetText() ? button->GetText()->text : "";
}

/// Waits for the counter to show `number`, lets a moment pass inside its second, then taps button `index`.
inline void PressOn(level_play::LevelSession& session, const game::NumberMatchTimerManager& level, int index,
                    const std::string& number) {
    // A number already showing may be about to go: wait for its next turn.
    if (Shown(level) == number && !session.RunUntil([&] { return Shown(level) != number; }, 2))
        throw std::runtime_error("the counter stopped on " + number);
    if (!session.RunUntil([&] { return Shown(level) == number; }, 10))
        throw std::runtime_error("the counter never showed " + number);
    session.engine().RunFor(0.3);
    const auto cell = ButtonCell(index);
    session.TapCell(cell[0], cell[1]);
}

/// Presses every button on its own number.
inline void Play(level_play::LevelSession& session, const game::NumberMatchTimerManager& level) {
    for (int i = 0; i < static_cast<int>(level.Buttons().size()); ++i) PressOn(session, level, i, Label(level, i));
}

}  // namespace number_match
