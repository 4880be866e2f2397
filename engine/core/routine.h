#pragma once
// Routines: C++20 coroutines that wait on game time, frames or each other.
//
//   Routine Blink() {
//       co_await WaitForSeconds{0.2};
//       ...
//       co_await FlyIn();            // runs FlyIn as part of this routine
//   }
//   StartRoutine(Blink());           // runs at once up to the first wait
//
// A Routine is lazy and move-only until a component starts it; from then on it
// belongs to that component and ends with it. Stopped routines are never
// resumed again; their frames are freed at the end of the frame, never from
// inside themselves.
//
// Parenting is explicit. `co_await StartChild(Sparkle())` makes Sparkle a child
// of the running routine: it ends when its parent ends (finishes, is stopped,
// or its owner goes), and its own children with it. A plain StartRoutine() from
// inside a routine is not a child: event handlers run inside routines all the
// time, and what they start must outlive the routine that happened to call them.
//
// A routine started with BoundTo{object} also ends when that object is
// destroyed; it is never resumed after that. Every started routine carries a
// name (where it was started, or one given) for the component's listing.
//
//   RoutineHandle glow = co_await StartChild(Glow(), BoundTo{tile});
//   bool lit = co_await WaitUntil{[&] { return LitCount() == 16; }, 3.0};  // false: 3 s passed first
//   size_t first = co_await WaitForAny{glow, hint};                        // index of the one that ended
//   co_await WaitForAll{glow, hint};
//   bool done = co_await WithTimeout{2.0, FadeOut()};                      // false: stopped at 2 s

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Component;
class RoutineScheduler;
struct LifeToken;
struct StartChild;
struct WaitForAny;
struct WaitForAll;
struct WithTimeout;

namespace detail {
struct RoutineTask;
}

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        detail::RoutineTask* task = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr exception;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : handle(std::exchange(o.handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle = std::exchange(o.handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool IsValid() const { return static_cast<bool>(handle); }

    /// Awaiting a routine runs it inside the awaiting one and resumes when it ends.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume();
    };
    ChildAwaiter operator co_await() && noexcept { return ChildAwaiter{handle}; }

private:
    friend class RoutineScheduler;
    explicit Routine(Handle h) : handle(h) {}
    void Reset() {
        if (handle) handle.destroy();
        handle = {};
    }
    Handle handle;
};

/// Refers to a started routine; empty once it has ended and been collected.
class RoutineHandle {
public:
    RoutineHandle() = default;
    /// True while the routine has neither finished nor been stopped.
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    bool operator==(const RoutineHandle& o) const { return !task.owner_before(o.task) && !o.task.owner_before(task); }
    /// The name it was started with ("" once it has been collected).
    std::string Name() const;

    /// Awaiting a handle waits until that routine ends or is stopped.
    struct Awaiter {
        std::weak_ptr<detail::RoutineTask> other;
        bool await_ready() const noexcept;
        void await_suspend(Routine::Handle h);
        void await_resume() noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{task}; }

private:
    friend class RoutineScheduler;
    friend struct WaitForAny;
    friend struct WaitForAll;
    friend struct WithTimeout;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineTask> t) : task(std::move(t)) {}
    std::weak_ptr<detail::RoutineTask> task;
};

/// A routine's name for the log, from where it was started: "Class::Function:line".
std::string RoutineNameAt(const std::source_location& where);

/// Ties a routine to a second object (Ref<T> or T*): it ends when that one is destroyed, or never starts.
struct BoundTo {
    std::weak_ptr<LifeToken> life;
    template <class Target>
    explicit BoundTo(const Target& target) {
        if constexpr (std::is_null_pointer_v<Target>) {
        } else if constexpr (requires { target.Get(); }) {
            if (auto* p = target.Get()) life = p->LifeHandle();
        } else {
            if (target && target->IsAlive()) life = target->LifeHandle();
        }
    }
};

/// Resumes once the game clock is later than now + seconds.
struct WaitForSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() noexcept {}
};

/// Resumes in the next frame's routine step.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() noexcept {}
};

