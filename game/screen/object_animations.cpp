#include "game/screen/object_animations.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/engine.h"

namespace game {

namespace {

// Clears the "in progress" mark when a run ends in any way, also when it is
// stopped from outside (its owner died, its object was deactivated); else a
// later AnimateSync to the same target would wait for a run that is gone.
// Only the newest run may clear it.
template <class T>
struct RunMark {
    engine::Ref<engine::Component> owner;
    std::optional<T>* mark;
    const uint64_t* counter;
    uint64_t run;
    ~RunMark() {
        if (owner && *counter == run) mark->reset();
    }
};

std::array<uint8_t, 4> ToBytes(engine::Color c) {
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

}  // namespace

engine::Routine ScaleAnimation::Animate(engine::Vector3 toScale, float durationSeconds) {
    const engine::Ref<ScaleAnimation> self(this);
    isScalingTo = toScale;
    const RunMark<engine::Vector3> mark{engine::Ref<engine::Component>(this), &isScalingTo, &runCounter, ++runCounter};
    const uint64_t run = runCounter;
    float elapsed = 0;
    const engine::Vector3 from = transform().localScale();
    while (elapsed < durationSeconds) {
        transform().SetLocalScale(from + (toScale - from) * (elapsed / durationSeconds));
        elapsed += static_cast<float>(engine().time().deltaTime);
        co_await engine::NextFrame{};
        // A newer run owns the scale now: a grow still running when the tile is switched off
        // must not finish after the shrink and bring the tile back.
        if (!self || runCounter != run) co_return;
    }
    transform().SetLocalScale(toScale);
    isScalingTo.reset();
    co_await engine::NextFrame{};
}

void ScaleAnimation::AnimateSync(engine::Vector3 toScale, float durationSeconds) {
    if (isScalingTo) {
        if (*isScalingTo == toScale) return;
        StopAllRoutines();
    }
    StartRoutine(Animate(toScale, durationSeconds));
}

uint8_t TextFadeAnimation::AlphaByte(float alpha) {
    // In single precision, as the alpha is stored, then halves to the even
    // neighbour: 0.5 -> 127.5 -> 128, and 0.3 -> 76.5 -> 76.
    const float scaled = alpha * 255.0f;
    return static_cast<uint8_t>(std::clamp(std::nearbyint(scaled), 0.0f, 255.0f));
}

engine::Routine TextFadeAnimation::Animate(float toAlpha, float durationSeconds) {
    const engine::Ref<TextFadeAnimation> self(this);
    isFadingTo = toAlpha;
    const RunMark<float> mark{engine::Ref<engine::Component>(this), &isFadingTo, &runCounter, ++runCounter};
    engine::TextMesh* text = textObject.Get();
    if (!text) co_return;
    const auto from = ToBytes(text->color);
    auto to = from;
    to[3] = AlphaByte(toAlpha);
    float elapsed = 0;
    while (elapsed < durationSeconds) {
        const float t = elapsed / durationSeconds;
        std::array<uint8_t, 4> now{};
        for (size_t i = 0; i < 4; ++i)
            now[i] = static_cast<uint8_t>(static_cast<float>(from[i]) + (static_cast<float>(to[i]) - from[i]) * t);
        if ((text = textObject.Get())) text->SetColor32(now[0], now[1], now[2], now[3]);
        elapsed += static_cast<float>(engine().time().deltaTime);
        co_await engine::NextFrame{};
        if (!self) co_return;
    }
    if ((text = textObject.Get())) text->SetColor32(to[0], to[1], to[2], to[3]);
    isFadingTo.reset();
    co_await engine::NextFrame{};
}

void TextFadeAnimation::AnimateSync(float toAlpha, float durationSeconds) {
    if (isFadingTo) {
        if (*isFadingTo == toAlpha) return;
        StopAllRoutines();
    }
    StartRoutine(Animate(toAlpha, durationSeconds));
}

}  // namespace game
