#pragma once
// Whole-screen moments played pixel by pixel: the fly-in when a level opens
// and the top-to-bottom flash when it is wiped away.

#include "engine/core/curve.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/screen/pixel_script.h"

namespace game {

/// The fly-in of one pixel from off screen to where it was placed.
class PixelAppearAnimation : public engine::Component {
public:
    /// Direction of the fly-in, in the pixel's own axes.
    engine::Vector3 moveVector{0, -1, 0};
    engine::AnimationCurve animationCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    float animationDurationSeconds = 0.6f;
    /// Earliest and latest start of a pixel's flight after the initial delay, seconds.
    float animationDelayMinSeconds = 0;
    float animationDelayMaxSeconds = 0.8f;
    /// How far the pixel is moved away before it flies in, world units.
    float offsetMagnitude = 30;
    /// Played when the pixel lands; may be empty.
    engine::SoundClip sfxEnd;
    /// World position at creation: where the pixel lands.
    engine::Vector3 originalPosition;
    engine::Ref<PixelScript> pixel;

    static void Reflect(engine::FieldList<PixelAppearAnimation>& f) {
        f("moveVector", &PixelAppearAnimation::moveVector)("animationCurve", &PixelAppearAnimation::animationCurve)(
            "animationDurationSeconds", &PixelAppearAnimation::animationDurationSeconds)(
            "animationDelayMinSeconds", &PixelAppearAnimation::animationDelayMinSeconds)(
            "animationDelayMaxSeconds", &PixelAppearAnimation::animationDelayMaxSeconds)(
            "offsetMagnitude", &PixelAppearAnimation::offsetMagnitude)("sfxEnd", &PixelAppearAnimation::sfxEnd);
    }

    /// Routine: moves the pixel away at once, waits, then flies it home. Usually owned by the caller.
    engine::Routine Animate(float initialDelay);
    /// Routine: the flight from where the pixel is to `originalPosition`.
    engine::Routine MoveToOriginalPosition();
    /// Seconds this pixel waits after the initial delay: its place in the screen's random order.
    float StartDelaySeconds() const;

protected:
    void Awake() override;
};

/// One pixel's flash in a top-to-bottom wipe.
class PixelWipeAnimation : public engine::Component {
public:
    engine::Ref<PixelScript> pixel;

    /// Routine: waits `delayBetweenRows` x row, lights the pixel, then darkens it.
    engine::Routine Animate(float delayBetweenRows);

protected:
    void Awake() override;
};

}  // namespace game
