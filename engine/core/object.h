#pragma once
// Objects, their transforms and components, and weak handles to them.
//
// Lifetime rules the whole game relies on:
// - Destroy() is immediate for lookups, handles and callbacks: a destroyed
//   object is dead at once, its routines stop and no callback reaches it.
// - Its memory is freed at the end of the frame, so a handler may destroy
//   objects (itself included, even twice) inside any callback.

#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace engine {

class Engine;
class GameObject;
class Component;

/// What a component's set-up check may look up and report while its scene or template is
/// built: valid only during Component::CheckSetUp.
class SetUpCheck {
public:
    using Finder = std::function<GameObject*(const std::string& path)>;
    using Reporter = std::function<void(const std::string& field, const std::string& message)>;
    SetUpCheck(Finder find, Reporter report) : find(std::move(find)), report(std::move(report)) {}

    /// The object at `path` ("LevelFrame/Ground") among the objects being built, or nullptr.
    GameObject* FindObject(const std::string& path) const { return find(path); }
    /// A fault of the component's set-up, at its field `field` (PascalCase, as in the scene file);
    /// the scene does not load.
    void Fail(const std::string& field, const std::string& message) const { report(field, message); }

private:
    Finder find;
    Reporter report;
};

/// Shared by an object and every weak handle to it.
struct LifeToken {
    bool alive = true;
};

/// Base of everything a weak handle can point at.
class Object {
public:
    Object() : life(std::make_shared<LifeToken>()) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool IsAlive() const { return life->alive; }
    // shared_ptr so that handles can outlive the object and still answer "dead".
    const std::shared_ptr<LifeToken>& LifeHandle() const { return life; }

protected:
    void MarkDead() { life->alive = false; }

private:
    std::shared_ptr<LifeToken> life;
};

/// A weak, checked handle: reads as empty once its target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr(target) {
        if (target) token = static_cast<const Object*>(target)->LifeHandle();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(o.Get()) {}

    /// The target, or nullptr once it has been destroyed.
    T* Get() const {
        if (!ptr) return nullptr;
        auto t = token.lock();
        return t && t->alive ? ptr : nullptr;
    }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    /// Same target, alive or not.
    bool operator==(const Ref& o) const { return ptr == o.ptr; }
    bool operator==(const T* o) const { return ptr == o; }
    /// The raw target even if dead; only for identity comparisons.
    T* Raw() const { return ptr; }
    void Reset() {
        ptr = nullptr;
        token.reset();
    }

private:
    T* ptr = nullptr;
    std::weak_ptr<LifeToken> token;
};

/// Position, rotation and scale of an object relative to its parent.
/// World matrices and rotations are kept until the pose of the object or of an
/// ancestor changes, so reading them is cheap however deep the object sits.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner(&owner) {}

    GameObject& gameObject() const { return *owner; }

    Vector3 localPosition() const { return localPos; }
    void SetLocalPosition(Vector3 p) {
        localPos = p;
        Changed();
    }
    Quaternion localRotation() const { return localRot; }
    void SetLocalRotation(Quaternion q) {
        localRot = q.Normalized();
        Changed();
    }
    /// Local rotation as Euler angles in degrees.
    Vector3 localEulerAngles() const { return localRot.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) {
        localRot = Quaternion::Euler(e);
        Changed();
    }
    Vector3 localScale() const { return localScl; }
    void SetLocalScale(Vector3 s) {
        localScl = s;
        Changed();
    }

    /// World position.
    Vector3 position() const;
    void SetPosition(Vector3 p);
    /// World rotation.
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    /// World scale, ignoring any skew from rotated parents.
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }

    Matrix4x4 LocalToWorld() const;
    Matrix4x4 WorldToLocal() const { return LocalToWorld().Inverse(); }
    Vector3 TransformPoint(Vector3 p) const { return LocalToWorld().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return WorldToLocal().MultiplyPoint3x4(p); }
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }

    void Translate(Vector3 worldDelta) { SetPosition(position() + worldDelta); }
    /// Rotates by Euler angles (degrees) about the object's own axes.
    void Rotate(Vector3 eulerDegrees) {
        localRot = (localRot * Quaternion::Euler(eulerDegrees)).Normalized();
        Changed();
    }
    /// Turns +z toward a world point.
    void LookAt(Vector3 worldPoint, Vector3 up = Vector3::Up());

    Transform* parent() const;
    /// Re-parents; with `worldPositionStays` the world pose is kept.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    /// Live children in order. A copy, so callers may destroy children while walking it.
    std::vector<GameObject*> children() const;
    int childCount() const;
    /// The live child at `index`, or nullptr.
    Transform* GetChild(int index) const;
    /// The top-most ancestor (itself when it has no parent).
    Transform& root();

    /// Differs from its last value whenever the local pose or the parent of this transform or
    /// of an ancestor was set (to the same value or not); for followers such as the physics world.
    uint64_t changeStamp() const { return stamp; }

