#pragma once
// The engine: owns every object, runs the frame, loads scenes.
//
// One frame, in this order (the game's timing relies on it):
//  1. sample input          2. start steps of new components
//  3. fixed steps (fixed callbacks, then each system's physics step and contacts)
//  4. per-frame callbacks   5. routines whose wait ended or whose WaitUntil condition holds
//     (in the order they began waiting; released ones and conditions met meanwhile join in)
//  6. late-frame callbacks  7. render          8. end-of-frame routines
//  9. free destroyed objects; load a requested scene
// Before steps 5, 8 and 9, routines bound to a destroyed object are stopped.
// RunFrame() is one call per frame, driven by the platform (a desktop loop or a browser).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/app_info.h"
#include "engine/core/fields.h"
#include "engine/core/input.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/storage.h"

namespace engine {

/// Game time, sampled once per frame.
struct Clock {
    /// Seconds of game time since start, as of this frame.
    double time = 0;
    /// Seconds since the previous frame.
    double deltaTime = 0;
    /// Seconds of real time since start, never clamped (game time is, on slow frames); the
    /// same as `time` in runs with a fixed frame step. Input events are stamped on this clock.
    double realTime = 0;
    /// Seconds per fixed (physics) step.
    double fixedDeltaTime = 0.02;
    /// Frames run so far (the first frame is 1).
    uint64_t frameCount = 0;
    /// Fixed steps run so far.
    uint64_t fixedStepCount = 0;
};

/// A service the frame drives: physics, rendering, audio.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    /// One fixed step of `dt` seconds, after the components' fixed callbacks.
    virtual void FixedStep(double) {}
    /// Draws the frame.
    virtual void Render() {}
    /// Called after a new scene's objects were created.
    virtual void SceneLoaded(const std::string&) {}
};

/// Where the game's analytics go, and whether they are kept at all.
struct AnalyticsSettings {
    /// The collector's OTLP/HTTP logs address; empty (the default): events stay on the device.
    std::string endpoint;
    /// Off (--no-analytics, a browser's do-not-track): nothing is recorded or sent.
    bool allowed = true;
};

struct EngineOptions {
    /// Headless runs advance by `frameStepSeconds` every frame, whatever the wall clock says.
    bool fixedFrameStep = true;
    double frameStepSeconds = 1.0 / 60.0;
    double fixedDeltaTime = 0.02;
    /// Longest frame a real-time run accounts for (a stall does not become a leap).
    double maxDeltaTime = 0.1;
    uint64_t seed = 1;
    std::filesystem::path contentDir;
    std::filesystem::path dataDir;
    AppInfo app;
    AnalyticsSettings analytics;
};

