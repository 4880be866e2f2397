#pragma once
// The base of every scene's level controller. It connects the scene to the
// app root, activates the scene's level script, runs the transitions, shows
// each requested screen change (face at once, text typed), answers the
// standard action words and leaves for the next scene.
//
// It is also the level kit, so that a controller reads as its rule: what is
// laid out, what a touch does, when the level is won.
// - The frame: the face screen, text screen, typed text and ground are taken
//   from the shared level frame ("LevelFrame/...") unless the scene names
//   others; one that cannot be found is a content error when the scene loads.
// - What a level lays out (AddTile, AddButton, AddLamp, Own) it owns: the
//   default tear-down removes it one piece after another, and AllLit() and
//   LitCount() read the tiles and lamps.
// - Touches: OnTap for a touch that begins on something the level made,
//   OnTouch for every accepted touch, OnLampHit for a body on a lamp; none
//   reaches the level once it is won.
// - Words: Complete() raises LevelComplete once; Raise(word) raises a
//   LevelCustom trigger with one of the words the level declared (or two of
//   them, or a counted word with its count).
// - "Level built" is logged when ShowLevel's routine has finished.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/level_content.h"
#include "game/level_base/level_kit.h"
#include "game/level_base/level_registry.h"
// Complete types: level controllers list these fields in their own Reflect.
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"
#include "game/world/collidable.h"
#include "game/world/ground_manager.h"
#include "game/world/touchable.h"
#include "game/world/actors/zones.h"

namespace game {

class AppManager;
class AudioManager;
class PixelScript;

class AbstractLevelManager : public engine::Component {
public:
    static constexpr float WIPE_DELAY_BETWEEN_ROWS = 0.0625f;
    /// Seconds between the pieces the default tear-down removes.
    static constexpr float REMOVE_DELAY_SECONDS = 0.1f;
    /// Where the shared level frame keeps its parts.
    static constexpr const char* FRAME_FACE_SCREEN = "LevelFrame/FaceScreen";
    static constexpr const char* FRAME_TEXT_SCREEN = "LevelFrame/TextScreen";
    static constexpr const char* FRAME_TYPED_TEXT = "LevelFrame/TypedText";
    static constexpr const char* FRAME_GROUND = "LevelFrame/Ground";
    /// Logged when ShowLevel's routine has finished: the board is there to play.
    static constexpr const char* LEVEL_BUILT_LOG_LINE = "Level built";
    /// Logged when DestroyLevel's routine has finished: nothing the level made is left.
    static constexpr const char* LEVEL_TORN_DOWN_LOG_LINE = "Level torn down";
    /// Raised right after the scene opens by a level with a mouse opening, when a mouse is the
    /// player's finger (never on a phone).
    static constexpr LevelWord PLAYED_WITH_MOUSE{"PlayedWithMouse"};
    /// Names of the base's own routines in the level's routine listing.
    static constexpr const char* TYPING_ROUTINE = "typing a line";
    static constexpr const char* BUILDING_ROUTINE = "building the level";
    static constexpr const char* TEARING_DOWN_ROUTINE = "tearing the level down";
    static constexpr const char* LEAVING_ROUTINE = "leaving the scene";

    engine::Ref<ScreenScript> faceScreen;
    engine::Ref<ScreenScript> textScreen;
    engine::Ref<TypeText> typeText;
    /// The ground the level lays out on.
    engine::Ref<GroundManager> groundManager;
    /// The app root, taken when the level starts.
    AppManager* appManager = nullptr;
    /// Seconds since the level started, summed from frame times.
    float durationSeconds = 0;
    /// The zone below the ground that catches what falls off it; only for levels that list it
    /// (ReflectOutOfBounds). Held by reference: a won level may remove it (CloseOutOfBounds).
    engine::Ref<OutOfBounds> outOfBounds;

    /// The fields every level has; a scene sets them only to use other objects than the frame's.
    /// Subclasses call this from their own Reflect.
    template <class T>
    static void ReflectLevelBase(engine::FieldList<T>& f) {
        f("faceScreen", &T::faceScreen)("textScreen", &T::textScreen)("typeText", &T::typeText)(
            "groundManager", &T::groundManager);
    }
    /// For levels with a zone below the ground: the scene sets it as "OutOfBounds".
    template <class T>
    static void ReflectOutOfBounds(engine::FieldList<T>& f) {
        f("outOfBounds", &T::outOfBounds);
    }

    /// Takes the frame's parts for the fields the scene left empty; reports what is missing.
    void CheckSetUp(const engine::SetUpCheck& check) override;

    // ---- what the level lays out ----

