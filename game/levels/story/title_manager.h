#pragma once
// The title scene: the maker's logo on the first visit of a run, then the
// menu on the ground (PLAY, a level select once the player has more than one
// level behind them, the sound toggle), and the choice of what the character
// says this time: a one-off dialog for a special date or hour, or else a
// conversation picked from the player's history. What is said, and when the
// menu is built, is the title's script; this controller answers its words.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/app_info.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/components.h"
#include "game/core/app_data.h"
#include "game/core/level_content.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/level_registry.h"
#include "game/screen/object_animations.h"
#include "game/world/ground_manager.h"
#include "game/core/touch_adapter.h"
#include "game/world/touchable.h"

namespace game {

class TitleLevelManager : public AbstractLevelManager {
public:
    /// The logo has been shown in this run; per process, never saved.
    static bool hasShownVumalaGamesLogo;

    /// The toggle's text while sound is on: sprite 1 (a speaker with waves), tinted grey.
    static constexpr const char* SOUND_ON_TEXT = "<sprite=1 color=#9F9F9F>";
    /// The toggle's text while sound is off: sprite 0 (a speaker with a cross).
    static constexpr const char* SOUND_OFF_TEXT = "<sprite=0 color=#9F9F9F>";
    static constexpr const char* SOUND_TOGGLE_TAG = "SoundToggleButton";
    static constexpr const char* START_BUTTON_ID = "startGame";
    static constexpr const char* PREVIOUS_BUTTON_ID = "previousLevelButton";
    static constexpr const char* NEXT_BUTTON_ID = "nextLevelButton";
    /// Seconds before the logo begins to fade in.
    static constexpr float LOGO_FIRST_WAIT_SECONDS = 0.6f;
    /// How the logo plays: a first showing, or the short one for a player whose save was found.
    /// The transition in waits `transitionInDelay` while the logo has the stage: the screens fly
    /// in once it has faded out, so none of it is ever drawn over the face.
    struct LogoTimes {
        float fadeInSeconds;
        float shownSeconds;
        float fadeOutSeconds;
        float transitionInDelay;
        constexpr float GoneAfterSeconds() const {
            return LOGO_FIRST_WAIT_SECONDS + fadeInSeconds + shownSeconds + fadeOutSeconds;
        }
    };
    static constexpr LogoTimes FULL_LOGO{1.5f, 2.5f, 1, 5.6f};
    static constexpr LogoTimes SHORT_LOGO{0.4f, 0.6f, 0.4f, 2};
    /// A tap during the logo clears it this fast.
    static constexpr float LOGO_SKIPPED_FADE_OUT_SECONDS = 0.3f;
    /// Toggles in one visit after which the character complains (once per save file).
    static constexpr int32_t MAKE_UP_YOUR_MIND_TOGGLES = 10;
    /// The level select is offered once more levels than this have been played.
    static constexpr size_t LEVEL_SELECT_MIN_PLAYED = 1;
    /// A later run whose save holds a record of this level gets the "cheated" greeting.
    static constexpr const char* CHEAT_LEVEL = "SinglePath2";

