#pragma once
// Rigid bodies, colliders, contacts and ray casts.
//
// Game code sees only these components and the PhysicsWorld system; the
// solver behind them is private to engine/physics.
//
//   engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
//   auto* ball = engine.CreateObject("Ball");
//   ball->AddComponent<SphereCollider>();
//   ball->AddComponent<Rigidbody>()->mass = 2;
//
// How the pieces fit:
// - A Rigidbody makes its object a moving body. Colliders on that object and
//   on its descendants (up to the next Rigidbody) are the body's shape.
// - A collider with no Rigidbody above it is fixed in the world; game code may
//   still move, rotate or scale its object and the world follows at the next
//   step (or the next ray cast).
// - Collider sizes follow the object's world scale. A collider whose object has
//   a zero scale on any axis takes no contacts and no rays until it grows again.
// - Fields are read at every step, so game code changes them directly
//   (`box->isTrigger = true;`, `body->isKinematic = false;`).
// - Contacts are delivered after each fixed step to every live component of
//   both objects (OnContactBegin for solid colliders, OnSensorEnter when either
//   collider is a sensor), once when the contact starts; a collider on a child
//   of a Rigidbody also reports to the body's object. Pairs are delivered in
//   the order their colliders were enabled. A handler may destroy either
//   object; a pair whose object died meanwhile is not delivered.
// - In Contact, `normal` points from the other object towards the receiver and
//   `relativeVelocity` is the other's velocity minus the receiver's, just
//   before the step.
// - Fast small bodies are caught by swept tests when their only collider sits
//   at their object's origin (a bullet); bodies made of several colliders rely
//   on the sub-steps alone.
// - Fixed boxes of one size lying side by side (the ground's pixels) collide as
//   the few larger boxes they make up (PhysicsSettings::mergeBoxLayers); each
//   box still hears its own contacts and meets its own rays.
// - A body still for a while sleeps until game code pushes, moves or changes
//   it, something runs into it, or any fixed collider comes, goes or moves.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class PhysicsWorld;
class Collider;

namespace physics_detail {
struct BodyRecord;
struct ColliderRecord;
}  // namespace physics_detail

/// How AddForce's vector is applied.
enum class ForceMode {
    /// Newtons, spread over the next physics step (velocity changes by F / mass × step).
    Force,
    /// Newton-seconds at the start of the next step (velocity changes by J / mass).
    Impulse,
    /// A velocity change at the start of the next step, whatever the mass.
    VelocityChange,
    /// Metres per second squared over the next step, whatever the mass.
    Acceleration,
};

/// Makes the object a moving body: dynamic (moved by forces and contacts) or kinematic (moved by game code).
class Rigidbody : public Component {
public:
    /// Kilograms; values <= 0 are treated as a small positive mass.
    float mass = 1;
    /// Linear damping per second (0 keeps the speed).
    float drag = 0;
    /// Angular damping per second.
    float angularDrag = 0.05f;
    bool useGravity = true;
    /// Kinematic bodies ignore forces, gravity and contacts; they push dynamic bodies.
    bool isKinematic = false;
    /// Locks rotation about the world x, y or z axis.
    bool freezeRotationX = false;
    bool freezeRotationY = false;
    bool freezeRotationZ = false;

    static void Reflect(FieldList<Rigidbody>& f);
    ~Rigidbody() override;

    /// Linear velocity in world units per second.
    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    /// Angular velocity in radians per second about world axes.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 w);
    /// Queues a push for the next physics step (forces queued before it add up).
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    /// Moves the body to a world position during the next step. Kinematic bodies travel
    /// there smoothly and push what is in the way; dynamic bodies are carried there
    /// keeping their velocity. The last call before the step wins.
    void MovePosition(Vector3 worldPosition);
    /// Turns the body to a world rotation during the next step (as MovePosition).
    void MoveRotation(Quaternion worldRotation);
    /// Sets all three rotation locks at once.
    void SetFreezeRotation(bool frozen) { freezeRotationX = freezeRotationY = freezeRotationZ = frozen; }
    /// World position of the body (its object's position).
    Vector3 position() const { return transform().position(); }
    /// The world simulating this body, or nullptr when it is not simulated (no world, disabled, inactive).
    PhysicsWorld* world() const { return owner; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* owner = nullptr;
    physics_detail::BodyRecord* record = nullptr;
    // Values kept while the body is not simulated, handed over when it is.
    Vector3 heldVelocity{};
    Vector3 heldAngularVelocity{};
    Vector3 queuedForce{};
    Vector3 queuedVelocityChange{};
    std::optional<Vector3> queuedPosition;
    std::optional<Quaternion> queuedRotation;
};

/// Base of the collider shapes: solid or sensor, offset by `center` in the object's local space.
class Collider : public Component {
public:
    enum class Shape { Box, Sphere };
    /// A sensor reports bodies entering it and lets them pass.
    bool isTrigger = false;
    /// Centre of the shape in the object's local space (scaled with the object).
    Vector3 center{};

