// The physics world: mirrors the physics components into the solver, steps it,
// writes moving bodies back and turns the solver's contact manifolds into
// contact-begin and sensor-enter callbacks.
//
// How components map onto solver objects:
// - A Rigidbody is one solver body whose shape is a compound of its solid
//   colliders (on its object and on descendants without a Rigidbody of their
//   own), or that collider's own shape when there is just one at its origin.
// - A sensor collider of a Rigidbody is a separate non-responding object that
//   is carried along with the body before every sub-step.
// - A collider without a Rigidbody is a fixed object (solid or sensor) of its own.
// A collider at zero scale has no solver object at all, so it takes neither
// contacts nor rays.
// Fixed boxes that lie side by side in a layer (the ground's pixels) collide as
// the larger boxes they make up: a body resting across several pixels meets one
// surface. Each pixel keeps its own object, which only rays meet, and the world
// works out from the shapes which pixels a body touches, so each still hears
// its own contacts.

// An inline function of the library's box shape, instantiated here through
// LooseBounds, fills a vector in a way GCC cannot follow; the warning is about
// the library's header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "engine/physics/box_layers.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"

namespace engine {

namespace physics_detail {

struct LayerRecord;

// What a solver object stands for; every solver object's user pointer points at one.
// A layer member is a fixed box whose layer collides for it: only rays meet it.
enum class Kind : uint8_t { DynamicBody, KinematicBody, FixedSolid, FixedSensor, BodySensor, LayerMember };

struct ProxyInfo {
    Kind kind = Kind::FixedSolid;
    BodyRecord* body = nullptr;          // the body of a body compound or of a body sensor
    ColliderRecord* collider = nullptr;  // the collider of a collider's own object
    LayerRecord* layer = nullptr;        // the layer of a layer's object
};

// The role a collider plays in the solver.
enum class Role : uint8_t { None, BodySolid, BodySensor, FixedSolid, FixedSensor };

// How far a shape's reported bounds reach beyond it (see LooseBounds).
struct LooseShape {
    btScalar grow = 0;
};

struct ShapeParams {
    Collider::Shape type = Collider::Shape::Box;
    Vector3 halfExtents{};
    float radius = 0;
    bool operator==(const ShapeParams&) const = default;
};

// A fixed box as the seam smoothing sees it: a collider's own or a layer's.
struct SolidBox {
    PhysicsWorld::Impl* world = nullptr;
    bool isLayer = false;
    ShapeParams params;
    std::unique_ptr<btCollisionObject> object;
    // Fixed boxes touching this one (for seam smoothing), valid for one revision of the fixed boxes.
    std::vector<const SolidBox*> neighbours;
    uint64_t neighboursRevision = 0;
};

struct ColliderRecord : SolidBox {
    Collider* component = nullptr;
    uint64_t id = 0;
    BodyRecord* body = nullptr;  // the body this collider moves with (null: fixed)
    bool ownerDirty = true;      // the body above it must be looked up again
    const GameObject* parentSeen = nullptr;
    Role role = Role::None;
    // Fixed colliders: world pose of the shape. Body colliders: pose in the body's frame.
    Vector3 position{};
    Quaternion rotation{};
    std::unique_ptr<btCollisionShape> shape;
    LooseShape* loose = nullptr;  // the shape's bounds growth
    float contactReach = 0;       // the contact breaking distance of the shape
    uint64_t placed = 0;          // moves on whenever the solver object is made or moved
    // `object`: its own solver object (fixed colliders, body sensors).
    ProxyInfo proxy;
    LayerRecord* layer = nullptr;  // the layer that collides for this fixed box, if any
    // The collider's authored fields and its transform's change stamp, as last
    // synced: unchanged means nothing to do.
    struct Stamp {
        float fields[7] = {};
        uint64_t transform = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp;
    bool stampValid = false;
};

// Fixed boxes of one size side by side, colliding as one box: `members` in rows and columns
// (row-major), null where a member has gone since the layers were last made.
struct LayerRecord : SolidBox {
    ProxyInfo proxy;
    std::unique_ptr<btCollisionShape> shape;
    AxisBox bounds;
    Vector3 memberHalf;
    float memberReach = 0;  // the contact breaking distance of a member's shape
    std::vector<float> columnX, rowZ;
    std::vector<ColliderRecord*> members;
    Vector3 gapHalf;  // half the widest bridged gap between columns (x) and between rows (z)
};

struct BodyRecord {
    Rigidbody* component = nullptr;
    uint64_t id = 0;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rigid;
    ProxyInfo proxy;
    std::vector<ColliderRecord*> solids;   // compound child i is solids[i]
    std::vector<ColliderRecord*> sensors;
    float contactReach = 0;  // the contact breaking distance of the body's shape as a whole
    bool inWorld = false;
    bool kinematic = false;
    bool massDirty = true;
    // The body's fields as last applied, to notice game code changing them.
    float mass = -1, drag = -1, angularDrag = -1;
    bool useGravity = true;
    Vector3 gravity{};
    bool freeze[3] = {false, false, false};
    // The transform's pose as last written or followed.
    Vector3 seenPosition{};
    Quaternion seenRotation{};
    bool poseKnown = false;
    // One step's motion.
    Vector3 stepVelocity{};
    Vector3 stepForce{};
    Vector3 moveDelta{};
    Quaternion turnDelta{};
    bool moves = false, turns = false;
    bool asleep = false;  // asleep when the step began
    bool held = false;    // touched something solid in the last step
    btTransform stepStart, stepTarget;
};

}  // namespace physics_detail

using namespace physics_detail;

namespace {

// A contact closer than this counts as touching; it stays in contact while the
// solver keeps any point for the pair, which gives the begin event hysteresis.
constexpr float TOUCH_DISTANCE = 0.001f;
// Below this on any axis an object's scale counts as zero.
constexpr float ZERO_SCALE = 1e-6f;
// A body slower than this (units and radians per second) for two seconds falls asleep: slow
// enough that a rolling ball stops no more than a few millimetres short.
constexpr float SLEEP_SPEED = 0.005f;
constexpr float SLEEP_SPIN = 0.01f;
// A body held by what it touches and slower than this (units a second) needs no sub-steps.
constexpr float SETTLED_SPEED = 4;
// The solver's pass over an island changing no impulse by more than the square root of this
// leaves them as they are.
constexpr float SETTLED_RESIDUAL = 1e-6f;
// An island of this many bodies is a crowd, settled once no impulse changes by more than the
// square root of CROWD_RESIDUAL (a hundredth of a newton second, a few percent of what holds up
// a bot).
constexpr int CROWD_BODIES = 8;
constexpr float CROWD_RESIDUAL = 1e-4f;

btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btTransform Pose(Vector3 p, Quaternion q) { return btTransform(ToBt(q), ToBt(p)); }

ProxyInfo* InfoOf(const btCollisionObject* o) { return o ? static_cast<ProxyInfo*>(o->getUserPointer()) : nullptr; }

bool IsSensor(Kind k) { return k == Kind::FixedSensor || k == Kind::BodySensor; }

// Which kinds of solver objects meet at all: fixed things never meet fixed
// things, kinematic bodies pass through fixed solids, sensors meet anything that moves.
bool KindsMeet(Kind a, Kind b) {
    if (a == Kind::LayerMember || b == Kind::LayerMember) return false;
    auto moving = [](Kind k) { return k == Kind::DynamicBody || k == Kind::KinematicBody || k == Kind::BodySensor; };
    if (a == Kind::DynamicBody || b == Kind::DynamicBody) return true;
    if (IsSensor(a) || IsSensor(b)) return moving(a) || moving(b);
    return false;
}

struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        ProxyInfo* pa = InfoOf(static_cast<btCollisionObject*>(a->m_clientObject));
        ProxyInfo* pb = InfoOf(static_cast<btCollisionObject*>(b->m_clientObject));
        if (!pa || !pb) return false;
        if (pa->body && pa->body == pb->body) return false;  // a body never meets its own sensors
        return KindsMeet(pa->kind, pb->kind);
    }
};

float Volume(const ShapeParams& p) {
    if (p.type == Collider::Shape::Sphere) return 4.0f / 3.0f * PI * p.radius * p.radius * p.radius;
    return 8 * p.halfExtents.x * p.halfExtents.y * p.halfExtents.z;
}

// A compound tests a child only where the child's bounds overlap the other
// object, and those bounds are tight: a body resting exactly on a box would
// lose its contact for a sub-step now and then and drop a little. A child
// reports bounds grown by the contact breaking distance, as the broadphase does
// for whole objects; a shape that is a body's only one is not grown.
template <class Shape>
struct LooseBounds : Shape, LooseShape {
    using Shape::Shape;
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override {
        Shape::getAabb(t, aabbMin, aabbMax);
        aabbMin -= btVector3(grow, grow, grow);
        aabbMax += btVector3(grow, grow, grow);
    }
};

std::unique_ptr<btCollisionShape> MakeShape(const ShapeParams& p, LooseShape*& loose) {
    if (p.type == Collider::Shape::Sphere) {
        auto sphere = std::make_unique<LooseBounds<btSphereShape>>(p.radius);
        loose = sphere.get();
        return sphere;
    }
    // The box keeps its margin inside its extents, so its surface stays where the collider says.
    auto box = std::make_unique<LooseBounds<btBoxShape>>(ToBt(p.halfExtents));
    loose = box.get();
    return box;
}

// Bullet's damping is the fraction of speed lost per second.
float DampingFromDrag(float drag) { return drag > 0 ? 1.0f - std::exp(-drag) : 0.0f; }

// ---- smoothing seams between adjoining fixed boxes ----
//
// A body resting on two boxes that share a face meets the second box's edge
// slightly before it is over it, and the contact normal there tilts back
// against the motion: a ball hops, a sliding cube stops. A contact is moved
// onto the box's outer face whenever the face the solver chose is covered by
// a coplanar neighbour, so the pixels of the ground act as one surface.

// The fixed box a solver object is, if it is one: a collider's own or a layer.
SolidBox* FixedBoxOf(const btCollisionObject* o) {
    ProxyInfo* info = InfoOf(o);
    if (!info || info->kind != Kind::FixedSolid) return nullptr;
    if (info->layer) return info->layer;
    if (!info->collider) return nullptr;
    return info->collider->params.type == Collider::Shape::Box ? info->collider : nullptr;
}

SolidBox* SeamBox(const btCollisionObjectWrapper* w) { return FixedBoxOf(w->getCollisionObject()); }

// The solver, solving each island apart, lets a crowd settle at its own measure.
class IslandSolver : public btSequentialImpulseConstraintSolver {
public:
    float crowdResidual = 0;  // 0: every island at the world's measure

    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                        btIDebugDraw* debugDraw, btDispatcher* dispatcher) override {
        if (crowdResidual > info.m_leastSquaresResidualThreshold && numBodies >= CROWD_BODIES) {
            btContactSolverInfo crowd = info;
            crowd.m_leastSquaresResidualThreshold = crowdResidual;
            return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds,
                                                                   constraints, numConstraints, crowd, debugDraw,
                                                                   dispatcher);
        }
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                                               numConstraints, info, debugDraw, dispatcher);
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    Impl(PhysicsWorld& owner, Engine& e, const PhysicsSettings& s);
    ~Impl();

    PhysicsWorld& world;
    Engine& engine;
    const PhysicsSettings& config;

    PairFilter filter;
    btDefaultCollisionConfiguration collisionConfig;
    btCollisionDispatcher dispatcher{&collisionConfig};
    btDbvtBroadphase broadphase;
    IslandSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &collisionConfig};

    std::vector<std::unique_ptr<BodyRecord>> bodies;        // in the order they were added
    uint64_t fixedRevision = 1;  // changes whenever a fixed solid collider appears, goes or moves
    std::vector<std::unique_ptr<ColliderRecord>> colliders;  // in the order they were added
    uint64_t nextId = 1;
    std::vector<std::unique_ptr<LayerRecord>> layers;
    uint64_t layersRevision = 0;  // the revision of the fixed boxes the layers were made for
    // The boxes the layers were made from, as (record, placing): the same again needs no new layers.
    std::vector<std::pair<const ColliderRecord*, uint64_t>> layeredBoxes;
    uint64_t placings = 0;
    // Moves on when a sleeping body may have lost what held it or gained what it should meet (a
    // fixed collider came, went or moved, a body went, gravity changed): every body wakes.
    uint64_t wakeCause = 0, wokenFor = 0;

    // Pairs in contact after the last step, by (lower id, higher id, sensor), in key order.
    using PairKey = std::tuple<uint64_t, uint64_t, bool>;
    std::vector<PairKey> inContact;

    struct StepPair {
        ColliderRecord* first = nullptr;  // the lower id
        ColliderRecord* second = nullptr;
        bool touching = false;
        Vector3 point{}, normal{};  // normal points from second towards first
    };
    // The pairs met during one step, looked up by key in an open table whose storage stays
    // from step to step.
    struct PairTable {
        std::vector<std::pair<PairKey, StepPair>> entries;
        std::vector<uint32_t> slots;   // index + 1 into entries, 0 for none
        std::vector<uint32_t> slotOf;  // each entry's slot: the table is emptied slot by slot, not whole
        void Clear() {
            for (uint32_t slot : slotOf) slots[slot] = 0;
            entries.clear();
            slotOf.clear();
        }
        StepPair& operator[](const PairKey& key) {
            if (2 * (entries.size() + 1) > slots.size()) Grow();
            for (size_t i = Hash(key) & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
                if (slots[i] == 0) {
                    entries.push_back({key, StepPair{}});
                    slotOf.push_back(static_cast<uint32_t>(i));
                    slots[i] = static_cast<uint32_t>(entries.size());
                    return entries.back().second;
                }
                if (entries[slots[i] - 1].first == key) return entries[slots[i] - 1].second;
            }
        }

    private:
        static size_t Hash(const PairKey& k) {
            const uint64_t h = std::get<0>(k) * 0x9E3779B97F4A7C15ull ^ (std::get<1>(k) << 1 | (std::get<2>(k) ? 1 : 0));
            return static_cast<size_t>(h ^ (h >> 29));
        }
        void Grow() {
            slots.assign(std::max<size_t>(64, slots.size() * 2), 0u);
            for (size_t e = 0; e < entries.size(); ++e)
                for (size_t i = Hash(entries[e].first) & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1))
                    if (slots[i] == 0) {
                        slots[i] = static_cast<uint32_t>(e + 1);
                        slotOf[e] = static_cast<uint32_t>(i);
                        break;
                    }
        }
    };
    PairTable stepPairs;
    // A pair's key packed in two numbers that sort as the key does (ids stay far below 2^63).
    struct SortedPair {
        uint64_t first, rest;
        uint32_t index;  // into stepPairs.entries
        bool operator<(const SortedPair& o) const { return first < o.first || (first == o.first && rest < o.rest); }
    };
    static SortedPair Sorted(const PairKey& k, uint32_t index) {
        return {std::get<0>(k), std::get<1>(k) << 1 | (std::get<2>(k) ? 1u : 0u), index};
    }
    std::vector<SortedPair> pairOrder;
    std::vector<PairKey> nextInContact;  // storage kept from step to step, as inContact's

    // Moves on whenever what a ray can meet may have changed (a step, a collider or body placed,
    // added, removed or reshaped): rays cast again in between meet the same things.
    uint64_t solverChanges = 1;
    struct CachedRay {
        Vector3 origin, direction;
        float maxDistance = 0;
        bool hitSensors = false;
        uint64_t solverChanges = 0;
        std::optional<RaycastHit> hit;
    };
    std::array<CachedRay, 4> rays;  // one per finger is plenty
    size_t nextRay = 0;

    // ---- records ----
    BodyRecord* FindBodyFor(const Collider& c) const;
    /// Takes the collider out of the solver; `leaving` ends its contacts (a rebuild keeps them).
    void Detach(ColliderRecord& r, bool leaving);
    void Attach(ColliderRecord& r, Role role);
    void AddObject(ColliderRecord& r, Kind kind, const btTransform& pose);
    void RebuildShape(BodyRecord& b);
    void RemoveBodyFromWorld(BodyRecord& b);
    void AddBodyToWorld(BodyRecord& b);
    void ApplyMass(BodyRecord& b);
    void EndContactsOf(uint64_t id);
    /// Wakes a sleeping body (when bodies sleep at all).
    void Wake(BodyRecord& b);
    /// Puts the fixed boxes into layers again (after any of them changed).
    void MakeLayers();
    /// Moves a fixed box's own object out of or back into the solver's collisions.
    void SetMember(ColliderRecord& r, LayerRecord* layer);

    // ---- per step ----
    void Sync();
    void SyncBody(BodyRecord& b);
    void SyncCollider(ColliderRecord& r);
    void PlaceBodySensors();
    StepPair& PairOf(ColliderRecord* a, ColliderRecord* b);
    void CollectPairs();
    /// The pixels of `layer` near the collider of the other object that meet it in `m`.
    void CollectLayerPairs(const btPersistentManifold& m, const LayerRecord& layer, bool layerIsFirst);
    void Step(float dt);

    // ---- seams ----
    const std::vector<const SolidBox*>& NeighboursOf(SolidBox& box);
    bool NeighbourAcross(SolidBox& box, const btTransform& pose, btVector3 p, int axis, float side);
    static bool SmoothSeam(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int);
};