    /// Makes a touchable tile through the ground's factory; the level owns it. Throws GroundError.
    Touchable* AddTile(const TileDef& def);
    /// Makes a button through the ground's factory; the level owns it. Throws GroundError.
    Button* AddButton(const ButtonDef& def);
    /// Makes a lamp (collidable tile) through the ground's factory; the level owns it. Throws GroundError.
    Collidable* AddLamp(const LampDef& def);
    /// Hands any other object the level made (a ball, a tower) to the level: the tear-down destroys it.
    void Own(engine::GameObject& object);
    /// Takes one tile, button or lamp off the ground now, shrinking over `shrinkSeconds` (see
    /// GroundManager::RemoveTile); the level no longer owns it.
    void Remove(Touchable& tile, float shrinkSeconds = GroundManager::GROW_SECONDS);
    void Remove(Collidable& lamp, float shrinkSeconds = GroundManager::GROW_SECONDS);
    /// Routine: removes everything the level made, in the order made, waiting `delaySeconds`
    /// before each piece; other objects it owns are destroyed.
    engine::Routine RemoveAll(float delaySeconds = REMOVE_DELAY_SECONDS,
                              float shrinkSeconds = GroundManager::GROW_SECONDS);
    /// Routine: removes the level's buttons in the order made, waiting `delaySeconds` before
    /// each; a button's pixels go dark and flat at once, its label shrinks away after.
    engine::Routine RemoveButtonsFlat(float delaySeconds);
    /// The tiles (buttons not among them), lamps and buttons the level made and has not removed.
    const std::vector<engine::Ref<Touchable>>& Tiles() const { return tiles; }
    const std::vector<engine::Ref<Collidable>>& Lamps() const { return lamps; }
    const std::vector<engine::Ref<Button>>& Buttons() const { return buttons; }
    /// True when every tile and lamp is lit (none of their pixels Off or TurningOff); false with none.
    bool AllLit() const;
    /// Tiles and lamps lit now.
    int LitCount() const;
    /// The ground, or nullptr when it is gone (the scene is closing).
    GroundManager* Ground() const { return groundManager.Get(); }
    /// The app root's audio manager (always there while a level runs).
    AudioManager& Audio() const;

    // ---- winning and words ----

    /// Raises LevelComplete, once: true the first time, false when the level was already won.
    bool Complete();
    bool IsComplete() const { return isComplete; }
    /// Raises LevelCustom with `word`, which must be one of the words the level declared it
    /// raises (its LevelWords); any other word is a programming error and throws std::logic_error.
    void Raise(const LevelWord& word);
    /// Raises one LevelCustom trigger with two declared words as its parameters ("ButtonSet1|IsRed").
    void Raise(const LevelWord& first, const LevelWord& second);
    /// Raises LevelCustom with `word` followed by `count` in decimal ("Tap18"); `word` must be
    /// among the level's counted words and `count` at least 1, else std::logic_error.
    void RaiseCounted(const LevelWord& word, int count);
    /// True once ShowLevel's routine has finished (and LEVEL_BUILT_LOG_LINE was logged).
    bool IsLevelBuilt() const { return isLevelBuilt; }
    /// True once DestroyLevel's routine has finished (and LEVEL_TORN_DOWN_LOG_LINE was logged).
    bool IsLevelTornDown() const { return isLevelTornDown; }
    /// True once the scene is being left (by the script, the level or the menu button).
    bool IsLeaving() const { return isLeaving; }

    /// The SceneName of the current level script.
    const std::string& SceneName() const;
    /// True unless the scene's name begins with "_".
    bool IsPlayableLevel() const;
    static bool IsPlayableSceneName(const std::string& sceneName) { return sceneName.empty() || sceneName[0] != '_'; }

    /// Sets every pixel of the tile to TurningOn (or TurningOff).
    template <class TouchableT>
    void SetTouchableLightState(TouchableT& touchable, bool isOn) {
        for (const auto& pixel : touchable.pixels) SetPixelLightState(pixel.Get(), isOn);
    }
    /// Routine: moves the object's local position to `position` along `curve` over `durationSeconds`.
    engine::Routine MoveTo(engine::Ref<engine::GameObject> object, engine::Vector3 position,
                           engine::AnimationCurve curve, float durationSeconds);
    /// Routine: turns the object's world rotation to Euler angles `angle` (degrees, blended per
    /// component as plain numbers) along `curve` over `durationSeconds`.
    engine::Routine RotateTo(engine::Ref<engine::GameObject> object, engine::Vector3 angle,
                             engine::AnimationCurve curve, float durationSeconds);

