#pragma once
// Small camera behaviours: a horizontal view angle that holds on screens of
// any shape, a view that keeps the level's frame whole on screens of any
// shape, an orbit around the world's origin, and a rotation that holds.

#include <span>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class Camera;
}

namespace game {

/// Keeps the camera's horizontal view angle at `horizontalFoV` by setting its vertical one every frame.
class CameraAdjustToScreen : public engine::Component {
public:
    /// The web page's canvas is wider than a phone: its player sees this angle.
    static constexpr float WEB_HORIZONTAL_FOV = 63.46f;

    /// Degrees.
    float horizontalFoV = 30;

    static void Reflect(engine::FieldList<CameraAdjustToScreen>& f) {
        f("horizontalFoV", &CameraAdjustToScreen::horizontalFoV);
    }

    /// The vertical view angle (degrees) that shows `horizontalDegrees` across a screen of that size.
    static float VerticalFieldOfView(float horizontalDegrees, float screenWidth, float screenHeight);

protected:
    void Start() override;
    void Update() override;

private:
    engine::Ref<engine::Camera> camera;
};

/// Keeps the level's frame whole on screens of any shape, from the tallest phone to a landscape
/// window: the camera's vertical view angle is set, every frame, to the smallest that shows every
/// object of `frame` from where the camera stood when it started, with `margin` to spare. A rig that
/// moves the camera later (a pan, a glide) changes what is seen, not the angle.
///
/// An object of the frame counts with its pixel grid when it is a pixel screen (the face and text
/// screens), else with the box of its own transform: an empty object placed and scaled as a box
/// marks a region (the ground and what stands on it, the menu's row).
class CameraFitToScreen : public engine::Component {
public:
    /// What must stay in view.
    std::vector<engine::Ref<engine::GameObject>> frame;
    /// The share of the view's half-width and half-height left free at each edge.
    float margin = 0.06f;

    static void Reflect(engine::FieldList<CameraFitToScreen>& f) {
        f("frame", &CameraFitToScreen::frame)("margin", &CameraFitToScreen::margin);
    }

    /// The vertical view angle (degrees) that shows every one of `points` from a camera at `position`
    /// turned by `rotation`, on a screen `aspect` times as wide as high, with `margin` of each half of
    /// the view to spare. Points behind the camera do not count; 0 when none is in front.
    static float FieldOfViewFor(std::span<const engine::Vector3> points, engine::Vector3 position,
                                engine::Quaternion rotation, float aspect, float margin);
    /// The world corners of `object` as the frame counts it (see the class comment).
    static std::vector<engine::Vector3> FrameCorners(const engine::GameObject& object);
    /// Sets the camera's view angle for the screen's shape now (done every frame by itself; for a
    /// screen size changed in between).
    void Fit();

protected:
    void Start() override;
    void LateUpdate() override { Fit(); }

private:
    engine::Ref<engine::Camera> camera;
    engine::Vector3 homePosition;
    engine::Quaternion homeRotation;
    /// The frame's corners, taken when the camera starts: the frame stands still.
    std::vector<engine::Vector3> corners;
};

/// Circles its object about the world's vertical axis through the origin, looking at the origin.
class RandomCameraRotation : public engine::Component {
public:
    /// Degrees per second.
    float speed = 10;

    static void Reflect(engine::FieldList<RandomCameraRotation>& f) { f("speed", &RandomCameraRotation::speed); }

protected:
    void LateUpdate() override;
};

/// Holds its object's rotation at what it was when it started.
class FixRotation : public engine::Component {
protected:
    void Start() override { startRotation = transform().rotation(); }
    void Update() override { transform().SetRotation(startRotation); }

private:
    engine::Quaternion startRotation;
};

}  // namespace game
