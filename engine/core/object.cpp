/*
 * Implements the scene hierarchy: cached world poses, inherited active state, and the attaching of
 * components and their routines. Writing a pose or changing a parent marks the whole subtree
 * stale, and later reads rebuild world values through the ancestors on demand. Changes of parent
 * or active flag first invalidate the cached active state, then tell the engine to activate or
 * deactivate an object only if its effective state flipped. Objects not yet registered just store
 * the new values. Destroyed objects can remain in the child lists, so lookups filter them out.
 */
#include "engine/core/object.h"

#include <cassert>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

// ---- Transform ----

Transform* Transform::parent() const { return parentObject ? &parentObject->transform() : nullptr; }

std::vector<GameObject*> Transform::children() const {
    std::vector<GameObject*> out;
    out.reserve(kids.size());
    // The same filter is used by childCount and GetChild, so their counts and indices agree with
    // this list.
    for (GameObject* k : kids)
        if (k->IsAlive() && !k->destroying) out.push_back(k);
    return out;
}

int Transform::childCount() const {
    int n = 0;
    for (GameObject* k : kids)
        if (k->IsAlive() && !k->destroying) ++n;
    return n;
}

Transform* Transform::GetChild(int index) const {
    int n = 0;
    for (GameObject* k : kids)
        if (k->IsAlive() && !k->destroying) {
            // The index counts live children only: with a dead first entry followed by B and C,
            // index 1 is C. Indices therefore shift when an earlier sibling is destroyed.
            if (n == index) return &k->transform();
            ++n;
        }
    return nullptr;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parentObject) t = &t->parentObject->transform();
    return *t;
}

// lastStamp is shared by all transforms, so each change gets a number not used before and the
// whole subtree receives the same one.
void Transform::Changed() { MarkStale(++lastStamp); }

void Transform::MarkStale(uint64_t newStamp) {
    // The whole subtree, always: its stamps must all move on, even where world values were stale already.
    stamp = newStamp;
    // The two caches are refreshed separately, each by its own getter, so both flags must be set
    // here.
    matrixStale = rotationStale = true;
    for (GameObject* k : kids) k->xf.MarkStale(newStamp);
}

Matrix4x4 Transform::LocalToWorld() const {
    // The same arithmetic as building the chain afresh, so cached values are bit for bit the same.
    if (matrixStale) {
        Matrix4x4 local = Matrix4x4::TRS(localPos, localRot, localScl);
        // Parent on the left, so the local pose applies first. With a parent at x = 10 scaled by
        // 2, a child at local x = 1 lands at 12. The recursion also refreshes the ancestors'
        // caches.
        worldMatrix = parentObject ? parentObject->transform().LocalToWorld() * local : local;
        matrixStale = false;
    }
    return worldMatrix;
}

Vector3 Transform::position() const {
    // Needs only the parent's matrix, so reading a position does not build this object's own.
    return parentObject ? parentObject->transform().TransformPoint(localPos) : localPos;
}

void Transform::SetPosition(Vector3 p) {
    localPos = parentObject ? parentObject->transform().InverseTransformPoint(p) : p;
    Changed();
}

Quaternion Transform::rotation() const {
    if (rotationStale) {
        // Composed from quaternions instead of being extracted from the matrix, which keeps scale
        // out of it. Normalizing at each level stops rounding error from growing with depth.
        worldRotation = parentObject ? (parentObject->transform().rotation() * localRot).Normalized() : localRot;
        rotationStale = false;
    }
    return worldRotation;
}

void Transform::SetRotation(Quaternion q) {
    // Solves world = parent * local for local: under a parent turned 90 degrees about +y, a world
    // heading of 120 is stored as 30.
    localRot = parentObject ? (parentObject->transform().rotation().Inverse() * q).Normalized() : q.Normalized();
    Changed();
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScl;
    for (GameObject* p = parentObject; p; p = p->transform().parentObject) s = Vector3::Scale(s, p->transform().localScl);
    return s;
}

void Transform::LookAt(Vector3 worldPoint, Vector3 up) {
    Vector3 dir = worldPoint - position();
    // A point within about 1e-6 of the position gives no direction, so the rotation and change
    // stamp stay as they were.
    if (dir.SqrMagnitude() > 1e-12f) SetRotation(Quaternion::LookRotation(dir, up));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    GameObject* np = newParent ? &newParent->gameObject() : nullptr;
    if (np == parentObject) return;
    // Walks from the new parent up to its root, which also catches an object parented to itself. A
    // cycle would make the upward walks and MarkStale run forever.
    for (GameObject* p = np; p; p = p->transform().parentObject)
        if (p == owner) {
            Log::Error("cannot make " + owner->name() + " a child of its own descendant", "object");
            return;
        }
    // The old state and world pose must be read before relinking, because these getters follow
    // parentObject.
    bool wasActive = owner->activeInHierarchy();
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    if (parentObject) std::erase(parentObject->transform().kids, owner);
    parentObject = np;
    if (np) np->transform().kids.push_back(owner);
    Changed();
    // Must precede the activeInHierarchy() call below, which would otherwise answer from the cache
    // made under the old parent.
    owner->engine().HierarchyChanged();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = np ? np->transform().lossyScale() : Vector3::One();
        // Dividing by the parent's scale restores the world scale: 2 under a parent of 4 is stored
        // as 0.5. An axis where the parent's scale is 0 keeps the old world value, as no local
        // value could restore it.
        localScl = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
        Changed();
    }
    // Persistence belongs to roots; detaching the object later does not bring the flag back.
    if (np) owner->persistent = false;
    // Comes last so that callbacks run by the engine find the final parent and pose.
    if (owner->registered) {
        bool nowActive = owner->activeInHierarchy();
        if (wasActive && !nowActive) owner->engine().Deactivate(owner);
        if (!wasActive && nowActive) owner->engine().Activate(owner);
    }
}

