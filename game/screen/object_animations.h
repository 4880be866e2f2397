#pragma once
// Grow-or-shrink and fade routines that many levels use on their objects.

#include <cstdint>
#include <optional>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/components.h"

namespace game {

/// Scales its object to a target, linearly over a duration.
class ScaleAnimation : public engine::Component {
public:
    /// The object's own scale at creation: its full shown size.
    engine::Vector3 onScale{1, 1, 1};
    /// Target of the scaling in progress; none when idle.
    std::optional<engine::Vector3> isScalingTo;

    /// Routine: scales to `toScale` over `durationSeconds` (0 sets it in the first step).
    engine::Routine Animate(engine::Vector3 toScale, float durationSeconds);
    /// Starts a scaling on this component unless that target is already being
    /// approached; a scaling towards another target is stopped first.
    void AnimateSync(engine::Vector3 toScale, float durationSeconds);

protected:
    void Awake() override { onScale = transform().localScale(); }

private:
    uint64_t runCounter = 0;
};

/// Fades its text to a target alpha, in 8-bit steps.
class TextFadeAnimation : public engine::Component {
public:
    engine::Ref<engine::TextMesh> textObject;
    /// Target alpha (0..1) of the fade in progress; none when idle.
    std::optional<float> isFadingTo;

    /// Routine: fades the text's alpha to `toAlpha` (0..1) over `durationSeconds`.
    engine::Routine Animate(float toAlpha, float durationSeconds);
    /// Starts a fade on this component unless that alpha is already being
    /// approached; a fade towards another alpha is stopped first.
    void AnimateSync(float toAlpha, float durationSeconds);

    /// The alpha byte a fade to `alpha` ends on: rounded to nearest, halves to even.
    static uint8_t AlphaByte(float alpha);

protected:
    void Awake() override {
        if (!textObject) textObject = GetComponent<engine::TextMesh>();
    }

private:
    uint64_t runCounter = 0;
};

}  // namespace game
