#include "game/levels/tiles/two_buttons1_manager.h"

#include <algorithm>

#include "game/core/audio_manager.h"

namespace game {

engine::Routine TwoButtons1Manager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    currentRow = -1;
    litRows.clear();
    for (int i = 0; i < NUM_STEPS; ++i) {
        // The outline of a band two cells high is the whole band.
        Collidable* row = AddLamp({.id = std::to_string(i), .cells = {0, 2 * i, 15, 2 * i + 1}, .colors = GREY_AND_WHITE, .isOutline = true});
        // A flight of steps: row 0 stands highest.
        const float rise = static_cast<float>(NUM_STEPS - i) * STEP_HEIGHT;
        for (const auto& ref : row->pixels)
            if (PixelScript* pixel = ref.Get())
                pixel->transform().SetPosition(pixel->transform().position() + engine::Vector3{0, rise, 0});
    }
    // The level makes the buttons' sounds itself: a press of A with nothing to pin is silent.
    AddButton({.id = BUTTON_A, .label = BUTTON_A, .cells = {4, 13, 6, 15}, .sound = engine::SoundClip{}});
    AddButton({.id = BUTTON_B, .label = BUTTON_B, .cells = {9, 13, 11, 15}, .sound = engine::SoundClip{}});
}

engine::Routine TwoButtons1Manager::DestroyLevel() {
    // The steps go dark and flat one by one; then the buttons shrink away.
    for (const auto& row : std::vector(Lamps())) {
        co_await engine::WaitForSeconds{DESTROY_ROW_DELAY_SECONDS};
        if (Collidable* lamp = row.Get()) Remove(*lamp, 0);
    }
    co_await RemoveAll(0);
}

void TwoButtons1Manager::OnTap(Touchable& button) {
    if (button.id == BUTTON_A) {
        if (currentRow == -1) return;
        PressA();
    } else if (button.id == BUTTON_B) {
        PressB();
    }
    if (AllLit()) Complete();
}

void TwoButtons1Manager::PressA() {
    if (std::find(litRows.begin(), litRows.end(), currentRow) == litRows.end()) litRows.push_back(currentRow);
    currentRow = -1;
    Audio().PlaySfx(Audio().sfxButtonPress);
}

void TwoButtons1Manager::PressB() {
    if (currentRow >= 0 && std::find(litRows.begin(), litRows.end(), currentRow) == litRows.end())
        if (Collidable* row = Row(currentRow)) row->TurnOffNow();
    currentRow = (currentRow + 1) % NUM_STEPS;
    // Lit (with its sound) even when pinned already: the light is passing over it.
    if (Collidable* row = Row(currentRow)) row->TurnOnNow();
}

Collidable* TwoButtons1Manager::Row(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= Lamps().size()) return nullptr;
    return Lamps()[static_cast<size_t>(row)].Get();
}

}  // namespace game