PhysicsWorld::Impl::Impl(PhysicsWorld& owner, Engine& e, const PhysicsSettings& s)
    : world(owner), engine(e), config(s) {
    dynamics.setGravity(ToBt(config.gravity));
    dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    // Fixed objects' bounds are refreshed when they move, not every sub-step.
    dynamics.setForceUpdateAllAabbs(false);
    dynamics.getDispatchInfo().m_deterministicOverlappingPairs = true;
    btContactSolverInfo& solverInfo = dynamics.getSolverInfo();
    // Penetration is always pushed out by position, never by velocity: a body
    // that sinks in on landing settles instead of bouncing off.
    solverInfo.m_splitImpulsePenetrationThreshold = std::numeric_limits<float>::max();
    // The first two physics solved contacts in a shuffled (seeded, so repeatable) order, so that
    // a sliding box going over its corners a fixed number of times picked up no spin from always
    // meeting them in the same order.
    if (config.shuffleContacts) solverInfo.m_solverMode |= SOLVER_RANDMIZE_ORDER;
    if (config.stopSettledIslands) {
        solverInfo.m_minimumSolverBatchSize = 1;
        solverInfo.m_leastSquaresResidualThreshold = SETTLED_RESIDUAL;
        if (config.settleCrowdsSooner) solver.crowdResidual = CROWD_RESIDUAL;
    }
    if (config.smoothSeams) gContactAddedCallback = &Impl::SmoothSeam;
}

