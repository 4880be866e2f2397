#pragma once
// Small camera behaviours: a horizontal view angle that holds on screens of
// any shape, an orbit around the world's origin, and a rotation that holds.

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
