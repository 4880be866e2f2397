/*
 * Shapes what a camera shows by rewriting its vertical field of view or its transform. The two
 * field-of-view components find the Camera on their own object in Start and then write its angle
 * every frame, so an angle set elsewhere does not last. One works from the screen's size alone,
 * the other from world corners and a camera pose both taken in Start. The orbit stores no angle:
 * each frame turns the position it finds.
 */
#include "game/world/cameras/camera_shapers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "game/screen/screen_script.h"

namespace game {

float CameraAdjustToScreen::VerticalFieldOfView(float horizontalDegrees, float screenWidth, float screenHeight) {
    const float halfHorizontal = horizontalDegrees * 0.5f * engine::DEG2RAD;
    // Tangents, not angles, scale with the screen's sides: 90 degrees across 1000 x 2000 gives tan
    // 45 * 2 = 2, so about 127 degrees.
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

float CameraFitToScreen::FieldOfViewFor(std::span<const engine::Vector3> points, engine::Vector3 position,
                                        engine::Quaternion rotation, float aspect, float margin) {
    const engine::Quaternion toCamera = rotation.Inverse();
    float needed = 0;  // the tangent of half the vertical angle
    for (const engine::Vector3& point : points) {
        const engine::Vector3 seen = toCamera * (point - position);
        // Dividing by a depth near zero or negative would give a huge or wrongly signed tangent.
        if (seen.z <= 1e-4f) continue;
        // The widest need wins: at aspect 0.5, a point seen at (1, 1, 4) needs 0.25 for y but 0.5
        // for x.
        needed = std::max({needed, std::fabs(seen.y) / seen.z, std::fabs(seen.x) / (seen.z * std::max(aspect, 1e-4f))});
    }
    if (needed <= 0) return 0;
    // The clamp keeps the divisor above zero for margins of 1 or more; negative margins count as
    // 0.
    const float spare = std::clamp(1 - margin, 0.05f, 1.0f);
    return 2 * std::atan(needed / spare) * engine::RAD2DEG;
}

std::vector<engine::Vector3> CameraFitToScreen::FrameCorners(const engine::GameObject& object) {
    const engine::Matrix4x4 model = object.transform().LocalToWorld();
    float halfX = 0.5f, halfY = 0.5f, halfZ = 0.5f;
    if (const auto* screen = object.GetComponent<PixelScreenLayout>()) {
        const engine::Vector2 half = screen->HalfSize();
        halfX = half.x;
        halfY = half.y;
        // A screen is flat, so each corner comes out twice, which leaves the maximum unchanged.
        halfZ = 0;
    }
    std::vector<engine::Vector3> out;
    for (float x : {-halfX, halfX})
        for (float y : {-halfY, halfY})
            for (float z : {-halfZ, halfZ}) out.push_back(model.MultiplyPoint3x4({x, y, z}));
    return out;
}

void CameraFitToScreen::Start() {
    camera = GetComponent<engine::Camera>();
    homePosition = transform().position();
    homeRotation = transform().rotation();
    for (const auto& ref : frame)
        if (const engine::GameObject* object = ref.Get())
            for (const engine::Vector3& corner : FrameCorners(*object)) corners.push_back(corner);
    Fit();
}

void CameraFitToScreen::Fit() {
    engine::Camera* fitted = camera.Get();
    if (!fitted || fitted->orthographic) return;
    // With no corner in front the camera keeps its current angle.
    if (const float degrees = FieldOfViewFor(corners, homePosition, homeRotation, fitted->Aspect(), margin); degrees > 0)
        fitted->fieldOfView = degrees;
}

void RandomCameraRotation::LateUpdate() {
    const float degrees = speed * static_cast<float>(engine().time().deltaTime);
    transform().SetPosition(engine::Quaternion::AngleAxis(degrees, engine::Vector3::Up()) * transform().position());
    // Aiming comes after the move, since the direction to the origin depends on the new position.
    transform().LookAt(engine::Vector3::Zero());
}

}  // namespace game
