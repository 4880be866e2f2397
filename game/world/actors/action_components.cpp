/*
 * Binds scene-file names to the C++ component types behind them, so that a scene can put cameras,
 * balls, walkers, zones and blaster pieces on its objects by name.
 */
#include "game/world/actors/action_components.h"

#include "game/world/actors/ball_movement.h"
#include "game/world/actors/blaster.h"
#include "game/world/actors/blaster_test_board.h"
#include "game/world/actors/gravity.h"
#include "game/world/actors/markers.h"
#include "game/world/actors/walkers.h"
#include "game/world/actors/zones.h"
#include "game/world/cameras/camera_follow.h"
#include "game/world/cameras/camera_pan_zoom.h"
#include "game/world/cameras/camera_shapers.h"

namespace game {

// The strings are literals, not derived from the types: renaming a class leaves scenes working,
// while changing its string breaks those that use the old name.
void RegisterActionComponents(engine::ComponentRegistry& registry) {
    registry.Register<CameraPanZoomPerspective>("CameraPanZoomPerspective");
    // This rig glides its rails to the followed object; the next one jumps there every frame, so
    // the name a scene picks decides the motion.
    registry.Register<CameraFollowObjectPerspective>("CameraFollowObjectPerspective");
    registry.Register<FollowObjectPerspective>("FollowObjectPerspective");
    registry.Register<CameraAdjustToScreen>("CameraAdjustToScreen");
    registry.Register<CameraFitToScreen>("CameraFitToScreen");
    registry.Register<RandomCameraRotation>("RandomCameraRotation");
    registry.Register<FixRotation>("FixRotation");

    registry.Register<BallMovement>("BallMovement");
    registry.Register<MoveInput>("MoveInput");
    registry.Register<GravitySource>("GravitySource");
    registry.Register<GravityTarget>("GravityTarget");
    registry.Register<MoveToTarget>("MoveToTarget");
    registry.Register<BotCube>("BotCube");
    registry.Register<CubeRepeatTapToMove>("CubeRepeatTapToMove");
    registry.Register<OutOfBounds>("OutOfBounds");
    registry.Register<Barrier>("Barrier");
    // Has no fields or behaviour of its own; its presence on a ball is the information.
    registry.Register<BotBall>("BotBall");
    registry.Register<BallFace>("BallFace");
    registry.Register<DestroyAfterSeconds>("DestroyAfterSeconds");

    registry.Register<Blaster>("Blaster");
    registry.Register<BlasterBullet>("BlasterBullet");
    // An enemy template pairs this with the MoveToTarget registered above, which does the walking.
    registry.Register<BlasterEnemy>("BlasterEnemy");
    registry.Register<BlasterTestBoard>("BlasterTestBoard");
}

}  // namespace game
