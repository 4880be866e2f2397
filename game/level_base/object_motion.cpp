/*
 * Blends an object's local position or world Euler angles from their value at the start to a
 * target, one write per frame. MoveTo and RotateTo share the Blend routine and differ only in the
 * read and write functions they hand it.
 */
#include "game/level_base/object_motion.h"

#include "engine/core/engine.h"

namespace game {

namespace {

// One blend from the value at the start to `target`, a frame at a time, then the target exactly.
template <class Read, class Write>
engine::Routine Blend(engine::Ref<engine::GameObject> object, engine::Vector3 target, engine::AnimationCurve curve,
                      float duration, Read read, Write write) {
    if (!object) co_return;
    const engine::Vector3 start = read(*object);
    float elapsed = 0;
    while (elapsed < duration) {
        // The clamp cuts off curves that overshoot, so the value never passes the target or falls
        // behind the start.
        const float t = engine::mathf::Clamp01(curve.Evaluate(elapsed / duration));
        write(*object, engine::Vector3::Lerp(start, target, t));
        co_await engine::NextFrame{};
        // The object may have been destroyed during the wait, so it is checked again before each
        // use.
        if (!object) co_return;
        elapsed += static_cast<float>(object->engine().time().deltaTime);
    }
    // With a duration of 0.1 and frames of 0.04 the loop writes at 0, 0.04 and 0.08, then stops
    // short; this write closes the gap. A duration of zero skips the loop, and its division, and
    // lands here directly.
    write(*object, target);
}

}  // namespace

engine::Routine MoveTo(engine::Ref<engine::GameObject> object, engine::Vector3 position, engine::AnimationCurve curve,
                       float durationSeconds) {
    return Blend(
        std::move(object), position, std::move(curve), durationSeconds,
        [](engine::GameObject& o) { return o.transform().localPosition(); },
        [](engine::GameObject& o, engine::Vector3 v) { o.transform().SetLocalPosition(v); });
}

engine::Routine RotateTo(engine::Ref<engine::GameObject> object, engine::Vector3 angle, engine::AnimationCurve curve,
                         float durationSeconds) {
    return Blend(
        std::move(object), angle, std::move(curve), durationSeconds,
        [](engine::GameObject& o) { return o.transform().eulerAngles(); },
        [](engine::GameObject& o, engine::Vector3 v) { o.transform().SetEulerAngles(v); });
}

}  // namespace game
