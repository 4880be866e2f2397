/*
 * Sets camera values afresh every frame: the vertical angle from the current screen size, so a
 * resized or turned screen is picked up, and the orbit from elapsed time, so its pace does not
 * depend on the frame rate.
 */
#include "game/world/cameras/camera_shapers.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/components.h"

namespace game {

float CameraAdjustToScreen::VerticalFieldOfView(float horizontalDegrees, float screenWidth, float screenHeight) {
    const float halfHorizontal = horizontalDegrees * 0.5f * engine::DEG2RAD;
    // For 90 degrees across a 200 by 100 screen, tan(45) is 1, halved by the shape to 0.5, which
    // gives about 53.13 degrees.
    return 2.0f * std::atan(std::tan(halfHorizontal) * screenHeight / screenWidth) * engine::RAD2DEG;
}

void CameraAdjustToScreen::Start() {
    camera = GetComponent<engine::Camera>();
    if (engine().app().platform == engine::PlatformKind::Web) horizontalFoV = WEB_HORIZONTAL_FOV;
}

void CameraAdjustToScreen::Update() {
    engine::Camera* shaped = camera.Get();
    if (!shaped) return;
    const engine::Vector2 size = shaped->ScreenSize();
    shaped->fieldOfView = VerticalFieldOfView(horizontalFoV, size.x, size.y);
}

void RandomCameraRotation::LateUpdate() {
    const float degrees = speed * static_cast<float>(engine().time().deltaTime);
    // Moves first, because LookAt must aim from the new position.
    transform().SetPosition(engine::Quaternion::AngleAxis(degrees, engine::Vector3::Up()) * transform().position());
    transform().LookAt(engine::Vector3::Zero());
}

}  // namespace game
