#pragma once
// One square pixel of a pixel screen (the face, the text panel, the ground):
// it blends between a dark and a lit colour when its requested state changes,
// and passes touches and collisions on to the tile it belongs to.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/fields.h"
#include "engine/core/input.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/components.h"

namespace engine {
class Collider;
}

namespace game {

enum class PixelState { Off = 0, TurningOn = 1, On = 2, TurningOff = 3 };

class PixelScript;

/// A pixel's requested state: read as a PixelState; setting it also wakes the pixel's
/// per-frame step, which rests while there is no new request to apply.
class RequestedPixelState {
public:
    explicit RequestedPixelState(PixelScript& pixel) : owner(&pixel) {}
    RequestedPixelState(const RequestedPixelState&) = delete;
    RequestedPixelState& operator=(const RequestedPixelState& other) { return *this = PixelState(other); }
    inline RequestedPixelState& operator=(PixelState s);
    operator PixelState() const { return value; }

private:
    PixelScript* owner;
    PixelState value = PixelState::Off;
};

/// What a touchable tile offers its pixels. The tile type (game/world) derives from it,
/// so the screen code needs no knowledge of tiles.
class PixelTouchTarget : public engine::Component {
public:
    /// Offers a touch on one of the tile's pixels; true when the tile accepted it.
    virtual bool Touch(int touchId, engine::TouchPhase touchPhase, PixelScript& pixel) = 0;
};

/// What a collidable tile offers its pixels (game/world derives from it).
class PixelCollisionTarget : public engine::Component {
public:
    /// A body hit (or entered, for a sensor) one of the tile's pixels.
    virtual void Collide(PixelScript& pixel, engine::GameObject& other) = 0;
};

class PixelScript : public engine::Component {
public:
    // Written by the screen when it numbers its pixels.
    int x = 0;
    int y = 0;
    int index = 0;
    int shuffledIndex = 0;
    int totalPixels = 0;

    bool isTouchable = false;
    engine::Ref<PixelCollisionTarget> collidable;
    /// The requested state; anyone may set it, the pixel reacts in its next per-frame step.
    RequestedPixelState state{*this};
    /// Seconds one blend takes; above 0.
    float animDuration = 0.25f;
    /// Easing of a blend over normalised time 0..1.
    engine::AnimationCurve animCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::Color offColor{0.1f, 0.13f, 0.16f, 1};
    engine::Color onColor{0.6f, 0.95f, 1.0f, 1};
    PixelState stateOnLastUpdate = PixelState::Off;
    engine::Ref<engine::ShapeRenderer> pixelRenderer;
    std::optional<int> touchedId;
    engine::Ref<PixelTouchTarget> touchable;

    static void Reflect(engine::FieldList<PixelScript>& f) {
        f.Custom("state", engine::FieldTypeName<PixelState>::Get(),
                 [](PixelScript& p, const engine::Value& v, engine::FieldContext& ctx) {
                     PixelState requested = p.state;
                     engine::ReadField(v, requested, ctx);
                     p.state = requested;
                 });
        f("animDuration", &PixelScript::animDuration)("animCurve", &PixelScript::animCurve)(
            "offColor", &PixelScript::offColor)("onColor", &PixelScript::onColor);
    }

    /// Applies `state` now (after the colours were replaced, for instance).
    void ChangeColor();
    /// True when the pixel object's scale is not zero (hidden pixels are scaled to nothing).
    bool IsOn() const;

    /// Switches the pixel's collision shape on (if its template has one); `isTrigger` makes it a sensor.
    void EnableCollider(bool isTrigger);
    /// Switches the pixel's collision shape off.
    void DisableCollider();
    /// Binds the pixel to a touchable tile.
    void MakeTouchable(PixelTouchTarget* target);
    /// A touch routed here by the ground.
    void Touch(int touchId, engine::TouchPhase touchPhase);
    /// Ends the touch `touchId` if it is the one held on this pixel.
    void TryStopTouch(int touchId);

    /// The colour currently drawn (the renderer's), or offColor without a renderer.
    engine::Color CurrentColor() const;
    /// True while a blend is running.
    bool IsBlending() const { return blend.IsRunning(); }

    void OnContactBegin(const Contact& contact) override;
    void OnSensorEnter(const Contact& contact) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void SetToColor(bool isOnColor);
    void SetColor(engine::Color color);
    engine::Routine StartToggleColor(bool isTurningOn);
    /// The collision shape the pixel template carries (ground pixels); null on screens never touched.
    engine::Collider* FindCollider() const;
    void CollideWith(const Contact& contact);

    engine::RoutineHandle blend;
};

/// The holder of a pixel: a fixed place the pixel can move or scale against.
class PixelAnchorScript : public engine::Component {
public:
    engine::Ref<PixelScript> pixelScript;

    /// The pixel on this object or below it.
    PixelScript* GetPixel();
    /// Sets the held pixel's requested state.
    void SetPixelState(PixelState pixelState);

protected:
    void Awake() override { GetPixel(); }
};

inline RequestedPixelState& RequestedPixelState::operator=(PixelState s) {
    value = s;
    owner->SetUpdateResting(false);
    return *this;
}

}  // namespace game

template <>
struct engine::EnumNames<game::PixelState> {
    static std::vector<std::pair<game::PixelState, const char*>> Names() {
        return {{game::PixelState::Off, "Off"},
                {game::PixelState::TurningOn, "TurningOn"},
                {game::PixelState::On, "On"},
                {game::PixelState::TurningOff, "TurningOff"}};
    }
};