    /// "LEVEL n" of the selected level; needs a ScaleAnimation.
    engine::Ref<engine::TextMesh> levelSelectLabel;
    /// The sound toggle: tagged SoundToggleButton, with a collider for the touch ray and a ScaleAnimation.
    engine::Ref<engine::TextMesh> soundToggleButton;
    /// The maker's logo.
    engine::Ref<TextFadeAnimation> vumalaGamesLabel;
    /// Shown while the web player loads.
    engine::Ref<TextFadeAnimation> loadingLabel;
    /// Says, for the whole visit, that the player's progress is not being kept and why; hidden while
    /// it is. Optional.
    engine::Ref<engine::TextMesh> notSavingLabel;
    /// The not-saving line begins with this; the reason follows.
    static constexpr const char* NOT_SAVING_TEXT = "Your progress is not being kept:\n";
    /// How often the not-saving line is held to the newest write, in seconds.
    static constexpr float NOT_SAVING_CHECK_SECONDS = 0.25f;
    engine::Ref<Button> startButton;
    engine::Ref<Button> nextLevelButton;
    engine::Ref<Button> previousLevelButton;
    /// Index of the selected entry in sceneFlows; -1 when none could be selected.
    int32_t sceneFlowIndex = -1;
    /// The levels the level select offers, in level number order.
    std::vector<SceneFlow> sceneFlows;
    /// More than one level has been played, so the level select is shown.
    bool doShowLevelSelect = false;
    /// A level has been chosen; the buttons no longer react.
    bool isLevelChosen = false;
    /// Sound toggles during this visit.
    int32_t countSoundToggles = 0;
    /// The logo is playing (or about to) in this visit; a tap ends it.
    bool isLogoOnStage = false;
    /// The player tapped through this visit's logo.
    bool wasLogoSkipped = false;

    static void Reflect(engine::FieldList<TitleLevelManager>& f);
    /// The title raises no LevelComplete: PLAY leaves by itself.
    static LevelWords Words();

    /// The first special dialog, in ascending value, that is not in `seen` and whose date or hour
    /// is `localNow`'s; nothing when none applies.
    static std::optional<SpecialDialogType> ChooseSpecialDialog(const engine::DateTime& localNow,
                                                                const std::vector<SpecialDialogType>& seen);
    /// The conversation trigger word for the player's history ("ShowConversationFirstPlay", ...).
    static std::string ChooseConversation(const AppData& appData);

    /// What the level select offers: the played levels plus the current one, in level number order.
    struct LevelList {
        std::vector<SceneFlow> sceneFlows;
        /// The entry of the current level, else the first non-menu entry; -1 when there is neither.
        int32_t selectedIndex = -1;
    };
    /// The level list from the scene order, the played level names and the current level.
    static LevelList MakeLevelList(const std::vector<SceneFlow>& order, std::vector<std::string> playedLevelNames,
                                   const std::string& currentLevel);

    /// The entry "PLAY" leads to, or nullptr when none is selected.
    const SceneFlow* SelectedSceneFlow() const;
    /// Moves the selection by `step` (+1 next, -1 previous), wrapping, and updates the label.
    void MoveSelection(int step);
    /// Flips sound and music, saves, updates the toggle, and counts towards "MakeUpYourMind".
    void ToggleSound();
    /// The logo this run plays: short when the player has been here before (a save file existed).
    LogoTimes Logo() const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    float GetTransitionInDelay() override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    engine::Routine PlayLogo();
    void SkipLogo();
    engine::Routine ShowMainMenu();
    engine::Routine StartGame();
    void ShowSpecialDialog();
    void ShowConversation();
    void RaiseConversation();
    void HideSoundToggle();
    void BuildLevelList();
    void UpdateLevelSelectLabel();
    void UpdateSoundToggleText();
    void UpdateNotSavingLabel();
    /// Keeps the not-saving line true to the save writer's newest result.
    engine::Routine WatchSaving();
    void RaiseTrigger(const std::string& word);
    void SaveGame();

    void OnScreenTouched(std::span<TouchAdapter> touches);
    /// PLAY starts the selected level; "<" and ">" move the selection.
    void OnTap(Touchable& touchable) override;

    static void Hide(engine::Component* component);
    void ShowGrowing(engine::Component* component);
};

// The screens wait for the logo to be gone.
static_assert(TitleLevelManager::FULL_LOGO.transitionInDelay >= TitleLevelManager::FULL_LOGO.GoneAfterSeconds() - 1e-4f);
static_assert(TitleLevelManager::SHORT_LOGO.transitionInDelay >= TitleLevelManager::SHORT_LOGO.GoneAfterSeconds() - 1e-4f);

}  // namespace game