class Engine {
public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- objects ----
    /// A new empty active object in the current scene.
    GameObject* CreateObject(std::string name, Transform* parent = nullptr);
    /// Destroys an object and its children: dead at once, freed at the end of the frame.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    /// Keeps the object's root alive across scene loads.
    void DontDestroyOnLoad(GameObject* object);
    /// Makes a template into objects at a pose; creation steps run inside the call.
    /// Returns nullptr (and logs the fault) if the template cannot be built.
    GameObject* Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation = Quaternion::Identity(),
                            Transform* parent = nullptr);

    /// First live, active object with this name.
    GameObject* Find(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
    /// Every live object (active or not), in creation order.
    std::vector<GameObject*> AllObjects() const;
    /// First live T on an active object (objects in creation order, then components in order).
    template <class T>
    T* FindObjectOfType() const {
        for (const TypeEntry& e : TypeList<T>())
            if (IsFindable(e.component)) return static_cast<T*>(e.target);
        return nullptr;
    }
    /// Every live T on active objects, in the order of FindObjectOfType.
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        ForEachObjectOfType<T>([&out](T* t) { out.push_back(t); });
        return out;
    }
    /// Calls `f` with every T FindObjectsOfType would return, without making a list. `f` must not
    /// add or destroy components (per-frame readers such as the renderer).
    template <class T, class F>
    void ForEachObjectOfType(F&& f) const {
        for (const TypeEntry& e : TypeList<T>())
            if (IsFindable(e.component)) f(static_cast<T*>(e.target));
    }
    /// Changes whenever an object or component is made, destroyed or freed, or an object's name,
    /// tag, active flag or parent, or a component's enabled flag changes (for caches of lookups).
    uint64_t sceneVersion() const { return sceneChanges; }
    /// Unique among the engines of this process (for caches kept outside an engine).
    uint64_t id() const { return engineId; }

    // ---- scenes ----
    /// Loads a scene at the end of the current frame, replacing the current one.
    void LoadScene(const std::string& name);
    /// Loads a scene now (only outside a frame). Returns the content faults; empty on success.
    std::vector<ContentError> LoadSceneNow(const std::string& name);
    /// Faults of the latest load that LoadScene asked for (also logged); empty when it loaded.
    const std::vector<ContentError>& lastSceneLoadErrors() const { return sceneLoadErrors; }
    /// Builds a scene without keeping it, to check it. Returns the faults.
    std::vector<ContentError> ValidateScene(const std::string& name);
    const std::string& activeSceneName() const { return sceneName; }
    bool sceneLoadPending() const { return pendingScene.has_value(); }
    /// Runs after every scene load, once the new objects exist.
    std::function<void(const std::string&)> onSceneLoaded;

    // ---- frame ----
    /// Runs one frame. `realDeltaSeconds` is used only when not in fixed-step mode.
    void RunFrame(double realDeltaSeconds = 0);
    /// Runs `frames` frames.
    void Step(int frames = 1);
    /// Runs frames until `done` is true or `maxSeconds` of game time pass; true if `done`.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds);
    /// Runs frames for `seconds` of game time.
    void RunFor(double seconds);
    /// True while inside RunFrame.
    bool inFrame() const { return frameRunning; }
    /// The game is done and asks the app to end the run after this frame (a capture scene that
    /// has taken its pictures). Nothing in the engine stops by itself.
    void RequestQuit() { quitWanted = true; }
    bool quitRequested() const { return quitWanted; }

    // ---- services ----
    const Clock& time() const { return clock; }
    /// Sets the per-frame step of fixed-step mode.
    void SetFrameStep(double seconds) { options.frameStepSeconds = seconds; }
    /// Switches between fixed frame steps (headless) and real-time frames, whose game time is
    /// RunFrame's real step clamped to maxDeltaTime.
    void SetFixedFrameStep(bool fixed) { options.fixedFrameStep = fixed; }
    /// The per-frame step of fixed-step mode, or nothing when frames follow the wall clock.
    std::optional<double> frameStep() const {
        return options.fixedFrameStep ? std::optional<double>(options.frameStepSeconds) : std::nullopt;
    }
    Input& input() { return inputState; }
    /// Where raw input comes from (a window, a test script, a replay). Not owned.
    void SetInputSource(InputSource* source) { inputSource = source; }
    InputSource* GetInputSource() const { return inputSource; }
    /// Called with each frame's sampled events (for recording replays).
    std::function<void(uint64_t frame, double deltaTime, const std::vector<InputEvent>&)> onInputSampled;
    /// When set, gives the step of a frame (a replay that recorded real frame times).
    std::function<std::optional<double>(uint64_t frame)> frameStepOverride;

    Resources& resources() { return res; }
    Storage& storage() { return store; }
    ComponentRegistry& registry() { return types; }
    SceneLibrary& scenes() { return library; }
    RoutineScheduler& routines() { return scheduler; }
    /// Random numbers for game logic.
    RandomStream& random() { return gameRandom; }
    /// Random numbers for looks only (particles, idle wobble).
    RandomStream& visualRandom() { return lookRandom; }
    uint64_t seed() const { return options.seed; }
    const AppInfo& app() const { return options.app; }
    AppInfo& app() { return options.app; }
    const AnalyticsSettings& analytics() const { return options.analytics; }
    const WallClock& wallClock() const { return *wall; }
    void SetWallClock(std::unique_ptr<WallClock> clock) { wall = std::move(clock); }

    template <class T>
    T* AddSystem(std::unique_ptr<T> system) {
        T* raw = system.get();
        systems.push_back({std::type_index(typeid(T)), std::move(system)});
        return raw;
    }
    template <class T>
    T* GetSystem() const {
        for (const auto& s : systems)
            if (auto* t = dynamic_cast<T*>(s.system.get())) return t;
        return nullptr;
    }

    /// Number of objects not yet freed (for tests and benchmarks).
    size_t ObjectCount() const { return objects.size(); }

