#pragma once
// Animation curves: keyframes with tangents, evaluated as cubic Hermite
// segments, so authored easing in scenes behaves as designers expect.

#include <string>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys) : keyframes(std::move(keys)) {}
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);

    /// Value at `time`, clamped to the first and last keys outside them.
    float Evaluate(float time) const;
    const std::vector<Keyframe>& keys() const { return keyframes; }
    bool empty() const { return keyframes.empty(); }
    /// Time of the last key (0 for an empty curve).
    float Duration() const { return keyframes.empty() ? 0.0f : keyframes.back().time; }

private:
    std::vector<Keyframe> keyframes;
};

}  // namespace engine