private:
    friend class GameObject;
    friend class Engine;
    /// The pose of this object (and so of its descendants) was set: their world values are stale.
    void Changed();
    void MarkStale(uint64_t newStamp);

    GameObject* owner;
    GameObject* parentObject = nullptr;
    std::vector<GameObject*> kids;
    Vector3 localPos{};
    Quaternion localRot{};
    Vector3 localScl{1, 1, 1};
    uint64_t stamp = 0;
    mutable bool matrixStale = true, rotationStale = true;
    mutable Matrix4x4 worldMatrix;
    mutable Quaternion worldRotation;
    static inline uint64_t lastStamp = 0;
};

/// A thing in a scene: a name, a tag, an active flag, a transform and components.
class GameObject : public Object {
public:
    GameObject(Engine& engine, std::string name);
    ~GameObject() override;

    Engine& engine() const { return *owner; }
    const std::string& name() const { return objectName; }
    void SetName(std::string n);
    const std::string& tag() const { return objectTag; }
    void SetTag(std::string t);
    Transform& transform() { return xf; }
    const Transform& transform() const { return xf; }

    bool activeSelf() const { return active; }
    /// Active itself and every ancestor active.
    bool activeInHierarchy() const {
        // Kept until an object's active flag or parent changes anywhere (rare next to how often it is asked).
        return activeInHierarchyEpoch == *hierarchyEpoch ? activeInHierarchyCache : RecomputeActiveInHierarchy();
    }
    /// Activation runs the creation step of components that never had it, then enable callbacks.
    void SetActive(bool value);

    /// Adds a component; its creation step runs inside the call when the object is active.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        c->template SetStepsFor<T>();
        T* raw = c.get();
        AddComponent(std::move(c));
        return raw;
    }
    Component* AddComponent(std::unique_ptr<Component> component);

    /// First live component of type T on this object.
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    /// First live T on this object or its descendants (depth first); inactive ones only if asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    /// First live T on this object or an ancestor.
    template <class T>
    T* GetComponentInParent() const;

    /// A descendant by name path ("Child" or "Child/Grandchild"); nullptr if none.
    GameObject* FindChild(std::string_view path) const;

    /// Live components in the order they were added.
    const std::vector<std::unique_ptr<Component>>& components() const { return comps; }

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    bool RecomputeActiveInHierarchy() const;
    Engine* owner;
    const uint64_t* hierarchyEpoch;  // the engine's: moves on whenever an active flag or a parent changes
    std::string objectName;
    std::string objectTag = "Untagged";
    bool active = true;
    bool persistent = false;     // kept alive across scene loads (set on roots)
    bool wasActivated = false;   // creation steps have run
    bool registered = false;     // known to the engine's lists
    bool destroying = false;     // Destroy() has begun: no longer found by lookups
    mutable bool activeInHierarchyCache = false;
    mutable uint64_t activeInHierarchyEpoch = 0;  // the engine's hierarchy epoch the cache is of
    uint64_t creationIndex = 0;
    Transform xf;
    std::vector<std::unique_ptr<Component>> comps;
};

