#pragma once
// Keeping an object (the ball) in the middle of the view by moving the
// camera's rails: CameraFollowObjectPerspective glides there along a curve,
// FollowObjectPerspective jumps there every frame.

#include "engine/core/curve.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

/// Where the rails at height `railsHeight` must stand for a camera looking along `cameraForward`
/// to see `objectPosition` in the middle: the line from the object against the camera's forward
/// meets the rails' horizontal plane there; the object's own position when it runs along the plane.
engine::Vector3 RailsPositionToCentre(engine::Vector3 objectPosition, engine::Vector3 cameraForward,
                                      float railsHeight);

class CameraFollowObjectPerspective : public engine::Component {
public:
    /// World units the goal must move before a new glide starts.
    static constexpr float MIN_DIFFERENCE_MAGNITUDE_REQUIRED = 0.1f;

    engine::Ref<engine::GameObject> cameraRailsGO;
    /// Easing of a glide, from progress 0..1 to 0..1.
    engine::AnimationCurve moveAnimationCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    /// Seconds of one glide; 0 makes the rails jump to the goal every frame.
    float moveTime = 1;
    /// What to keep in the middle; may be empty.
    engine::Ref<engine::GameObject> objectToFollowGO;

    static void Reflect(engine::FieldList<CameraFollowObjectPerspective>& f) {
        f("cameraRailsGO", &CameraFollowObjectPerspective::cameraRailsGO)(
            "moveAnimationCurve", &CameraFollowObjectPerspective::moveAnimationCurve)(
            "moveTime", &CameraFollowObjectPerspective::moveTime)("objectToFollowGO",
                                                                  &CameraFollowObjectPerspective::objectToFollowGO);
    }

    /// Follows `objectToFollow` (nullptr: nothing) from the next frame on.
    void SetObjectToFollow(engine::GameObject* objectToFollow);
    bool HasObjectToFollow() const { return static_cast<bool>(objectToFollowGO); }
    /// Where the rails must stand now to centre the followed object; the rails' own position when
    /// nothing is followed.
    engine::Vector3 RecalculateMoveTo() const;
    /// The goal of the current glide.
    engine::Vector3 MoveToGoal() const { return moveTo; }

protected:
    void Start() override;
    void Update() override;

private:
    void TrySettingNewMoveTo(engine::Vector3 goal);
    engine::Routine Glide(engine::Vector3 from, engine::Vector3 to);

    float timeUntilRecalculate = 0;
    engine::Vector3 moveTo{};
    engine::RoutineHandle glide;
};

/// Puts the rails where the followed object is in the middle of the view, every frame, at once.
class FollowObjectPerspective : public engine::Component {
public:
    engine::Ref<engine::GameObject> cameraRailsGO;
    engine::Ref<engine::GameObject> objectToFollowGO;
    /// Easing settings scenes may carry for this rig; the rig jumps and does not read them.
    engine::AnimationCurve moveAnimationCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    float moveTime = 0;
    float movePanZoomDelay = 0;

    static void Reflect(engine::FieldList<FollowObjectPerspective>& f) {
        f("cameraRailsGO", &FollowObjectPerspective::cameraRailsGO)("objectToFollowGO",
                                                                    &FollowObjectPerspective::objectToFollowGO)(
            "moveAnimationCurve", &FollowObjectPerspective::moveAnimationCurve)(
            "moveTime", &FollowObjectPerspective::moveTime)("movePanZoomDelay",
                                                            &FollowObjectPerspective::movePanZoomDelay);
    }

protected:
    void Start() override;
    void Update() override;
};

}  // namespace game
