#pragma once
// The player's ball and a walking character: pushes from the arrow keys or
// the finger, and movement along the platform's axes, both relative to where
// the main camera looks.

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"

namespace engine {
class Camera;
}

namespace game {

/// Pushes the ball every physics step: each held arrow key along the camera's flat forward,
/// back, left or right, and a touch anywhere towards the finger as the screen shows it.
class BallMovement : public engine::Component {
public:
    /// Newtons of each push (before the camera's tilt shortens the flat forward).
    float force = 10;

    static void Reflect(engine::FieldList<BallMovement>& f) { f("force", &BallMovement::force); }

    /// The camera's forward with its height dropped (not normalised again: a steeper camera pushes less).
    static engine::Vector3 FlatForward(const engine::Camera& camera);
    /// The push direction for a finger at `touchScreen` when the ball shows at `ballScreen`:
    /// the flat right turned towards the finger by the on-screen angle. A finger on the ball pushes right.
    static engine::Vector3 TouchPushDirection(engine::Vector3 flatForward, engine::Vector2 ballScreen,
                                              engine::Vector2 touchScreen);

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    engine::Ref<engine::Rigidbody> rigidBody;
};

/// Moves a character along the "Horizontal" and "Vertical" axes, turned by the camera's heading;
/// the body keeps falling under gravity.
class MoveInput : public engine::Component {
public:
    /// Movement scale: the character moves by axis × speed × frame time each frame.
    float speed = 100;

    static void Reflect(engine::FieldList<MoveInput>& f) { f("speed", &MoveInput::speed); }

protected:
    void Start() override;
    void Update() override;

private:
    engine::Ref<engine::Rigidbody> controller;
};

}  // namespace game
