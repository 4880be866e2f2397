/*
 * Gives a body a start push and pulls it towards a source while the screen is touched. FixedUpdate
 * reads the touch anew in each physics step, sets isGravityOn and shows the matching look.
 */
#include "game/world/actors/gravity.h"

#include "engine/core/log.h"
#include "game/core/touch_adapter.h"

namespace game {

void GravityTarget::Init() {
    if (auto* body = GetComponent<engine::Rigidbody>())
        body->AddForce(startVelocity);
    else
        engine::Log::Error("GravityTarget on " + name() + " has no Rigidbody", "actors");
}

void GravitySource::Start() { myRenderer = GetComponent<engine::ShapeRenderer>(); }

void GravitySource::Show(const Material& material) {
    if (engine::ShapeRenderer* renderer = myRenderer.Get()) material.ApplyTo(*renderer);
}

void GravitySource::FixedUpdate() {
    if (!GetTouchAdapter(*this).isTouched()) {
        isGravityOn = false;
        Show(offMaterial);
        return;
    }
    isGravityOn = !isDestroying;
    GravityTarget* pulled = target.Get();
    if (!isDestroying && pulled && pulled->enabled()) {
        Show(onMaterial);
        // Normalizing makes the pull equally strong at any distance: with force 10, a source 3
        // units along +x gives (10, 0, 0).
        if (auto* body = pulled->GetComponent<engine::Rigidbody>())
            body->AddForce((transform().position() - pulled->transform().position()).Normalized() * force);
        return;
    }
    Show(offMaterial);
}

}  // namespace game
