#include "game/screen/pixel_script.h"

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace game {

void PixelScript::Awake() {
    if (!pixelRenderer) {
        auto* renderer = gameObject().GetComponent<engine::ShapeRenderer>();
        if (!renderer) renderer = gameObject().GetComponentInChildren<engine::ShapeRenderer>(true);
        pixelRenderer = renderer;
    }
}

void PixelScript::Start() {
    ChangeColor();
    // The first per-frame step must not apply the same request a second time
    // (that would restart a blend the start step just began).
    stateOnLastUpdate = state;
}

void PixelScript::Update() {
    // Nothing new was asked for: the step rests until the next request wakes it.
    if (state == stateOnLastUpdate) {
        SetUpdateResting(true);
        return;
    }
    ChangeColor();
    stateOnLastUpdate = state;
}

void PixelScript::ChangeColor() {
    // The newest request always wins: a blend still running for an older one
    // would otherwise keep painting and, when it ends, put back its own state.
    StopRoutine(blend);
    blend = {};
    switch (state) {
        case PixelState::TurningOn:
            if (stateOnLastUpdate == PixelState::On) {
                state = PixelState::On;
                SetToColor(true);
            } else {
                blend = StartRoutine(StartToggleColor(true));
            }
            break;
        case PixelState::TurningOff:
            if (stateOnLastUpdate == PixelState::Off) {
                state = PixelState::Off;
                SetToColor(false);
            } else {
                blend = StartRoutine(StartToggleColor(false));
            }
            break;
        case PixelState::On:
            SetToColor(true);
            break;
        case PixelState::Off:
            SetToColor(false);
            break;
    }
}

void PixelScript::SetToColor(bool isOnColor) {
    SetColor(isOnColor ? onColor : offColor);
    state = isOnColor ? PixelState::On : PixelState::Off;
}

void PixelScript::SetColor(engine::Color color) {
    if (auto* renderer = pixelRenderer.Get()) renderer->color = color;
}

engine::Color PixelScript::CurrentColor() const {
    if (auto* renderer = pixelRenderer.Get()) return renderer->color;
    return state == PixelState::On ? onColor : offColor;
}

engine::Routine PixelScript::StartToggleColor(bool isTurningOn) {
    const PixelState serving = isTurningOn ? PixelState::TurningOn : PixelState::TurningOff;
    float timer = 0;
    // From the resting colour, not from what is on screen: a reversed blend
    // starts from the far end, as the artists tuned it.
    while (animDuration > 0 && timer <= animDuration) {
        const float t = engine::mathf::Clamp01(animCurve.Evaluate(timer / animDuration));
        SetColor(isTurningOn ? engine::Color::Lerp(offColor, onColor, t) : engine::Color::Lerp(onColor, offColor, t));
        timer += static_cast<float>(engine().time().deltaTime);
        co_await engine::NextFrame{};
    }
    SetColor(isTurningOn ? onColor : offColor);
    // A request made after this frame's per-frame step is still pending in
    // `state`; resting would overwrite it, so only settle the request served.
    if (state == serving) state = isTurningOn ? PixelState::On : PixelState::Off;
}

bool PixelScript::IsOn() const { return transform().localScale() != engine::Vector3::Zero(); }

engine::Collider* PixelScript::FindCollider() const { return gameObject().GetComponent<engine::Collider>(); }

void PixelScript::EnableCollider(bool isTrigger) {
    engine::Collider* collider = FindCollider();
    if (!collider) return;  // screens that are never touched carry no collider
    collider->isTrigger = isTrigger;
    collider->SetEnabled(true);
}

void PixelScript::DisableCollider() {
    if (engine::Collider* collider = FindCollider()) collider->SetEnabled(false);
}

void PixelScript::MakeTouchable(PixelTouchTarget* target) {
    isTouchable = true;
    touchable = target;
}

void PixelScript::Touch(int touchId, engine::TouchPhase touchPhase) {
    PixelTouchTarget* target = touchable.Get();
    if (!target) {
        touchedId.reset();
        return;
    }
    touchedId = touchId;
    target->Touch(touchId, touchPhase, *this);
}

void PixelScript::TryStopTouch(int touchId) {
    if (!touchedId || *touchedId != touchId) return;
    touchedId.reset();
    if (PixelTouchTarget* target = touchable.Get()) target->Touch(touchId, engine::TouchPhase::Ended, *this);
}

void PixelScript::CollideWith(const Contact& contact) {
    PixelCollisionTarget* target = collidable.Get();
    engine::GameObject* other = contact.other.Get();
    if (target && other) target->Collide(*this, *other);
}

void PixelScript::OnContactBegin(const Contact& contact) { CollideWith(contact); }

void PixelScript::OnSensorEnter(const Contact& contact) { CollideWith(contact); }

PixelScript* PixelAnchorScript::GetPixel() {
    // Looked up lazily as well: a screen may number its pixels before the
    // holders below it have run their own creation step.
    if (!pixelScript) pixelScript = gameObject().GetComponentInChildren<PixelScript>(true);
    return pixelScript.Get();
}

void PixelAnchorScript::SetPixelState(PixelState pixelState) {
    if (PixelScript* pixel = GetPixel()) pixel->state = pixelState;
}

}  // namespace game
