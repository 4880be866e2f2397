#pragma once
// A way through the counting buttons level by taps, reading only what a
// player sees: the number on each button is how often the button before it
// must be pressed, and the last button (already lit) is left alone.

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/levels/tiles/touch_tiles5_manager.h"
#include "tests/support/level_session.h"

namespace counting_buttons {

/// A ground cell in the middle of button k.
inline std::array<int, 2> ButtonCell(size_t k) {
    const auto corner = game::TouchTiles5Manager::BUTTON_CORNERS.at(k);
    return {corner[0] + 1, corner[1] + 1};
}

/// Taps button k once through the ground.
inline void Press(level_play::LevelSession& session, size_t k) {
    const auto cell = ButtonCell(k);
    session.TapCell(cell[0], cell[1]);
}

/// The presses the labels ask for: button k as often as button k + 1's label says.
inline std::vector<size_t> ReadPresses(const game::TouchTiles5Manager& level) {
    std::vector<size_t> presses;
    const auto& buttons = level.Buttons();
    for (size_t k = 0; k + 1 < buttons.size(); ++k) {
        const engine::TextMesh* label = buttons[k + 1]->GetText();
        if (!label) throw std::logic_error("button " + std::to_string(k + 1) + " has no label");
        const int count = std::stoi(label->text);
        for (int i = 0; i < count; ++i) presses.push_back(k);
    }
    return presses;
}

/// Presses the buttons as the labels say, in order.
inline void Play(level_play::LevelSession& session, game::TouchTiles5Manager& level) {
    for (size_t k : ReadPresses(level)) Press(session, k);
}

}  // namespace counting_buttons
