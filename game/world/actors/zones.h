#pragma once
// Sensor volumes that announce what enters them: the out-of-bounds zone under
// a level, which catches what falls off the ground, and barriers.
//
// Each needs a trigger collider on its object. Handlers may destroy the zone
// (a won level removes its out-of-bounds zone); levels hold zones through
// engine::Ref and skip unsubscribing from one that is gone.

#include "engine/core/object.h"
#include "game/core/event_manager.h"

namespace game {

class Barrier;

/// Subscriber of OutOfBounds::OnGoneOutOfBounds: what entered the zone.
using GoneOutOfBounds = EventHandler<engine::GameObject&>;
/// Subscriber of Barrier::OnBarrierHit: the barrier that was entered (not what entered it).
using BarrierHit = EventHandler<Barrier&>;

class OutOfBounds : public engine::Component {
public:
    /// Raised for every body that enters the zone.
    Event<GoneOutOfBounds> OnGoneOutOfBounds;

    /// Raises OnGoneOutOfBounds(collidedWith) when anyone listens.
    virtual void RaiseOutOfBounds(engine::GameObject& collidedWith);

    void OnSensorEnter(const Contact& contact) override;
};

class Barrier : public engine::Component {
public:
    /// Raised for every body that enters the barrier; carries the barrier, so one handler serves many.
    Event<BarrierHit> OnBarrierHit;

    void OnSensorEnter(const Contact& contact) override;
};

}  // namespace game
