#pragma once
// The base of every scene's level controller. It connects the scene to the
// app root, activates the scene's level script, runs the transitions, shows
// each requested screen change (face at once, text typed), answers the
// standard action words and leaves for the next scene. A level only builds
// and tears down its puzzle and raises its own triggers.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/level_content.h"
// Complete types: level controllers list these fields in their own Reflect.
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"

namespace game {

class AppManager;
class PixelScript;

class AbstractLevelManager : public engine::Component {
public:
    static constexpr float WIPE_DELAY_BETWEEN_ROWS = 0.0625f;

    engine::Ref<ScreenScript> faceScreen;
    engine::Ref<ScreenScript> textScreen;
    engine::Ref<TypeText> typeText;
    /// The app root, taken when the level starts.
    AppManager* appManager = nullptr;
    /// Seconds since the level started, summed from frame times.
    float durationSeconds = 0;

    /// The fields every level scene sets; subclasses call this from their own Reflect.
    template <class T>
    static void ReflectLevelBase(engine::FieldList<T>& f) {
        f("faceScreen", &T::faceScreen)("textScreen", &T::textScreen)("typeText", &T::typeText);
    }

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

    /// Routine: clears the text and, when the script asks for it, wipes both screens.
    engine::Routine DoTransitionOut();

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
    /// Routine that removes the puzzle; runs on "DestroyLevel".
    virtual engine::Routine DestroyLevel() = 0;
    virtual std::string GetNextScene();
    /// Routine: transition out, then load `sceneName`.
    virtual engine::Routine ChangeScene(std::string sceneName);

    void DoTransitionIn(float initialDelay);

private:
    static void SetPixelLightState(PixelScript* pixel, bool isOn);
    void HandleScreenChange(const ScreenChange& screenChange);
    void HandleAction(const std::string& action) { OnActionStarted(action); }
    void HandleSceneChange(const std::string& sceneName) {
        if (BeginLeaving()) StartRoutine(ChangeScene(sceneName));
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
    void Subscribe();
    void Unsubscribe();

    bool subscribed = false;
    std::shared_ptr<ShownLine> newestLine;
    bool isLeaving = false;
    bool isLevelDestroyed = false;
};

}  // namespace game
