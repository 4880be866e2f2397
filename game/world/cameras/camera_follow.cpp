/*
 * Centres an object in a perspective view by moving the camera's rails to where the line of sight
 * through the object crosses the rails' height. Both components get that point from
 * RailsPositionToCentre and switch themselves off at Start when the main camera is orthographic.
 * The gliding one compares each frame's goal with the last one it accepted and replaces its
 * running routine when the goal has moved far enough; the jumping one writes the position straight
 * away.
 */
#include "game/world/cameras/camera_follow.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"

namespace game {

namespace {

bool MainCameraIsOrthographic(const engine::Engine& e) {
    const engine::Camera* camera = engine::Camera::Main(e);
    return camera && camera->orthographic;
}

}  // namespace

engine::Vector3 RailsPositionToCentre(engine::Vector3 objectPosition, engine::Vector3 cameraForward,
                                      float railsHeight) {
    // With the object at (0, 0, 0), a camera looking along (0, -1, 1) and rails at height 10, the
    // reversed ray climbs as fast as it backs away and meets the plane at (0, 10, -10).
    const engine::Ray ray{objectPosition, (-cameraForward).Normalized()};
    const engine::Plane plane(engine::Vector3::Up(), {0, railsHeight, 0});
    float enter = 0;
    plane.Raycast(ray, enter);  // 0 along the plane: the object's own position
    return ray.GetPoint(enter);
}

// ---- gliding ----

void CameraFollowObjectPerspective::Start() {
    if (MainCameraIsOrthographic(engine())) {
        SetEnabled(false);
        return;
    }
    if (!cameraRailsGO) engine::Log::Error("CameraFollowObjectPerspective on " + name() + " has no cameraRailsGO", "cameras");
}

void CameraFollowObjectPerspective::SetObjectToFollow(engine::GameObject* objectToFollow) {
    objectToFollowGO = objectToFollow;
    timeUntilRecalculate = 0;
}

engine::Vector3 CameraFollowObjectPerspective::RecalculateMoveTo() const {
    const engine::GameObject* rails = cameraRailsGO.Get();
    const engine::GameObject* followed = objectToFollowGO.Get();
    const engine::Camera* camera = engine::Camera::Main(engine());
    if (!rails) return {};
    // Without a followed object or a camera the goal is where the rails already stand, so a jump
    // to it changes nothing.
    if (!followed || !camera) return rails->transform().position();
    return RailsPositionToCentre(followed->transform().position(), camera->transform().forward(),
                                 rails->transform().position().y);
}

void CameraFollowObjectPerspective::Update() {
    engine::GameObject* rails = cameraRailsGO.Get();
    if (rails && objectToFollowGO) {
        if (moveTime > 0 && timeUntilRecalculate == 0)
            TrySettingNewMoveTo(RecalculateMoveTo());
        else if (moveTime == 0)
            rails->transform().SetPosition(RecalculateMoveTo());
    }
    timeUntilRecalculate = std::max(0.0f, timeUntilRecalculate - static_cast<float>(engine().time().deltaTime));
}

void CameraFollowObjectPerspective::TrySettingNewMoveTo(engine::Vector3 goal) {
    // The goal is measured against the last accepted goal, not the last frame's, so slow drift
    // adds up: at 0.04 units a frame, the first two steps are ignored and the third, 0.12 away,
    // starts a glide.
    if ((goal - moveTo).Magnitude() <= MIN_DIFFERENCE_MAGNITUDE_REQUIRED) return;
    moveTo = goal;
    // The old glide must end first, or two routines would write the rails' position in the same
    // frame. The new one sets out from wherever the rails are now, so an interrupted glide does
    // not jump back.
    StopRoutine(glide);
    const engine::GameObject* rails = cameraRailsGO.Get();
    if (rails) glide = StartRoutine(Glide(rails->transform().position(), moveTo));
}

engine::Routine CameraFollowObjectPerspective::Glide(engine::Vector3 from, engine::Vector3 to) {
    float timer = 0;
    // moveTime is read afresh on each pass, and the second test keeps the division below from
    // running with 0 if it is changed during a glide.
    while (timer <= moveTime && moveTime > 0) {
        // The rails may be destroyed between frames, so the reference is resolved again after each
        // wait.
        engine::GameObject* rails = cameraRailsGO.Get();
        if (!rails) co_return;
        const float t = engine::mathf::Clamp01(moveAnimationCurve.Evaluate(timer / moveTime));
        rails->transform().SetPosition(engine::Vector3::Lerp(from, to, t));
        timer += static_cast<float>(engine().time().deltaTime);
        co_await engine::NextFrame{};
    }
    // Frame times rarely add up to exactly moveTime, and a curve need not end at 1; this last
    // write lands on the goal in either case.
    if (engine::GameObject* rails = cameraRailsGO.Get()) rails->transform().SetPosition(to);
}

// ---- jumping ----

void FollowObjectPerspective::Start() {
    if (MainCameraIsOrthographic(engine())) SetEnabled(false);
}

void FollowObjectPerspective::Update() {
    engine::GameObject* rails = cameraRailsGO.Get();
    const engine::GameObject* followed = objectToFollowGO.Get();
    const engine::Camera* camera = engine::Camera::Main(engine());
    if (!rails || !followed || !camera) return;
    rails->transform().SetPosition(RailsPositionToCentre(followed->transform().position(),
                                                         camera->transform().forward(),
                                                         rails->transform().position().y));
}

}  // namespace game
