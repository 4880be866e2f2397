#pragma once
// The base of every scene's level controller: the contract between a level
// and its script. It connects the scene to the app root, activates the
// scene's level script, has the script presenter show every line, answers the
// standard action words and the level's own (from its declared table), and
// leaves for the next scene. What the level lays out and hears is the level
// board's (board_kit.h), which this base is.
//
// - The frame: the face screen, text screen, typed text and ground are taken
//   from the shared level frame ("LevelFrame/...") unless the scene names
//   others; one that cannot be found is a content error when the scene loads.
// - The flow: ShowLevel() builds the board; then Play() runs, the level's rule
//   over time, until it returns or the tear-down has finished. "Level built" is
//   logged when ShowLevel has finished, "Board ready" once what it made has grown
//   out of the floor, "Level torn down" when DestroyLevel has finished.
// - Words: Complete() raises LevelComplete once; Raise(word) raises a
//   LevelCustom trigger with one of the words the level declared (or two of
//   them, or a counted word with its count); RaiseOnce(word) the first time only.
//   Action words are answered from the level's Words().answers, each made with
//   Answer<&Level::Operation>(word) beside the operation that answers it.

#include <set>
#include <string>
#include <type_traits>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/level_content.h"
#include "game/level_base/board_kit.h"
#include "game/level_base/level_registry.h"
#include "game/level_base/script_presenter.h"
// Complete types: level controllers list these fields in their own Reflect.
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"

namespace game {

class AppManager;
struct AppData;

class AbstractLevelManager : public LevelBoard {
public:
    /// Where the shared level frame keeps its parts.
    static constexpr const char* FRAME_FACE_SCREEN = "LevelFrame/FaceScreen";
    static constexpr const char* FRAME_TEXT_SCREEN = "LevelFrame/TextScreen";
    static constexpr const char* FRAME_TYPED_TEXT = "LevelFrame/TypedText";
    static constexpr const char* FRAME_GROUND = "LevelFrame/Ground";
    /// Logged when ShowLevel's routine has finished: the board is there to play.
    static constexpr const char* LEVEL_BUILT_LOG_LINE = "Level built";
    /// Logged once the board, built, has grown out of the floor.
    static constexpr const char* BOARD_READY_LOG_LINE = "Board ready";
    /// Logged when DestroyLevel's routine has finished: nothing the level made is left.
    static constexpr const char* LEVEL_TORN_DOWN_LOG_LINE = "Level torn down";
    /// Raised right after the scene opens by a level with a mouse opening, when a mouse is the
    /// player's finger (never on a phone).
    static constexpr LevelWord PLAYED_WITH_MOUSE{"PlayedWithMouse"};
    /// Names of the base's own routines in the level's routine listing.
    static constexpr const char* TYPING_ROUTINE = ScriptPresenter::TYPING_ROUTINE;
    static constexpr const char* BUILDING_ROUTINE = "building the level";
    static constexpr const char* PLAYING_ROUTINE = "playing the level";
    static constexpr const char* TEARING_DOWN_ROUTINE = "tearing the level down";
    static constexpr const char* LEAVING_ROUTINE = "leaving the scene";
    /// Names begin with this for a level's routines that last as long as its scene, past the tear-down.
    static constexpr const char* SCENE_ROUTINE = "for the whole scene";

    engine::Ref<ScreenScript> faceScreen;
    engine::Ref<ScreenScript> textScreen;
    engine::Ref<TypeText> typeText;
    /// The app root, taken when the level starts.
    AppManager* appManager = nullptr;
    /// Seconds since the level started, summed from frame times.
    float durationSeconds = 0;

    AbstractLevelManager();

    /// The fields every level has; a scene sets them only to use other objects than the frame's.
    /// Subclasses call this from their own Reflect.
    template <class T>
    static void ReflectLevelBase(engine::FieldList<T>& f) {
        f("faceScreen", &T::faceScreen)("textScreen", &T::textScreen)("typeText", &T::typeText)(
            "groundManager", &T::groundManager);
    }
    /// The fields of a level that lists none of its own: the ones every level has.
    template <class T>
    static void Reflect(engine::FieldList<T>& f) {
        ReflectLevelBase(f);
    }
    /// For levels with a zone below the ground: the scene sets it as "OutOfBounds".
    template <class T>
    static void ReflectOutOfBounds(engine::FieldList<T>& f) {
        f("outOfBounds", &T::outOfBounds);
    }

