#include "game/world/actors/walkers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace game {

bool WalkTowards(engine::Component& walker, const engine::GameObject& target, float speed, float seconds) {
    auto* body = walker.GetComponent<engine::Rigidbody>();
    const engine::Vector3 p = body ? body->position() : walker.transform().position();
    const engine::Vector3 to = target.transform().position();
    const engine::Vector3 d{to.x - p.x, 0, to.z - p.z};
    // A whole step past a target that is nearer than a step would have the walker
    // pace back and forth across it, turning about every step: it stops on it instead.
    const float distance = d.Magnitude();
    const engine::Vector3 next = p + d.Normalized() * std::min(speed * seconds, distance);
    // The heading of a zero way is undefined; a walker standing on its target keeps its own.
    const bool turns = distance > 1e-5f;
    const engine::Quaternion facing = engine::Quaternion::Euler(0, std::atan2(d.x, d.z) * engine::RAD2DEG, 0);
    if (body) {
        body->MovePosition(next);
        if (turns) body->MoveRotation(facing);
    } else {
        walker.transform().SetPosition(next);
        if (turns) walker.transform().SetRotation(facing);
    }
    if (walker.transform().position().y < FALL_LIMIT_Y) {
        walker.engine().Destroy(&walker.gameObject());
        return false;
    }
    return true;
}

namespace {

float StepSeconds(const engine::Component& c) { return static_cast<float>(c.engine().time().fixedDeltaTime); }

}  // namespace

void MoveToTarget::FixedUpdate() {
    const engine::GameObject* to = target.Get();
    if (!to || !isOn) return;
    WalkTowards(*this, *to, speed, StepSeconds(*this));
}

void BotCube::FixedUpdate() {
    if (const engine::GameObject* to = target.Get()) WalkTowards(*this, *to, speed, StepSeconds(*this));
}

void BotCube::OnContactBegin(const Contact& contact) {
    engine::GameObject* other = contact.other.Get();
    if (!other || OnCollided.Count() == 0) return;
    OnCollided.Raise(*other);
}

void CubeRepeatTapToMove::Update() {
    // With nowhere to go (before a start, after a finish) taps are not saved up for later.
    if (!target) {
        tapsAtTime.clear();
        speed = 0;
        countsFrom.reset();
        return;
    }
    // Every press since the last frame, at the moment it was made: on a slow device the frames
    // show one change of a finger each, which would count half the frame rate of taps at most.
    // Those made before the target was given do not count, though this frame brings them.
    for (const engine::Press& press : engine().input().presses())
        if (!countsFrom || press.at > *countsFrom) tapsAtTime.push_back(press.at);
    const double now = engine().time().realTime;
    std::erase_if(tapsAtTime, [now](double t) { return t < now - TAP_WINDOW_SECONDS; });
    speed = static_cast<float>(tapsAtTime.size()) / TAPS_PER_UNIT;
}

void CubeRepeatTapToMove::SetTarget(engine::GameObject* to) {
    target = to;
    countsFrom = engine().time().realTime;
}

void CubeRepeatTapToMove::FixedUpdate() {
    if (const engine::GameObject* to = target.Get()) WalkTowards(*this, *to, speed, StepSeconds(*this));
}

}  // namespace game