/// Resumes after this frame has been rendered.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() noexcept {}
};

/// Reads the game clock from inside a routine without waiting: `double now = co_await GameTime{};`
struct GameTime {
    double now = 0;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) noexcept;
    double await_resume() const noexcept { return now; }
};

/// Resumes in the first routine step in which `predicate` holds (now if it does); false after timeoutSeconds.
struct WaitUntil {
    std::function<bool()> predicate;
    double timeoutSeconds = std::numeric_limits<double>::infinity();

    bool await_ready();
    void await_suspend(Routine::Handle h);
    bool await_resume() const noexcept;

    bool met = false;
    detail::RoutineTask* task = nullptr;
};

/// Starts a routine now as a child of the running one (ends with it) and gives its handle without waiting.
struct StartChild {
    StartChild(Routine r, std::source_location where = std::source_location::current())
        : routine(std::move(r)), name(RoutineNameAt(where)) {}
    StartChild(Routine r, std::string routineName) : routine(std::move(r)), name(std::move(routineName)) {}
    StartChild(Routine r, BoundTo b, std::source_location where = std::source_location::current())
        : routine(std::move(r)), bound(std::move(b)), name(RoutineNameAt(where)) {}
    StartChild(Routine r, BoundTo b, std::string routineName)
        : routine(std::move(r)), bound(std::move(b)), name(std::move(routineName)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h);
    RoutineHandle await_resume() noexcept { return std::move(started); }

    Routine routine;
    std::optional<BoundTo> bound;
    std::string name;
    RoutineHandle started;
};

/// Resumes in the first routine step by which any of them ended (now if one has, or none given): its index.
struct WaitForAny {
    WaitForAny(std::initializer_list<RoutineHandle> handles) : routines(handles) {}
    explicit WaitForAny(std::vector<RoutineHandle> handles) : routines(std::move(handles)) {}

    bool await_ready() noexcept;
    void await_suspend(Routine::Handle h);
    size_t await_resume() const noexcept;

    std::vector<RoutineHandle> routines;
    size_t ended = 0;
    detail::RoutineTask* task = nullptr;
};

/// Resumes in the first routine step by which all of them ended, finished or stopped (now if they have).
struct WaitForAll {
    WaitForAll(std::initializer_list<RoutineHandle> handles) : routines(handles) {}
    explicit WaitForAll(std::vector<RoutineHandle> handles) : routines(std::move(handles)) {}

    bool await_ready() const noexcept;
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}

    std::vector<RoutineHandle> routines;
};

/// Waits for a routine (a Routine starts as a child) at most `seconds`, then stops it: true if it finished.
struct WithTimeout {
    WithTimeout(double s, RoutineHandle h) : seconds(s), target(std::move(h)) {}
    WithTimeout(double s, Routine r, std::source_location where = std::source_location::current())
        : seconds(s), routine(std::move(r)), name(RoutineNameAt(where)) {}

    bool await_ready() noexcept;
    bool await_suspend(Routine::Handle h);
    bool await_resume();

    double seconds = 0;
    RoutineHandle target;
    Routine routine;
    std::string name;
    detail::RoutineTask* task = nullptr;
};

namespace detail {

enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, Routine, Predicate, Ready };

struct RoutineTask {
    // What every routine step reads of every routine first, together.
    WaitKind wait = WaitKind::None;
    bool finished = false;
    bool stopped = false;
    bool hasBound = false;
    double due = 0;
    uint64_t frame = 0;
    uint64_t seq = 0;
    RoutineScheduler* scheduler = nullptr;
    std::coroutine_handle<> current;
    Component* owner = nullptr;
    Routine root;
    std::weak_ptr<LifeToken> bound;
    std::string ownerName;  // for error lines; the owner may be gone when a failure is logged
    std::string name;       // where it was started, for listings
    /// Routines waiting on this one, each with the wait it registered for: an entry left from an
    /// earlier wait (one of several in a wait for any) must not release a later one.
    struct Waiter {
        std::weak_ptr<RoutineTask> task;
        uint64_t seq = 0;
    };
    std::vector<Waiter> waiters;
    std::vector<std::weak_ptr<RoutineTask>> children;
    // What this routine waits on: the predicate of a WaitUntil; the routines of a routine wait
    // (released by any of them, or only once all ended), and how it went.
    std::function<bool()> predicate;
    std::vector<std::weak_ptr<RoutineTask>> awaited;
    bool awaitAll = false;
    bool waitMet = false;
    size_t endedIndex = 0;
    std::weak_ptr<RoutineTask> self;