    /// What a level says to and hears from its script unless it declares its own: it raises
    /// LevelComplete and nothing else, and answers only the standard words.
    static LevelWords Words() { return {}; }
    /// The answer to `word`: `Method`, an operation of the level taking nothing or the action word,
    /// or a routine the level then starts. For the level's Words().answers.
    template <auto Method>
    static LevelAnswer Answer(std::string word);

    /// Takes the frame's parts for the fields the scene left empty; reports what is missing.
    void CheckSetUp(const engine::SetUpCheck& check) override;

    /// Answers an action word as the bus delivers it: the standard words, then the level's own
    /// from its declared table. False when neither answers it.
    bool AnswerAction(const std::string& action);

    // ---- winning and words ----

    /// Raises LevelComplete, once: true the first time, false when the level was already won.
    bool Complete();
    bool IsComplete() const { return isComplete; }
    /// Raises LevelCustom with `word`, which must be one of the words the level declared it
    /// raises (its LevelWords); any other word is a programming error and throws std::logic_error.
    void Raise(const LevelWord& word);
    /// Raises one LevelCustom trigger with two declared words as its parameters ("ButtonSet1|IsRed").
    void Raise(const LevelWord& first, const LevelWord& second);
    /// Raise, the first time for this word only: true when it raised it.
    bool RaiseOnce(const LevelWord& word);
    /// Whether RaiseOnce has raised `word`.
    bool WasRaisedOnce(const LevelWord& word) const { return raisedOnce.contains(word.text); }
    /// Raises LevelCustom with `word` followed by `count` in decimal ("Tap18"); `word` must be
    /// among the level's counted words and `count` at least 1, else std::logic_error.
    void RaiseCounted(const LevelWord& word, int count);
    /// True once ShowLevel's routine has finished (and LEVEL_BUILT_LOG_LINE was logged).
    bool IsLevelBuilt() const { return isLevelBuilt; }
    /// True once the built board has grown out of the floor (and BOARD_READY_LOG_LINE was logged).
    bool IsBoardReady() const { return isBoardReady; }
    /// True from the start of the tear-down ("DestroyLevel") on.
    bool IsTearingDown() const { return isLevelDestroyed; }
    /// True once DestroyLevel's routine has finished (and LEVEL_TORN_DOWN_LOG_LINE was logged).
    bool IsLevelTornDown() const { return isLevelTornDown; }
    /// True once the scene is being left (by the script, the level or the menu button).
    bool IsLeaving() const { return isLeaving; }

    /// The SceneName of the current level script.
    const std::string& SceneName() const;
    /// True unless the scene's name begins with "_".
    bool IsPlayableLevel() const;
    static bool IsPlayableSceneName(const std::string& sceneName) { return sceneName.empty() || sceneName[0] != '_'; }

    /// The player's saved progress (read and changed directly), or nullptr without a save manager.
    AppData* Progress() const;
    /// Writes the progress through the save manager.
    void SaveProgress();

    /// Shows a line of the level's own, `face` at once and `text` typed (see ScriptPresenter::Say).
    const ScreenChange& Say(std::string face, std::string text) { return presenter.Say(std::move(face), std::move(text)); }
    /// Whether `line` is the newest line on the text screen.
    bool Shows(const ScreenChange& line) const { return presenter.Shows(line); }
    /// Whether words of the level's own are on the text screen (its last line, if it has text).
    bool ShowsOwnLine() const { return presenter.ShowsOwnLine(); }

