#pragma once
// The event bus of the app root. The level script's side (triggers in, screen
// changes and actions out) and the level's side never see each other; both
// talk to these lists.
//
// A handler is a target plus one of its operations. Adding appends; removing
// takes out the last equal handler, so a subscriber may build a fresh handler
// for the remove call. Raising walks a snapshot of the list: a handler that
// subscribes or unsubscribes during a delivery changes only later deliveries.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "game/core/level_content.h"

namespace game {

/// A bound operation: a target and a function called with it.
template <class... Args>
class EventHandler {
public:
    using Invoke = void (*)(void* target, Args... args);

    EventHandler() = default;
    /// A handler calling `invoke(target, args...)`. Equal to another with the same target and function.
    EventHandler(void* target, Invoke invoke) : target(target), invoke(invoke) {}

    /// A handler calling member `Method` on `target`. Build the remove handler the same way as the
    /// added one (same `T`): the pair of target and operation is what makes them equal.
    template <auto Method, class T>
    static EventHandler Bind(T* target) {
        EventHandler h(static_cast<void*>(target), &CallMember<T, Method>);
        if constexpr (std::is_base_of_v<engine::Object, T>) {
            h.life = static_cast<const engine::Object*>(target)->LifeHandle();
            h.tracksLife = true;
        }
        return h;
    }

    /// Same target and same operation.
    bool operator==(const EventHandler& o) const { return target == o.target && invoke == o.invoke; }

    /// False once a bound engine object has been destroyed: a snapshot taken before its
    /// destruction never calls into it.
    bool IsTargetAlive() const {
        if (!tracksLife) return true;
        auto token = life.lock();
        return token && token->alive;
    }

    /// Calls the operation on the target.
    void operator()(Args... args) const { invoke(target, args...); }

private:
    template <class T, auto Method>
    static void CallMember(void* t, Args... args) {
        (static_cast<T*>(t)->*Method)(args...);
    }

    void* target = nullptr;
    Invoke invoke = nullptr;
    std::weak_ptr<engine::LifeToken> life;
    bool tracksLife = false;
};

/// One event's handler list.
template <class Handler>
class Event;

template <class... Args>
class Event<EventHandler<Args...>> {
public:
    using Handler = EventHandler<Args...>;

    /// Appends `handler`; the same handler may stand in the list more than once.
    void Add(const Handler& handler) {
        auto next = std::make_shared<std::vector<Handler>>(*handlers);
        next->push_back(handler);
        handlers = std::move(next);
    }
    /// Removes the last handler equal to `handler`; nothing when there is none.
    void Remove(const Handler& handler) {
        const auto& current = *handlers;
        for (size_t i = current.size(); i-- > 0;) {
            if (!(current[i] == handler)) continue;
            auto next = std::make_shared<std::vector<Handler>>(current);
            next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
            handlers = std::move(next);
            return;
        }
    }
    /// Calls every handler of the list as it is now, in order. A handler's exception stops the
    /// delivery and reaches the caller.
    void Raise(Args... args) const {
        // The snapshot keeps this delivery's list alive while handlers replace `handlers`.
        std::shared_ptr<const std::vector<Handler>> snapshot = handlers;
        for (const Handler& h : *snapshot)
            if (h.IsTargetAlive()) h(args...);
    }
    /// Number of handlers in the list now.
    size_t Count() const { return handlers->size(); }

private:
    // Shared, never changed in place: a delivery in progress holds the list it started with.
    std::shared_ptr<const std::vector<Handler>> handlers = std::make_shared<const std::vector<Handler>>();
};

/// A handler that stands in an event's list for as long as the subscription lives: it leaves the
/// list when the subscription ends (destroyed, ended or moved over). An event whose owner is gone
/// first is left alone; it went with its owner. Move-only.
class Subscription {
public:
    Subscription() = default;
    /// Adds `handler` to `event`, which belongs to `owner` (the object whose member it is).
    template <class... Args>
    Subscription(const engine::Object& owner, Event<EventHandler<Args...>>& event, EventHandler<Args...> handler)
        : owner(owner.LifeHandle()), leave([&event, handler] { event.Remove(handler); }) {
        event.Add(handler);
    }
    Subscription(Subscription&& other) noexcept
        : owner(std::move(other.owner)), leave(std::exchange(other.leave, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            End();
            owner = std::move(other.owner);
            leave = std::exchange(other.leave, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { End(); }

    /// Takes the handler out of the list now; nothing once ended.
    void End() {
        if (!leave) return;
        const auto token = owner.lock();
        if (token && token->alive) leave();
        leave = nullptr;
    }
    /// True until it has ended.
    bool IsActive() const { return static_cast<bool>(leave); }

private:
    std::weak_ptr<engine::LifeToken> owner;
    std::function<void()> leave;
};

using TriggerCreated = EventHandler<TriggerType, const std::vector<std::string>&>;
using SceneChangeRequested = EventHandler<const std::string&>;
using ScreenChangeRequested = EventHandler<const ScreenChange&>;
using ScreenChangeFinishedTyping = EventHandler<const ScreenChange&>;
using ActionStarted = EventHandler<const std::string&>;
using LevelStarted = EventHandler<const std::string&, const SceneFlow&, bool>;
using LevelFinished = EventHandler<const std::string&, int32_t>;

/// The app root's event bus. Main thread only.
class EventManager : public engine::Component {
public:
    Event<TriggerCreated> OnTriggerCreated;
    Event<SceneChangeRequested> OnSceneChangeRequested;
    Event<ScreenChangeRequested> OnScreenChangeRequested;
    Event<ScreenChangeFinishedTyping> OnScreenChangeFinishedTyping;
    Event<ActionStarted> OnActionStarted;
    Event<LevelStarted> OnLevelStarted;
    Event<LevelFinished> OnLevelFinished;

    /// Logs "Trigger created - <type> - <p1>,<p2>" and raises OnTriggerCreated.
    void CreateTrigger(TriggerType triggerType, const std::vector<std::string>& parameters = {});
    /// Raises OnSceneChangeRequested.
    void RequestSceneChange(const std::string& sceneName);
    /// Raises OnScreenChangeRequested; `screenChange` must outlive the delivery.
    void RequestScreenChange(const ScreenChange& screenChange);
    /// Raises OnScreenChangeFinishedTyping.
    void FinishScreenChangeTyping(const ScreenChange& screenChange);
    /// Raises OnActionStarted.
    void StartAction(const std::string& action);
    /// Raises OnLevelStarted.
    void StartLevel(const std::string& name, const SceneFlow& sceneFlow, bool isPlayable);
    /// Raises OnLevelFinished with the whole seconds played.
    void FinishLevel(const std::string& name, int32_t durationSeconds);

    /// The log line CreateTrigger writes.
    static std::string TriggerLogLine(TriggerType triggerType, const std::vector<std::string>& parameters);
};

}  // namespace game
