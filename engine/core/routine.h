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

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Component;
class RoutineScheduler;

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
    explicit RoutineHandle(std::weak_ptr<detail::RoutineTask> t) : task(std::move(t)) {}
    std::weak_ptr<detail::RoutineTask> task;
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

namespace detail {

enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, Routine, Ready };

struct RoutineTask {
    RoutineScheduler* scheduler = nullptr;
    Component* owner = nullptr;
    std::string ownerName;  // for error lines; the owner may be gone when a failure is logged
    Routine root;
    std::coroutine_handle<> current;
    WaitKind wait = WaitKind::None;
    double due = 0;
    uint64_t frame = 0;
    uint64_t seq = 0;
    bool finished = false;
    bool stopped = false;
    std::vector<std::weak_ptr<RoutineTask>> waiters;
    std::weak_ptr<RoutineTask> self;

    bool Ended() const { return finished || stopped; }
    void Suspend(std::coroutine_handle<> h, WaitKind kind, double dueTime = 0);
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

    /// Starts `routine` for `owner`, running it at once up to its first wait.
    RoutineHandle Start(Routine routine, Component* owner, std::vector<std::weak_ptr<detail::RoutineTask>>& ownerList,
                        std::string ownerName);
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
    void Resume(detail::RoutineTask& task);
    /// Resumes a batch in the order its routines began waiting, skipping any that changed meanwhile.
    void ResumeInOrder(std::vector<detail::RoutineTask*>& batch);

    std::vector<std::shared_ptr<detail::RoutineTask>> tasks;
    double now = 0;
    uint64_t currentFrame = 0;
    uint64_t nextSeq = 1;
};

}  // namespace engine
