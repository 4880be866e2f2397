#include "game/levels/story/the_purple_one_manager.h"

#include <vector>

#include "game/core/level_content.h"

namespace game {

namespace {

using Colors = ThePurpleOneManager::ButtonColors;

struct StageButton {
    Colors color;
    engine::Color solid;
    CellRect cells;
};

constexpr StageButton STAGE_BUTTONS[] = {
    {Colors::Red, {1, 0, 0, 1}, {1, 1, 5, 5}},
    {Colors::Green, {0, 1, 0, 1}, {10, 1, 14, 5}},
    {Colors::Blue, {0, 0, 1, 1}, {1, 10, 5, 14}},
};

const char* const STAGES[] = {
    ThePurpleOneManager::BUTTON_SET_1.text,       ThePurpleOneManager::BUTTON_SET_2_PASSED.text,
    ThePurpleOneManager::BUTTON_SET_2_FAILED.text, ThePurpleOneManager::BUTTON_SET_3_PASSED,
    ThePurpleOneManager::BUTTON_SET_3_FAILED,
};

bool IsStage(const std::string& name) {
    for (const char* known : STAGES)
        if (name == known) return true;
    return false;
}

}  // namespace

LevelWords ThePurpleOneManager::Words() {
    LevelWords words;
    words.raises = {BUTTON_SET_1, BUTTON_SET_2_PASSED,  BUTTON_SET_2_FAILED, IS_RED,           IS_NOT_RED,
                    IS_GREEN,     IS_NOT_GREEN,         LEVEL_COMPLETE_HAPPY, LEVEL_COMPLETE_MEH, PLAYED_WITH_MOUSE};
    for (const char* stageName : STAGES)
        words.answers.push_back(Answer<&ThePurpleOneManager::ShowColors>(std::string(SHOW_COLORS) + stageName));
    // The script hears the end as one of the two words; there is no LevelComplete of its own.
    words.raisesLevelComplete = false;
    return words;
}

const char* ThePurpleOneManager::ColorName(ButtonColors color) {
    switch (color) {
        case ButtonColors::Red: return "Red";
        case ButtonColors::Green: return "Green";
        case ButtonColors::Blue: return "Blue";
    }
    return "";
}

std::string ThePurpleOneManager::ButtonId(const std::string& stageName, ButtonColors color) {
    return stageName + "|" + ColorName(color);
}

void ThePurpleOneManager::ShowColors(const std::string& action) {
    const std::string stageName = action.substr(std::string_view(SHOW_COLORS).size());
    if (!IsStage(stageName)) throw LevelContentError("\"" + action + "\" names no stage of the purple one");
    ShowStage(stageName);
}

void ThePurpleOneManager::ShowStage(const std::string& stageName) {
    // Shown twice, a stage replaces what stands rather than piling buttons on the same cells.
    RemoveStage();
    stage = stageName;
    isRedPressed = isBluePressed = false;
    for (const StageButton& b : STAGE_BUTTONS)
        AddButton({.id = ButtonId(stageName, b.color), .label = "", .cells = b.cells, .color = b.solid});
}

void ThePurpleOneManager::RemoveStage() {
    for (const auto& ref : std::vector(Buttons()))
        if (Button* button = ref.Get()) Remove(*button);
    stage.clear();
}

void ThePurpleOneManager::OnTouch(Touchable& button, int, TouchPhase phase, PixelScript&) {
    const size_t bar = button.id.find('|');
    if (bar == std::string::npos) return;
    const std::string stageName = button.id.substr(0, bar);
    const std::string colorName = button.id.substr(bar + 1);
    ButtonColors color = ButtonColors::Green;
    if (colorName == ColorName(ButtonColors::Red)) color = ButtonColors::Red;
    else if (colorName == ColorName(ButtonColors::Blue)) color = ButtonColors::Blue;

    if (stageName.rfind(LAST_STAGE_PREFIX, 0) == 0)
        HoldInLastStage(color, phase);
    else if (phase == TouchPhase::Began)
        Judge(stageName, color);
}

void ThePurpleOneManager::Judge(const std::string& stageName, ButtonColors color) {
    const LevelWord* verdict = nullptr;
    if (stageName == BUTTON_SET_1.text || stageName == BUTTON_SET_2_FAILED.text)
        verdict = color == ButtonColors::Red ? &IS_RED : &IS_NOT_RED;
    else if (stageName == BUTTON_SET_2_PASSED.text)
        verdict = color == ButtonColors::Green ? &IS_GREEN : &IS_NOT_GREEN;
    if (!verdict) return;
    wasNaughty = wasNaughty || std::string(verdict->text).find("Not") != std::string::npos;
    // Gone before the answer is heard: the script may build the next stage on the same cells at once.
    RemoveStage();
    Raise(LevelWord{stageName.c_str()}, *verdict);
}

void ThePurpleOneManager::HoldInLastStage(ButtonColors color, TouchPhase phase) {
    // Only a finger that comes down on a button presses it; a lift, or a finger the platform took
    // away, lets go. A finger sliding or resting changes nothing: one finger slid from red onto
    // blue is not two held at once.
    bool* pressed = color == ButtonColors::Red ? &isRedPressed : color == ButtonColors::Blue ? &isBluePressed : nullptr;
    if (!pressed) return;
    if (phase == TouchPhase::Began) *pressed = true;
    else if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) *pressed = false;
    if (IsSolved() || !isRedPressed || !isBluePressed) return;
    RaiseOnce(wasNaughty ? LEVEL_COMPLETE_MEH : LEVEL_COMPLETE_HAPPY);
}

engine::Routine ThePurpleOneManager::DestroyLevel() {
    // Nothing may stand yet: a tear-down before the first stage removes nothing.
    co_await RemoveAll(0);
    co_await engine::NextFrame{};
}

}  // namespace game