PhysicsWorld::Impl::~Impl() {
    for (auto& r : colliders) Detach(*r, true);
    for (auto& l : layers) dynamics.removeCollisionObject(l->object.get());
    for (auto& b : bodies) RemoveBodyFromWorld(*b);
}

// ---- records ----

BodyRecord* PhysicsWorld::Impl::FindBodyFor(const Collider& c) const {
    for (const Transform* t = &c.transform(); t; t = t->parent())
        for (Rigidbody* rb : t->gameObject().GetComponents<Rigidbody>())
            if (rb->owner == &world && rb->record) return rb->record;
    return nullptr;
}

void PhysicsWorld::Impl::EndContactsOf(uint64_t id) {
    std::erase_if(inContact, [id](const PairKey& k) { return std::get<0>(k) == id || std::get<1>(k) == id; });
}

void PhysicsWorld::Impl::Detach(ColliderRecord& r, bool leaving) {
    ++solverChanges;
    switch (r.role) {
        case Role::None: break;
        case Role::BodySolid: {
            BodyRecord& b = *r.body;
            std::erase(b.solids, &r);
            RebuildShape(b);  // drops the shape from the compound before the shape goes
            break;
        }
        case Role::BodySensor:
            std::erase(r.body->sensors, &r);
            [[fallthrough]];
        case Role::FixedSolid:
        case Role::FixedSensor:
            if (r.object) dynamics.removeCollisionObject(r.object.get());
            if (r.role == Role::FixedSolid) ++fixedRevision;
            if (r.role != Role::BodySensor) ++wakeCause;
            // The layer goes on standing in for it until the layers are made again, before any step or ray.
            if (r.layer) std::replace(r.layer->members.begin(), r.layer->members.end(), &r, static_cast<ColliderRecord*>(nullptr));
            r.layer = nullptr;
            break;
    }
    r.object.reset();
    r.shape.reset();
    if (leaving) EndContactsOf(r.id);
    r.role = Role::None;
}

