/*
 * Drives a board whose marks change on a timer while taps toggle the marked buttons. Play moves
 * currentPatternIndex through the table, and OnScreenTap flips the pixels of whatever that index
 * marks at that moment. Labels hold no state of their own: ShowLabel redraws them from the index
 * and the pixels whenever either changes. The table, Marks and the order in which ShowLevel adds
 * the buttons must keep the same numbering.
 */
#include "game/levels/tiles/pattern_tiles_manager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"

namespace game {

namespace {
constexpr bool o = false, x = true;
}  // namespace

// Each inner brace is a column of the board, not a row as it looks on the page: the second pattern
// marks row 1 of columns 1 to 3, which is buttons 5, 9 and 13.
const std::array<TouchTiles6Manager::Pattern, 6> TouchTiles6Manager::PATTERNS{{
    {{{x, x, x, x}, {x, o, o, o}, {x, o, o, o}, {x, o, o, o}}},
    {{{o, o, o, o}, {o, x, o, o}, {o, x, o, o}, {o, x, o, o}}},
    {{{o, o, o, o}, {o, x, x, x}, {o, o, o, x}, {o, o, o, o}}},
    {{{o, o, o, o}, {o, o, o, x}, {o, o, o, x}, {o, o, x, x}}},
    {{{o, o, o, o}, {o, x, x, o}, {o, x, x, o}, {o, o, o, o}}},
    {{{o, o, o, o}, {o, o, o, o}, {o, x, x, o}, {o, x, x, x}}},
}};

bool TouchTiles6Manager::Marks(int patternIndex, int button) {
    // The range check also covers index -1, so nothing counts as marked before the first pattern.
    if (patternIndex < 0 || patternIndex >= static_cast<int>(PATTERNS.size()) || button < 0 || button >= BUTTON_COUNT)
        return false;
    return PATTERNS[static_cast<size_t>(patternIndex)][static_cast<size_t>(button / SIDE)][static_cast<size_t>(button % SIDE)];
}

engine::Routine TouchTiles6Manager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    if (const PixelScript* first = Ground()->GetPixels().front().Get()) pixelOffColor = first->offColor;
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        // Button 6 is column 1, row 2, so it covers cells 5 to 6 across and 9 to 10 down.
        const int cx = 1 + 4 * (i / SIDE), cy = 1 + 4 * (i % SIDE);
        Button* button = AddButton({.id = std::to_string(i), .cells = {cx, cy, cx + 1, cy + 1}, .sound = engine::SoundClip{}});
        // The buttons are only a display: a finger on one neither sinks nor clicks it.
        for (const auto& pixel : button->pixels)
            if (pixel) pixel->isTouchable = false;
    }
}

engine::Routine TouchTiles6Manager::Play() {
    // After the screen's touches of each frame: a tap meant the pattern the player saw, even in
    // the frame the next one is due.
    co_await engine::NextFrame{};
    while (!IsComplete()) {
        SwitchPattern();
        co_await engine::WaitForSeconds{SECONDS_BETWEEN_PATTERNS};
    }
}

void TouchTiles6Manager::OnScreenTap(engine::Vector2) {
    InvertTilesWithX();
    if (AllButtonsLit()) Complete();
}

void TouchTiles6Manager::SwitchPattern() {
    // Starting from -1, the first call shows pattern 0; after pattern 5 the remainder brings it
    // back to 0.
    currentPatternIndex = (currentPatternIndex + 1) % static_cast<int>(PATTERNS.size());
    const auto& buttons = Buttons();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (Button* button = buttons[i].Get()) ShowLabel(*button, static_cast<int>(i));
}

void TouchTiles6Manager::InvertTilesWithX() {
    if (currentPatternIndex < 0) return;
    const auto& buttons = Buttons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        Button* button = buttons[i].Get();
        if (!button || !Marks(currentPatternIndex, static_cast<int>(i))) continue;
        // Decided once, before any pixel changes, so the whole button ends in one state.
        const PixelState to = button->ArePixelsOn() ? PixelState::Off : PixelState::On;
        for (const auto& pixel : button->pixels) {
            if (!pixel) continue;
            pixel->state = to;
            pixel->ChangeColor();
        }
        // Must follow the pixel changes, because the label colour is chosen from the new state.
        ShowLabel(*button, static_cast<int>(i));
    }
    Audio().PlaySfx(Audio().sfxLightOn);
}

void TouchTiles6Manager::ShowLabel(Button& button, int index) {
    button.SetText(Marks(currentPatternIndex, index) ? X : "");
    button.SetFontColor(button.ArePixelsOn() ? pixelOffColor : pixelOnColor);
}

engine::Routine TouchTiles6Manager::DestroyLevel() { return RemoveButtonsFlat(BUTTON_REMOVE_DELAY_SECONDS); }

}  // namespace game
