/*
 * Builds two-key curves and evaluates a curve by finding the segment around a time and blending
 * its two keys with their tangents.
 */
#include "engine/core/curve.h"

namespace engine {

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Two keys at one time would divide by zero, so the slope is 0.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, 0, slope}, {t1, v1, slope, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

float AnimationCurve::Evaluate(float time) const {
    if (keyframes.empty()) return 0.0f;
    if (time <= keyframes.front().time) return keyframes.front().value;
    if (time >= keyframes.back().time) return keyframes.back().value;
    // The clamps above keep i within the keys, which must be in ascending time.
    size_t i = 1;
    while (i < keyframes.size() && keyframes[i].time < time) ++i;
    const Keyframe& a = keyframes[i - 1];
    const Keyframe& b = keyframes[i];
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    float t = (time - a.time) / dt;
    float t2 = t * t, t3 = t2 * t;
    // Tangents are per unit of time, so dt scales them to the segment's 0 to 1 range.
    float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace engine