void PhysicsWorld::Impl::AddObject(ColliderRecord& r, Kind kind, const btTransform& pose) {
    r.object = std::make_unique<btCollisionObject>();
    r.object->setCollisionShape(r.shape.get());
    r.object->setWorldTransform(pose);
    r.object->setInterpolationWorldTransform(pose);
    r.object->setFriction(std::sqrt(std::max(0.0f, config.friction)));
    r.object->setRestitution(std::sqrt(std::max(0.0f, config.restitution)));
    int flags = 0;
    if (kind == Kind::BodySensor) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    else flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (IsSensor(kind)) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (kind == Kind::FixedSolid && config.smoothSeams && r.params.type == Collider::Shape::Box)
        flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    r.object->setCollisionFlags(flags);
    r.proxy = {kind, kind == Kind::BodySensor ? r.body : nullptr, &r};
    r.object->setUserPointer(&r.proxy);
    dynamics.addCollisionObject(r.object.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    // Fixed objects sleep (fixed pairs are never tested); carried sensors stay awake.
    r.object->forceActivationState(kind == Kind::BodySensor ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
}

void PhysicsWorld::Impl::Attach(ColliderRecord& r, Role role) {
    ++solverChanges;
    r.role = role;
    if (role == Role::None) return;
    r.shape = MakeShape(r.params, r.loose);
    r.contactReach = r.shape->getContactBreakingThreshold(gContactBreakingThreshold);
    r.placed = ++placings;
    switch (role) {
        case Role::BodySolid: {
            BodyRecord& b = *r.body;
            b.solids.insert(std::upper_bound(b.solids.begin(), b.solids.end(), &r,
                                             [](auto* x, auto* y) { return x->id < y->id; }),
                            &r);
            RebuildShape(b);
            break;
        }
        case Role::BodySensor: {
            BodyRecord& b = *r.body;
            b.sensors.push_back(&r);
            btTransform bodyPose = b.rigid ? b.rigid->getWorldTransform() : btTransform::getIdentity();
            AddObject(r, Kind::BodySensor, bodyPose * Pose(r.position, r.rotation));
            break;
        }
        case Role::FixedSolid:
            AddObject(r, Kind::FixedSolid, Pose(r.position, r.rotation));
            ++fixedRevision;
            ++wakeCause;
            break;
        case Role::FixedSensor:
            AddObject(r, Kind::FixedSensor, Pose(r.position, r.rotation));
            ++wakeCause;
            break;
        case Role::None: break;
    }
}

void PhysicsWorld::Impl::RebuildShape(BodyRecord& b) {
    if (!b.compound) return;
    ++solverChanges;
    while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    // A lone collider at the body's origin is the body's shape itself: swept
    // tests (fast bullets) work only on such shapes, not on compounds.
    const bool single = b.solids.size() == 1 && b.solids[0]->position == Vector3{} && b.solids[0]->rotation == Quaternion{};
    for (ColliderRecord* r : b.solids) {
        r->loose->grow = single ? 0 : gContactBreakingThreshold;
        b.compound->addChildShape(Pose(r->position, r->rotation), r->shape.get());
    }
    btCollisionShape* shape = single ? b.solids[0]->shape.get() : b.compound.get();
    b.contactReach = shape->getContactBreakingThreshold(gContactBreakingThreshold);
    if (b.rigid->getCollisionShape() != shape) {
        // Pairs cache algorithms for the old shape: the body re-enters the world with the new one.
        const bool was = b.inWorld;
        RemoveBodyFromWorld(b);
        b.rigid->setCollisionShape(shape);
        if (was) AddBodyToWorld(b);
    } else if (b.inWorld) {
        dynamics.updateSingleAabb(b.rigid.get());
    }
    b.massDirty = true;
    Wake(b);
}

void PhysicsWorld::Impl::Wake(BodyRecord& b) {
    if (config.sleep && b.rigid && !b.kinematic) b.rigid->activate(true);
}

void PhysicsWorld::Impl::RemoveBodyFromWorld(BodyRecord& b) {
    ++solverChanges;
    if (b.inWorld) dynamics.removeRigidBody(b.rigid.get());
    b.inWorld = false;
}

void PhysicsWorld::Impl::AddBodyToWorld(BodyRecord& b) {
    ++solverChanges;
    b.proxy = {b.kinematic ? Kind::KinematicBody : Kind::DynamicBody, &b, nullptr};
    btRigidBody& rb = *b.rigid;
    int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb.setCollisionFlags(flags);
    dynamics.addRigidBody(&rb, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    rb.forceActivationState(config.sleep && !b.kinematic ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    rb.setDeactivationTime(0);
    b.inWorld = true;
}

void PhysicsWorld::Impl::ApplyMass(BodyRecord& b) {
    btRigidBody& rb = *b.rigid;
    if (b.kinematic) {
        rb.setMassProps(0, btVector3(0, 0, 0));
        // setMassProps marks a massless body static; a kinematic body is not.
        rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                             btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        const float m = b.mass > 0 ? b.mass : 1e-3f;
        // Inertia from the colliders, each taking mass in proportion to its volume.
        float total = 0;
        for (ColliderRecord* r : b.solids) total += Volume(r->params);
        btVector3 inertia(0, 0, 0);
        for (ColliderRecord* r : b.solids) {
            float share = total > 0 ? Volume(r->params) / total : 1.0f / static_cast<float>(b.solids.size());
            float mi = m * share;
            btVector3 principal;
            r->shape->calculateLocalInertia(mi, principal);
            btMatrix3x3 rot(ToBt(r->rotation));
            btVector3 d = ToBt(r->position);
            for (int k = 0; k < 3; ++k) {
                float sum = 0;
                for (int j = 0; j < 3; ++j) sum += rot[k][j] * rot[k][j] * principal[j];
                inertia[k] += sum + mi * (d.length2() - d[k] * d[k]);
            }
        }
        if (inertia.length2() <= 0) inertia = btVector3(1, 1, 1) * (0.1f * m);
        rb.setMassProps(m, inertia);
        rb.setCollisionFlags(rb.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT |
                                                        btCollisionObject::CF_KINEMATIC_OBJECT));
    }
    rb.updateInertiaTensor();
    // Swept tests keep small fast bodies (bullets) from skipping through what they hit.
    float smallest = 0;
    for (ColliderRecord* r : b.solids) {
        const ShapeParams& p = r->params;
        float s = p.type == Collider::Shape::Sphere ? p.radius : std::min({p.halfExtents.x, p.halfExtents.y, p.halfExtents.z});
        smallest = smallest == 0 ? s : std::min(smallest, s);
    }
    rb.setCcdMotionThreshold(smallest > 0 ? smallest * 0.25f : 0);
    rb.setCcdSweptSphereRadius(smallest * 0.9f);
    b.massDirty = false;
}

// ---- layers of fixed boxes ----

namespace {

// A box's half size along the world axes, when its faces face them.
std::optional<Vector3> AxisHalf(Vector3 halfExtents, Quaternion rotation) {
    const Vector3 axes[3] = {rotation * Vector3::Right(), rotation * Vector3::Up(), rotation * Vector3::Forward()};
    const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    Vector3 half{};
    for (int i = 0; i < 3; ++i) {
        const Vector3 a{std::fabs(axes[i].x), std::fabs(axes[i].y), std::fabs(axes[i].z)};
        if (a.x > 1 - 1e-5f) half.x += h[i];
        else if (a.y > 1 - 1e-5f) half.y += h[i];
        else if (a.z > 1 - 1e-5f) half.z += h[i];
        else return std::nullopt;
    }
    return half;
}

}  // namespace

void PhysicsWorld::Impl::SetMember(ColliderRecord& r, LayerRecord* layer) {
    r.layer = layer;
    const Kind kind = layer ? Kind::LayerMember : Kind::FixedSolid;
    if (r.proxy.kind == kind) return;
    // The broadphase pairs objects as they come in: out and in again as the other kind.
    dynamics.removeCollisionObject(r.object.get());
    r.proxy.kind = kind;
    dynamics.addCollisionObject(r.object.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    r.object->forceActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::Impl::MakeLayers() {
    layersRevision = fixedRevision;
    ++solverChanges;
    std::vector<AxisBox> boxes;
    std::vector<ColliderRecord*> records;
    std::vector<std::pair<const ColliderRecord*, uint64_t>> placed;
    for (auto& r : colliders) {
        if (r->role != Role::FixedSolid || !r->object) continue;
        if (const auto half = r->params.type == Collider::Shape::Box ? AxisHalf(r->params.halfExtents, r->rotation) : std::nullopt) {
            boxes.push_back({r->position, *half});
            records.push_back(r.get());
            placed.emplace_back(r.get(), r->placed);
        } else {
            SetMember(*r, nullptr);  // turned or round: on its own
        }
    }
    // A body or a sensor came or went: the boxes are as they were.
    if (placed == layeredBoxes) return;
    layeredBoxes = std::move(placed);
    std::vector<std::unique_ptr<LayerRecord>> made;
    std::vector<LayerRecord*> wanted(records.size(), nullptr);
    for (BoxLayer& found : FindBoxLayers(boxes)) {
        // A layer still there keeps its solver object, and the contacts on it.
        auto same = std::find_if(layers.begin(), layers.end(), [&](const auto& l) {
            return l && l->bounds.center == found.bounds.center && l->bounds.half == found.bounds.half;
        });
        std::unique_ptr<LayerRecord> layer;
        if (same != layers.end()) {
            layer = std::move(*same);
        } else {
            layer = std::make_unique<LayerRecord>();
            layer->world = this;
            layer->isLayer = true;
            layer->bounds = found.bounds;
            layer->params.halfExtents = found.bounds.half;
            layer->shape = std::make_unique<btBoxShape>(ToBt(found.bounds.half));
            layer->object = std::make_unique<btCollisionObject>();
            btCollisionObject& o = *layer->object;
            o.setCollisionShape(layer->shape.get());
            o.setWorldTransform(Pose(found.bounds.center, Quaternion{}));
            o.setInterpolationWorldTransform(o.getWorldTransform());
            o.setFriction(std::sqrt(std::max(0.0f, config.friction)));
            o.setRestitution(std::sqrt(std::max(0.0f, config.restitution)));
            o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            layer->proxy = {Kind::FixedSolid, nullptr, nullptr, layer.get()};
            o.setUserPointer(&layer->proxy);
            dynamics.addCollisionObject(&o, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
            o.forceActivationState(ISLAND_SLEEPING);
        }
        layer->memberHalf = found.memberHalf;
        layer->memberReach =
            records[found.members.front()]->shape->getContactBreakingThreshold(gContactBreakingThreshold);
        layer->columnX = std::move(found.columnX);
        layer->rowZ = std::move(found.rowZ);
        auto widest = [](const std::vector<float>& centres, float half) {
            float gap = 0;
            for (size_t i = 1; i < centres.size(); ++i) gap = std::max(gap, centres[i] - centres[i - 1] - 2 * half);
            return gap * 0.5f;
        };
        layer->gapHalf = {widest(layer->columnX, layer->memberHalf.x), 0, widest(layer->rowZ, layer->memberHalf.z)};
        layer->members.clear();
        for (size_t i : found.members) {
            layer->members.push_back(records[i]);
            wanted[i] = layer.get();
        }
        made.push_back(std::move(layer));
    }
    for (size_t i = 0; i < records.size(); ++i) SetMember(*records[i], wanted[i]);
    for (auto& gone : layers)
        if (gone) dynamics.removeCollisionObject(gone->object.get());
    layers = std::move(made);
}

// ---- syncing components into the solver ----

void PhysicsWorld::Impl::SyncBody(BodyRecord& b) {
    Rigidbody& c = *b.component;
    if (!b.rigid) {
        b.compound = std::make_unique<btCompoundShape>();
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b.compound.get());
        b.rigid = std::make_unique<btRigidBody>(info);
        b.rigid->setUserPointer(&b.proxy);
        b.rigid->setFriction(std::sqrt(std::max(0.0f, config.friction)));
        b.rigid->setRestitution(std::sqrt(std::max(0.0f, config.restitution)));
        b.rigid->setFlags(b.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.rigid->setLinearVelocity(ToBt(c.heldVelocity));
        b.rigid->setAngularVelocity(ToBt(c.heldAngularVelocity));
        b.rigid->setSleepingThresholds(SLEEP_SPEED, SLEEP_SPIN);
        b.kinematic = c.isKinematic;
        b.poseKnown = false;
        RebuildShape(b);
    }
    btRigidBody& rb = *b.rigid;
    // Game code moved the object: the body jumps there, keeping its velocity.
    const Transform& t = c.transform();
    Vector3 p = t.position();
    Quaternion q = t.rotation();
    // Whatever game code changes wakes the body.
    bool changed = false;
    if (!b.poseKnown || !(p == b.seenPosition) || !(q == b.seenRotation)) {
        btTransform pose = Pose(p, q);
        rb.setWorldTransform(pose);
        rb.setInterpolationWorldTransform(pose);
        if (b.inWorld) dynamics.updateSingleAabb(&rb);
        ++solverChanges;
        b.seenPosition = p;
        b.seenRotation = q;
        b.poseKnown = true;
        changed = true;
    }
    bool reAdd = !b.inWorld;
    if (c.isKinematic != b.kinematic) {
        b.kinematic = c.isKinematic;
        b.massDirty = true;
        reAdd = true;
        if (b.kinematic) {
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
        }
    }
    if (c.mass != b.mass) {
        b.mass = c.mass;
        b.massDirty = true;
        changed = true;
    }
    if (c.drag != b.drag || c.angularDrag != b.angularDrag) {
        b.drag = c.drag;
        b.angularDrag = c.angularDrag;
        rb.setDamping(DampingFromDrag(c.drag), DampingFromDrag(c.angularDrag));
        changed = true;
    }
    if (c.useGravity != b.useGravity || !(b.gravity == config.gravity) || reAdd) {
        changed = true;
        b.useGravity = c.useGravity;
        b.gravity = config.gravity;
        rb.setGravity(c.useGravity ? ToBt(config.gravity) : btVector3(0, 0, 0));
    }
    bool freeze[3] = {c.freezeRotationX, c.freezeRotationY, c.freezeRotationZ};
    if (!std::equal(freeze, freeze + 3, b.freeze) || reAdd) {
        changed = true;
        std::copy(freeze, freeze + 3, b.freeze);
        rb.setAngularFactor(btVector3(freeze[0] ? 0.0f : 1.0f, freeze[1] ? 0.0f : 1.0f, freeze[2] ? 0.0f : 1.0f));
    }
    if (reAdd) {
        RemoveBodyFromWorld(b);
        if (b.massDirty) ApplyMass(b);
        AddBodyToWorld(b);
    }
    if (changed) Wake(b);
}

void PhysicsWorld::Impl::SyncCollider(ColliderRecord& r) {
    Collider& c = *r.component;
    const Transform& t = c.transform();
    // Most colliders (the ground's pixels) do not change from one step to the next: that is told
    // from the pose stamp and the fields alone, without making a stamp.
    if (!r.ownerDirty && r.stampValid && t.changeStamp() == r.stamp.transform) {
        const float* f = r.stamp.fields;
        bool same = f[0] == (c.isTrigger ? 1.0f : 0.0f) && f[1] == c.center.x && f[2] == c.center.y && f[3] == c.center.z;
        if (same && r.params.type == Collider::Shape::Box) {
            const Vector3 size = static_cast<const BoxCollider&>(c).size;
            same = f[4] == size.x && f[5] == size.y && f[6] == size.z;
        } else if (same) {
            same = f[4] == static_cast<const SphereCollider&>(c).radius;
        }
        if (same) return;
    }
    ColliderRecord::Stamp now;
    now.fields[0] = c.isTrigger ? 1.0f : 0.0f;
    now.fields[1] = c.center.x;
    now.fields[2] = c.center.y;
    now.fields[3] = c.center.z;
    if (c.shape() == Collider::Shape::Box) {
        const Vector3 size = static_cast<const BoxCollider&>(c).size;
        now.fields[4] = size.x;
        now.fields[5] = size.y;
        now.fields[6] = size.z;
    } else {
        now.fields[4] = static_cast<const SphereCollider&>(c).radius;
    }
    now.transform = t.changeStamp();
    // A new parent moves the stamp on too, so an unchanged stamp needs no look at the parent.
    if (!r.ownerDirty && r.stampValid && now == r.stamp) return;
    if (t.parent() != (r.parentSeen ? &r.parentSeen->transform() : nullptr)) {
        const Transform* parent = t.parent();
        r.parentSeen = parent ? &parent->gameObject() : nullptr;
        r.ownerDirty = true;
    }
    bool ownerChanged = false;
    if (r.ownerDirty) {
        BodyRecord* b = FindBodyFor(c);
        if (b != r.body) {
            Detach(r, false);
            r.body = b;
            ownerChanged = true;
        }
        r.ownerDirty = false;
    }
    if (!ownerChanged && r.stampValid && now == r.stamp) return;
    r.stamp = now;
    r.stampValid = true;

    Vector3 s = t.lossyScale();
    Vector3 as{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    ShapeParams params;
    params.type = c.shape();
    bool zero = as.x < ZERO_SCALE || as.y < ZERO_SCALE || as.z < ZERO_SCALE;
    if (params.type == Collider::Shape::Box) {
        const Vector3 size = static_cast<const BoxCollider&>(c).size;
        params.halfExtents = Vector3{std::fabs(size.x) * as.x, std::fabs(size.y) * as.y, std::fabs(size.z) * as.z} * 0.5f;
        const Vector3& h = params.halfExtents;
        zero = zero || h.x < ZERO_SCALE || h.y < ZERO_SCALE || h.z < ZERO_SCALE;
    } else {
        params.radius = std::fabs(static_cast<const SphereCollider&>(c).radius) * std::max({as.x, as.y, as.z});
        zero = zero || params.radius < ZERO_SCALE;
    }

    // Where the shape sits: in the world, or in the frame of the body it moves with.
    Vector3 position;
    Quaternion rotation;
    if (r.body) {
        // Walk up to the body's object, so the pose does not drift as the body moves.
        Vector3 point = c.center;
        Quaternion rot{};
        const Transform* cur = &t;
        const Transform& bodyT = r.body->component->transform();
        while (cur && cur != &bodyT) {
            point = cur->localPosition() + cur->localRotation() * Vector3::Scale(cur->localScale(), point);
            rot = cur->localRotation() * rot;
            cur = cur->parent();
        }
        position = Vector3::Scale(bodyT.lossyScale(), point);
        rotation = rot.Normalized();
    } else {
        position = t.TransformPoint(c.center);
        rotation = t.rotation();
    }

    Role wanted = Role::None;
    if (!zero) {
        if (r.body) wanted = c.isTrigger ? Role::BodySensor : Role::BodySolid;
        else wanted = c.isTrigger ? Role::FixedSensor : Role::FixedSolid;
    }
    const bool moved = !(position == r.position) || !(rotation == r.rotation);
    if (wanted != r.role || !(params == r.params)) {
        Detach(r, wanted == Role::None);
        r.params = params;
        r.position = position;
        r.rotation = rotation;
        Attach(r, wanted);
        return;
    }
    if (!moved) return;
    r.position = position;
    r.rotation = rotation;
    ++solverChanges;
    switch (r.role) {
        case Role::BodySolid: RebuildShape(*r.body); break;
        case Role::FixedSolid:
        case Role::FixedSensor: {
            btTransform pose = Pose(position, rotation);
            r.object->setWorldTransform(pose);
            r.object->setInterpolationWorldTransform(pose);
            dynamics.updateSingleAabb(r.object.get());
            if (r.role == Role::FixedSolid) ++fixedRevision;
            ++wakeCause;
            r.placed = ++placings;
            break;
        }
        case Role::BodySensor:  // placed with its body before every sub-step
        case Role::None: break;
    }
}

void PhysicsWorld::Impl::Sync() {
    for (auto& b : bodies) SyncBody(*b);
    for (auto& r : colliders) SyncCollider(*r);
    if (config.mergeBoxLayers && config.smoothSeams && layersRevision != fixedRevision) MakeLayers();
    for (auto& b : bodies)
        if (b->massDirty) ApplyMass(*b);
    PlaceBodySensors();
}

void PhysicsWorld::Impl::PlaceBodySensors() {
    for (auto& b : bodies) {
        if (!b->rigid) continue;
        const btTransform& bodyPose = b->rigid->getWorldTransform();
        for (ColliderRecord* r : b->sensors) {
            btTransform pose = bodyPose * Pose(r->position, r->rotation);
            r->object->setWorldTransform(pose);
            r->object->setInterpolationWorldTransform(pose);
            dynamics.updateSingleAabb(r->object.get());
        }
    }
}

// ---- stepping ----

namespace {

ColliderRecord* Resolve(const btCollisionObject* o, int childIndex) {
    ProxyInfo* info = InfoOf(o);
    if (!info) return nullptr;
    if (info->collider) return info->collider;
    if (!info->body) return nullptr;
    const auto& solids = info->body->solids;
    if (childIndex >= 0 && childIndex < static_cast<int>(solids.size())) return solids[childIndex];
    return solids.empty() ? nullptr : solids.front();
}

bool IsSensorRole(Role r) { return r == Role::BodySensor || r == Role::FixedSensor; }

}  // namespace

PhysicsWorld::Impl::StepPair& PhysicsWorld::Impl::PairOf(ColliderRecord* a, ColliderRecord* b) {
    const bool sensor = IsSensorRole(a->role) || IsSensorRole(b->role);
    const bool swapped = b->id < a->id;
    ColliderRecord* first = swapped ? b : a;
    ColliderRecord* second = swapped ? a : b;
    StepPair& sp = stepPairs[{first->id, second->id, sensor}];
    sp.first = first;
    sp.second = second;
    return sp;
}

void PhysicsWorld::Impl::CollectPairs() {
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        if (config.singleStepWhenSettled && m->getBody0()->hasContactResponse() && m->getBody1()->hasContactResponse())
            for (const btCollisionObject* o : {m->getBody0(), m->getBody1()})
                if (const ProxyInfo* info = InfoOf(o); info && info->kind == Kind::DynamicBody) info->body->held = true;
        if (const ProxyInfo* info = InfoOf(m->getBody0()); info && info->layer) {
            CollectLayerPairs(*m, *info->layer, true);
            continue;
        }
        if (const ProxyInfo* info = InfoOf(m->getBody1()); info && info->layer) {
            CollectLayerPairs(*m, *info->layer, false);
            continue;
        }
        // A manifold's points mostly belong to one pair of colliders: it is looked up once for them.
        ColliderRecord *lastA = nullptr, *lastB = nullptr;
        StepPair* last = nullptr;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderRecord* a = Resolve(m->getBody0(), pt.m_index0);
            ColliderRecord* b = Resolve(m->getBody1(), pt.m_index1);
            if (!a || !b || a == b) continue;
            const bool swapped = b->id < a->id;
            if (a != lastA || b != lastB) {
                last = &PairOf(a, b);
                lastA = a;
                lastB = b;
            }
            StepPair& sp = *last;
            if (!sp.touching && pt.getDistance() <= TOUCH_DISTANCE) {
                sp.touching = true;
                sp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                // The solver's normal points from body1 towards body0.
                Vector3 normal = FromBt(pt.m_normalWorldOnB);
                sp.normal = swapped ? -normal : normal;
            }
        }
    }
}

void PhysicsWorld::Impl::CollectLayerPairs(const btPersistentManifold& m, const LayerRecord& layer, bool layerIsFirst) {
    const btCollisionObject* other = layerIsFirst ? m.getBody1() : m.getBody0();
    // The solver's normal points from body1 towards body0; this one points away from the layer.
    const btVector3 normal = m.getContactPoint(0).m_normalWorldOnB;
    const Vector3 away = FromBt(layerIsFirst ? -normal : normal);
    // A pixel and the other side count as in contact as far out as a manifold of their own would
    // have held a point for them, and as touching as near as such a point would have been.
    const ProxyInfo* info = InfoOf(other);
    if (!info) return;
    const float otherReach = info->collider ? info->collider->contactReach : info->body ? info->body->contactReach : 0;
    const float reach = std::min(otherReach, layer.memberReach);
    std::array<const ColliderRecord*, MANIFOLD_CACHE_SIZE> seen{};
    size_t seenCount = 0;
    for (int j = 0; j < m.getNumContacts(); ++j) {
        const btManifoldPoint& pt = m.getContactPoint(j);
        ColliderRecord* c = Resolve(other, layerIsFirst ? pt.m_index1 : pt.m_index0);
        if (!c || c->role == Role::None || std::find(seen.begin(), seen.begin() + seenCount, c) != seen.begin() + seenCount)
            continue;
        seen[seenCount++] = c;
        const bool atOrigin = c->position == Vector3{} && c->rotation == Quaternion{};
        const btTransform pose = c->object ? c->object->getWorldTransform()
                                 : atOrigin ? c->body->rigid->getWorldTransform()
                                            : c->body->rigid->getWorldTransform() * Pose(c->position, c->rotation);
        const Vector3 center = FromBt(pose.getOrigin());
        const bool sphere = c->params.type == Collider::Shape::Sphere;
        const btMatrix3x3& basis = pose.getBasis();
        const Vector3 axes[3] = {FromBt(basis.getColumn(0)), FromBt(basis.getColumn(1)), FromBt(basis.getColumn(2))};
        const TurnedBox turned(center, axes, sphere ? Vector3{} : c->params.halfExtents);
        // How far the shape reaches from its centre along each world axis.
        const Vector3 extent = sphere ? Vector3{c->params.radius, c->params.radius, c->params.radius} : turned.extent;
        // The pixels within reach of the shape's bounds.
        auto within = [](const std::vector<float>& centres, float at, float distance) {
            auto lo = std::lower_bound(centres.begin(), centres.end(), at - distance);
            auto hi = std::upper_bound(lo, centres.end(), at + distance);
            return std::pair<size_t, size_t>(static_cast<size_t>(lo - centres.begin()), static_cast<size_t>(hi - centres.begin()));
        };
        const auto [column0, column1] = within(layer.columnX, center.x, extent.x + layer.memberHalf.x + reach);
        const auto [row0, row1] = within(layer.rowZ, center.z, extent.z + layer.memberHalf.z + reach);
        const size_t columns = layer.columnX.size();
        // A ball rides over the bridged gaps it once sank into, where it rested on the edges or corners
        // of the pixels around: it touches a pixel as near as it would have sunk to reach it.
        const float sink = sphere ? c->params.radius - std::sqrt(std::max(0.0f, c->params.radius * c->params.radius -
                                                                                 layer.gapHalf.SqrMagnitude()))
                                  : 0.0f;
        for (size_t row = row0; row < row1; ++row)
            for (size_t column = column0; column < column1; ++column) {
                ColliderRecord* pixel = layer.members[row * columns + column];
                if (!pixel) continue;
                const AxisBox box{{layer.columnX[column], layer.bounds.center.y, layer.rowZ[row]}, layer.memberHalf};
                const float gap = sphere ? SphereBoxGap(center, c->params.radius, box) : TurnedBoxGap(turned, box, reach);
                const bool touching = gap <= TOUCH_DISTANCE + sink;
                if (!touching && gap > reach) continue;
                StepPair& sp = PairOf(pixel, c);
                if (!sp.touching && touching) {
                    sp.touching = true;
                    const Vector3 lo = box.center - box.half, hi = box.center + box.half;
                    sp.point = {std::clamp(center.x, lo.x, hi.x), std::clamp(center.y, lo.y, hi.y), std::clamp(center.z, lo.z, hi.z)};
                    sp.normal = sp.first == pixel ? -away : away;  // from the second towards the first
                }
            }
    }
}

void PhysicsWorld::Impl::Step(float dt) {
    Sync();
    ++solverChanges;
    const bool wakeAll = config.sleep && wakeCause != wokenFor;
    wokenFor = wakeCause;
    bool settled = config.singleStepWhenSettled;

    for (auto& bp : bodies) {
        BodyRecord& b = *bp;
        Rigidbody& c = *b.component;
        btRigidBody& rb = *b.rigid;
        b.moves = c.queuedPosition.has_value();
        b.turns = c.queuedRotation.has_value();
        if (wakeAll || b.moves || b.turns || !(c.queuedForce == Vector3{}) || !(c.queuedVelocityChange == Vector3{})) Wake(b);
        b.asleep = !rb.isActive();
        b.stepVelocity = FromBt(rb.getLinearVelocity());
        // What flies, falls or lands, or moves fast, takes the sub-steps.
        if (settled && !b.kinematic && !b.asleep &&
            (!b.held || b.stepVelocity.SqrMagnitude() > SETTLED_SPEED * SETTLED_SPEED || !(c.queuedVelocityChange == Vector3{})))
            settled = false;
        if (b.kinematic) {
            b.stepStart = rb.getWorldTransform();
            b.stepTarget = b.stepStart;
            if (b.moves) b.stepTarget.setOrigin(ToBt(*c.queuedPosition));
            if (b.turns) b.stepTarget.setRotation(ToBt(*c.queuedRotation));
            b.stepForce = {};
        } else {
            if (!(c.queuedVelocityChange == Vector3{})) rb.setLinearVelocity(rb.getLinearVelocity() + ToBt(c.queuedVelocityChange));
            b.stepForce = c.queuedForce;
            b.moveDelta = b.moves ? *c.queuedPosition - FromBt(rb.getWorldTransform().getOrigin()) : Vector3{};
            if (b.turns) {
                Quaternion now = FromBt(rb.getWorldTransform().getRotation());
                b.turnDelta = (*c.queuedRotation * now.Inverse()).Normalized();
            }
        }
        c.queuedForce = {};
        c.queuedVelocityChange = {};
        c.queuedPosition.reset();
        c.queuedRotation.reset();
    }

    const int n = settled ? 1 : std::max(1, config.subSteps);
    const float h = dt / static_cast<float>(n);
    stepPairs.Clear();
    for (auto& bp : bodies) bp->held = false;
    for (int k = 0; k < n; ++k) {
        const float f = static_cast<float>(k + 1) / static_cast<float>(n);
        for (auto& bp : bodies) {
            BodyRecord& b = *bp;
            btRigidBody& rb = *b.rigid;
            if (b.kinematic) {
                if (!b.moves && !b.turns) continue;
                // Only the world transform: the solver takes the kinematic velocity from the change.
                btTransform pose;
                pose.setOrigin(b.stepStart.getOrigin().lerp(b.stepTarget.getOrigin(), f));
                pose.setRotation(b.stepStart.getRotation().slerp(b.stepTarget.getRotation(), f));
                rb.setWorldTransform(pose);
                continue;
            }
            if (!(b.stepForce == Vector3{})) rb.applyCentralForce(ToBt(b.stepForce));
            // The solver locks rotation only against pushes; a spin set by game code is locked here.
            if (b.freeze[0] || b.freeze[1] || b.freeze[2]) rb.setAngularVelocity(rb.getAngularVelocity() * rb.getAngularFactor());
            if (b.moves || b.turns) {
                btTransform pose = rb.getWorldTransform();
                if (b.moves) pose.getOrigin() += ToBt(b.moveDelta) / static_cast<float>(n);
                if (b.turns) {
                    btQuaternion part = btQuaternion::getIdentity().slerp(ToBt(b.turnDelta), 1.0f / static_cast<float>(n));
                    pose.setRotation((part * pose.getRotation()).normalized());
                }
                rb.setWorldTransform(pose);
                rb.setInterpolationWorldTransform(pose);
            }
        }
        PlaceBodySensors();
        dynamics.stepSimulation(h, 0);
        CollectPairs();
    }
    PlaceBodySensors();

    // Write moving bodies back to their transforms (a body that slept all along has not moved).
    for (auto& bp : bodies) {
        BodyRecord& b = *bp;
        if (b.kinematic && !b.moves && !b.turns) continue;
        if (b.asleep && !b.rigid->isActive()) continue;
        Transform& t = b.component->transform();
        const btTransform& pose = b.rigid->getWorldTransform();
        t.SetPosition(FromBt(pose.getOrigin()));
        t.SetRotation(FromBt(pose.getRotation()));
        b.seenPosition = t.position();
        b.seenRotation = t.rotation();
    }

    // Contacts that began in this step, in a fixed order.
    struct Begun {
        Ref<Collider> first, second;
        Ref<GameObject> firstBody, secondBody;  // body objects when they differ from the colliders' objects
        bool sensor;
        Vector3 point, normal, firstVelocity, secondVelocity;
    };
    std::vector<Begun> begun;
    // The pairs in key order: their packed keys are sorted, not the pairs themselves.
    const std::vector<std::pair<PairKey, StepPair>>& entries = stepPairs.entries;
    pairOrder.clear();
    for (size_t i = 0; i < entries.size(); ++i) pairOrder.push_back(Sorted(entries[i].first, static_cast<uint32_t>(i)));
    std::sort(pairOrder.begin(), pairOrder.end());
    nextInContact.clear();
    // Both lists are in key order: one walk through the last step's pairs answers which were in contact.
    auto earlier = inContact.begin();
    for (const SortedPair& sorted : pairOrder) {
        const auto& [key, sp] = entries[sorted.index];
        while (earlier != inContact.end() && *earlier < key) ++earlier;
        const bool was = earlier != inContact.end() && *earlier == key;
        if (sp.touching || was) nextInContact.push_back(key);
        if (!sp.touching || was) continue;
        auto bodyObject = [](ColliderRecord* r) -> Ref<GameObject> {
            if (!r->body) return {};
            GameObject* o = &r->body->component->gameObject();
            return o == &r->component->gameObject() ? Ref<GameObject>{} : Ref<GameObject>(o);
        };
        auto velocity = [](ColliderRecord* r) { return r->body ? r->body->stepVelocity : Vector3{}; };
        begun.push_back({sp.first->component, sp.second->component, bodyObject(sp.first), bodyObject(sp.second),
                         std::get<2>(key), sp.point, sp.normal, velocity(sp.first), velocity(sp.second)});
    }
    std::swap(inContact, nextInContact);

    // Handlers may destroy anything, including the objects of later pairs.
    for (const Begun& e : begun) {
        auto live = [&e] { return e.first.Get() && e.second.Get(); };
        auto deliver = [&](const Ref<Collider>& self, const Ref<GameObject>& selfBody, const Ref<Collider>& other,
                           Vector3 normal, Vector3 relativeVelocity) {
            std::vector<GameObject*> receivers;
            if (Collider* s = self.Get()) receivers.push_back(&s->gameObject());
            if (GameObject* o = selfBody.Get()) receivers.push_back(o);
            for (GameObject* receiver : receivers) {
                if (!live()) return;
                Component::Contact contact;
                contact.other = Ref<GameObject>(&other.Get()->gameObject());
                contact.otherCollider = Ref<Component>(other.Get());
                contact.point = e.point;
                contact.normal = normal;
                contact.relativeVelocity = relativeVelocity;
                std::vector<Ref<Component>> targets;
                for (const auto& comp : receiver->components()) targets.emplace_back(comp.get());
                for (const Ref<Component>& target : targets) {
                    if (!live() || !receiver->IsAlive()) return;
                    if (Component* tc = target.Get()) {
                        if (e.sensor) tc->OnSensorEnter(contact);
                        else tc->OnContactBegin(contact);
                    }
                }
            }
        };
        deliver(e.first, e.firstBody, e.second, e.normal, e.secondVelocity - e.firstVelocity);
        deliver(e.second, e.secondBody, e.first, -e.normal, e.firstVelocity - e.secondVelocity);
    }
}

// ---- seams ----

const std::vector<const SolidBox*>& PhysicsWorld::Impl::NeighboursOf(SolidBox& box) {
    if (box.neighboursRevision == fixedRevision) return box.neighbours;
    box.neighbours.clear();
    struct Touching : btBroadphaseAabbCallback {
        const SolidBox* self = nullptr;
        std::vector<const SolidBox*>* out = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            const SolidBox* other = FixedBoxOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            if (other && other != self) out->push_back(other);
            return true;
        }
    } touching;
    touching.self = &box;
    touching.out = &box.neighbours;
    btVector3 lo, hi;
    box.object->getCollisionShape()->getAabb(box.object->getWorldTransform(), lo, hi);
    const btVector3 grow(0.01f, 0.01f, 0.01f);
    broadphase.aabbTest(lo - grow, hi + grow, touching);
    box.neighboursRevision = fixedRevision;
    return box.neighbours;
}

bool PhysicsWorld::Impl::NeighbourAcross(SolidBox& box, const btTransform& pose, btVector3 p, int axis,
                                         float side) {
    const Vector3 he = box.params.halfExtents;
    const btVector3 h(he.x, he.y, he.z);
    const float probe = std::max(1e-3f, 0.02f * std::min({he.x, he.y, he.z}));
    // A point just across the face, pulled in from the face's borders so that it
    // lands inside a neighbour that lines up with this box.
    btVector3 q = p;
    for (int j = 0; j < 3; ++j)
        if (j != axis) q[j] = std::clamp(q[j], -h[j] + probe, h[j] - probe);
    q[axis] = side * (h[axis] + probe);
    const btVector3 world = pose * q;
    for (const SolidBox* n : NeighboursOf(box)) {
        const btVector3 local = n->object->getWorldTransform().invXform(world);
        const Vector3 nh = n->params.halfExtents;
        if (std::fabs(local.x()) <= nh.x && std::fabs(local.y()) <= nh.y && std::fabs(local.z()) <= nh.z) return true;
    }
    return false;
}

bool PhysicsWorld::Impl::SmoothSeam(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                    const btCollisionObjectWrapper* w1, int, int) {
    SolidBox* box0 = SeamBox(w0);
    SolidBox* box1 = SeamBox(w1);
    if ((box0 == nullptr) == (box1 == nullptr)) return false;
    const bool boxIsB = box1 != nullptr;
    SolidBox& box = boxIsB ? *box1 : *box0;
    // Most boxes stand alone (the ground's pixels have gaps between them): nothing to smooth.
    if (box.world->NeighboursOf(box).empty()) return false;
    const btCollisionObjectWrapper* boxW = boxIsB ? w1 : w0;
    const btCollisionObjectWrapper* otherW = boxIsB ? w0 : w1;
    if (!otherW->getCollisionShape()->isConvex()) return false;

    const btTransform& pose = boxW->getWorldTransform();
    const btVector3 nWorld = boxIsB ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;  // away from the box
    btVector3 p = pose.invXform(boxIsB ? cp.m_positionWorldOnB : cp.m_positionWorldOnA);
    btVector3 n = pose.getBasis().transpose() * nWorld;
    const Vector3 he = box.params.halfExtents;
    const btVector3 h(he.x, he.y, he.z);
    // Box edges are rounded by the shape's margin, so a point that close to a face lies on it.
    const float slack = boxW->getCollisionShape()->getMargin() + 0.005f + 2.0f * std::fabs(cp.getDistance());

    // Faces of the box the point lies on, and which of them a neighbour covers.
    bool onFace[3], covered[3];
    for (int i = 0; i < 3; ++i) {
        onFace[i] = std::fabs(p[i]) >= h[i] - std::min(slack, 0.5f * h[i]);
        float side = p[i] >= 0 ? 1.0f : -1.0f;
        covered[i] = onFace[i] && n[i] * side > 1e-4f && box.world->NeighbourAcross(box, pose, p, i, side);
    }
    if (!covered[0] && !covered[1] && !covered[2]) return false;

    btVector3 smooth = n;
    for (int i = 0; i < 3; ++i)
        if (covered[i]) smooth[i] = 0;
    if (smooth.length() < 0.1f) {
        // A layer's face is covered only where something stands on it (a turret on the ground):
        // the contact is where the solver put it, its other faces far away.
        if (box.isLayer) return false;
        // The solver picked a face that lies inside the ground: use the open face
        // that the other body is on instead.
        const btVector3 towards = pose.invXform(otherW->getWorldTransform().getOrigin());
        int best = -1;
        float bestRatio = -1;
        for (int i = 0; i < 3; ++i) {
            if (covered[i]) continue;
            float ratio = std::fabs(towards[i]) / h[i];
            if (ratio > bestRatio) {
                bestRatio = ratio;
                best = i;
            }
        }
        if (best < 0) return false;
        float side = towards[best] >= 0 ? 1.0f : -1.0f;
        if (box.world->NeighbourAcross(box, pose, p, best, side)) return false;
        smooth = btVector3(0, 0, 0);
        smooth[best] = side;
    }
    smooth.normalize();
    for (int i = 0; i < 3; ++i)
        if (std::fabs(smooth[i]) > 1e-4f) p[i] = (smooth[i] > 0 ? 1.0f : -1.0f) * h[i];

    // The other body's deepest point along the new normal, and its foot on the box's open face
    // (the foot may lie over the neighbour: the two boxes act as one surface there).
    const btVector3 nNew = pose.getBasis() * smooth;
    const btTransform& otherPose = otherW->getWorldTransform();
    const auto* convex = static_cast<const btConvexShape*>(otherW->getCollisionShape());
    const btVector3 onOther = otherPose * convex->localGetSupportingVertex(otherPose.getBasis().transpose() * -nNew);
    const btScalar distance = (onOther - pose * p).dot(nNew);
    const btVector3 onBox = onOther - nNew * distance;

    cp.m_normalWorldOnB = boxIsB ? nNew : -nNew;
    cp.m_distance1 = distance;
    cp.m_positionWorldOnA = boxIsB ? onOther : onBox;
    cp.m_positionWorldOnB = boxIsB ? onBox : onOther;
    cp.m_localPointA = w0->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnA);
    cp.m_localPointB = w1->getCollisionObject()->getWorldTransform().invXform(cp.m_positionWorldOnB);
    return true;
}

// ---- PhysicsWorld ----

PhysicsSettings PhysicsSettings::ForVersion(int version) {
    PhysicsSettings settings;
    if (version <= 2) {
        settings.shuffleContacts = true;
        settings.settleCrowdsSooner = false;
    }
    if (version <= 1) {
        settings.mergeBoxLayers = false;
        settings.sleep = false;
        settings.singleStepWhenSettled = false;
        settings.stopSettledIslands = false;
    }
    return settings;
}

PhysicsWorld::PhysicsWorld(Engine& e, PhysicsSettings settings)
    : engine(e), config(settings), impl(std::make_unique<Impl>(*this, e, config)) {
    // Components enabled before the world existed.
    for (GameObject* o : engine.AllObjects())
        for (const auto& c : o->components()) {
            if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get())) Add(*rb);
            else if (auto* col = dynamic_cast<Collider*>(c.get())) Add(*col);
        }
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& r : impl->colliders) {
        r->component->owner = nullptr;
        r->component->record = nullptr;
    }
    for (auto& b : impl->bodies) {
        b->component->owner = nullptr;
        b->component->record = nullptr;
    }
}

