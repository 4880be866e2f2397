#pragma once
// A source that pulls one body towards itself while the screen is touched
// (anywhere), and the body it pulls, which is given a start push.

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/world/actors/material.h"

namespace game {

/// The body a GravitySource pulls: pushed once by `startVelocity` when it starts, and again by Init().
class GravityTarget : public engine::Component {
public:
    /// The start push, applied as a force for one physics step.
    engine::Vector3 startVelocity{};

    static void Reflect(engine::FieldList<GravityTarget>& f) { f("startVelocity", &GravityTarget::startVelocity); }

    /// Gives the body its start push again (levels call it when they reset).
    void Init();

protected:
    void Start() override { Init(); }
};

/// Pulls `target` towards itself every physics step in which the screen is touched.
class GravitySource : public engine::Component {
public:
    /// Newtons of the pull.
    float force = 10;
    engine::Ref<GravityTarget> target;
    /// The pull was applied (or would have been, with no target) in the last physics step.
    bool isGravityOn = false;
    /// Set by the level while it tears down: no pull, the resting look, even while touched.
    bool isDestroying = false;
    Material onMaterial;
    Material offMaterial;

    static void Reflect(engine::FieldList<GravitySource>& f) {
        f("force", &GravitySource::force)("target", &GravitySource::target)("isDestroying",
                                                                             &GravitySource::isDestroying)(
            "onMaterial", &GravitySource::onMaterial)("offMaterial", &GravitySource::offMaterial);
    }

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    void Show(const Material& material);

    engine::Ref<engine::ShapeRenderer> myRenderer;
};

}  // namespace game
