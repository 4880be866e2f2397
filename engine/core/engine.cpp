/*
 * Runs the game's objects from creation to freeing and drives each frame. Scene and prefab data go
 * through BuildAll, which makes objects without running a creation step; Adopt then hands them to
 * the engine, registers them and activates them. Activation runs Awake and OnEnable and queues
 * Start, which RunFrame calls before the fixed and per-frame updates. Destroy only marks things
 * dead, and FreeDestroyed releases the memory once the frame's steps are over, so raw pointers
 * held in the update lists stay valid while those lists are walked. Callbacks can create, disable
 * or destroy objects, so many loops here go by index and check liveness again at each step.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/log.h"

namespace engine {

namespace {

/// Runs one component callback. A callback that throws fails only itself: the error is logged
/// (with the object and the step) and the frame goes on, as content errors must not stop the game.
template <class F>
void Guarded(Component* c, const char* step, F&& f) {
    // Neither handler rethrows, so the caller carries on as if the step had returned: a component
    // whose Start threw still counts as started and goes on getting its updates.
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(c->gameObject().name() + "." + (c->typeName().empty() ? std::string("component") : c->typeName()) +
                       " " + step + " failed: " + e.what(),
                   "object");
    } catch (...) {
        Log::Error(c->gameObject().name() + " " + step + " failed", "object");
    }
}

}  // namespace

// Both random streams come from the one seed, so a run can be repeated. The XOR gives them
// different starting points, and drawing numbers for looks does not shift the sequence that game
// logic sees.
Engine::Engine(EngineOptions opts)
    : options(std::move(opts)),
      res(options.contentDir),
      store(options.dataDir.empty() ? std::filesystem::temp_directory_path() / "wompy-data" : options.dataDir),
      library(res, types),
      gameRandom(options.seed),
      lookRandom(options.seed ^ 0x5DEECE66Dull),
      wall(std::make_unique<SystemWallClock>()) {
    clock.fixedDeltaTime = options.fixedDeltaTime;
    // A phone is touched; whatever its screen reports, no mouse stands in for a finger there.
    inputState.mousePresent = options.app.platform != PlatformKind::Phone;
}

Engine::~Engine() {
    // Routines first: their frames may hold handles into objects.
    scheduler.Clear();
    // Everything is marked dead before anything is freed, so a destructor that looks at another
    // object or component finds it dead. No OnDisable or OnDestroy runs here.
    for (auto& o : objects) {
        o->MarkDead();
        for (auto& c : o->comps) c->MarkDead();
    }
    objects.clear();
}

// ---- objects ----

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
    auto o = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* raw = o.get();
    objects.push_back(std::move(o));
    Register(raw);
    if (parent) raw->transform().SetParent(parent, false);
    // Comes last, so creation steps see the parent already set. Under an inactive parent the
    // object is registered but not activated.
    if (raw->activeInHierarchy()) Activate(raw);
    return raw;
}

void Engine::Register(GameObject* o) {
    o->registered = true;
    o->creationIndex = nextCreationIndex++;
    for (auto& c : o->comps) RegisterComponent(c.get());
}

// Appending is enough to join the frame: RunFrame takes each list's length before walking it, so a
// component added during a pass waits for a later one.
void Engine::RegisterComponent(Component* c) {
    if (c->steps & Component::STEP_UPDATE) updaters.push_back(c);
    if (c->steps & Component::STEP_LATE) lateUpdaters.push_back(c);
    if (c->steps & Component::STEP_FIXED) fixedUpdaters.push_back(c);
    ++sceneChanges;
    // Lists stay in object order when the component belongs to the newest object.
    const bool newest = !objects.empty() && objects.back().get() == c->object;
    for (auto& list : typeLists) {
        if (!list || !list->valid) continue;
        if (!newest) {
            // Appending here would break the creation order that lookups promise, so the list is
            // only marked stale and TypeList rebuilds it at its next use.
            list->valid = false;
            continue;
        }
        if (void* t = list->cast(c)) list->entries.push_back({c, t});
    }
}

// Takes in dead components that are not freed yet; the lookups filter them with IsFindable, and
// FreeDestroyed removes them.
void Engine::RebuildTypeList(TypeList_& list) const {
    list.entries.clear();
    for (const auto& o : objects)
        for (const auto& c : o->comps)
            if (void* t = list.cast(c.get())) list.entries.push_back({c.get(), t});
    list.valid = true;
}

void Engine::AwakeComponent(Component* c) {
    if (c->awoken || !c->IsAlive()) return;
    // Set before the call, so an Awake that causes its own object to be activated again does not
    // run twice.
    c->awoken = true;
    Guarded(c, "Awake", [&] { c->Awake(); });
}

void Engine::EnableComponent(Component* c) {
    if (c->enableCalled || !c->IsAlive() || c->object->destroying) return;
    c->enableCalled = true;
    Guarded(c, "OnEnable", [&] { c->OnEnable(); });
    // Start is queued at most once at a time and never again after it has run, so disabling and
    // enabling a started component repeats OnEnable but not Start.
    if (!c->started && !c->startQueued && c->IsAlive()) {
        c->startQueued = true;
        startQueue.push_back(c);
    }
}

void Engine::DisableComponent(Component* c) {
    // Keeps the callbacks paired: OnDisable runs only for a component whose OnEnable was called,
    // and once for each such call.
    if (!c->enableCalled) return;
    c->enableCalled = false;
    Guarded(c, "OnDisable", [&] { c->OnDisable(); });
}

void Engine::CollectSubtree(GameObject* o, std::vector<GameObject*>& out) {
    // Parents go in before their children, so callbacks over the list run from the top down. The
    // list is a snapshot: children attached later by a callback are not in it.
    out.push_back(o);
    for (GameObject* k : o->xf.kids)
        if (k->IsAlive() && !k->destroying) CollectSubtree(k, out);
}

void Engine::Activate(GameObject* root) {
    std::vector<GameObject*> list;
    CollectSubtree(root, list);
    for (GameObject* o : list) {
        if (!IsLive(*o) || !o->activeInHierarchy()) continue;
        o->wasActivated = true;
        // Index loop: a creation step may add components to its own object.
        for (size_t i = 0; i < o->comps.size(); ++i) {
            Component* c = o->comps[i].get();
            // Asked again for each component, because the Awake or OnEnable of an earlier one may
            // have destroyed or deactivated this object.
            if (!IsLive(*o) || !o->activeInHierarchy()) break;
            AwakeComponent(c);
            if (c->IsAlive() && c->isEnabled && IsLive(*o) && o->activeInHierarchy()) EnableComponent(c);
        }
    }
}

void Engine::Deactivate(GameObject* root) {
    std::vector<GameObject*> list;
    CollectSubtree(root, list);
    for (GameObject* o : list)
        for (size_t i = 0; i < o->comps.size(); ++i) {
            Component* c = o->comps[i].get();
            // Routines belong to active objects: deactivation ends them.
            c->StopAllRoutines();
            DisableComponent(c);
        }
}

void Engine::Destroy(GameObject* o) {
    if (!o || !o->IsAlive() || o->destroying) return;
    std::vector<GameObject*> list;
    CollectSubtree(o, list);
    // The whole subtree is flagged before any callback runs. From here a nested Destroy of these
    // objects returns at once, EnableComponent refuses their components, and lookups no longer
    // find them.
    for (GameObject* g : list) g->destroying = true;
    ++sceneChanges;
    for (GameObject* g : list)
        for (size_t i = 0; i < g->comps.size(); ++i) {
            Component* c = g->comps[i].get();
            c->StopAllRoutines();
            DisableComponent(c);
        }
    // A second pass, so each component in the subtree has had its OnDisable before the first
    // OnDestroy. Components that never awoke get no OnDestroy, and one destroyed on its own by a
    // callback is skipped.
    for (GameObject* g : list)
        for (size_t i = 0; i < g->comps.size(); ++i) {
            Component* c = g->comps[i].get();
            if (c->awoken && c->IsAlive()) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
        }
    for (GameObject* g : list) {
        for (auto& c : g->comps) {
            c->StopAllRoutines();  // a destroy callback may have started one
            c->MarkDead();
        }
        g->MarkDead();
    }
    anyDestroyed = true;
}

void Engine::Destroy(Component* c) {
    if (!c || !c->IsAlive()) return;
    ++sceneChanges;
    c->StopAllRoutines();
    DisableComponent(c);
    if (c->awoken) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
    c->StopAllRoutines();
    // The component stays in its object's list, dead, until FreeDestroyed, so index loops over
    // that list do not shift under a callback.
    c->MarkDead();
    anyDestroyed = true;
}

void Engine::DontDestroyOnLoad(GameObject* o) {
    if (!o) return;
    // The flag goes on the root because a scene load looks only at parentless objects when it
    // decides what to destroy.
    o->transform().root().gameObject().persistent = true;
}

GameObject* Engine::Find(std::string_view name) const {
    for (const auto& o : objects)
        if (IsLive(*o) && o->name() == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    for (const auto& o : objects)
        if (IsLive(*o) && o->tag() == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<GameObject*> Engine::FindAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (const auto& o : objects)
        if (IsLive(*o) && o->tag() == tag && o->activeInHierarchy()) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Engine::AllObjects() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects)
        if (IsLive(*o)) out.push_back(o.get());
    return out;
}

// ---- building objects from data ----

void Engine::ApplyComponent(GameObject* o, const ComponentData& cd, FieldContext& ctx, bool allowMerge,
                            Built& built) {
    Component* c = nullptr;
    // Inside a prefab instance, a component entry changes the first component of the same
    // registered type instead of adding another. If the prefab sets speed and size and the
    // instance lists only speed, size keeps the prefab's value.
    if (allowMerge)
        for (auto& existing : o->comps)
            if (existing->registeredName == cd.type->name) {
                c = existing.get();
                break;
            }
    if (!c) {
        auto made = cd.type->create();
        made->registeredName = cd.type->name;
        made->object = o;
        c = made.get();
        o->comps.push_back(std::move(made));
        built.components.push_back({c, ctx.file, cd.path});
    } else {
        // Later set-up faults then point to the file and path that last changed the component, not
        // to the prefab that first made it.
        for (auto& m : built.components)
            if (m.component == c) m = {c, ctx.file, cd.path};
    }
    if (cd.enabled) c->isEnabled = *cd.enabled;
    std::string saved = ctx.path;
    GameObject* savedCurrent = ctx.current;
    ctx.current = o;
    for (const auto& fv : cd.values) {
        // Moves the error location to this field while its value is read; the old path and object
        // are put back after the loop.
        ctx.path = fv.path;
        fv.field->read(*c, fv.value, ctx);
    }
    ctx.path = saved;
    ctx.current = savedCurrent;
}

void Engine::BuildObject(const ObjectData& data, GameObject* parent, Built& built, FieldContext& ctx, int depth) {
    GameObject* o = nullptr;
    std::string savedFile = ctx.file;
    ctx.file = data.file;
    // A prefab is built first and the instance's own data is laid over it. From depth 64 on the
    // reference is no longer followed and a plain object is made, which ends a prefab that
    // contains itself.
    if (data.prefab && depth < 64) {
        // Objects are stored parent first, so the prefab's root lands at this index: with 3
        // objects already built it is objects[3], and its children come after it.
        size_t first = built.objects.size();
        BuildObject(*data.prefab, parent, built, ctx, depth + 1);
        if (built.objects.size() == first) return;
        o = built.objects[first].get();
        ctx.file = data.file;
        if (data.name) o->SetName(*data.name);
    } else {
        auto made = std::make_unique<GameObject>(*this, data.name.value_or("Object"));
        o = made.get();
        built.objects.push_back(std::move(made));
        if (parent) {
            // Linked by hand, since the object is not registered or active yet and nothing should
            // run for it.
            o->xf.parentObject = parent;
            parent->xf.kids.push_back(o);
        }
    }
    if (!parent) built.roots.push_back(o);
    // Only values present in the data are applied; an absent one leaves what the prefab or the
    // constructor set.
    if (data.tag) o->SetTag(*data.tag);
    if (data.active) o->active = *data.active;
    if (data.position) o->xf.localPos = *data.position;
    if (data.rotation) o->xf.localRot = Quaternion::Euler(*data.rotation);
    if (data.scale) o->xf.localScl = *data.scale;
    o->xf.Changed();
    HierarchyChanged();
    for (const auto& cd : data.components) ApplyComponent(o, cd, ctx, data.prefab != nullptr, built);
    for (const auto& child : data.children) BuildObject(child, o, built, ctx, depth + 1);
    ctx.file = savedFile;
}

std::optional<Engine::Built> Engine::BuildAll(const std::vector<const ObjectData*>& roots,
                                              std::vector<ContentError>& errors) {
    Built built;
    FieldContext ctx;
    ctx.errors = &errors;
    ctx.loadPrefab = [this, &errors](const std::string& name, bool& reported) {
        // Prefab faults are gathered apart, so that only ones not yet in the main list are added.
        // A prefab that is merely missing leaves `reported` untouched, so the field reader can
        // tell the two cases apart.
        std::vector<ContentError> own;
        bool missing = false;
        auto data = library.LoadPrefab(name, own, &missing);
        if (!data && !missing) {
            AppendNewErrors(errors, own);
            reported = true;
        }
        return data;
    };
    ctx.soundExists = [this](const std::string& name) {
        auto p = res.Resolve("sounds/" + name + ".wav");
        std::error_code ec;
        return p && std::filesystem::is_regular_file(*p, ec);
    };
    ctx.findObject = [&built](GameObject* from, const std::string& path) -> GameObject* {
        // Relative to the building unit's root first (a template's own parts), then from any root by name.
        if (from) {
            GameObject* root = from;
            while (root->xf.parentObject) root = root->xf.parentObject;
            if (root->name() == path) return root;
            if (GameObject* g = root->FindChild(path)) return g;
        }
        // For "Hud/Score", `first` is "Hud" and `rest` is "Score". Without a slash `rest` stays
        // empty and the root itself is the answer. If a root lacks the child, the search goes on
        // to the next root of that name.
        std::string_view first = path, rest;
        if (auto slash = path.find('/'); slash != std::string::npos) {
            first = std::string_view(path).substr(0, slash);
            rest = std::string_view(path).substr(slash + 1);
        }
        for (GameObject* r : built.roots)
            if (r->name() == first) {
                if (rest.empty()) return r;
                if (GameObject* g = r->FindChild(rest)) return g;
            }
        return nullptr;
    };
    // The caller's list may already hold faults, so success means that no new ones were added, not
    // that the list is empty.
    size_t before = errors.size();
    for (const ObjectData* d : roots) BuildObject(*d, nullptr, built, ctx);
    // Run once all objects exist, so a reference may point to an object that comes later in the
    // data.
    for (auto& f : ctx.deferred) f();
    // Set-up checks see every reference resolved; they run only on a build that is whole.
    if (errors.size() == before)
        for (const auto& m : built.components) {
            const SetUpCheck check(
                [&](const std::string& path) { return ctx.findObject(nullptr, path); },
                [&](const std::string& field, const std::string& message) {
                    errors.push_back({m.file, field.empty() ? m.path : JsonPointerAppend(m.path, field), message});
                });
            m.component->CheckSetUp(check);
        }
    if (errors.size() != before) return std::nullopt;
    return built;
}

void Engine::Adopt(Built& built, GameObject* parent) {
    // Every object is registered before the first one is activated, so an Awake can already look
    // up components of objects further down. The pointers in `roots` stay valid, as only ownership
    // moves.
    for (auto& o : built.objects) {
        GameObject* raw = o.get();
        objects.push_back(std::move(o));
        Register(raw);
    }
    if (parent)
        for (GameObject* r : built.roots) {
            r->xf.parentObject = parent;
            parent->xf.kids.push_back(r);
            r->xf.Changed();
        }
    HierarchyChanged();
    for (GameObject* r : built.roots)
        if (IsLive(*r) && r->activeInHierarchy()) Activate(r);
}

GameObject* Engine::Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation, Transform* parent) {
    if (!prefab.data) {
        Log::Error("Instantiate: the template is not set", "object");
        return nullptr;
    }
    std::vector<ContentError> errors;
    auto built = BuildAll({prefab.data.get()}, errors);
    if (!built || built->roots.empty()) {
        for (const auto& e : errors) Log::Error(e.ToString(), "object");
        return nullptr;
    }
    GameObject* root = built->roots.front();
    // The pose is set before the creation steps run, so they see where they are.
    if (parent) {
        root->xf.parentObject = &parent->gameObject();
        // The pose is given in world space and turned into the parent's space. With the parent
        // turned 90 degrees about Y and the same rotation asked for, the local rotation comes out
        // as identity.
        root->xf.localPos = parent->InverseTransformPoint(position);
        root->xf.localRot = (parent->rotation().Inverse() * rotation).Normalized();
        // Cleared again because Adopt makes the real link, setting the parent and the parent's
        // child list together.
        root->xf.parentObject = nullptr;
    } else {
        root->xf.localPos = position;
        root->xf.localRot = rotation;
    }
    root->xf.Changed();
    HierarchyChanged();
    Built b = std::move(*built);
    Adopt(b, parent ? &parent->gameObject() : nullptr);
    // A creation step may have destroyed the root already; the pointer still holds, since freeing
    // waits for FreeDestroyed.
    return root;
}

// ---- scenes ----

void Engine::LoadScene(const std::string& name) { pendingScene = name; }

std::vector<ContentError> Engine::LoadSceneNow(const std::string& name) {
    std::vector<ContentError> errors;
    // Old objects are freed inside this call, which would pull them from under RunFrame's loops;
    // hence the rule to call it only between frames.
    PerformSceneLoad(name, errors);
    return errors;
}

std::vector<ContentError> Engine::ValidateScene(const std::string& name) {
    std::vector<ContentError> errors;
    auto scene = library.LoadScene(name, errors);
    if (!scene) return errors;
    std::vector<const ObjectData*> roots;
    for (const auto& o : scene->objects) roots.push_back(&o);
    BuildAll(roots, errors);  // built objects are dropped unadopted: no callback has run
    return errors;
}

void Engine::PerformSceneLoad(const std::string& name, std::vector<ContentError>& errors) {
    auto scene = library.LoadScene(name, errors);
    if (!scene) return;
    std::vector<const ObjectData*> roots;
    for (const auto& o : scene->objects) roots.push_back(&o);
    // The new scene is built in full before the old one is touched, so a load with faults leaves
    // the current scene running.
    auto built = BuildAll(roots, errors);
    if (!built) return;
    for (const auto& o : objects)
        if (IsLive(*o) && !o->xf.parentObject && !o->persistent) Destroy(o.get());
    // Routines of destroyed objects must end before their objects are freed, and the old scene is
    // gone before the new objects' creation steps run.
    scheduler.Collect();
    FreeDestroyed();
    sceneName = name;
    Adopt(*built, nullptr);
    for (auto& s : systems) s.system->SceneLoaded(name);
    if (onSceneLoaded) onSceneLoaded(name);
}

// ---- frame ----

void Engine::RunStarts() {
    // Index loop: a start step may make objects whose starts also run now.
    for (size_t i = 0; i < startQueue.size(); ++i) {
        Component* c = startQueue[i];
        if (!c->IsAlive()) continue;
        // Cleared before the checks below, so a component skipped for being disabled can be queued
        // again by EnableComponent.
        c->startQueued = false;
        if (c->started) continue;
        if (!c->isActiveAndEnabled()) continue;  // queued again when next enabled
        c->started = true;
        Guarded(c, "Start", [&] { c->Start(); });
    }
    startQueue.clear();
}

void Engine::RunFrame(double realDeltaSeconds) {
    frameRunning = true;
    // In real time only game time is clamped: with the default limit of 0.1, a stall of 0.5 s adds
    // 0.1 to `time` and 0.5 to `realTime`.
    double dt = options.fixedFrameStep ? options.frameStepSeconds
                                       : std::clamp(realDeltaSeconds, 0.0, options.maxDeltaTime);
    double realDt = options.fixedFrameStep ? dt : std::max(realDeltaSeconds, 0.0);
    // Asked with the number of the coming frame. A value it returns replaces both steps and is not
    // clamped.
    if (frameStepOverride)
        if (auto o = frameStepOverride(clock.frameCount + 1)) dt = realDt = *o;
    clock.frameCount++;
    clock.deltaTime = dt;
    clock.time += dt;
    clock.realTime += realDt;
    scheduler.SetNow(clock.time, clock.frameCount);

    // 1. input
    frameEvents.clear();
    if (inputSource) inputSource->Poll(clock.frameCount, frameEvents);
    inputState.BeginFrame(frameEvents, clock.realTime);
    if (onInputSampled) onInputSampled(clock.frameCount, dt, frameEvents);

    // 2. start steps
    RunStarts();

    // 3. fixed steps
    fixedAccumulator += dt;
    int steps = 0;
    const double fixedDt = clock.fixedDeltaTime;
    // The slack absorbs rounding. At 1/60 s frames and 0.02 s steps, frame 1 runs no step and
    // frames 2 to 6 run one each; by frame 6 the remainder is 0.02 only up to rounding, and
    // without the slack that step could slip a frame.
    while (fixedAccumulator + 1e-9 >= fixedDt && steps < 8) {
        fixedAccumulator -= fixedDt;
        ++steps;
        clock.fixedStepCount++;
        const size_t n = fixedUpdaters.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = fixedUpdaters[i];
            if (c->started && c->isActiveAndEnabled()) Guarded(c, "FixedUpdate", [&] { c->FixedUpdate(); });
        }
        for (auto& s : systems) s.system->FixedStep(fixedDt);
    }
    // A frame step of 0.5 s runs 8 steps of 0.02 s, or 0.16 s, and the remaining 0.34 s is
    // dropped.
    if (steps == 8) fixedAccumulator = 0;  // a long stall does not snowball

    // 4. per-frame callbacks
    {
        const size_t n = updaters.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = updaters[i];
            // Components made during this frame have not started, so they wait for the next
            // frame's RunStarts. Resting skips only Update; fixed and late callbacks still come.
            if (c->started && !c->updateResting && c->isActiveAndEnabled()) Guarded(c, "Update", [&] { c->Update(); });
        }
    }
    // 5. routines
    scheduler.RunUpdateStep();
    // 6. late-frame callbacks
    {
        const size_t n = lateUpdaters.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = lateUpdaters[i];
            if (c->started && c->isActiveAndEnabled()) Guarded(c, "LateUpdate", [&] { c->LateUpdate(); });
        }
    }
    // 7. render
    for (auto& s : systems) s.system->Render();
    // 8. end-of-frame routines
    scheduler.RunEndOfFrameStep();
    // 9. free and load
    scheduler.Collect();
    FreeDestroyed();
    frameRunning = false;
    if (pendingScene) {
        std::string name = std::move(*pendingScene);
        // Emptied before the load, so a callback that asks for another scene while this one loads
        // is kept for the end of the next frame.
        pendingScene.reset();
        std::vector<ContentError> errors;
        PerformSceneLoad(name, errors);
        for (const auto& e : errors) Log::Error(e.ToString(), "scene");
        sceneLoadErrors = std::move(errors);
    }
}

void Engine::FreeDestroyed() {
    if (!anyDestroyed) return;
    anyDestroyed = false;
    ++sceneChanges;
    // The raw-pointer lists are purged first, because their tests read the component and must run
    // while its memory still exists.
    for (auto& list : typeLists)
        if (list) std::erase_if(list->entries, [](const TypeEntry& e) { return !e.component->IsAlive(); });
    for (auto* list : {&updaters, &lateUpdaters, &fixedUpdaters})
        std::erase_if(*list, [](Component* c) { return !c->IsAlive(); });
    std::erase_if(startQueue, [](Component* c) { return !c->IsAlive(); });
    // Unlink dead children from live parents before freeing them.
    for (auto& o : objects) {
        if (o->IsAlive()) {
            std::erase_if(o->xf.kids, [](GameObject* k) { return !k->IsAlive(); });
            // Frees components destroyed on their own; those of a dead object go with it below.
            std::erase_if(o->comps, [](const std::unique_ptr<Component>& c) { return !c->IsAlive(); });
        }
    }
    std::erase_if(objects, [](const std::unique_ptr<GameObject>& o) { return !o->IsAlive(); });
}

void Engine::Step(int frames) {
    for (int i = 0; i < frames; ++i) RunFrame();
}

bool Engine::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    double end = clock.time + maxSeconds;
    // The condition is tested before the first frame and before the time limit, so one that comes
    // true on the last frame still counts. Time must advance for the limit to be reached:
    // RunFrame() passes 0 real seconds, so this relies on fixed steps or an override.
    while (!done()) {
        if (clock.time >= end) return false;
        RunFrame();
    }
    return true;
}

void Engine::RunFor(double seconds) {
    // The small margin stops an extra frame: 60 steps of 1/60 s may add up to slightly less than
    // 1, which would otherwise call for a 61st.
    double end = clock.time + seconds - 1e-9;
    while (clock.time < end) RunFrame();
}

}  // namespace engine
