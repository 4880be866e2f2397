// The physics components' own side: authored fields, registration with the
// world as they are enabled and disabled, and the queues game code fills
// between steps. Everything that touches the solver is in world.cpp.

#include <cmath>

#include "engine/physics/physics.h"

namespace engine {

namespace {

// Field lists name members of the collider base through the derived type.
template <class Derived, class M>
M Derived::*AsDerived(M Collider::*member) {
    // &BoxCollider::isTrigger alone would have the type bool Collider::*, because the base
    // declares the member; the cast makes it bool BoxCollider::*.
    return static_cast<M Derived::*>(member);
}

}  // namespace

// ---- Rigidbody ----

void Rigidbody::Reflect(FieldList<Rigidbody>& f) {
    f("mass", &Rigidbody::mass)("drag", &Rigidbody::drag)("angularDrag", &Rigidbody::angularDrag)(
        "useGravity", &Rigidbody::useGravity)("isKinematic", &Rigidbody::isKinematic)(
        "freezeRotationX", &Rigidbody::freezeRotationX)("freezeRotationY", &Rigidbody::freezeRotationY)(
        "freezeRotationZ", &Rigidbody::freezeRotationZ);
}

Rigidbody::~Rigidbody() {
    // The world's record points back at this component, so it must go first. After OnDisable has
    // removed the body, owner is null and this does nothing.
    if (owner) owner->Remove(*this);
}

void Rigidbody::OnEnable() {
    // Without a world the body stays unowned; a PhysicsWorld created later picks up enabled
    // components in its constructor.
    if (auto* w = engine().GetSystem<PhysicsWorld>()) w->Add(*this);
}

void Rigidbody::OnDisable() {
    if (owner) owner->Remove(*this);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    // The same floor that ApplyMass uses in the solver, so the mass cancels out for Acceleration
    // and Impulse agrees with the simulated body.
    const float m = mass > 0 ? mass : 1e-3f;
    // Pushes end up in two sums: a force applied during every sub-step, and a velocity change made
    // once before them. With mass 2, an acceleration of 3 queues a force of 6, and an impulse of 6
    // queues a velocity change of 3.
    switch (mode) {
        case ForceMode::Force: queuedForce += force; break;
        case ForceMode::Acceleration: queuedForce += force * m; break;
        case ForceMode::Impulse: queuedVelocityChange += force / m; break;
        case ForceMode::VelocityChange: queuedVelocityChange += force; break;
    }
}

void Rigidbody::MovePosition(Vector3 worldPosition) { queuedPosition = worldPosition; }

void Rigidbody::MoveRotation(Quaternion worldRotation) { queuedRotation = worldRotation.Normalized(); }

// ---- colliders ----

Collider::~Collider() {
    if (owner) owner->Remove(*this);
}

void Collider::OnEnable() {
    if (auto* w = engine().GetSystem<PhysicsWorld>()) w->Add(*this);
}

void Collider::OnDisable() {
    if (owner) owner->Remove(*this);
}

// Walks from the collider's own object up through its parents and returns the nearest active body.
// It does not ask whether a world simulates that body, unlike FindBodyFor in the solver code.
Rigidbody* Collider::attachedRigidbody() const {
    for (const GameObject* o = &gameObject(); o; o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr)
        for (Rigidbody* r : o->GetComponents<Rigidbody>())
            if (r->isActiveAndEnabled()) return r;
    return nullptr;
}

void BoxCollider::Reflect(FieldList<BoxCollider>& f) {
    f("isTrigger", AsDerived<BoxCollider>(&Collider::isTrigger))("center", AsDerived<BoxCollider>(&Collider::center))(
        "size", &BoxCollider::size);
}

void SphereCollider::Reflect(FieldList<SphereCollider>& f) {
    f("isTrigger", AsDerived<SphereCollider>(&Collider::isTrigger))(
        "center", AsDerived<SphereCollider>(&Collider::center))("radius", &SphereCollider::radius);
}

// Collider has no entry, being abstract.
void RegisterPhysicsComponents(ComponentRegistry& registry) {
    registry.Register<Rigidbody>("Rigidbody");
    registry.Register<BoxCollider>("BoxCollider");
    registry.Register<SphereCollider>("SphereCollider");
}

// ---- rays and planes ----

std::optional<Vector3> RayPlaneIntersection(const Ray& ray, const Plane& plane) {
    float enter = 0;
    // enter is used only when Raycast reports a hit.
    if (!plane.Raycast(ray, enter)) return std::nullopt;
    return ray.GetPoint(enter);
}

}  // namespace engine