/// Behaviour attached to an object. Override the callbacks you need.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *object; }
    Transform& transform() const { return object->transform(); }
    Engine& engine() const { return object->engine(); }
    const std::string& name() const { return object->name(); }

    bool enabled() const { return isEnabled; }
    /// Enabling an active object's component runs its enable callback (and later its start).
    void SetEnabled(bool value);
    /// Enabled, alive and on an object active in the hierarchy.
    bool isActiveAndEnabled() const {
        return isEnabled && IsAlive() && object && !object->destroying && object->activeInHierarchy();
    }

    /// Notes which per-step callbacks T overrides, so the engine calls only those (set by
    /// AddComponent and by scene files; a component made otherwise gets every step).
    template <class T>
    void SetStepsFor() {
        // `&T::Update` names Component's own member exactly when no class between overrides it; an
        // override this cannot see (private to T) counts as one.
        uint8_t s = 0;
        if constexpr (requires { &T::Update; }) {
            if (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) s |= STEP_UPDATE;
        } else {
            s |= STEP_UPDATE;
        }
        if constexpr (requires { &T::LateUpdate; }) {
            if (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) s |= STEP_LATE;
        } else {
            s |= STEP_LATE;
        }
        if constexpr (requires { &T::FixedUpdate; }) {
            if (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) s |= STEP_FIXED;
        } else {
            s |= STEP_FIXED;
        }
        steps = s;
    }

    template <class T>
    T* GetComponent() const { return object->GetComponent<T>(); }

    /// Starts a routine owned by this component; it runs at once up to its first wait. It is named
    /// for the listing by where it was started, or by `name`.
    RoutineHandle StartRoutine(Routine routine, std::source_location where = std::source_location::current());
    RoutineHandle StartRoutine(Routine routine, std::string name);
    /// As above, and it also ends when `bound`'s object is destroyed.
    RoutineHandle StartRoutine(Routine routine, BoundTo bound,
                               std::source_location where = std::source_location::current());
    RoutineHandle StartRoutine(Routine routine, BoundTo bound, std::string name);
    void StopRoutine(const RoutineHandle& handle);
    /// Stops every routine this component started.
    void StopAllRoutines();
    /// Names of this component's running routines in the order they started, each child after its
    /// parent as "parent > child".
    std::vector<std::string> RunningRoutines() const;

    /// Type name as registered for scene files ("" for unregistered types).
    const std::string& typeName() const { return registeredName; }

    /// While resting, the per-frame step is passed over without a look at the component: for
    /// the kind a scene holds hundreds of, whose step mostly finds nothing to do. Whatever gives
    /// it something to do wakes it (false) again.
    void SetUpdateResting(bool resting) { updateResting = resting; }
    bool updateIsResting() const { return updateResting; }

protected:
    /// Creation step: runs once, when the object is first active.
    virtual void Awake() {}
    virtual void OnEnable() {}
    /// Runs once before the first per-frame step.
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    /// Runs when the component or its object is destroyed (if its creation step ran).
    virtual void OnDestroy() {}

public:
    /// Checks the component's own set-up once every object of its scene (or template) is built
    /// and its fields are set, before any creation step; may fill defaults that name other objects.
    /// A fault reported here is a content error of the scene file, with the component's JSON path.
    virtual void CheckSetUp(const SetUpCheck&) {}

public:
    /// Contact information delivered after a physics step.
    struct Contact {
        Ref<GameObject> other;
        Ref<Component> otherCollider;
        Vector3 point;
        Vector3 normal;
        Vector3 relativeVelocity;
    };
    /// A solid contact began (once per contact).
    virtual void OnContactBegin(const Contact&) {}
    /// Something entered a sensor on this object, or this object entered a sensor.
    virtual void OnSensorEnter(const Contact&) {}

private:
    friend class Engine;
    friend class GameObject;
    static constexpr uint8_t STEP_UPDATE = 1, STEP_LATE = 2, STEP_FIXED = 4;
    GameObject* object = nullptr;
    std::string registeredName;
    uint8_t steps = STEP_UPDATE | STEP_LATE | STEP_FIXED;
    bool isEnabled = true;
    bool awoken = false;
    bool enableCalled = false;  // OnEnable ran and OnDisable has not
    bool started = false;
    bool updateResting = false;
    bool startQueued = false;
    std::vector<std::weak_ptr<detail::RoutineTask>> routines;

    RoutineHandle StartNamed(Routine routine, const BoundTo* bound, std::string name);
};

/// One log line listing a component's running routines: "Level.Lights runs 2 routines: A::Start:12, ...".
std::string RunningRoutinesLine(const Component& component);

// ---- template definitions ----

template <class T>
T* GameObject::GetComponent() const {
    for (const auto& c : comps)
        if (c->IsAlive())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : comps)
        if (c->IsAlive())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!IsAlive() || (!includeInactive && !activeInHierarchy())) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (GameObject* child : xf.children())
        if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!IsAlive() || (!includeInactive && !activeInHierarchy())) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (GameObject* child : xf.children())
        for (T* t : child->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->xf.parentObject)
        if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
}

}  // namespace engine