void PhysicsWorld::Add(Rigidbody& body) {
    if (body.owner) return;
    auto rec = std::make_unique<BodyRecord>();
    rec->component = &body;
    rec->id = impl->nextId++;
    body.owner = this;
    body.record = rec.get();
    impl->bodies.push_back(std::move(rec));
    // Colliders below it may now move with it.
    for (Collider* c : body.gameObject().GetComponentsInChildren<Collider>(true))
        if (c->record) c->record->ownerDirty = true;
}

void PhysicsWorld::Remove(Rigidbody& body) {
    BodyRecord* rec = body.record;
    if (!rec) return;
    if (rec->rigid) {
        body.heldVelocity = FromBt(rec->rigid->getLinearVelocity());
        body.heldAngularVelocity = FromBt(rec->rigid->getAngularVelocity());
    }
    // Its colliders become fixed (or join a body further up) at the next sync.
    for (auto& r : impl->colliders)
        if (r->body == rec) {
            impl->Detach(*r, false);
            r->body = nullptr;
            r->ownerDirty = true;
            r->stampValid = false;  // rebuilt even though nothing about the collider itself changed
        }
    impl->RemoveBodyFromWorld(*rec);
    ++impl->wakeCause;  // what rested on it falls
    body.owner = nullptr;
    body.record = nullptr;
    std::erase_if(impl->bodies, [rec](const auto& b) { return b.get() == rec; });
}

