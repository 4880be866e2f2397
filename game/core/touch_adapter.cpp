#include "game/core/touch_adapter.h"

#include <algorithm>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/render/components.h"

namespace game {

namespace {

/// The phase a mouse button gives this frame, if it is active at all. A mouse never
/// reports Stationary: a held button is Moved even when the pointer rests.
std::optional<TouchPhase> MousePhase(const engine::Input& input, int button) {
    if (input.GetMouseButtonDown(button)) return TouchPhase::Began;
    if (input.GetMouseButton(button)) return TouchPhase::Moved;
    if (input.GetMouseButtonUp(button)) return TouchPhase::Ended;
    return std::nullopt;
}

}  // namespace

engine::Vector3 TouchAdapter::worldPosition(const engine::Engine& engine) const {
    const engine::Camera* camera = engine::Camera::Main(engine);
    if (!camera) return engine::Vector3::Zero();
    engine::Vector3 world = camera->ScreenToWorldPoint({screenPosition.x, screenPosition.y, 0});
    world.z = 0;
    return world;
}

bool MultiTouchAdapter::isTouched() const {
    return std::any_of(touches.begin(), touches.end(), [](const TouchAdapter& t) { return t.isTouched(); });
}

TouchAdapter NewTouchAdapter(engine::Vector2 mousePosition, TouchPhase touchPhase, int id) {
    TouchAdapter touch;
    touch.screenPosition = {mousePosition.x, mousePosition.y, 0};
    touch.phase = touchPhase;
    touch.id = id;
    return touch;
}

TouchAdapter GetTouchAdapter(const engine::Input& input) {
    TouchAdapter touch;
    if (input.touchCount() > 0) {
        const engine::Touch& first = input.GetTouch(0);
        touch.screenPosition = {first.position.x, first.position.y, 0};
        touch.phase = first.phase;
    } else if (auto phase = MousePhase(input, 0)) {
        touch = NewTouchAdapter(input.mousePosition(), *phase, 0);
    }
    return touch;
}

MultiTouchAdapter GetMultiTouchAdapter(const engine::Input& input) {
    MultiTouchAdapter all;
    const auto& touches = input.touches();
    // Sized to what there is: a frame without a finger or a button down makes no list at all.
    size_t count = touches.size();
    for (int button = 0; button <= 1; ++button) count += MousePhase(input, button) ? 1 : 0;
    if (count) all.touches.reserve(count);
    for (size_t i = 0; i < touches.size(); ++i)
        all.touches.push_back(NewTouchAdapter(touches[i].position, touches[i].phase, static_cast<int>(i)));
    // A second finger on a desktop: the right button held is a finger that goes where the pointer
    // goes, and the left one, clicked meanwhile, another one. So a level for two fingers plays with
    // one mouse: the right finger can rest on a button, or keep moving, while the left one taps.
    for (int button = 0; button <= 1; ++button)
        if (auto phase = MousePhase(input, button)) all.touches.push_back(NewTouchAdapter(input.mousePosition(), *phase, button));
    return all;
}

TouchAdapter GetTouchAdapter(const engine::Component& component) {
    return GetTouchAdapter(component.engine().input());
}

MultiTouchAdapter GetMultiTouchAdapter(const engine::Component& component) {
    return GetMultiTouchAdapter(component.engine().input());
}

}  // namespace game
