#pragma once
// Tiles of the ground that the player presses: a Touchable forwards touches on
// any of its pixels to its subscribers, with a guard against touches that
// come too quickly after each other; a Button is a touchable with a label
// that sinks and rises when pressed and clicks when a press begins. Both are
// made by the ground's factory (GroundManager), never by hand.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/components.h"
#include "game/core/event_manager.h"
#include "game/screen/pixel_script.h"
#include "game/core/touch_adapter.h"

namespace game {

class Touchable;

/// Subscriber of Touchable::OnTouched: (tile, touch id, phase, the ground pixel touched).
/// The touch id is the touch's number on the ground (see GroundManager), the same
/// from its first phase to its Ended.
using Touched = EventHandler<Touchable&, int, TouchPhase, PixelScript&>;

/// What a level may ask of the ground's touchable factory. Unset fields take the
/// factory's defaults; the factory works on a copy.
struct TouchableOptions {
    /// What the tile is made from; empty takes the ground's touchableTemplate.
    engine::Prefab tileTemplate;
    /// Replaces each pixel's dark colour; unset keeps the pixel's own.
    std::optional<engine::Color> offColor;
    /// Replaces each pixel's lit colour; unset keeps the pixel's own.
    std::optional<engine::Color> onColor;
    /// True leaves the pixels at their scale for the level to grow; unset or false grows them over 0.5 s.
    std::optional<bool> isScaledManually;
    /// Widens every pixel's collider across the floor by this factor; unset means 2.
    std::optional<float> colliderScaleMultiplier;
    /// The tile's sound (an empty clip is silence); unset takes the light-on sound, or a button's click.
    std::optional<engine::SoundClip> sound;
};

class Touchable : public PixelTouchTarget {
public:
    /// Seconds after an accepted press (Began) before a touch of any phase but Ended is accepted again.
    static constexpr double MIN_TIME_BETWEEN_TOUCHES = 0.2;

    /// Raised for every accepted touch, subscribers in the order they subscribed.
    Event<Touched> OnTouched;
    /// The name the level gave the tile.
    std::string id;
    /// The tile's ground pixels, in the order the factory took them.
    std::vector<engine::Ref<PixelScript>> pixels;
    /// The tile's sound; empty is silent. Unless one was chosen, the light-on sound (a button's
    /// click) when the tile starts.
    engine::SoundClip sfxOn;
    /// Phases on which an accepted touch also plays sfxOn.
    std::vector<TouchPhase> touchPhasesForSfx;

    static void Reflect(engine::FieldList<Touchable>& f) { f("id", &Touchable::id); }

    /// Offers a touch to the tile; true when it was accepted and OnTouched raised.
    bool Touch(int touchId, TouchPhase touchPhase, PixelScript& pixel) override;
    /// Plays sfxOn through the audio manager (silent when sound is off or there is no clip).
    virtual void MakeNoise();
    /// Chooses the tile's sound for good (an empty clip is silence): starting leaves it alone.
    void ChooseSound(engine::SoundClip clip) {
        sfxOn = std::move(clip);
        hasChosenSound = true;
    }
    /// Whether ChooseSound was called.
    bool HasChosenSound() const { return hasChosenSound; }
    /// The time guard of Touch on its own: Ended always passes; any other phase only once
    /// more than MIN_TIME_BETWEEN_TOUCHES have passed since the last accepted press. Only an
    /// accepted Began starts the guard: a held or sliding finger and a lift never do.
    bool IsValidTimeBetweenTouches(TouchPhase touchPhase) const;
    /// True when no pixel is Off or TurningOff (also for a tile without pixels).
    bool ArePixelsOn() const;
    /// Routine: after `withInitialDelay` seconds, sounds (when lighting) and sets every pixel
    /// TurningOn or TurningOff. Safe to run as a routine of another component.
    engine::Routine TurnOn(bool isOn, float withInitialDelay);
    /// Starts TurnOn(true, 0) as a routine of the tile.
    engine::RoutineHandle TurnOnNow();
    /// Starts TurnOn(false, 0) as a routine of the tile.
    engine::RoutineHandle TurnOffNow();
    /// Routine: after `withInitialDelay` seconds, scales every pixel at once to its on scale
    /// (or to nothing) over `duration` seconds; does not wait for the scaling.
    engine::Routine ScaleOn(bool isOn, float duration, float withInitialDelay);

    /// When the last accepted press (Began) happened, on the input's real clock
    /// (engine::Input::eventTime); 0 before the first.
    double lastTouchTime() const { return lastTouchAt; }

protected:
    void Start() override;
    double GuardClock() const;

    bool hasChosenSound = false;

private:
    double lastTouchAt = 0;
};

/// A touchable with a text label, a press animation and a click on Began.
class Button : public Touchable {
public:
    /// Seconds of a whole press, down and up; each half takes half of it.
    static constexpr float PRESS_ANIMATION_SECONDS = 0.15f;
    /// World units a press moves the button down.
    static constexpr float PRESS_DISTANCE = 0.15f;

    /// World height of the button's pixels when not pressed; set by the factory.
    float yUnpressed = 0;
    /// Label line height in world units per font size point of SetFontSize.
    float fontSizeScale = 0.1f;
    /// The label's colour while the button is lit. A label keeps its own colour on a dark button and
    /// takes this one on a lit button, whichever reads better on the pixels as they are now (a light
    /// label on a lit yellow button vanishes); a level that sets the colour itself takes it over.
    engine::Color litLabelColor{0.08f, 0.09f, 0.12f, 1};

    static void Reflect(engine::FieldList<Button>& f) {
        f("id", static_cast<std::string Button::*>(&Button::id))("fontSizeScale", &Button::fontSizeScale)(
            "litLabelColor", &Button::litLabelColor);
    }

    /// Sets the label's text.
    void SetText(const std::string& text);
    /// The label among the button's children, or nullptr when the template has none.
    engine::TextMesh* GetText();
    /// Sets the label's size in font points (line height = points × fontSizeScale world units).
    void SetFontSize(int fontSize);
    /// Sets the label's colour; from then on the level colours the label, not the button.
    void SetFontColor(engine::Color color);
    /// The label's colour follows the button's light (no level has set it).
    bool LabelFollowsLight() const { return !isLabelColoredByLevel; }
    /// Of two colours, the one that reads better on `background` (the larger contrast ratio of
    /// their relative luminances; the first on a tie).
    static engine::Color MoreReadableOn(engine::Color background, engine::Color first, engine::Color second);
    /// The contrast ratio of two colours' relative luminances (sRGB), 1 to 21; alpha is not counted.
    static float ContrastRatio(engine::Color a, engine::Color b);

    /// As Touchable::Touch; an accepted touch also logs "Button touch: <phase>" and a Began sinks the button.
    bool Touch(int touchId, TouchPhase touchPhase, PixelScript& pixel) override;

protected:
    void Start() override;
    void LateUpdate() override;

private:
    engine::Routine AnimatePress();
    engine::Routine AnimatePressFromTo(engine::Vector3 fromPosition, engine::Vector3 toPosition);
    void UpdatePixelPositions(float y);
    static engine::Vector3 GetPositionWithY(const engine::Transform& transform, float y);

    engine::Ref<engine::TextMesh> textLabel;
    /// The label's own colour, for a dark button, taken when the button starts.
    std::optional<engine::Color> darkLabelColor;
    bool isLabelColoredByLevel = false;
};

}  // namespace game
