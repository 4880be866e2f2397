#pragma once
// The social dialogs: story scenes in which Wompy talks with the player, who
// answers with buttons on the ground instead of solving a puzzle. The first
// asks for the player's name and offers only "OK"; the second asks for
// sympathy, then for forgiveness, two buttons each, and keeps both answers in
// the save. The script says everything and asks for the buttons; the level
// lays them out and reports the answer as a trigger.

#include "engine/core/fields.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

/// What both dialogs share: nothing is built before the script asks for it, and the buttons still
/// standing go at once at the end.
class SocialDialogManager : public AbstractLevelManager {
protected:
    engine::Routine ShowLevel() override { co_await engine::NextFrame{}; }
    engine::Routine DestroyLevel() override;
};

/// The name question: one "OK" button, which is all the player can say.
class SocialDialog1Manager : public SocialDialogManager {
public:
    static constexpr const char* SHOW_ENTER_NAME = "ShowEnterName";
    static constexpr LevelWord TRIED_ENTER_NAME{"TriedEnterName"};
    static constexpr const char* ENTER_BUTTON_ID = "enter";

    static LevelWords Words() {
        return {.raises = {TRIED_ENTER_NAME},
                .answers = {Answer<&SocialDialog1Manager::ShowEnterName>(SHOW_ENTER_NAME)},
                .raisesLevelComplete = false};
    }

    /// "OK" goes as soon as it is touched, and the try is reported.
    void OnTap(Touchable& button) override;

private:
    /// The "OK" button, once: a second ask while it stands adds none.
    void ShowEnterName();
};

/// Sympathy, then forgiveness: each answer is saved the moment its button is touched, so a
/// player who leaves mid-dialog keeps what they said, and a question never asked keeps the
/// answer the save already held.
class SocialDialog2Manager : public SocialDialogManager {
public:
    static constexpr const char* SHOW_SYMPATHY_OPTIONS = "ShowSympathyOptions";
    static constexpr const char* SHOW_FORGIVE_OPTIONS = "ShowForgiveOptions";
    static constexpr LevelWord DID_SHOW_SYMPATHY{"DidShowSympathy"};
    static constexpr LevelWord DIDNT_SHOW_SYMPATHY{"DidntShowSympathy"};
    static constexpr LevelWord DID_FORGIVE{"DidForgive"};
    static constexpr LevelWord DIDNT_FORGIVE{"DidntForgive"};
    static constexpr const char* ITS_OK_ID = "itsOk";
    static constexpr const char* I_DONT_CARE_ID = "iDontCare";
    static constexpr const char* FORGIVE_YES_ID = "forgiveYes";
    static constexpr const char* FORGIVE_NO_ID = "forgiveNo";

    /// The answers given in this visit.
    bool showedSympathy = false;
    bool didForgive = false;

    static LevelWords Words() {
        return {.raises = {DID_SHOW_SYMPATHY, DIDNT_SHOW_SYMPATHY, DID_FORGIVE, DIDNT_FORGIVE},
                .answers = {Answer<&SocialDialog2Manager::ShowSympathyOptions>(SHOW_SYMPATHY_OPTIONS),
                            Answer<&SocialDialog2Manager::ShowForgiveOptions>(SHOW_FORGIVE_OPTIONS)},
                .raisesLevelComplete = false};
    }

    /// An answer takes its question's two buttons away, is saved and reported.
    void OnTap(Touchable& button) override;

private:
    /// A question's two buttons; asked again, they show again (once: a second ask while they stand adds none).
    void ShowSympathyOptions();
    void ShowForgiveOptions();
    /// Takes away the two buttons of one question.
    void RemovePair(const char* first, const char* second);
};

}  // namespace game
