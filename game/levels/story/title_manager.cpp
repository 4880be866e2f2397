/*
 * Runs the title scene from the logo to the departure for a level. ShowLevel plays the logo or a
 * short wait, then raises a word to the script; the script's answers come back through the methods
 * bound in Words, which build the menu or pick what is said, and a pick goes out as another word.
 * Player history and sound settings come from Progress, and without that data no dialog, level
 * list or toggle happens. Taps arrive two ways: OnTap for the buttons, OnScreenTouched for the
 * logo and the sound toggle. ShowLevel sets doShowLevelSelect, which ShowMainMenu and DestroyLevel
 * then rely on.
 */
#include "game/levels/story/title_manager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"

namespace game {

namespace {

constexpr const char* LOG_TAG = "title";
constexpr const char* FINISHED_INITIAL_LOAD = "FinishedInitialLoad";
constexpr const char* MAKE_UP_YOUR_MIND = "MakeUpYourMind";
constexpr const char* SPECIAL_DIALOG_PREFIX = "SpecialDialog";

constexpr float SCALE_SECONDS = 0.5f;
constexpr float MENU_DELAY_SECONDS = 3;
// The buttons' own first frame gives them the normal press sound; the level
// select's sound goes on after it.
constexpr float TEAR_DOWN_SECONDS = 1;

// The order is the priority: ChooseSpecialDialog takes the first entry that is due and unseen, so
// the dates come before the hours. Words also walks this table, so a type left out here is neither
// chosen nor declared.
constexpr SpecialDialogType SPECIAL_DIALOGS[] = {
    SpecialDialogType::ChristmasEve, SpecialDialogType::Christmas,    SpecialDialogType::NewYear,
    SpecialDialogType::Haloween,     SpecialDialogType::BonfireNight, SpecialDialogType::EarlyMorning,
    SpecialDialogType::LateNight,
};

// Must hold every word ChooseConversation can return, since Words declares the conversations to
// the script from this list alone.
constexpr const char* CONVERSATIONS[] = {
    "ShowConversationDemoCompleted",         "ShowConversationGameCompleted",
    "ShowConversationSubsequentPlayCheated", "ShowConversationSubsequentPlayNotCheated",
    "ShowConversationFirstReturnToMenu",     "ShowConversationFirstPlay",
};

// Dates compare month and day only, so they match in any year. Hours are whole: EarlyMorning
// covers 4:00 to 5:59 and LateNight 0:00 to 2:59, so 3:30 matches neither.
bool IsDue(SpecialDialogType type, const engine::DateTime& now) {
    switch (type) {
        case SpecialDialogType::ChristmasEve:
            return now.month == 12 && now.day == 24;
        case SpecialDialogType::Christmas:
            return now.month == 12 && now.day == 25;
        case SpecialDialogType::NewYear:
            return now.month == 1 && now.day == 1;
        case SpecialDialogType::Haloween:
            return now.month == 10 && now.day == 31;
        case SpecialDialogType::BonfireNight:
            return now.month == 11 && now.day == 5;
        case SpecialDialogType::EarlyMorning:
            return now.hour == 4 || now.hour == 5;
        case SpecialDialogType::LateNight:
            return now.hour >= 0 && now.hour <= 2;
    }
    return false;
}

std::string LevelLabelText(const SceneFlow& flow) { return "LEVEL " + std::to_string(flow.GetLevelNumber()); }

}  // namespace

bool TitleLevelManager::hasShownVumalaGamesLogo = false;

void TitleLevelManager::Reflect(engine::FieldList<TitleLevelManager>& f) {
    // The base's fields, named through this type so the field list can read them.
    using Self = TitleLevelManager;
    ReflectLevelBase(f);
    f("levelSelectLabel", &Self::levelSelectLabel)(
        "soundToggleButton", &Self::soundToggleButton)("vumalaGamesLabel", &Self::vumalaGamesLabel)(
        "loadingLabel", &Self::loadingLabel)("notSavingLabel", &Self::notSavingLabel);
}

LevelWords TitleLevelManager::Words() {
    LevelWords words;
    words.raises.push_back(FINISHED_INITIAL_LOAD);
    // Built from the same prefix and type name that ShowSpecialDialog raises; change one and the
    // other must follow.
    for (SpecialDialogType type : SPECIAL_DIALOGS)
        words.raises.push_back(SPECIAL_DIALOG_PREFIX + std::string(SpecialDialogTypeName(type)));
    for (const char* conversation : CONVERSATIONS) words.raises.push_back(conversation);
    words.raises.push_back(MAKE_UP_YOUR_MIND);
    words.answers = {Answer<&TitleLevelManager::ShowMainMenu>("ShowMainMenu"),
                     Answer<&TitleLevelManager::ShowSpecialDialog>("ShowSpecialDialog"),
                     Answer<&TitleLevelManager::ShowConversation>("ShowConversation"),
                     Answer<&TitleLevelManager::HideSoundToggle>("HideSoundToggle")};
    words.raisesLevelComplete = false;
    return words;
}

// ---- choices ----

std::optional<SpecialDialogType> TitleLevelManager::ChooseSpecialDialog(const engine::DateTime& localNow,
                                                                        const std::vector<SpecialDialogType>& seen) {
    // At 01:30 on 25 December with nothing seen this gives Christmas; asked again with Christmas
    // in the list, it gives LateNight. A seen date is passed over in later years too.
    for (SpecialDialogType type : SPECIAL_DIALOGS) {
        if (std::find(seen.begin(), seen.end(), type) != seen.end()) continue;
        if (IsDue(type, localNow)) return type;
    }
    return std::nullopt;
}

std::string TitleLevelManager::ChooseConversation(const AppData& appData) {
    // The order of the tests decides: a completed demo wins over a completed game, and both win
    // over the session type.
    if (appData.hasCompletedDemo) return "ShowConversationDemoCompleted";
    if (appData.hasCompletedGame) return "ShowConversationGameCompleted";
    if (appData.sessionType != SessionType::First) {
        // One record of the level is enough, wherever it stands in the history. A record without a
        // name compares unequal and does not count.
        const bool cheated = std::any_of(appData.playedLevels.begin(), appData.playedLevels.end(),
                                         [](const AppDataLevel& level) { return level.name == CHEAT_LEVEL; });
        return cheated ? "ShowConversationSubsequentPlayCheated" : "ShowConversationSubsequentPlayNotCheated";
    }
    // Still the first session: no played level means the player has only just arrived, while one
    // or more means they have come back to the menu.
    return appData.playedLevels.empty() ? "ShowConversationFirstPlay" : "ShowConversationFirstReturnToMenu";
}

TitleLevelManager::LevelList TitleLevelManager::MakeLevelList(const std::vector<SceneFlow>& order,
                                                              std::vector<std::string> playedLevelNames,
                                                              const std::string& currentLevel) {
    // Captures the names by reference, so the current level pushed just below is found by the
    // later calls as well.
    auto isNamed = [&](const std::string& scene) {
        return std::find(playedLevelNames.begin(), playedLevelNames.end(), scene) != playedLevelNames.end();
    };
    if (!isNamed(currentLevel)) playedLevelNames.push_back(currentLevel);
    LevelList list;
    // Walking the scene order rather than the names means a name recorded twice adds no second
    // entry, and a name the order does not know is dropped. With A, B, C numbered 1, 2, 3, played
    // A and A, and current C, the list is A, C and the selected index is 1.
    for (const SceneFlow& flow : order)
        if (isNamed(flow.Scene)) list.sceneFlows.push_back(flow);
    // Stable, so scenes that share a level number keep their place in the scene order.
    std::stable_sort(list.sceneFlows.begin(), list.sceneFlows.end(), [](const SceneFlow& a, const SceneFlow& b) {
        return a.GetLevelNumber() < b.GetLevelNumber();
    });
    auto selected = std::find_if(list.sceneFlows.begin(), list.sceneFlows.end(),
                                 [&](const SceneFlow& flow) { return flow.Scene == currentLevel; });
    // The current level may be missing from the scene order; the first entry that is no menu then
    // stands in. If there is none either, selectedIndex keeps its -1.
    if (selected == list.sceneFlows.end())
        selected = std::find_if(list.sceneFlows.begin(), list.sceneFlows.end(),
                                [](const SceneFlow& flow) { return !flow.IsMenuLevel; });
    if (selected != list.sceneFlows.end())
        list.selectedIndex = static_cast<int32_t>(selected - list.sceneFlows.begin());
    return list;
}

// The pointer goes into sceneFlows, so it must not be kept across BuildLevelList, which replaces
// that vector.
const SceneFlow* TitleLevelManager::SelectedSceneFlow() const {
    if (sceneFlowIndex < 0 || static_cast<size_t>(sceneFlowIndex) >= sceneFlows.size()) return nullptr;
    return &sceneFlows[static_cast<size_t>(sceneFlowIndex)];
}

void TitleLevelManager::MoveSelection(int step) {
    if (sceneFlows.empty()) return;
    const auto last = static_cast<int32_t>(sceneFlows.size()) - 1;
    // Leaving one end lands on the other, whatever the size of the step. With three entries, +1
    // from 2 gives 3 and wraps to 0, and -1 from 0 gives -1 and wraps to 2. From -1, nothing
    // selected, +1 gives the first entry and -1 the last.
    sceneFlowIndex += step;
    if (sceneFlowIndex > last) sceneFlowIndex = 0;
    if (sceneFlowIndex < 0) sceneFlowIndex = last;
    UpdateLevelSelectLabel();
}

// ---- the level's life ----

void TitleLevelManager::Awake() {
    // Only the web build shows the loading line; ShowLevel hides it again on every platform.
    if (engine().app().platform != engine::PlatformKind::Web) return;
    if (TextFadeAnimation* loading = loadingLabel.Get()) loading->gameObject().SetActive(true);
}

void TitleLevelManager::Start() {
    AbstractLevelManager::Start();
    // From the first frame: a player who leaves at once must have seen it too.
    UpdateNotSavingLabel();
    StartRoutine(WatchSaving(), std::string(SCENE_ROUTINE) + ": the not-saving line");
    if (GroundManager* ground = Ground()) Listen<&TitleLevelManager::OnScreenTouched>(*ground, ground->OnScreenTouched);
}

void TitleLevelManager::OnDestroy() {
    AbstractLevelManager::OnDestroy();
    // The title's music is the title's: it ends as the next scene loads.
    if (AudioManager* audio = AudioManager::Instance.Get()) audio->StopTitleMusic();
}

// PlayLogo sets the flag only at its end, so while the logo still has to play this returns the
// full delay of the same times PlayLogo uses.
float TitleLevelManager::GetTransitionInDelay() { return hasShownVumalaGamesLogo ? 0 : Logo().transitionInDelay; }

// A missing manager counts as no save found and gives the full logo.
TitleLevelManager::LogoTimes TitleLevelManager::Logo() const {
    const bool returning = appManager && appManager->gameDataManager && appManager->gameDataManager->FoundSaveFile();
    return returning ? SHORT_LOGO : FULL_LOGO;
}

engine::Routine TitleLevelManager::ShowLevel() {
    Hide(loadingLabel.Get());
    Hide(levelSelectLabel.Get());
    Hide(soundToggleButton.Get());
    const AppData* data = Progress();
    // At least two records are needed: one gives false, two give true. The value then stays for
    // the visit, so DestroyLevel shrinks the label only if the menu could have shown it.
    doShowLevelSelect = data && data->playedLevels.size() > LEVEL_SELECT_MIN_PLAYED;
    // Started rather than awaited: the logo must be clear in this very frame.
    if (TextFadeAnimation* logo = vumalaGamesLabel.Get()) StartRoutine(logo->Animate(0, 0));
    if (!hasShownVumalaGamesLogo) {
        co_await PlayLogo();
    } else {
        co_await engine::WaitForSeconds{LOGO_FIRST_WAIT_SECONDS};
    }
    RaiseTrigger(FINISHED_INITIAL_LOAD);
    if (AudioManager* audio = AudioManager::Instance.Get()) audio->TryPlayTitleMusic();
}

engine::Routine TitleLevelManager::PlayLogo() {
    const LogoTimes times = Logo();
    // Set before the first wait, so a tap counts as a skip even while the logo is still invisible.
    isLogoOnStage = true;
    auto skipped = [this] { return wasLogoSkipped; };
    // Each wait ends early when the logo is skipped. Uncut, the short logo starts to appear at 0.6
    // s, is full at 1.0, starts to leave at 1.6 and is gone at 2.0, which is its
    // transitionInDelay.
    co_await engine::WaitUntil{skipped, LOGO_FIRST_WAIT_SECONDS};
    engine::RoutineHandle fade;
    // Stops the fade in progress first, so that two animations never pull at the same label.
    // Returns false when there is no label, which lets the caller leave out the wait for a fade.
    auto fadeTo = [&](float alpha, float seconds) -> bool {
        StopRoutine(fade);
        TextFadeAnimation* logo = vumalaGamesLabel.Get();
        if (logo) fade = StartRoutine(logo->Animate(alpha, seconds));
        return logo != nullptr;
    };
    auto fadedOrSkipped = [&] { return wasLogoSkipped || !fade.IsRunning(); };
    // A tap during the first wait leaves out the intro sound as well as the fade in.
    if (!wasLogoSkipped) {
        if (AudioManager* audio = AudioManager::Instance.Get()) audio->PlaySfx(audio->sfxIntro);
        if (fadeTo(1, times.fadeInSeconds)) co_await engine::WaitUntil{fadedOrSkipped};
        co_await engine::WaitUntil{skipped, times.shownSeconds};
    }
    // The logo leaves the stage before the title goes on: nothing of it fades over the face.
    if (!wasLogoSkipped && fadeTo(0, times.fadeOutSeconds)) co_await engine::WaitUntil{fadedOrSkipped};
    // Also reached when the tap comes during the normal fade out, which is then replaced by the
    // quick one. This fade is not awaited, so the title goes on at once.
    if (wasLogoSkipped) fadeTo(0, LOGO_SKIPPED_FADE_OUT_SECONDS);
    isLogoOnStage = false;
    // Set last: a visit that ends in mid-logo leaves it false, and the next title scene plays the
    // logo again.
    hasShownVumalaGamesLogo = true;
}

void TitleLevelManager::SkipLogo() {
    // A second tap, or one after the logo has ended, changes nothing.
    if (!isLogoOnStage || wasLogoSkipped) return;
    wasLogoSkipped = true;
    engine::Log::Info("logo skipped", LOG_TAG);
    // The screens' delay was measured for an uncut logo, so it has to be cut short along with it.
    HurryTransitionIn();
}

engine::Routine TitleLevelManager::ShowMainMenu() {
    engine::Log::Info("ShowMainMenu", LOG_TAG);
    // Needed even when no level select is shown, because PLAY goes to the selected entry of this
    // list.
    BuildLevelList();
    co_await engine::WaitForSeconds{MENU_DELAY_SECONDS};
    startButton = AddButton({.id = START_BUTTON_ID, .label = "PLAY", .cells = {4, 7, 12, 9}});
    if (doShowLevelSelect) {
        const engine::SoundClip secondary = Audio().sfxSecondaryButtonPress;
        previousLevelButton =
            AddButton({.id = PREVIOUS_BUTTON_ID, .label = "<", .cells = {1, 12, 3, 14}, .sound = secondary});
        nextLevelButton = AddButton({.id = NEXT_BUTTON_ID, .label = ">", .cells = {12, 12, 14, 14}, .sound = secondary});
        ShowGrowing(levelSelectLabel.Get());
    }
    ShowGrowing(soundToggleButton.Get());
    UpdateSoundToggleText();
    UpdateLevelSelectLabel();
    UpdateNotSavingLabel();
}

engine::Routine TitleLevelManager::DestroyLevel() {
    if (GroundManager* ground = Ground()) {
        // The label and the toggle belong to the scene and were not made with AddButton, so they
        // are shrunk here by hand.
        if (engine::TextMesh* label = levelSelectLabel.Get(); label && doShowLevelSelect)
            ground->ScaleToOff(label->gameObject(), SCALE_SECONDS);
        if (engine::TextMesh* toggle = soundToggleButton.Get()) ground->ScaleToOff(toggle->gameObject(), SCALE_SECONDS);
    }
    co_await RemoveAll(0);
    // Longer than the 0.5 s shrink started above, so that has time to finish before the scene is
    // left.
    co_await engine::WaitForSeconds{TEAR_DOWN_SECONDS};
}

engine::Routine TitleLevelManager::StartGame() {
    // Set before the first wait: OnTap ignores everything from here on, so a second tap on PLAY
    // cannot start another departure and the selection stays put during the tear-down.
    isLevelChosen = true;
    // Named, not a temporary: some compilers destroy a temporary inside a co_await twice.
    const engine::RoutineHandle tearDown = TearDown();
    co_await tearDown;
    // With nothing selectable (a save naming levels the game no longer has), PLAY starts from the beginning.
    const SceneFlow* selected = SelectedSceneFlow();
    StartRoutine(ChangeScene(selected ? selected->Scene : GetNextScene()), LEAVING_ROUTINE);
}

// ---- what the character says ----

void TitleLevelManager::ShowSpecialDialog() {
    engine::Log::Info("ShowSpecialDialog", LOG_TAG);
    AppData* data = Progress();
    if (!data) return;
    // An older or fresh save may hold no list at all; it must exist before it is read through the
    // pointer below.
    if (!data->specialDialogsSeen) data->specialDialogsSeen.emplace();
    const auto chosen = ChooseSpecialDialog(engine().wallClock().LocalNow(), *data->specialDialogsSeen);
    // Nothing due still gives the script a word to go on with: an ordinary conversation.
    if (!chosen) {
        RaiseConversation();
        return;
    }
    // Noted and saved before the word is raised, so a player who leaves in the middle of the
    // dialog does not get it again.
    data->specialDialogsSeen->push_back(*chosen);
    SaveGame();
    RaiseTrigger(SPECIAL_DIALOG_PREFIX + std::string(SpecialDialogTypeName(*chosen)));
}

void TitleLevelManager::ShowConversation() {
    engine::Log::Info("ShowConversation", LOG_TAG);
    RaiseConversation();
}

void TitleLevelManager::RaiseConversation() {
    if (const AppData* data = Progress()) RaiseTrigger(ChooseConversation(*data));
}

// ---- the menu ----

void TitleLevelManager::BuildLevelList() {
    const AppData* data = Progress();
    if (!data) return;
    std::vector<std::string> names;
    for (const AppDataLevel& level : data->playedLevels)
        if (level.name) names.push_back(*level.name);
    std::string current = data->currentLevel.value_or("");
    // A missing current level and an empty one are treated alike: the next scene takes its place.
    if (current.empty()) current = GetNextScene();
    engine::Log::Info("currentLevel " + current, LOG_TAG);
    engine::Log::Info("playedLevelNames " + std::to_string(names.size()), LOG_TAG);
    LevelList list = MakeLevelList(appManager->levelConfigManager->GetSceneFlows(), std::move(names), current);
    // The list and its index are replaced together, since the index means nothing for another
    // list.
    sceneFlows = std::move(list.sceneFlows);
    sceneFlowIndex = list.selectedIndex;
}

void TitleLevelManager::UpdateLevelSelectLabel() {
    engine::TextMesh* label = levelSelectLabel.Get();
    if (!label) return;
    const SceneFlow* selected = SelectedSceneFlow();
    label->text = selected ? LevelLabelText(*selected) : "";
}

void TitleLevelManager::OnTap(Touchable& touchable) {
    if (isLevelChosen) return;
    if (touchable.id == START_BUTTON_ID)
        StartRoutine(StartGame());
    else if (touchable.id == PREVIOUS_BUTTON_ID)
        MoveSelection(-1);
    else if (touchable.id == NEXT_BUTTON_ID)
        MoveSelection(+1);
}

// ---- the sound toggle ----

void TitleLevelManager::OnScreenTouched(std::span<TouchAdapter> touches) {
    // Only the first touch counts, and only as it comes down, so a finger that rests or slides
    // does not flip the sound again.
    if (touches.empty() || touches[0].phase != TouchPhase::Began) return;
    TouchAdapter& touch = touches[0];
    if (isLogoOnStage) {
        // A tap on the logo means "get on with it", and nothing else.
        touch.handled = true;
        SkipLogo();
        return;
    }
    const engine::GameObject* hit = ObjectAt(touch.screenPosition);
    if (!hit) return;
    engine::Log::Info(hit->name(), LOG_TAG);
    // The toggle is no Button and never reaches OnTap; its tag identifies it. Touches on other
    // objects are left unhandled.
    if (hit->tag() != SOUND_TOGGLE_TAG) return;
    touch.handled = true;
    ToggleSound();
}

void TitleLevelManager::ToggleSound() {
    AppData* data = Progress();
    if (!data) return;
    data->isSoundEnabled = !data->isSoundEnabled;
    // Music takes the sound's new value instead of flipping its own, so the two agree afterwards
    // even if the save held them different.
    data->isMusicEnabled = data->isSoundEnabled;
    SaveGame();
    UpdateSoundToggleText();
    if (AudioManager* audio = AudioManager::Instance.Get()) {
        if (data->isMusicEnabled)
            audio->TryPlayTitleMusic();
        else
            audio->StopTitleMusic();
    }
    ++countSoundToggles;
    // The first nine toggles of a visit pass quietly and the tenth raises the word. The flag lives
    // in the save, so later toggles and later visits stay quiet.
    if (countSoundToggles >= MAKE_UP_YOUR_MIND_TOGGLES && !data->hasShownMakeYourMindUp) {
        data->hasShownMakeYourMindUp = true;
        SaveGame();
        RaiseTrigger(MAKE_UP_YOUR_MIND);
    }
}

void TitleLevelManager::UpdateSoundToggleText() {
    engine::TextMesh* toggle = soundToggleButton.Get();
    const AppData* data = Progress();
    if (!toggle || !data) return;
    toggle->text = data->isSoundEnabled ? SOUND_ON_TEXT : SOUND_OFF_TEXT;
}

void TitleLevelManager::HideSoundToggle() {
    engine::Log::Info("HideSoundToggle", LOG_TAG);
    GroundManager* ground = groundManager.Get();
    engine::TextMesh* toggle = soundToggleButton.Get();
    if (ground && toggle) ground->ScaleToOff(toggle->gameObject(), SCALE_SECONDS);
}

// ---- small helpers ----

void TitleLevelManager::RaiseTrigger(const std::string& word) { Raise(LevelWord{word.c_str()}); }

void TitleLevelManager::SaveGame() {
    SaveProgress();
    // Shows what is known at this moment; the result of the write just asked for may only be
    // picked up by WatchSaving, which looks every 0.25 s.
    UpdateNotSavingLabel();
}

engine::Routine TitleLevelManager::WatchSaving() {
    // Saves are written on a worker: one that fails (the disk filled up) is known a moment after
    // it was asked for, and one that works again clears the line as soon.
    for (;;) {
        co_await engine::WaitForSeconds{NOT_SAVING_CHECK_SECONDS};
        UpdateNotSavingLabel();
    }
}

void TitleLevelManager::UpdateNotSavingLabel() {
    engine::TextMesh* label = notSavingLabel.Get();
    if (!label) return;
    const GameDataManager* data = appManager ? appManager->gameDataManager : nullptr;
    // An empty reason means saving works, and a missing manager is shown the same way: the line is
    // cleared and hidden.
    const std::string reason = data ? data->NotSavingReason() : "";
    label->text = reason.empty() ? "" : NOT_SAVING_TEXT + reason + ".";
    label->gameObject().SetActive(!reason.empty());
}

void TitleLevelManager::Hide(engine::Component* component) {
    if (component) component->gameObject().SetActive(false);
}

void TitleLevelManager::ShowGrowing(engine::Component* component) {
    GroundManager* ground = groundManager.Get();
    if (!component) return;
    engine::GameObject& object = component->gameObject();
    object.SetActive(true);
    // Must come before the scale is set to zero: without a ground nothing would grow the object
    // back, so it simply stays visible at its own size.
    if (!ground) return;
    // Hidden objects keep their full size; the menu grows them from nothing.
    object.transform().SetLocalScale(engine::Vector3::Zero());
    ground->ScaleToOn(object, SCALE_SECONDS);
}

}  // namespace game
