#include "game/world/touchable.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/audio_manager.h"
#include "game/screen/object_animations.h"

namespace game {

namespace {

engine::SoundClip ManagerClip(engine::SoundClip AudioManager::*clip) {
    if (AudioManager* audio = AudioManager::Instance) return audio->*clip;
    return {};
}

bool IsDark(const PixelScript& pixel) {
    return pixel.state == PixelState::Off || pixel.state == PixelState::TurningOff;
}

}  // namespace

// ---- Touchable ----

void Touchable::Start() {
    touchPhasesForSfx.clear();
    if (!hasChosenSound) sfxOn = ManagerClip(&AudioManager::sfxLightOn);
}

bool Touchable::Touch(int touchId, TouchPhase touchPhase, PixelScript& pixel) {
    if (OnTouched.Count() == 0) return false;
    if (!IsValidTimeBetweenTouches(touchPhase)) return false;
    // The guard is about presses: only a press starts it. A lift restarting it would refuse
    // quick taps with short holds; a held or sliding finger restarting it would refuse the
    // next press after a long one.
    if (touchPhase == TouchPhase::Began) lastTouchAt = GuardClock();
    OnTouched.Raise(*this, touchId, touchPhase, pixel);
    if (std::find(touchPhasesForSfx.begin(), touchPhasesForSfx.end(), touchPhase) != touchPhasesForSfx.end())
        MakeNoise();
    return true;
}

void Touchable::MakeNoise() {
    if (!sfxOn.IsSet()) return;
    if (AudioManager* audio = AudioManager::Instance) audio->PlaySfx(sfxOn);
}

bool Touchable::IsValidTimeBetweenTouches(TouchPhase touchPhase) const {
    if (touchPhase == TouchPhase::Ended) return true;
    return lastTouchAt == 0 || lastTouchAt + MIN_TIME_BETWEEN_TOUCHES < GuardClock();
}

double Touchable::GuardClock() const {
    // When the player touched, in real time: game time is clamped on slow frames, where taps
    // 0.3 s apart can land less than the guard apart in game time.
    return engine().input().eventTime();
}

bool Touchable::ArePixelsOn() const {
    return std::none_of(pixels.begin(), pixels.end(), [](const engine::Ref<PixelScript>& ref) {
        const PixelScript* pixel = ref.Get();
        return pixel && IsDark(*pixel);
    });
}

engine::Routine Touchable::TurnOn(bool isOn, float withInitialDelay) {
    // Levels may run this as their own routine: the tile can be gone when the wait ends.
    const engine::Ref<Touchable> self(this);
    if (withInitialDelay > 0) {
        co_await engine::WaitForSeconds{withInitialDelay};
        if (!self) co_return;
    }
    if (isOn) MakeNoise();
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get()) pixel->state = isOn ? PixelState::TurningOn : PixelState::TurningOff;
}

engine::RoutineHandle Touchable::TurnOnNow() { return StartRoutine(TurnOn(true, 0)); }

engine::RoutineHandle Touchable::TurnOffNow() { return StartRoutine(TurnOn(false, 0)); }

engine::Routine Touchable::ScaleOn(bool isOn, float duration, float withInitialDelay) {
    const engine::Ref<Touchable> self(this);
    if (withInitialDelay > 0) {
        co_await engine::WaitForSeconds{withInitialDelay};
        if (!self) co_return;
    }
    for (const auto& ref : pixels) {
        PixelScript* pixel = ref.Get();
        if (!pixel) continue;
        if (auto* scale = pixel->GetComponent<ScaleAnimation>())
            scale->AnimateSync(isOn ? scale->onScale : engine::Vector3::Zero(), duration);
    }
}

// ---- Button ----

void Button::Start() {
    Touchable::Start();
    textLabel = gameObject().GetComponentInChildren<engine::TextMesh>(true);
    touchPhasesForSfx = {TouchPhase::Began};
    if (!hasChosenSound) sfxOn = ManagerClip(&AudioManager::sfxButtonPress);
}

