#pragma once
// Bodies that walk towards a target across the ground plane, turning to face
// the way they go: a plain walker, the bot cube that reports what touches it,
// and a cube that walks only as fast as the player keeps tapping.
//
// A walker that falls below FALL_LIMIT_Y destroys its own object. Levels hold
// walkers through engine::Ref and find them empty afterwards.

#include <optional>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/core/event_manager.h"

namespace game {

/// Height below which a walker has fallen off the world and removes itself.
inline constexpr float FALL_LIMIT_Y = -100;

/// One walking step of `seconds` for the walker's body towards `target` at `speed` units per second,
/// facing the way; the step ends on a target nearer than that, and a walker on its target stays
/// where and as it is. Returns false when the walker had fallen off the world and destroyed its object.
bool WalkTowards(engine::Component& walker, const engine::GameObject& target, float speed, float seconds);

/// Walks to `target` while `isOn`.
class MoveToTarget : public engine::Component {
public:
    /// World units per second.
    float speed = 0.5f;
    engine::Ref<engine::GameObject> target;
    /// Walking allowed; levels switch it.
    bool isOn = true;

    static void Reflect(engine::FieldList<MoveToTarget>& f) {
        f("speed", &MoveToTarget::speed)("target", &MoveToTarget::target)("isOn", &MoveToTarget::isOn);
    }

protected:
    void FixedUpdate() override;
};

/// Subscriber of BotCube::OnCollided: the other object.
using BotCubeCollided = EventHandler<engine::GameObject&>;

/// A walking bot that reports every body that touches it.
class BotCube : public engine::Component {
public:
    /// Raised once per contact that begins, subscribers in the order they subscribed.
    Event<BotCubeCollided> OnCollided;
    /// World units per second.
    float speed = 0.5f;
    engine::Ref<engine::GameObject> target;

    static void Reflect(engine::FieldList<BotCube>& f) { f("speed", &BotCube::speed)("target", &BotCube::target); }

    void OnContactBegin(const Contact& contact) override;

protected:
    void FixedUpdate() override;
};

/// A cube that walks at (taps in the last second) / 3 units per second. Every press the player
/// makes anywhere is a tap, timed when it was made (so the frame rate does not cap the taps);
/// without a target it counts none.
class CubeRepeatTapToMove : public engine::Component {
public:
    /// Taps per second that make one unit per second.
    static constexpr float TAPS_PER_UNIT = 3;
    /// Seconds a tap keeps counting.
    static constexpr double TAP_WINDOW_SECONDS = 1;

    engine::Ref<engine::GameObject> target;

    static void Reflect(engine::FieldList<CubeRepeatTapToMove>& f) { f("target", &CubeRepeatTapToMove::target); }

    /// The walking speed now, from the taps counted in the last frame's update.
    float Speed() const { return speed; }
    /// Gives the cube somewhere to go from now on: taps made before this call do not count.
    void SetTarget(engine::GameObject* to);

protected:
    void Update() override;
    void FixedUpdate() override;

private:
    float speed = 0;
    /// Real-clock times of the taps of the last second.
    std::vector<double> tapsAtTime;
    /// Real-clock time SetTarget gave the target; taps before it do not count.
    std::optional<double> countsFrom;
};

}  // namespace game