void PhysicsWorld::Add(Collider& collider) {
    if (collider.owner) return;
    auto rec = std::make_unique<ColliderRecord>();
    rec->component = &collider;
    rec->world = impl.get();
    rec->id = impl->nextId++;
    collider.owner = this;
    collider.record = rec.get();
    impl->colliders.push_back(std::move(rec));
}

void PhysicsWorld::Remove(Collider& collider) {
    ColliderRecord* rec = collider.record;
    if (!rec) return;
    impl->Detach(*rec, true);
    collider.owner = nullptr;
    collider.record = nullptr;
    std::erase_if(impl->colliders, [rec](const auto& r) { return r.get() == rec; });
}

void PhysicsWorld::FixedStep(double dt) { impl->Step(static_cast<float>(dt)); }

void PhysicsWorld::SyncTransforms() { impl->Sync(); }

void PhysicsWorld::SetGravity(Vector3 gravity) {
    config.gravity = gravity;
    impl->dynamics.setGravity(ToBt(gravity));
}

size_t PhysicsWorld::BodyCount() const { return impl->bodies.size(); }
size_t PhysicsWorld::ColliderCount() const { return impl->colliders.size(); }
size_t PhysicsWorld::LiveColliderCount() const {
    return static_cast<size_t>(std::count_if(impl->colliders.begin(), impl->colliders.end(),
                                             [](const auto& r) { return r->role != Role::None; }));
}