private:
    bool quitWanted = false;

    friend class GameObject;
    friend class Component;
    friend class Transform;

    static bool IsLive(const GameObject& o) { return o.IsAlive() && !o.destroying; }
    static bool IsFindable(const Component* c) {
        return c->IsAlive() && IsLive(*c->object) && c->object->activeInHierarchy();
    }
    void HierarchyChanged() {
        ++hierarchyEpoch;
        ++sceneChanges;
    }
    void SceneChanged() { ++sceneChanges; }

    // Per-type lists of components for FindObjectsOfType, each cast once. A list is extended as
    // components of new objects arrive and rebuilt when one is added to an older object.
    struct TypeEntry {
        Component* component;
        void* target;  // the component as the list's type
    };
    struct TypeList_ {
        void* (*cast)(Component*) = nullptr;
        bool valid = false;
        std::vector<TypeEntry> entries;
    };
    static size_t NewTypeSlot() { return typeSlots++; }
    template <class T>
    static size_t TypeSlot() {
        static const size_t slot = NewTypeSlot();
        return slot;
    }
    template <class T>
    const std::vector<TypeEntry>& TypeList() const {
        const size_t slot = TypeSlot<T>();
        if (slot >= typeLists.size()) typeLists.resize(slot + 1);
        if (!typeLists[slot]) typeLists[slot] = std::make_unique<TypeList_>();
        TypeList_& list = *typeLists[slot];
        if (!list.cast) list.cast = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
        if (!list.valid) RebuildTypeList(list);
        return list.entries;
    }
    void RebuildTypeList(TypeList_& list) const;
    void Register(GameObject* o);
    void RegisterComponent(Component* c);
    void Activate(GameObject* o);           // creation and enable steps of a subtree that became active
    void Deactivate(GameObject* o);         // disable steps of a subtree that became inactive
    void AwakeComponent(Component* c);
    void EnableComponent(Component* c);
    void DisableComponent(Component* c);
    void CollectSubtree(GameObject* o, std::vector<GameObject*>& out);
    void FreeDestroyed();
    void PerformSceneLoad(const std::string& name, std::vector<ContentError>& errors);
    std::vector<ContentError> sceneLoadErrors;
    void RunStarts();

    struct Built {
        std::vector<std::unique_ptr<GameObject>> objects;  // pre-order
        std::vector<GameObject*> roots;
        /// Every component made, with the file and JSON path that last set its fields.
        struct Made {
            Component* component;
            std::string file;
            std::string path;
        };
        std::vector<Made> components;
    };
    /// Builds objects from data without running any callback. Errors go to `errors`.
    void BuildObject(const ObjectData& data, GameObject* parent, Built& built, FieldContext& ctx, int depth = 0);
    void ApplyComponent(GameObject* o, const ComponentData& c, FieldContext& ctx, bool allowMerge, Built& built);
    std::optional<Built> BuildAll(const std::vector<const ObjectData*>& roots, std::vector<ContentError>& errors);
    void Adopt(Built& built, GameObject* parent);

    EngineOptions options;
    Clock clock;
    double fixedAccumulator = 0;
    Input inputState;
    InputSource* inputSource = nullptr;
    std::vector<InputEvent> frameEvents;
    Resources res;
    Storage store;
    ComponentRegistry types;
    SceneLibrary library;
    RoutineScheduler scheduler;
    RandomStream gameRandom;
    RandomStream lookRandom;
    std::unique_ptr<WallClock> wall;

    std::vector<std::unique_ptr<GameObject>> objects;  // creation order
    // Components with a per-frame, late-frame or fixed step of their own, in the order they were registered.
    std::vector<Component*> updaters, lateUpdaters, fixedUpdaters;
    mutable std::vector<std::unique_ptr<TypeList_>> typeLists;  // by TypeSlot
    static inline size_t typeSlots = 0;
    static inline uint64_t engines = 0;
    uint64_t engineId = ++engines;
    uint64_t hierarchyEpoch = 1;  // moves on whenever an active flag or a parent changes
    uint64_t sceneChanges = 1;
    std::vector<Component*> startQueue;
    bool anyDestroyed = false;
    uint64_t nextCreationIndex = 1;
    std::string sceneName;
    std::optional<std::string> pendingScene;
    bool frameRunning = false;

    struct SystemEntry {
        std::type_index type;
        std::unique_ptr<EngineSystem> system;
    };
    std::vector<SystemEntry> systems;
};

}  // namespace engine
