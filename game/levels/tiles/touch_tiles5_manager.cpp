/*
 * Counts presses in models, where entry k belongs to the button with id k, and accepts a press
 * only when the button before it is finished. ShowLevel fills the models and adds the buttons
 * before Reset sets the starting lights. Mistakes go through WrongPress to that same Reset, so a
 * failed attempt restarts from the first button.
 */
#include "game/levels/tiles/touch_tiles5_manager.h"

#include <algorithm>
#include <charconv>

#include "game/core/audio_manager.h"

namespace game {

std::string TouchTiles5Manager::LabelOf(size_t k) {
    // Looks one entry back: button 2 shows "3", the presses button 1 needs.
    if (k == 0 || k > REQUIRED_TOUCHES_COLLECTION.size()) return "";
    const int required = REQUIRED_TOUCHES_COLLECTION[k - 1];
    return required > 0 ? std::to_string(required) : "";
}

engine::Routine TouchTiles5Manager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    // The labels take the ground's own colours, so a label always stands out from its button.
    if (const PixelScript* first = Ground()->GetPixels().front().Get()) {
        pixelOnColor = first->onColor;
        pixelOnColor.a = 1;
        pixelOffColor = first->offColor;
    }
    models.clear();
    // Each required count is above zero, so a fresh model is unfinished and keeps the next button
    // locked.
    for (int required : REQUIRED_TOUCHES_COLLECTION) models.push_back({required, 0});
    for (size_t k = 0; k < BUTTON_CORNERS.size(); ++k) {
        const auto [x, y] = BUTTON_CORNERS[k];
        // The level plays its own sounds: a click for a press, the light-on sound for a finished button.
        AddButton({.id = std::to_string(k),
                   .label = LabelOf(k),
                   .cells = {x, y, x + BUTTON_SIDE - 1, y + BUTTON_SIDE - 1},
                   .sound = engine::SoundClip{}});
    }
    Reset();
}

engine::Routine TouchTiles5Manager::DestroyLevel() { return RemoveButtonsFlat(BUTTON_REMOVE_DELAY_SECONDS); }

void TouchTiles5Manager::OnTap(Touchable& button) {
    size_t k = 0;
    const auto [end, error] = std::from_chars(button.id.data(), button.id.data() + button.id.size(), k);
    // An id that is not entirely a number is ignored without a reset.
    if (error != std::errc() || end != button.id.data() + button.id.size()) return;
    // The last button, or one whose predecessor is not finished yet.
    if (k >= models.size() || (k > 0 && !models[k - 1].IsFinished())) return WrongPress();
    ButtonModel& model = models[k];
    // Pressing a finished button again is also wrong: button 2 needs two presses, so a third
    // resets the board.
    if (++model.currentTouches > model.requiredTouches) return WrongPress();
    if (model.IsFinished()) {
        Audio().PlaySfx(Audio().sfxLightOn);
        SetTouchableLightState(button, true);
    } else {
        Audio().PlaySfx(Audio().sfxButtonPress);
    }
    RaiseOnce(FIRST_TILE_LIT);
    // The last button is lit from the start, so finishing button 3 completes the set.
    if (AllButtonsLit()) Complete();
}

void TouchTiles5Manager::WrongPress() {
    Audio().PlaySfx(Audio().sfxResetLevel);
    Reset();
}

void TouchTiles5Manager::Reset() {
    const auto& buttons = Buttons();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (Button* button = buttons[i].Get()) SetButtonState(*button, i + 1 == buttons.size());
    for (ButtonModel& model : models) model.currentTouches = 0;
}

void TouchTiles5Manager::SetButtonState(Button& button, bool isOn) {
    button.SetFontColor(isOn ? pixelOffColor : pixelOnColor);
    SetTouchableLightState(button, isOn);
}

}  // namespace game