size_t PhysicsWorld::ContactPointCount() const {
    size_t n = 0;
    for (int i = 0; i < impl->dispatcher.getNumManifolds(); ++i)
        n += static_cast<size_t>(impl->dispatcher.getManifoldByIndexInternal(i)->getNumContacts());
    return n;
}

namespace {

struct ClosestHit : btCollisionWorld::ClosestRayResultCallback {
    ClosestHit(const btVector3& from, const btVector3& to, bool sensors)
        : ClosestRayResultCallback(from, to), hitSensors(sensors) {}
    bool hitSensors;
    int childIndex = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // A layer stands in for its boxes in collisions only: rays meet the boxes themselves.
        ProxyInfo* info = InfoOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return info && !info->layer && (hitSensors || !IsSensor(info->kind));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        childIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(const Ray& ray, float maxDistance, bool hitSensors) {
    Vector3 dir = ray.direction.Normalized();
    if (dir == Vector3{} || !(maxDistance > 0)) return std::nullopt;
    impl->Sync();
    // Several listeners cast the same finger's ray each frame; it meets the same thing until the
    // solver's world changes.
    for (auto& cached : impl->rays)
        if (cached.solverChanges == impl->solverChanges && cached.origin == ray.origin &&
            cached.direction == ray.direction && cached.maxDistance == maxDistance && cached.hitSensors == hitSensors) {
            std::optional<RaycastHit> hit = cached.hit;
            if (hit)
                if (GameObject* o = hit->object.Get()) hit->tag = o->tag();
            return hit;
        }
    Impl::CachedRay& slot = impl->rays[impl->nextRay++ % impl->rays.size()];
    slot = {ray.origin, ray.direction, maxDistance, hitSensors, impl->solverChanges, CastRay(ray, dir, maxDistance, hitSensors)};
    return slot.hit;
}

std::optional<RaycastHit> PhysicsWorld::CastRay(const Ray& ray, Vector3 dir, float maxDistance, bool hitSensors) {
    btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * maxDistance);
    ClosestHit cb(from, to, hitSensors);
    impl->dynamics.rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    ColliderRecord* rec = Resolve(cb.m_collisionObject, cb.childIndex);
    if (!rec) return std::nullopt;
    RaycastHit hit;
    hit.collider = Ref<Collider>(rec->component);
    hit.object = Ref<GameObject>(&rec->component->gameObject());
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = FromBt(cb.m_hitNormalWorld).Normalized();
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.tag = rec->component->gameObject().tag();
    return hit;
}

std::optional<RaycastHit> PhysicsWorld::RaycastFromScreen(Vector2 screenPoint, float maxDistance, bool hitSensors) {
    Camera* cam = Camera::Main(engine);
    if (!cam) return std::nullopt;
    return Raycast(cam->ScreenPointToRay(screenPoint), maxDistance, hitSensors);
}

std::optional<Vector3> ScreenPointToPlane(const Engine& engine, Vector2 screenPoint, const Plane& plane) {
    Camera* cam = Camera::Main(engine);
    if (!cam) return std::nullopt;
    return RayPlaneIntersection(cam->ScreenPointToRay(screenPoint), plane);
}

// ---- Rigidbody velocity access ----

Vector3 Rigidbody::velocity() const {
    return record && record->rigid ? FromBt(record->rigid->getLinearVelocity()) : heldVelocity;
}

void Rigidbody::SetVelocity(Vector3 v) {
    heldVelocity = v;
    if (record && record->rigid) {
        record->rigid->setLinearVelocity(ToBt(v));
        owner->impl->Wake(*record);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    return record && record->rigid ? FromBt(record->rigid->getAngularVelocity()) : heldAngularVelocity;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    heldAngularVelocity = w;
    if (record && record->rigid) {
        record->rigid->setAngularVelocity(ToBt(w));
        owner->impl->Wake(*record);
    }
}

}  // namespace engine
