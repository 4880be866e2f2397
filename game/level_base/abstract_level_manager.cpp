/*
 * Runs a level from the opening of its scene to the change to the next one. Start ties the level
 * to the app root, the event bus and the presenter, then announces it and raises OpenScene. Script
 * actions come in through AnswerAction, which builds the level, tears it down, leaves the scene or
 * runs an answer the level type has registered. The level speaks back through Complete and the
 * Raise methods, which put triggers on the bus. The flags isLevelDestroyed, isLeaving and
 * isComplete keep repeated requests from running those steps twice.
 */
#include "game/level_base/abstract_level_manager.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/screen/backdrop.h"

namespace game {

namespace {
// SceneName returns a reference, so its empty result needs a string that outlives the call.
const std::string EMPTY;
}  // namespace

AbstractLevelManager::AbstractLevelManager() : presenter(*this, faceScreen, textScreen, typeText) {}

const std::string& AbstractLevelManager::SceneName() const {
    if (const LevelConfig* config = Script()) return config->SceneName;
    return EMPTY;
}

bool AbstractLevelManager::IsPlayableLevel() const { return IsPlayableSceneName(SceneName()); }

// Null until Start has found the app root, and whenever no script is active; SceneName is then
// empty.
const LevelConfig* AbstractLevelManager::Script() const {
    return appManager && appManager->levelConfigManager ? appManager->levelConfigManager->currentLevelConfig : nullptr;
}

// ---- the frame ----

void AbstractLevelManager::CheckSetUp(const engine::SetUpCheck& check) {
    auto take = [&](auto& ref, const char* path, const char* field) {
        using Target = std::remove_reference_t<decltype(*ref.Get())>;
        // A reference the scene has set wins; the path is only the fallback.
        if (ref) return;
        engine::GameObject* object = check.FindObject(path);
        // A missing object and an object without the component both end in the failure below.
        if (Target* found = object ? object->GetComponent<Target>() : nullptr) {
            ref = found;
            return;
        }
        check.Fail(field, std::string("the level needs its ") + field + ": the scene sets none and has no \"" +
                              path + "\" with one");
    };
    take(faceScreen, FRAME_FACE_SCREEN, "FaceScreen");
    take(textScreen, FRAME_TEXT_SCREEN, "TextScreen");
    take(typeText, FRAME_TYPED_TEXT, "TypeText");
    take(groundManager, FRAME_GROUND, "GroundManager");
}

// ---- the level's life ----

void AbstractLevelManager::Start() {
    // 1-2: the app root and this scene's script.
    appManager = AppManager::Instance.Get();
    // Thrown before anything is subscribed or announced.
    if (!appManager) throw LevelContentError("the level of " + engine().activeSceneName() + " found no app root");
    // Must come before the rest of Start: SceneName and Script read the config that this makes
    // current.
    appManager->levelConfigManager->ActivateLevelConfig();
    // 3: the script's lines, its actions, requests to leave; and falls off the ground.
    presenter.Listen(*appManager);
    if (EventManager* bus = appManager->eventManager) {
        // Subscribed before OpenScene is raised below, so that actions which that trigger sets off
        // find the level listening.
        actions = Subscribe<&AbstractLevelManager::HandleAction>(*bus, bus->OnActionStarted);
        sceneChanges = Subscribe<&AbstractLevelManager::HandleSceneChange>(*bus, bus->OnSceneChangeRequested);
    }
    HearFalls();
    // 4-5: the transition in and the backdrop.
    presenter.TransitionIn(Script(), GetTransitionInDelay());
    if (BackdropLights* lights = BackdropLights::Instance.Get()) {
        lights->gameObject().SetActive(true);
        lights->isLightMoveOn = true;
    }
    // 6-8: announce the level and open the scene.
    // A scene outside the order (the makers' scenes, reached with --scene) is announced as a menu
    // would be: no number, no record.
    const auto& flows = appManager->levelConfigManager->GetSceneFlows();
    const bool ordered = std::any_of(flows.begin(), flows.end(), [&](const SceneFlow& f) { return f.Scene == SceneName(); });
    SceneFlow outside;
    outside.Scene = SceneName();
    outside.IsMenuLevel = true;
    const SceneFlow& flow = ordered || IsPlayableLevel() ? flows[FindSceneFlowIndex(flows, SceneName())] : outside;
    appManager->eventManager->StartLevel(SceneName(), flow, IsPlayableLevel());
    appManager->eventManager->CreateTrigger(TriggerType::OpenScene);
    // Its script's lines for a mouse take the place of the opening ones before the first is typed.
    if (HasMouseOpening() && engine().input().mouseIsTheFinger()) Raise(PLAYED_WITH_MOUSE);
}

void AbstractLevelManager::Update() {
    durationSeconds += static_cast<float>(engine().time().deltaTime);
    LevelBoard::Update();
}

// Also covers a scene that goes away without a tear-down: the typing speed is restored here as
// well as in TearDownLevel, so restoring it twice must do no harm.
void AbstractLevelManager::OnDestroy() {
    actions.End();
    sceneChanges.End();
    presenter.StopListening();
    presenter.RestoreTypingSpeed();
    LevelBoard::OnDestroy();
}

// The rule starts as soon as ShowLevel is done, while the pieces may still be growing. So
// isLevelBuilt can be true well before isBoardReady, and Play must not take a fully grown board
// for granted.
engine::Routine AbstractLevelManager::BuildLevel() {
    co_await ShowLevel();
    isLevelBuilt = true;
    engine::Log::Info(LEVEL_BUILT_LOG_LINE, "level");
    playing = StartRoutine(Play(), PLAYING_ROUTINE);
    // Named, not a temporary: some compilers destroy a temporary inside a co_await twice.
    engine::WaitUntil grown{[this] { return HasGrownIn(); }};
    co_await grown;
    isBoardReady = true;
    engine::Log::Info(BOARD_READY_LOG_LINE, "level");
}

engine::RoutineHandle AbstractLevelManager::TearDown() {
    // Tear-down and the finish run once per scene: a second one would remove removed objects.
    if (isLevelDestroyed) return tearingDown;
    // Set before FinishLevel is announced, so that a tear-down requested in response to it does
    // not start another.
    isLevelDestroyed = true;
    // The fraction is cut off, not rounded: 61.9 seconds are reported as 61. Scenes that are not
    // playable report no finish.
    if (IsPlayableLevel()) appManager->eventManager->FinishLevel(SceneName(), static_cast<int32_t>(durationSeconds));
    StopHearingFalls();
    tearingDown = StartRoutine(TearDownLevel(), TEARING_DOWN_ROUTINE);
    return tearingDown;
}

engine::Routine AbstractLevelManager::TearDownLevel() {
    presenter.RestoreTypingSpeed();
    // Play keeps running during this wait and is stopped only after it, so a level's rule has to
    // cope with pieces disappearing.
    co_await DestroyLevel();
    // What the rule still had running has nothing left to run on.
    StopRoutine(playing);
    isLevelTornDown = true;
    engine::Log::Info(LEVEL_TORN_DOWN_LOG_LINE, "level");
}

engine::Routine AbstractLevelManager::DestroyLevel() { return RemoveAll(); }

// ---- the script's words ----

bool AbstractLevelManager::AnswerAction(const std::string& action) {
    // The shared actions are tested first, so a level type that registers an answer under one of
    // these names never gets it called. False means that neither the shared actions nor the
    // level's own words know the action.
    if (action == "ShowLevel") {
        StartRoutine(BuildLevel(), BUILDING_ROUTINE);
        return true;
    }
    if (action == "DestroyLevel") {
        TearDown();
        return true;
    }
    if (IsGoToNextScene(action)) {
        OnGoToNextScene();
        return true;
    }
    const LevelControllerInfo* info = LevelRegistry::Find(typeName());
    const LevelAnswer* answer = info ? info->words.AnswerTo(action) : nullptr;
    if (!answer) return false;
    answer->answer(*this, action);
    return true;
}

void AbstractLevelManager::StartAnswer(engine::Routine routine, const std::string& action) {
    StartRoutine(std::move(routine), "answering " + action);
}

// ---- leaving ----

void AbstractLevelManager::OnGoToNextScene() {
    // The next scene is looked up only once leaving is granted, so repeated requests start no
    // second change.
    if (BeginLeaving()) StartRoutine(ChangeScene(GetNextScene()), LEAVING_ROUTINE);
}

bool AbstractLevelManager::BeginLeaving() {
    if (isLeaving) {
        engine::Log::Info("The scene is already being left");
        return false;
    }
    isLeaving = true;
    presenter.Close();
    return true;
}

std::string AbstractLevelManager::GetNextScene() { return appManager->levelConfigManager->GetNextScene(SceneName()); }

// The name is taken by value because the routine still needs it after the wait, when a caller's
// string may be gone.
engine::Routine AbstractLevelManager::ChangeScene(std::string sceneName) {
    co_await DoTransitionOut();
    engine().LoadScene(sceneName);
}

// With staysInScene the transition plays without marking the level as leaving, so it can still be
// left later. On the way from OnGoToNextScene the flag is already set and the presenter closed, so
// closing it again must be harmless.
engine::Routine AbstractLevelManager::DoTransitionOut(bool staysInScene) {
    // Also when a level leaves by its own ChangeScene: a later request must not leave again.
    if (!staysInScene) {
        isLeaving = true;
        presenter.Close();
    }
    co_await presenter.TransitionOut(Script());
}

// ---- winning and words ----

bool AbstractLevelManager::Complete() {
    if (isComplete) return false;
    // Set before the trigger, so a call to Complete made while it is handled returns false instead
    // of raising it again.
    isComplete = true;
    if (appManager && appManager->eventManager) appManager->eventManager->CreateTrigger(TriggerType::LevelComplete);
    return true;
}

void AbstractLevelManager::Raise(const LevelWord& word) { RaiseDeclared({word.text}); }

// Both words travel as parameters of one trigger, whose text reads "LevelCustom|first|second"; two
// single raises would not match the same phase.
void AbstractLevelManager::Raise(const LevelWord& first, const LevelWord& second) {
    RaiseDeclared({first.text, second.text});
}

bool AbstractLevelManager::RaiseOnce(const LevelWord& word) {
    if (raisedOnce.contains(word.text)) return false;
    Raise(word);
    // Noted only after Raise returns, so an undeclared word, which throws, is not recorded as
    // raised.
    raisedOnce.insert(word.text);
    return true;
}

void AbstractLevelManager::RaiseCounted(const LevelWord& word, int count) {
    const LevelControllerInfo* info = LevelRegistry::Find(typeName());
    const bool declared = info && std::find(info->words.counted.begin(), info->words.counted.end(),
                                            std::string_view(word.text)) != info->words.counted.end();
    // Counts start at 1; zero and negative counts throw just as an undeclared word does.
    if (!declared || count < 1)
        throw std::logic_error(typeName() + " raises \"" + word.text + "\" with the count " + std::to_string(count) +
                               ", which is not among the counted words it declares");
    // The number is joined on without a separator, so a word "Hit" with count 3 is raised as
    // "Hit3". The joined text is checked again in RaiseDeclared, so Raises has to accept counted
    // forms too.
    RaiseDeclared({word.text + std::to_string(count)});
}

// Checks the whole list before sending, so one undeclared word stops the entire trigger. A level
// type missing from the registry cannot raise anything. The check runs even without an app root,
// where a valid trigger is then silently dropped.
void AbstractLevelManager::RaiseDeclared(const std::vector<std::string>& words) {
    const LevelControllerInfo* info = LevelRegistry::Find(typeName());
    for (const std::string& word : words)
        if (!info || !info->words.Raises(word))
            throw std::logic_error(typeName() + " raises \"" + word + "\", which is not among the words it declares");
    if (appManager && appManager->eventManager) appManager->eventManager->CreateTrigger(TriggerType::LevelCustom, words);
}

// ---- the player's progress ----

AppData* AbstractLevelManager::Progress() const {
    // Points at the live record, not a copy: changes are visible to other readers at once, but
    // writing them out takes a call to SaveProgress.
    return appManager && appManager->gameDataManager ? &appManager->gameDataManager->appData : nullptr;
}

void AbstractLevelManager::SaveProgress() {
    if (appManager && appManager->gameDataManager) appManager->gameDataManager->Save();
}

}  // namespace game