    /// Routine: clears the text and, when the script asks for it, wipes both screens. The scene
    /// counts as being left (a later request to leave is dropped) unless `staysInScene`: a level
    /// that fades out and stays keeps the menu button's way back to the title.
    engine::Routine DoTransitionOut(bool staysInScene = false);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    virtual float GetTransitionInDelay() { return 0; }
    /// Never called by the base; kept for levels that want a hook after a change is shown.
    virtual void AfterScreenChange(const ScreenChange&) {}
    /// The standard action words; overrides call the base first.
    virtual void OnActionStarted(const std::string& action);
    /// Routine that builds the puzzle; runs on "ShowLevel".
    virtual engine::Routine ShowLevel() = 0;
    virtual void BeforeDestroyLevel() {}
    /// Routine that removes the puzzle; runs on "DestroyLevel". By default: RemoveAll().
    virtual engine::Routine DestroyLevel();

    /// A touch that begins on a tile or button the level made (not once the level is won).
    virtual void OnTap(Touchable&) {}
    /// Every touch a tile or button the level made accepted, before OnTap (not once the level is won).
    virtual void OnTouch(Touchable&, int /*touchId*/, TouchPhase, PixelScript&) {}
    /// A body ran into (or entered) a lamp the level made (not once the level is won).
    virtual void OnLampHit(Collidable&, PixelScript&, engine::GameObject& /*by*/) {}
    /// A body fell into the out-of-bounds zone (not once the level is won, nor from the start of
    /// its tear-down on).
    virtual void OnOutOfBounds(engine::GameObject& /*body*/) {}
    /// Removes the out-of-bounds zone for good: nothing that falls off later is heard or brought back.
    void CloseOutOfBounds();
    /// Whether touches and hits still reach the level once it is won; false unless a level says so.
    virtual bool HearsPlayAfterWin() const { return false; }
    /// Whether the level, one for two fingers, opens with lines of its own for a player who points
    /// with a mouse: it then raises PLAYED_WITH_MOUSE (which it declares) right after the scene opens.
    virtual bool HasMouseOpening() const { return false; }
    virtual std::string GetNextScene();
    /// Routine: transition out, then load `sceneName`.
    virtual engine::Routine ChangeScene(std::string sceneName);

    void DoTransitionIn(float initialDelay);
    /// Starts the screens' fly-in at once if it is still waiting out its initial delay (a player
    /// who taps through the title's logo); a fly-in already under way goes on as it is.
    void HurryTransitionIn();

private:
    // The fly-in's routines and when its initial delay runs out, for HurryTransitionIn.
    std::vector<engine::RoutineHandle> transitionInRoutines;
    double transitionInDueAt = 0;
    static void SetPixelLightState(PixelScript* pixel, bool isOn);
    void HandleTouched(Touchable& tile, int touchId, TouchPhase phase, PixelScript& pixel);
    void HandleCollided(Collidable& lamp, PixelScript& pixel, engine::GameObject& by);
    void HandleOutOfBounds(engine::GameObject& body);
    void ListenToOutOfBounds(bool listen);
    engine::Routine BuildLevel();
    engine::Routine TearDownLevel();
    void HandleScreenChange(const ScreenChange& screenChange);
    void HandleAction(const std::string& action) { OnActionStarted(action); }
    void HandleSceneChange(const std::string& sceneName) {
        if (BeginLeaving()) StartRoutine(ChangeScene(sceneName), LEAVING_ROUTINE);
    }
    // One line on its way to the text screen; shared with the routine that types it.
    struct ShownLine {
        ScreenChange screenChange;
        bool finished = false;
    };
    engine::Routine TypeScreenChange(std::shared_ptr<ShownLine> line);
    void FinishTyping(ShownLine& line);
    /// False (and nothing changes) when the scene is already being left: the first leave wins.
    bool BeginLeaving();
    /// Raises LevelCustom with `words` once each is checked against the level's declared words.
    void RaiseDeclared(const std::vector<std::string>& words);
    void Subscribe();
    void Unsubscribe();

    bool subscribed = false;
    /// The zone this level listens to, so that it leaves the same one it joined.
    engine::Ref<OutOfBounds> heardZone;
    std::shared_ptr<ShownLine> newestLine;
    bool isLeaving = false;
    bool isLevelDestroyed = false;
    bool isComplete = false;
    bool isLevelBuilt = false;
    bool isLevelTornDown = false;
    std::vector<engine::Ref<Touchable>> tiles;
    std::vector<engine::Ref<Button>> buttons;
    std::vector<engine::Ref<Collidable>> lamps;
    /// Everything the level made, in the order made, for the tear-down.
    std::vector<engine::Ref<engine::GameObject>> made;
};

}  // namespace game
