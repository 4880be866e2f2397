/*
 * Lets the player answer a conversation with buttons. An action from the script adds the buttons
 * of a question, and a tap removes them and raises a word for the script to go on with. In the
 * second dialog the answer is also written to the app data and saved before its word is raised.
 */
#include "game/levels/story/social_dialog_manager.h"

#include <string>

#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/game_data_manager.h"

namespace game {

namespace {

// Gives the first live button with this id, or nullptr; the null result is how the action handlers
// know a question is not on show.
Button* FindButton(const AbstractLevelManager& level, const char* id) {
    for (const auto& ref : level.Buttons())
        if (Button* button = ref.Get(); button && button->id == id) return button;
    return nullptr;
}

}  // namespace

// ---- the name ----

void SocialDialog1Manager::OnActionStarted(const std::string& action) {
    AbstractLevelManager::OnActionStarted(action);
    // An action repeated while the button stands adds no second one.
    if (action == SHOW_ENTER_NAME && !FindButton(*this, ENTER_BUTTON_ID))
        AddButton({.id = ENTER_BUTTON_ID, .label = "OK", .cells = {4, 7, 11, 9}});
}

void SocialDialog1Manager::OnTap(Touchable& button) {
    if (button.id != ENTER_BUTTON_ID) return;
    // Where on the button the player pressed: a name's worth of letters, had there been a keyboard.
    if (const PixelScript* pixel = button.pixels.empty() ? nullptr : button.pixels.front().Get())
        engine::Log::Info("EnterNameButtonTapped: " + std::to_string(pixel->x) + " " + std::to_string(pixel->y), "story");
    // Removal comes after the log line, which still reads the button's pixels, and before the word
    // that lets the script move on.
    Remove(button);
    Raise(TRIED_ENTER_NAME);
}

engine::Routine SocialDialog1Manager::DestroyLevel() {
    co_await RemoveAll(0);
    co_await engine::NextFrame{};
}

// ---- sympathy and forgiveness ----

void SocialDialog2Manager::OnActionStarted(const std::string& action) {
    AbstractLevelManager::OnActionStarted(action);
    // Asked again, the question shows its buttons again (once: a second ask while they stand adds none).
    if (action == SHOW_SYMPATHY_OPTIONS && !FindButton(*this, ITS_OK_ID)) {
        // Looking for the first button alone is enough above, since a pair is added and removed
        // together.
        AddButton({.id = ITS_OK_ID, .label = "ITS OK", .cells = {4, 4, 11, 6}});
        AddButton({.id = I_DONT_CARE_ID, .label = "I DONT CARE", .cells = {0, 9, 15, 11}});
    } else if (action == SHOW_FORGIVE_OPTIONS && !FindButton(*this, FORGIVE_YES_ID)) {
        AddButton({.id = FORGIVE_YES_ID, .label = "YES", .cells = {4, 4, 11, 6}});
        AddButton({.id = FORGIVE_NO_ID, .label = "NO WAY!", .cells = {2, 9, 13, 11}});
    }
}

void SocialDialog2Manager::OnTap(Touchable& button) {
    // The tapped button is one of the pair removed below, so nothing after RemovePair may read it;
    // the copied id stays valid.
    const std::string id = button.id;
    // With no game data the answer is still kept in the member and raised, only not saved.
    AppData* data = appManager && appManager->gameDataManager ? &appManager->gameDataManager->appData : nullptr;
    if (id == ITS_OK_ID || id == I_DONT_CARE_ID) {
        showedSympathy = id == ITS_OK_ID;
        RemovePair(ITS_OK_ID, I_DONT_CARE_ID);
        // The order matters: the answer must be in the app data before the save, and the save done
        // before the word is raised.
        if (data) data->humanShowedWompySympathy = showedSympathy;
        SaveGame();
        Raise(showedSympathy ? DID_SHOW_SYMPATHY : DIDNT_SHOW_SYMPATHY);
    } else if (id == FORGIVE_YES_ID || id == FORGIVE_NO_ID) {
        didForgive = id == FORGIVE_YES_ID;
        RemovePair(FORGIVE_YES_ID, FORGIVE_NO_ID);
        if (data) data->humanForgaveWompy = didForgive;
        SaveGame();
        Raise(didForgive ? DID_FORGIVE : DIDNT_FORGIVE);
    }
}

// Takes the untouched button along with the tapped one, so a question cannot be answered both
// ways; a missing button is skipped.
void SocialDialog2Manager::RemovePair(const char* first, const char* second) {
    for (const char* id : {first, second})
        if (Button* button = FindButton(*this, id)) Remove(*button);
}

void SocialDialog2Manager::SaveGame() {
    if (appManager && appManager->gameDataManager) appManager->gameDataManager->Save();
}

// Buttons still standing here go without a word raised, so leaving a question open records no
// answer.
engine::Routine SocialDialog2Manager::DestroyLevel() {
    // The answers were saved as they were given; what was never asked keeps the save's answer.
    co_await RemoveAll(0);
    co_await engine::NextFrame{};
}

}  // namespace game