// ---- GameObject ----

GameObject::GameObject(Engine& e, std::string n)
    : owner(&e), hierarchyEpoch(&e.hierarchyEpoch), objectName(std::move(n)), xf(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetName(std::string n) {
    objectName = std::move(n);
    owner->SceneChanged();
}
void GameObject::SetTag(std::string t) {
    objectTag = std::move(t);
    owner->SceneChanged();
}

bool GameObject::RecomputeActiveInHierarchy() const {
    // Asks the parent through its own cache, so siblings share the work done for their ancestors
    // after a change.
    activeInHierarchyCache = active && (!xf.parentObject || xf.parentObject->activeInHierarchy());
    activeInHierarchyEpoch = *hierarchyEpoch;
    return activeInHierarchyCache;
}

void GameObject::SetActive(bool value) {
    if (active == value || !IsAlive()) return;
    bool wasActive = activeInHierarchy();
    active = value;
    // Without this, the second activeInHierarchy() below would return the cached old answer and no
    // transition would be seen.
    owner->HierarchyChanged();
    if (!registered) return;
    // Under an inactive parent both readings are false, so switching the flag has no callbacks
    // until the parent is activated.
    bool nowActive = activeInHierarchy();
    if (wasActive && !nowActive) owner->Deactivate(this);
    if (!wasActive && nowActive) owner->Activate(this);
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
    Component* c = component.get();
    // The back pointer must be set before registration and Awake, since a component reaches its
    // engine and transform through it.
    c->object = this;
    comps.push_back(std::move(component));
    if (registered) {
        owner->RegisterComponent(c);
        if (wasActivated && activeInHierarchy()) {
            owner->AwakeComponent(c);
            // Awake may have destroyed or disabled the component or deactivated the object, so all
            // three are checked again. For the same reason the returned pointer can be to a
            // component that is already dead.
            if (c->IsAlive() && c->isEnabled && activeInHierarchy()) owner->EnableComponent(c);
        }
    }
    return c;
}

GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        // Takes the first live match at each level and never backtracks: with two children named
        // A, "A/B" searches only the first. Inactive children are found too.
        for (GameObject* k : cur->xf.kids)
            if (k->IsAlive() && !k->destroying && k->name() == part) {
                next = k;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    // cur is still this only when the path was empty, which counts as no match.
    return cur == this ? nullptr : const_cast<GameObject*>(cur);
}

// ---- Component ----

Component::~Component() = default;

void Component::SetEnabled(bool value) {
    if (isEnabled == value || !IsAlive()) return;
    isEnabled = value;
    if (object) object->engine().SceneChanged();
    // The flag is kept even when callbacks can't run yet: the object may be unattached,
    // unregistered, never activated or inactive.
    if (!object || !object->registered || !object->wasActivated || !object->activeInHierarchy()) return;
    if (value)
        object->engine().EnableComponent(this);
    else
        object->engine().DisableComponent(this);
}

RoutineHandle Component::StartRoutine(Routine routine, std::source_location where) {
    return StartNamed(std::move(routine), nullptr, RoutineNameAt(where));
}

RoutineHandle Component::StartRoutine(Routine routine, std::string name) {
    return StartNamed(std::move(routine), nullptr, std::move(name));
}

RoutineHandle Component::StartRoutine(Routine routine, BoundTo bound, std::source_location where) {
    return StartNamed(std::move(routine), &bound, RoutineNameAt(where));
}

RoutineHandle Component::StartRoutine(Routine routine, BoundTo bound, std::string name) {
    return StartNamed(std::move(routine), &bound, std::move(name));
}

// The StartRoutine overloads all end here; a null bound means the routine has no second object to
// depend on. Refusal is logged and returns an empty handle. A disabled component can still start
// routines, since only its life and its object's active state are checked.
RoutineHandle Component::StartNamed(Routine routine, const BoundTo* bound, std::string name) {
    if (!IsAlive() || !object || !object->activeInHierarchy()) {
        Log::Error("cannot start a routine on " + (object ? object->name() : std::string("?")) +
                       ": its object is inactive or destroyed",
                   "routine");
        return {};
    }
    return engine().routines().Start(std::move(routine), this, routines, object->name() + "." + registeredName,
                                     std::move(name), bound);
}

std::vector<std::string> Component::RunningRoutines() const { return RoutineScheduler::Describe(routines); }

std::string RunningRoutinesLine(const Component& component) {
    auto names = component.RunningRoutines();
    // Tests for death first, so a destroyed component's name is not read through its object.
    std::string who = !component.IsAlive()           ? std::string("(destroyed)")
                      : component.typeName().empty() ? component.name()
                                                     : component.name() + "." + component.typeName();
    if (names.empty()) return who + " runs no routine";
    std::string line = who + " runs " + std::to_string(names.size()) + (names.size() == 1 ? " routine: " : " routines: ");
    for (size_t i = 0; i < names.size(); ++i) line += (i ? ", " : "") + names[i];
    return line;
}

void Component::StopRoutine(const RoutineHandle& handle) { engine().routines().StopOwned(handle, this); }

void Component::StopAllRoutines() {
    // The list is emptied before any routine is stopped, so changes to routines during a stop
    // cannot disturb this loop. Entries whose task is already gone fail to lock and are skipped.
    auto list = std::move(routines);
    routines.clear();
    for (auto& w : list)
        if (auto t = w.lock()) object->engine().routines().Stop(t);
}

}  // namespace engine