engine::TextMesh* Button::GetText() {
    // Also before the first frame: the factory and impatient levels set the label
    // in the same step as they make the button.
    if (!textLabel) textLabel = gameObject().GetComponentInChildren<engine::TextMesh>(true);
    return textLabel.Get();
}

void Button::SetText(const std::string& text) {
    if (engine::TextMesh* label = GetText()) label->text = text;
}

void Button::SetFontSize(int fontSize) {
    if (engine::TextMesh* label = GetText()) label->fontSize = static_cast<float>(fontSize) * fontSizeScale;
}

void Button::SetFontColor(engine::Color color) {
    isLabelColoredByLevel = true;
    if (engine::TextMesh* label = GetText()) label->color = color;
}

float Button::ContrastRatio(engine::Color a, engine::Color b) {
    auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    auto luminance = [&](engine::Color c) {
        return 0.2126f * linear(std::clamp(c.r, 0.0f, 1.0f)) + 0.7152f * linear(std::clamp(c.g, 0.0f, 1.0f)) +
               0.0722f * linear(std::clamp(c.b, 0.0f, 1.0f));
    };
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

engine::Color Button::MoreReadableOn(engine::Color background, engine::Color first, engine::Color second) {
    return ContrastRatio(second, background) > ContrastRatio(first, background) ? second : first;
}

void Button::LateUpdate() {
    engine::TextMesh* label = isLabelColoredByLevel ? nullptr : GetText();
    if (!label || pixels.empty()) return;
    if (!darkLabelColor) darkLabelColor = label->color;
    // What the label is read against: its pixels as they are drawn now, mid-blend too.
    engine::Color behind{0, 0, 0, 1};
    int counted = 0;
    for (const auto& ref : pixels)
        if (const PixelScript* pixel = ref.Get()) {
            const engine::Color c = pixel->CurrentColor();
            behind.r += c.r;
            behind.g += c.g;
            behind.b += c.b;
            ++counted;
        }
    if (counted == 0) return;
    behind = {behind.r / static_cast<float>(counted), behind.g / static_cast<float>(counted),
              behind.b / static_cast<float>(counted), 1};
    engine::Color chosen = MoreReadableOn(behind, *darkLabelColor, litLabelColor);
    chosen.a = label->color.a;  // a fade of the label is its own
    label->color = chosen;
}

bool Button::Touch(int touchId, TouchPhase touchPhase, PixelScript& pixel) {
    if (!Touchable::Touch(touchId, touchPhase, pixel)) return false;
    engine::Log::Info(std::string("Button touch: ") + engine::TouchPhaseName(touchPhase), "world");
    // A subscriber may have removed the button while it was being pressed.
    if (touchPhase == TouchPhase::Began && isActiveAndEnabled()) StartRoutine(AnimatePress());
    return true;
}

engine::Routine Button::AnimatePress() {
    const engine::Vector3 unpressed = GetPositionWithY(transform(), yUnpressed);
    const engine::Vector3 pressed = GetPositionWithY(transform(), yUnpressed - PRESS_DISTANCE);
    co_await AnimatePressFromTo(unpressed, pressed);
    co_await AnimatePressFromTo(pressed, unpressed);
}

engine::Routine Button::AnimatePressFromTo(engine::Vector3 fromPosition, engine::Vector3 toPosition) {
    const float half = PRESS_ANIMATION_SECONDS * 0.5f;
    float elapsed = 0;
    while (elapsed < half) {
        const engine::Vector3 at = engine::Vector3::Lerp(fromPosition, toPosition, elapsed / half);
        transform().SetPosition(at);
        UpdatePixelPositions(at.y);
        elapsed += static_cast<float>(engine().time().deltaTime);
        co_await engine::NextFrame{};
    }
    transform().SetPosition(toPosition);
    UpdatePixelPositions(toPosition.y);
    co_await engine::NextFrame{};
}

void Button::UpdatePixelPositions(float y) {
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get()) pixel->transform().SetPosition(GetPositionWithY(pixel->transform(), y));
}

engine::Vector3 Button::GetPositionWithY(const engine::Transform& transform, float y) {
    engine::Vector3 p = transform.position();
    p.y = y;
    return p;
}

}  // namespace game
