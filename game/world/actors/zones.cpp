/*
 * Passes sensor contacts on to subscribers; a contact whose other object is gone raises nothing,
 * and no member is used after a raise, since a handler may destroy the zone.
 */
#include "game/world/actors/zones.h"

namespace game {

void OutOfBounds::RaiseOutOfBounds(engine::GameObject& collidedWith) {
    if (OnGoneOutOfBounds.Count() > 0) OnGoneOutOfBounds.Raise(collidedWith);
}

void OutOfBounds::OnSensorEnter(const Contact& contact) {
    if (engine::GameObject* other = contact.other.Get()) RaiseOutOfBounds(*other);
}

void Barrier::OnSensorEnter(const Contact& contact) {
    if (contact.other && OnBarrierHit.Count() > 0) OnBarrierHit.Raise(*this);
}

}  // namespace game
