/*
 * Plays the fly-in and the wipe flash of single pixels as routines. For the fly-in, Awake records
 * the landing place, Animate shifts the pixel away and waits, and MoveToOriginalPosition brings it
 * back. The wipe moves nothing: it writes requests into the pixel's state, and PixelScript does
 * the blending in its own Update. Both routines test after their waits that their component still
 * exists.
 */
#include "game/screen/pixel_animations.h"

#include "engine/core/engine.h"
#include "game/screen/screen_sfx.h"

namespace game {

void PixelAppearAnimation::Awake() {
    originalPosition = transform().position();
    if (!pixel) pixel = GetComponent<PixelScript>();
}

// Pixel 50 of 200 with delays from 0 to 0.8 s waits 0.2 s. A missing pixel or a zero total gives
// the minimum, which also avoids dividing by zero.
float PixelAppearAnimation::StartDelaySeconds() const {
    const PixelScript* p = pixel.Get();
    if (!p || p->totalPixels <= 0) return animationDelayMinSeconds;
    const float place = static_cast<float>(p->shuffledIndex) / static_cast<float>(p->totalPixels);
    return animationDelayMinSeconds + place * (animationDelayMaxSeconds - animationDelayMinSeconds);
}

engine::Routine PixelAppearAnimation::Animate(float initialDelay) {
    const engine::Ref<PixelAppearAnimation> self(this);
    // Steps back against the flight direction: the default (0, -1, 0) times 30, negated, puts the
    // pixel 30 units up its own y axis.
    transform().SetPosition(transform().position() + transform().TransformDirection(-(moveVector * offsetMagnitude)));
    if (initialDelay > 0) {
        co_await engine::WaitForSeconds{initialDelay};
        if (!self) co_return;
    }
    co_await engine::WaitForSeconds{StartDelaySeconds()};
    if (!self) co_return;
    co_await MoveToOriginalPosition();
}

engine::Routine PixelAppearAnimation::MoveToOriginalPosition() {
    const engine::Ref<PixelAppearAnimation> self(this);
    float elapsed = 0;
    const engine::Vector3 start = transform().position();
    while (elapsed < animationDurationSeconds) {
        // Not clamped: a curve that overshoots 1 makes the pixel overshoot its place.
        const float t = animationCurve.Evaluate(elapsed / animationDurationSeconds);
        transform().SetPosition(start + (originalPosition - start) * t);
        elapsed += static_cast<float>(engine().time().deltaTime);
        co_await engine::NextFrame{};
        if (!self) co_return;
    }
    transform().SetPosition(originalPosition);
    PlayScreenSfx(sfxEnd);
    co_await engine::NextFrame{};
}

void PixelWipeAnimation::Awake() {
    if (!pixel) pixel = GetComponent<PixelScript>();
}

engine::Routine PixelWipeAnimation::Animate(float delayBetweenRows) {
    const engine::Ref<PixelWipeAnimation> self(this);
    // Read before the wait, so row 4 with 0.05 s between rows starts after 0.2 s.
    const int row = pixel ? pixel->y : 0;
    co_await engine::WaitForSeconds{delayBetweenRows * static_cast<float>(row)};
    if (!self || !pixel) co_return;
    // A lit pixel stays lit for the first half (turning on a lit pixel changes
    // nothing) and then fades with the rest.
    pixel->state = PixelState::TurningOn;
    co_await engine::WaitForSeconds{pixel->animDuration};
    if (!self || !pixel) co_return;
    // Should the blend up still be running, PixelScript::ChangeColor stops it and fades from the
    // full on colour.
    pixel->state = PixelState::TurningOff;
    co_await engine::WaitForSeconds{pixel->animDuration};
}

}  // namespace game
