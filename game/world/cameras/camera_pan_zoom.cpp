/*
 * Turns a one-finger drag into movement of the camera's rails. Update reads a single pointer each
 * frame and takes at most one branch: a press records the ground point and the rails' position, a
 * pinch is only reported, a held pointer moves the rails, and the release raises the finishing
 * event. The flags hasDragStart, isPanZooming and isZooming carry the gesture from frame to frame,
 * and the order of the branches decides which one wins.
 */
#include "game/world/cameras/camera_pan_zoom.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "game/core/touch_adapter.h"

namespace game {

void CameraPanZoomPerspective::Start() {
    const engine::Camera* camera = engine::Camera::Main(engine());
    if (camera && camera->orthographic) {
        SetEnabled(false);
        return;
    }
    // Looked up once, so an event system that appears or goes later does not change what UIClicked
    // answers.
    hasEventSystem = engine().Find(EVENT_SYSTEM_NAME) != nullptr;
    if (engine::GameObject* rails = cameraRailsGO.Get())
        origin = rails->transform().position();
    else
        engine::Log::Error("CameraPanZoomPerspective on " + name() + " has no cameraRailsGO", "cameras");
}

namespace {

/// The pointer a drag follows this frame: mouse button 0 while it is active, else the first finger.
/// The platform does not report fingers as mouse buttons, so a finger is read as one here.
struct DragPointer {
    bool wentDown = false;
    bool held = false;
    engine::Vector3 position{};
};

DragPointer ReadDragPointer(const engine::Input& input) {
    DragPointer p;
    // The release frame still counts as mouse activity, so a finger cannot take over the pointer
    // until the mouse button is fully idle.
    if (input.GetMouseButtonDown(0) || input.GetMouseButton(0) || input.GetMouseButtonUp(0)) {
        p.wentDown = input.GetMouseButtonDown(0);
        p.held = input.GetMouseButton(0);
        p.position = {input.mousePosition().x, input.mousePosition().y, 0};
    } else if (input.touchCount() > 0) {
        const engine::Touch& finger = input.GetTouch(0);
        // In phases other than Began, Moved and Stationary both flags stay false, which makes
        // Update drop the drag start at its end.
        p.wentDown = finger.phase == TouchPhase::Began;
        p.held = finger.phase == TouchPhase::Moved || finger.phase == TouchPhase::Stationary;
        p.position = {finger.position.x, finger.position.y, 0};
    }
    return p;
}

}  // namespace

void CameraPanZoomPerspective::Update() {
    engine::GameObject* rails = cameraRailsGO.Get();
    if (state == PanZoomState::Off || !rails) {
        // A drag start does not outlive Off: once panning is back on, a new press is needed.
        hasDragStart = false;
        return;
    }
    const engine::Input& input = engine().input();
    const DragPointer pointer = ReadDragPointer(input);
    const bool zoomAllowed = state == PanZoomState::ZoomOn || state == PanZoomState::PanAndZoomOn;
    const bool panAllowed = state == PanZoomState::PanOn || state == PanZoomState::PanAndZoomOn;

    if (pointer.wentDown) {
        touchStart = ScreenToPlanePosition(pointer.position, 0);
        startPosition = rails->transform().position();
        // A finger already down when panning came on has no start of its own: measured from an
        // old one it would throw the view to a bound.
        hasDragStart = panAllowed;
    } else if (UIClicked()) {
        // The touch belongs to the UI.
    } else if (input.touchCount() == 2 && zoomAllowed) {
        isPanZooming = true;
        // Stays set until no finger or button is down, so lifting one of two fingers does not turn
        // the pinch into a drag.
        isZooming = true;
        RaisePanZooming();
    } else if (pointer.held && hasDragStart && !isZooming && panAllowed) {
        isPanZooming = true;
        // Raised before the move, so MoveDifference leaves out this frame's step.
        RaisePanZooming();
        // If the drag began over (2, 0, 3) and the pointer is now over (5, 0, 3), the rails move
        // by -3 in x, which brings the first point back under the pointer. touchStart therefore
        // stays fixed for the whole drag. Both points lie at height 0, so the rails keep their
        // height.
        Move(touchStart - ScreenToPlanePosition(pointer.position, 0));
    } else if (input.touchCount() == 0 && !input.GetMouseButton(0) && (isPanZooming || isZooming)) {
        // Cleared before the event goes out, so a handler that asks IsPanZooming gets false, and
        // the next frame does not raise it again.
        isPanZooming = false;
        isZooming = false;
        if (OnCameraFinishedPanZoom.Count() > 0) OnCameraFinishedPanZoom.Raise(CameraFinishedPanZoomEventArgs{});
    }
    if (!pointer.wentDown && !pointer.held) hasDragStart = false;
}

void CameraPanZoomPerspective::RaisePanZooming() {
    if (OnCameraPanZooming.Count() == 0) return;
    const engine::GameObject* rails = cameraRailsGO.Get();
    CameraPanZoomingEventArgs args;
    if (rails) args.MoveDifference = (startPosition - rails->transform().position()).Magnitude();
    OnCameraPanZooming.Raise(args);
}

void CameraPanZoomPerspective::Move(engine::Vector3 direction) {
    engine::GameObject* rails = cameraRailsGO.Get();
    if (!rails) return;
    const engine::Vector3 at = rails->transform().position();
    float x = at.x + direction.x;
    // The limit applies to the resulting position, not to the step: with origin.x 10 and panBoundX
    // 4, x stays within 6 to 14, and rails that SetPosition put outside are pulled back by the
    // next Move.
    if (panBoundX != 0) x = engine::mathf::Clamp(x, origin.x - panBoundX, origin.x + panBoundX);
    const float y = at.y + direction.y;
    float z = at.z + direction.z;
    if (panBoundZ != 0) z = engine::mathf::Clamp(z, origin.z - panBoundZ, origin.z + panBoundZ);
    const engine::Vector3 moved{x, y, z};
    rails->transform().SetPosition(moved);
    // Carries the clamped position, and is raised even when the bounds kept the rails where they
    // were.
    if (OnCameraPanned.Count() > 0) OnCameraPanned.Raise(moved);
}

void CameraPanZoomPerspective::SetPosition(engine::Vector3 position) {
    if (engine::GameObject* rails = cameraRailsGO.Get()) rails->transform().SetPosition(position);
}

engine::Vector3 CameraPanZoomPerspective::ScreenToPlanePosition(engine::Vector3 screenPosition, float y) const {
    const engine::Camera* camera = engine::Camera::Main(engine());
    // A fixed point when there is no camera: two such readings differ by zero, so a drag measured
    // from them does not move the rails.
    if (!camera) return {0, y, 0};
    const engine::Ray ray = camera->ScreenPointToRay({screenPosition.x, screenPosition.y});
    const engine::Plane plane(engine::Vector3::Up(), {0, y, 0});
    float enter = 0;
    plane.Raycast(ray, enter);  // signed: the line's meeting point, in front or behind
    return ray.GetPoint(enter);
}

bool CameraPanZoomPerspective::UIClicked() const {
    const TouchAdapter touch = GetTouchAdapter(*this);
    // Only a touch in its Began phase counts; later frames of the same touch give false.
    if (touch.isTouched() && touch.phase == TouchPhase::Began && hasEventSystem &&
        engine().input().IsPointerOverUi()) {
        engine::Log::Info("Touched the UI", "cameras");
        return true;
    }
    return false;
}

void CameraPanZoomPerspective::zoom(float) {}

}  // namespace game
