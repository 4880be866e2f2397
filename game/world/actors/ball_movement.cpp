/*
 * Turns arrow keys, axes and touches into motion of a Rigidbody, relative to the main camera. Both
 * components fetch their body once in Start and log an error if it is missing; after that their
 * updates quietly do nothing without a body or a main camera. The ball is pushed by forces that
 * add up in the physics step, while the character has its velocity overwritten each frame. Key and
 * axis input is also reported to the trigger manager as play.
 */
#include "game/world/actors/ball_movement.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "game/core/trigger_manager.h"
#include "game/core/touch_adapter.h"

namespace game {

namespace {

engine::Vector3 Yawed(engine::Vector3 v, float degrees) { return engine::Quaternion::Euler(0, degrees, 0) * v; }

}  // namespace

// With the camera pitched 60 degrees down the result is 0.5 long, so a force of 10 pushes with 5.
engine::Vector3 BallMovement::FlatForward(const engine::Camera& camera) {
    engine::Vector3 forward = camera.transform().forward();
    forward.y = 0;
    return forward;
}

engine::Vector3 BallMovement::TouchPushDirection(engine::Vector3 flatForward, engine::Vector2 ballScreen,
                                                 engine::Vector2 touchScreen) {
    const engine::Vector2 d = (touchScreen - ballScreen).Normalized();
    // Screen y grows upwards while a positive turn goes from forward towards right, hence -y.
    const float angle = std::atan2(-d.y, d.x) * engine::RAD2DEG;
    // A finger straight above the ball gives d = (0, 1) and an angle of -90, which turns right
    // back to forward.
    return Yawed(Yawed(flatForward, 90), angle);
}

void BallMovement::Start() {
    rigidBody = GetComponent<engine::Rigidbody>();
    if (!rigidBody) engine::Log::Error("BallMovement on " + name() + " has no Rigidbody to push", "actors");
}

void BallMovement::FixedUpdate() {
    engine::Rigidbody* body = rigidBody.Get();
    const engine::Camera* camera = engine::Camera::Main(engine());
    if (!body || !camera) return;
    const engine::Vector3 forward = FlatForward(*camera);
    // The turns keep the length of the flat forward, so the four pushes are equally strong.
    const engine::Vector3 right = Yawed(forward, 90), back = Yawed(forward, 180), left = Yawed(forward, 270);

    const engine::Input& input = engine().input();
    // Held keys add up: opposite ones cancel, and two neighbouring ones push diagonally about 1.41
    // times as hard.
    if (input.GetKey(engine::Key::Left)) body->AddForce(left * force);
    if (input.GetKey(engine::Key::Right)) body->AddForce(right * force);
    if (input.GetKey(engine::Key::Up)) body->AddForce(forward * force);
    if (input.GetKey(engine::Key::Down)) body->AddForce(back * force);
    for (engine::Key key : {engine::Key::Left, engine::Key::Right, engine::Key::Up, engine::Key::Down})
        if (input.GetKey(key)) {
            TriggerManager::NoteUserInputOnRoot();  // steering by keys is play too
            break;
        }

    const TouchAdapter touch = GetTouchAdapter(*this);
    if (!touch.isTouched()) return;
    // The ball is projected anew each step, since both it and the camera may have moved.
    const engine::Vector3 ballOnScreen = camera->WorldToScreenPoint(transform().position());
    body->AddForce(TouchPushDirection(forward, {ballOnScreen.x, ballOnScreen.y},
                                      {touch.screenPosition.x, touch.screenPosition.y}) *
                   force);
}

void MoveInput::Start() {
    controller = GetComponent<engine::Rigidbody>();
    if (!controller) engine::Log::Error("MoveInput on " + name() + " has no Rigidbody to move", "actors");
}

void MoveInput::Update() {
    engine::Rigidbody* body = controller.Get();
    const engine::Camera* camera = engine::Camera::Main(engine());
    if (!body || !camera) return;
    // Only the heading is used, so the camera's pitch neither tilts nor shortens the movement.
    const float yaw = camera->transform().eulerAngles().y;
    const engine::Input& input = engine().input();
    const engine::Vector3 direction = Yawed({input.GetAxis("Horizontal"), 0, input.GetAxis("Vertical")}, yaw);
    if (input.GetAxis("Horizontal") != 0 || input.GetAxis("Vertical") != 0) TriggerManager::NoteUserInputOnRoot();
    // The simple movement takes its argument as a velocity and leaves falling to gravity:
    // the horizontal velocity is set, the vertical one kept.
    const engine::Vector3 move = direction * speed * static_cast<float>(engine().time().deltaTime);
    body->SetVelocity({move.x, body->velocity().y, move.z});
}

}  // namespace game