    ~Collider() override;
    /// Which shape this collider is.
    virtual Shape shape() const = 0;
    /// The Rigidbody this collider moves with, or nullptr for a fixed collider.
    Rigidbody* attachedRigidbody() const;
    /// The world simulating this collider, or nullptr.
    PhysicsWorld* world() const { return owner; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* owner = nullptr;
    physics_detail::ColliderRecord* record = nullptr;
};

/// A box of `size` (local units, scaled with the object) around `center`.
class BoxCollider : public Collider {
public:
    Vector3 size{1, 1, 1};
    static void Reflect(FieldList<BoxCollider>& f);
    Shape shape() const override { return Shape::Box; }
};

/// A sphere of `radius` around `center`; the radius scales with the largest axis of the object's scale.
class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    static void Reflect(FieldList<SphereCollider>& f);
    Shape shape() const override { return Shape::Sphere; }
};

/// The first thing a ray meets.
struct RaycastHit {
    Ref<GameObject> object;
    Ref<Collider> collider;
    /// World point where the ray meets the collider's surface.
    Vector3 point;
    /// Surface normal at `point`, facing the ray's origin.
    Vector3 normal;
    /// Distance from the ray's origin to `point`.
    float distance = 0;
    /// The hit object's tag at the time of the cast.
    std::string tag;
};

struct PhysicsSettings {
    Vector3 gravity{0, -9.81f, 0};
    /// Solver steps per fixed step (two: 0.01 s each). More cost more; fewer let fast
    /// landings sink in and bounce. Fast small bodies are caught by swept tests either way.
    int subSteps = 2;
    /// Friction between any two colliders (Coulomb coefficient).
    float friction = 0.6f;
    /// Bounciness between any two colliders (0 = none, 1 = elastic).
    float restitution = 0;
    /// Lets bodies slide and roll across adjoining fixed boxes (ground pixels) as if
    /// across one flat surface, instead of catching on the seams between them.
    bool smoothSeams = true;
    /// With smoothSeams: fixed boxes of one size side by side in a level layer (the
    /// ground's pixels, and the narrow gaps between them) collide as the few larger
    /// boxes they make up, so a body resting across several meets one surface and costs
    /// one contact. Each box still reports its own contacts and rays.
    bool mergeBoxLayers = true;
    /// A body that has been still for a while sleeps: it is not simulated, and costs
    /// nothing, until something pushes or moves it or what it rests on changes.
    bool sleep = true;
    /// A fixed step is solved in one go, without sub-steps, while every awake body touches
    /// something solid and none moves fast (walking bots, a rolling ball): that plays the
    /// same, and what flies, falls or lands still takes every sub-step.
    bool singleStepWhenSettled = true;
    /// Bodies in touch with one another (an island) are solved apart from the rest, and the
    /// solver stops going over an island once its pushes have settled, instead of always
    /// running every pass over everything.
    bool stopSettledIslands = true;
    /// Contacts are solved in the order they were found, not shuffled anew each time. A box
    /// sliding on the ground turns no more for it (the solver goes over its corners until their
    /// pushes settle), and the solver reads a crowd's contacts straight through memory.
    bool shuffleContacts = false;
    /// With stopSettledIslands: an island of many bodies (a crowd of bots) counts as settled at a
    /// coarser change of its pushes than a few bodies do. Pushed by many neighbours at every step, a
    /// crowd's pushes never settle as finely within the passes the solver has, and stopping sooner
    /// leaves the bots no deeper in one another; a lone ball or box keeps the fine measure.
    bool settleCrowdsSooner = true;

    /// What a run recorded with physics behaviour `version` (see Replay::physics) plays
    /// back with: version 1, the solver before layers, sleep, single steps and settled islands;
    /// version 2, before contacts were solved in order and crowds settled sooner.
    static PhysicsSettings ForVersion(int version);
};

/// Longest ray cast when no distance is given, in world units.
inline constexpr float DEFAULT_RAY_DISTANCE = 1000.0f;

/// The engine system that simulates Rigidbodies and colliders. Add it once, before or
/// after the scene's objects exist; it picks up every enabled physics component.
/// Single-threaded and deterministic: the same scene, seed and input give the same result.
class PhysicsWorld : public EngineSystem {
public:
    explicit PhysicsWorld(Engine& engine, PhysicsSettings settings = {});
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Follows moved objects, advances `dt` seconds, writes moving bodies back, then delivers contacts.
    void FixedStep(double dt) override;

    /// First collider along the ray within `maxDistance`; sensors are hit only with `hitSensors`.
    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = DEFAULT_RAY_DISTANCE,
                                      bool hitSensors = true);
    /// Raycast from the main camera through a screen pixel (origin bottom-left); nothing without a main camera.
    std::optional<RaycastHit> RaycastFromScreen(Vector2 screenPoint, float maxDistance = DEFAULT_RAY_DISTANCE,
                                                bool hitSensors = true);

    const PhysicsSettings& settings() const { return config; }
    /// Changes the gravity of every body that uses gravity, from the next step on.
    void SetGravity(Vector3 gravity);
    /// Makes the solver follow every moved transform now (a step or ray cast does this itself).
    void SyncTransforms();

    /// Simulated bodies and colliders (for tests and diagnostics).
    size_t BodyCount() const;
    size_t ColliderCount() const;
    /// Colliders currently taking part in collisions (enabled, not at zero scale).
    size_t LiveColliderCount() const;
    /// Contact points the solver holds after the last step, touching or about to.
    size_t ContactPointCount() const;

    struct Impl;

private:
    friend class Rigidbody;
    friend class Collider;
    void Add(Rigidbody& body);
    void Remove(Rigidbody& body);
    void Add(Collider& collider);
    void Remove(Collider& collider);
    std::optional<RaycastHit> CastRay(const Ray& ray, Vector3 dir, float maxDistance, bool hitSensors);

    Engine& engine;
    PhysicsSettings config;
    std::unique_ptr<Impl> impl;
};

/// Registers Rigidbody, BoxCollider and SphereCollider for scene files.
void RegisterPhysicsComponents(ComponentRegistry& registry);

/// Where the ray meets the plane in front of its origin, if it does.
std::optional<Vector3> RayPlaneIntersection(const Ray& ray, const Plane& plane);
/// Where the main camera's ray through a screen pixel meets the plane; nothing without a main camera.
std::optional<Vector3> ScreenPointToPlane(const Engine& engine, Vector2 screenPoint, const Plane& plane);

}  // namespace engine