    /// Routine: clears the text and, when the script asks for it, wipes both screens. The scene
    /// counts as being left (a later request to leave is dropped) unless `staysInScene`: a level
    /// that fades out and stays keeps the menu button's way back to the title.
    engine::Routine DoTransitionOut(bool staysInScene = false);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    virtual float GetTransitionInDelay() { return 0; }
    /// Routine that builds the puzzle; runs on "ShowLevel".
    virtual engine::Routine ShowLevel() = 0;
    /// Routine: the level's rule over time, from the build on; ends by itself, or with the tear-down.
    virtual engine::Routine Play() { co_return; }
    /// Routine that removes the puzzle; runs on "DestroyLevel". By default: RemoveAll().
    virtual engine::Routine DestroyLevel();
    /// What the script's "GoToNextScene" does: leave for GetNextScene(), unless already leaving.
    virtual void OnGoToNextScene();

    /// Whether touches and hits still reach the level once it is won; false unless a level says so.
    virtual bool HearsPlayAfterWin() const { return false; }
    bool HearsPlay() const override { return !isComplete || HearsPlayAfterWin(); }
    bool HearsScreen() const override { return isLevelBuilt && HearsPlay(); }
    bool HearsFalls() const override { return !isLevelDestroyed && HearsPlay(); }
    /// Whether the level, one for two fingers, opens with lines of its own for a player who points
    /// with a mouse: it then raises PLAYED_WITH_MOUSE (which it declares) right after the scene opens.
    virtual bool HasMouseOpening() const { return false; }
    virtual std::string GetNextScene();
    /// Routine: transition out, then load `sceneName`.
    virtual engine::Routine ChangeScene(std::string sceneName);

    /// What "DestroyLevel" does, for a level that ends itself: the finish recorded (for a playable
    /// level), then the tear-down, once. Its handle can be awaited.
    engine::RoutineHandle TearDown();
    /// What "GoToNextScene" does, for a level that leaves by itself.
    void LeaveForNextScene() { OnGoToNextScene(); }
    /// False (and nothing changes) when the scene is already being left: the first leave wins.
    bool BeginLeaving();
    /// Starts the screens' fly-in at once if it is still waiting out its initial delay (a player
    /// who taps through the title's logo); a fly-in already under way goes on as it is.
    void HurryTransitionIn() { presenter.HurryTransitionIn(); }
    /// Lines type at once until the tear-down begins or the level goes (see ScriptPresenter).
    void TypeAtOnce() { presenter.TypeAtOnce(); }

private:
    engine::Routine BuildLevel();
    engine::Routine TearDownLevel();
    const LevelConfig* Script() const;
    void HandleAction(const std::string& action) { (void)AnswerAction(action); }
    void HandleSceneChange(const std::string& sceneName) {
        if (BeginLeaving()) StartRoutine(ChangeScene(sceneName), LEAVING_ROUTINE);
    }
    /// Raises LevelCustom with `words` once each is checked against the level's declared words.
    void RaiseDeclared(const std::vector<std::string>& words);
    /// Starts a routine that answers an action word, named by it.
    void StartAnswer(engine::Routine routine, const std::string& action);
    template <auto Method>
    static void CallAnswer(AbstractLevelManager& base, const std::string& action);

    ScriptPresenter presenter;
    Subscription actions;
    Subscription sceneChanges;
    engine::RoutineHandle playing;
    engine::RoutineHandle tearingDown;
    std::set<std::string> raisedOnce;
    bool isLeaving = false;
    bool isLevelDestroyed = false;
    bool isComplete = false;
    bool isLevelBuilt = false;
    bool isBoardReady = false;
    bool isLevelTornDown = false;
};

template <auto Method>
void AbstractLevelManager::CallAnswer(AbstractLevelManager& base, const std::string& action) {
    using Level = typename detail::MemberClass<decltype(Method)>::type;
    Level& level = static_cast<Level&>(base);
    if constexpr (std::is_invocable_v<decltype(Method), Level&, const std::string&>)
        (level.*Method)(action);
    else if constexpr (std::is_same_v<std::invoke_result_t<decltype(Method), Level&>, engine::Routine>)
        base.StartAnswer((level.*Method)(), action);
    else
        (level.*Method)();
}

template <auto Method>
LevelAnswer AbstractLevelManager::Answer(std::string word) {
    return {std::move(word), &CallAnswer<Method>};
}

}  // namespace game
