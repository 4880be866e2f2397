#pragma once
// Pan to edge played by input alone: drags from the middle of the screen move
// the camera round the edge of its pan range, pinned to one bound while it
// slides along the other, so it passes over every border cell.

#include <cmath>
#include <stdexcept>

#include "engine/core/math.h"
#include "engine/render/components.h"
#include "game/levels/gestures/pan_to_edge_manager.h"
#include "tests/support/level_session.h"

namespace pan_to_edge {

/// World units the camera may move in one frame of a drag and still pass over every band.
inline constexpr float UNITS_PER_FRAME = 0.25f;

/// A drag from the screen's middle that moves the camera by `delta` (world x and z), clamped at
/// the bounds: the finger ends where the ground point it grabbed shows once the camera has moved.
inline void PanBy(level_play::LevelSession& session, const game::CameraPanZoomPerspective& rig, engine::Vector3 delta) {
    const engine::Camera* camera = engine::Camera::Main(session.engine());
    if (!camera) throw std::runtime_error("no main camera to pan");
    const engine::Vector2 from = session.ScreenCentre();
    const engine::Vector3 grabbed = rig.ScreenToPlanePosition({from.x, from.y, 0}, 0);
    const engine::Vector3 to = camera->WorldToScreenPoint(grabbed - delta);
    const int frames = static_cast<int>(std::ceil(std::sqrt(delta.x * delta.x + delta.z * delta.z) / UNITS_PER_FRAME));
    session.PressAt(from);
    session.DragTo({to.x, to.y}, frames);
    session.engine().Step(2);
    session.Release();
}

/// Round the whole edge: left to the row-0 side, back along it, then round the other three sides
/// and forward to where it began. Each slide pushes a little past the bound it runs along.
inline void Play(level_play::LevelSession& session, const game::PanToEdgeManager& level) {
    const game::CameraPanZoomPerspective& rig = *level.panZoomPerspective.Get();
    constexpr float B = game::PanToEdgeManager::PAN_BOUND, PUSH = 1;
    PanBy(session, rig, {-(B + PUSH), 0, 0});
    PanBy(session, rig, {-PUSH, 0, -(B + PUSH)});
    for (int i = 0; i < 2; ++i) PanBy(session, rig, {B, 0, -PUSH});
    PanBy(session, rig, {PUSH, 0, 0});
    for (int i = 0; i < 2; ++i) PanBy(session, rig, {PUSH, 0, B});
    PanBy(session, rig, {0, 0, PUSH});
    for (int i = 0; i < 2; ++i) PanBy(session, rig, {-B, 0, PUSH});
    PanBy(session, rig, {-PUSH, 0, 0});
    PanBy(session, rig, {-PUSH, 0, -(B + PUSH)});
    if (!level.IsComplete()) throw std::runtime_error("the camera went round the edge and the border is not all lit");
}

}  // namespace pan_to_edge
