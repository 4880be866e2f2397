#pragma once
// Panning the view with one finger: the main camera rides on a rails object,
// and a drag moves the rails so that the ground point that was under the
// finger when the drag began stays under it. Two fingers make a pinch, which
// is reported but does not zoom. The drag follows mouse button 0 while it is
// active, else the first finger: the platform does not report fingers as a
// mouse, so reading the mouse alone would leave a phone unable to pan. A drag
// starts only from a press the rig saw going down while panning was allowed.

#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/core/event_manager.h"

namespace game {

/// Which gestures the pan rig accepts.
enum class PanZoomState { Off = 0, PanOn = 1, ZoomOn = 2, PanAndZoomOn = 3 };

struct CameraPanZoomingEventArgs {
    /// Distance between the rails' position when the drag began and their position now.
    float MoveDifference = 0;
};
struct CameraFinishedPanZoomEventArgs {};

/// Subscriber of OnCameraPanned: the rails' new world position.
using CameraPanned = EventHandler<engine::Vector3>;
/// Subscriber of OnCameraPanZooming, every frame of a drag or pinch.
using CameraPanZooming = EventHandler<const CameraPanZoomingEventArgs&>;
/// Subscriber of OnCameraFinishedPanZoom, once when a drag or pinch has ended.
using CameraFinishedPanZoom = EventHandler<const CameraFinishedPanZoomEventArgs&>;

class CameraPanZoomPerspective : public engine::Component {
public:
    /// Name of the scene object whose presence means on-screen UI can take touches.
    static constexpr const char* EVENT_SYSTEM_NAME = "EventSystem";

    /// The rails that carry the camera.
    engine::Ref<engine::GameObject> cameraRailsGO;
    /// Zoom limits; the rig does not zoom, so they have no effect.
    float zoomOutMin = 1;
    float zoomOutMax = 8;
    PanZoomState state = PanZoomState::Off;
    /// How far (world units) the rails may move from `origin` in x and in z; 0 leaves that axis free.
    float panBoundX = 0;
    float panBoundZ = 0;
    /// The rails' position when the rig started.
    engine::Vector3 origin{};

    Event<CameraFinishedPanZoom> OnCameraFinishedPanZoom;
    Event<CameraPanZooming> OnCameraPanZooming;
    Event<CameraPanned> OnCameraPanned;

    static void Reflect(engine::FieldList<CameraPanZoomPerspective>& f) {
        f("cameraRailsGO", &CameraPanZoomPerspective::cameraRailsGO)("zoomOutMin", &CameraPanZoomPerspective::zoomOutMin)(
            "zoomOutMax", &CameraPanZoomPerspective::zoomOutMax)("state", &CameraPanZoomPerspective::state)(
            "panBoundX", &CameraPanZoomPerspective::panBoundX)("panBoundZ", &CameraPanZoomPerspective::panBoundZ);
    }

    /// Moves the rails by `direction`, clamped to the bounds around `origin`, and raises OnCameraPanned.
    void Move(engine::Vector3 direction);
    /// Puts the rails at `position`: no bounds, no event.
    void SetPosition(engine::Vector3 position);
    /// Where the main camera's ray through a screen position (pixels) meets the horizontal plane at
    /// height `y`; the ray's line is used even when the plane lies behind the camera, and a ray along
    /// the plane gives the camera's own position.
    engine::Vector3 ScreenToPlanePosition(engine::Vector3 screenPosition, float y) const;
    /// True when this frame's touch began on on-screen UI (logs "Touched the UI").
    bool UIClicked() const;
    /// Does nothing: the rig never zooms.
    void zoom(float increment);

    /// A drag or pinch is under way.
    bool IsPanZooming() const { return isPanZooming; }
    /// A pinch is under way.
    bool IsZooming() const { return isZooming; }

protected:
    void Start() override;
    void Update() override;

private:
    void RaisePanZooming();

    engine::Vector3 touchStart{};
    /// touchStart belongs to the pointer held now, pressed while panning was allowed.
    bool hasDragStart = false;
    bool isPanZooming = false;
    bool isZooming = false;
    bool hasEventSystem = false;
    engine::Vector3 startPosition{};
};

}  // namespace game

template <>
struct engine::EnumNames<game::PanZoomState> {
    static std::vector<std::pair<game::PanZoomState, const char*>> Names() {
        return {{game::PanZoomState::Off, "Off"},
                {game::PanZoomState::PanOn, "PanOn"},
                {game::PanZoomState::ZoomOn, "ZoomOn"},
                {game::PanZoomState::PanAndZoomOn, "PanAndZoomOn"}};
    }
};