    bool Ended() const { return finished || stopped; }
    /// Bound to an object that is gone.
    bool BoundDead() const;
    /// Neither ended nor bound to a dead object.
    bool Live() const { return !Ended() && !BoundDead(); }
    void Suspend(std::coroutine_handle<> h, WaitKind kind, double dueTime = 0);
    /// Waits on other routines: released when any (or all) of them ended, or at `dueTime`.
    void WaitOn(std::coroutine_handle<> h, std::vector<std::weak_ptr<RoutineTask>> others, bool all,
                double dueTime = std::numeric_limits<double>::infinity());
    void End();
};

}  // namespace detail

/// Owns every started routine and resumes them in the frame's routine steps.
class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    /// Starts `routine` for `owner`, running it at once up to its first wait. With `bound`, it also
    /// ends when that object is destroyed (and does not start if it is already gone).
    RoutineHandle Start(Routine routine, Component* owner, std::vector<std::weak_ptr<detail::RoutineTask>>& ownerList,
                        std::string ownerName, std::string name = {}, const BoundTo* bound = nullptr);
    /// Starts `routine` as a child of `parent`, owned by the parent's owner.
    RoutineHandle StartChildOf(detail::RoutineTask& parent, Routine routine, std::string name,
                               const BoundTo* bound = nullptr);
    /// Names of the running routines in `ownerList` and of their children ("parent > child").
    static std::vector<std::string> Describe(const std::vector<std::weak_ptr<detail::RoutineTask>>& ownerList);
    /// Stops a routine; it is never resumed again. Does nothing for an ended one.
    void Stop(const RoutineHandle& handle);
    void Stop(const std::shared_ptr<detail::RoutineTask>& task);
    /// Stops the routine only if `owner` started it.
    void StopOwned(const RoutineHandle& handle, const Component* owner);

    /// Sets the clock the time waits read, and the frame counter.
    void SetNow(double time, uint64_t frame) {
        now = time;
        currentFrame = frame;
    }
    double Now() const { return now; }
    uint64_t CurrentFrame() const { return currentFrame; }

    /// Resumes routines whose time or next-frame wait has ended, in the order they began waiting.
    void RunUpdateStep();
    /// Resumes routines waiting for the end of this frame.
    void RunEndOfFrameStep();
    /// Frees the frames of ended routines. Call only outside any routine.
    void Collect();
    /// Stops and frees everything.
    void Clear();

    size_t Count() const { return tasks.size(); }
    uint64_t NextSeq() { return nextSeq++; }

private:
    std::shared_ptr<detail::RoutineTask> NewTask(Routine routine, Component* owner, std::string ownerName,
                                                 std::string name, const BoundTo* bound);
    void Resume(detail::RoutineTask& task);
    /// Stops routines whose bound object is gone.
    void StopDeadBound();
    /// Whether a WaitUntil is over: its predicate holds or its time ran out.
    bool PredicateDue(detail::RoutineTask& task);
    void Fail(detail::RoutineTask& task, std::exception_ptr e);
    /// Resumes a batch in the order its routines began waiting, skipping any that changed meanwhile.
    void ResumeInOrder(std::vector<detail::RoutineTask*>& batch);

    std::vector<std::shared_ptr<detail::RoutineTask>> tasks;
    // The bound ones among them, so that the checks for gone objects walk only these.
    std::vector<detail::RoutineTask*> boundTasks;
    double now = 0;
    uint64_t currentFrame = 0;
    uint64_t nextSeq = 1;
};

}  // namespace engine
