/*
 * Puts up the buttons of two dialogs and turns each tap into a raised word, which tells the script
 * how the player answered. The first dialog only reports that the name button was pressed. The
 * second offers two pairs of choices; a tap takes the pair away, records the answer in a member
 * and in the progress data, saves, and raises the matching word last, so the answer is already
 * stored when the word goes out.
 */
#include "game/levels/story/social_dialog_manager.h"

#include <string>

#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/game_data_manager.h"

namespace game {

// ---- the name ----

void SocialDialog1Manager::ShowEnterName() {
    // A repeated call while the button is up adds no second one.
    if (!ButtonById(ENTER_BUTTON_ID)) AddButton({.id = ENTER_BUTTON_ID, .label = "OK", .cells = {4, 7, 11, 9}});
}

void SocialDialog1Manager::OnTap(Touchable& button) {
    if (button.id != ENTER_BUTTON_ID) return;
    // Where on the button the player pressed: a name's worth of letters, had there been a keyboard.
    if (const PixelScript* pixel = button.pixels.empty() ? nullptr : button.pixels.front().Get())
        engine::Log::Info("EnterNameButtonTapped: " + std::to_string(pixel->x) + " " + std::to_string(pixel->y), "story");
    Remove(button);
    Raise(TRIED_ENTER_NAME);
}

engine::Routine SocialDialogManager::DestroyLevel() {
    // The answers were saved as they were given; what was never asked keeps the save's answer.
    co_await RemoveAll(0);
    co_await engine::NextFrame{};
}

// ---- sympathy and forgiveness ----

void SocialDialog2Manager::ShowSympathyOptions() {
    // The pair is added and removed together, so finding one of its buttons is enough.
    if (ButtonById(ITS_OK_ID)) return;
    AddButton({.id = ITS_OK_ID, .label = "ITS OK", .cells = {4, 4, 11, 6}});
    AddButton({.id = I_DONT_CARE_ID, .label = "I DONT CARE", .cells = {0, 9, 15, 11}});
}

void SocialDialog2Manager::ShowForgiveOptions() {
    if (ButtonById(FORGIVE_YES_ID)) return;
    AddButton({.id = FORGIVE_YES_ID, .label = "YES", .cells = {4, 4, 11, 6}});
    AddButton({.id = FORGIVE_NO_ID, .label = "NO WAY!", .cells = {2, 9, 13, 11}});
}

void SocialDialog2Manager::OnTap(Touchable& button) {
    const std::string id = button.id;
    AppData* data = Progress();
    if (id == ITS_OK_ID || id == I_DONT_CARE_ID) {
        // Decided before RemovePair takes the tapped button away; the later steps use only this
        // flag. "ITS OK" gives true and raises DID_SHOW_SYMPATHY.
        showedSympathy = id == ITS_OK_ID;
        RemovePair(ITS_OK_ID, I_DONT_CARE_ID);
        // Without progress data the answer stays in the member only, and the word is still raised.
        if (data) data->humanShowedWompySympathy = showedSympathy;
        SaveProgress();
        Raise(showedSympathy ? DID_SHOW_SYMPATHY : DIDNT_SHOW_SYMPATHY);
    } else if (id == FORGIVE_YES_ID || id == FORGIVE_NO_ID) {
        didForgive = id == FORGIVE_YES_ID;
        RemovePair(FORGIVE_YES_ID, FORGIVE_NO_ID);
        if (data) data->humanForgaveWompy = didForgive;
        SaveProgress();
        Raise(didForgive ? DID_FORGIVE : DIDNT_FORGIVE);
    }
}

// Looks each button up by id and skips one that is not there.
void SocialDialog2Manager::RemovePair(const char* first, const char* second) {
    for (const char* id : {first, second})
        if (Button* button = ButtonById(id)) Remove(*button);
}

}  // namespace game
