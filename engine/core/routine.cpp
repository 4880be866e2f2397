#include "engine/core/routine.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {

namespace detail {

void RoutineTask::Suspend(std::coroutine_handle<> h, WaitKind kind, double dueTime) {
    current = h;
    wait = kind;
    due = dueTime;
    frame = scheduler->CurrentFrame();
    seq = scheduler->NextSeq();
}

void RoutineTask::End() {
    wait = WaitKind::None;
    for (auto& w : waiters) {
        auto t = w.lock();
        if (t && !t->Ended() && t->wait == WaitKind::Routine) {
            t->wait = WaitKind::Ready;
            t->seq = scheduler->NextSeq();
        }
    }
    waiters.clear();
}

}  // namespace detail

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.task) {
        p.task->finished = true;
        p.task->End();
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
    child.promise().task = parent.promise().task;
    child.promise().continuation = parent;
    return child;
}

void Routine::ChildAwaiter::await_resume() {
    if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
}

bool RoutineHandle::IsRunning() const {
    auto t = task.lock();
    return t && !t->Ended();
}

bool RoutineHandle::Awaiter::await_ready() const noexcept {
    auto t = other.lock();
    return !t || t->Ended();
}

void RoutineHandle::Awaiter::await_suspend(Routine::Handle h) {
    auto* self = h.promise().task;
    self->Suspend(h, detail::WaitKind::Routine);
    if (auto t = other.lock()) t->waiters.push_back(self->self);
}

void WaitForSeconds::await_suspend(Routine::Handle h) {
    auto* t = h.promise().task;
    t->Suspend(h, detail::WaitKind::Seconds, t->scheduler->Now() + seconds);
}

bool GameTime::await_suspend(Routine::Handle h) noexcept {
    now = h.promise().task->scheduler->Now();
    return false;  // carry on at once
}

void NextFrame::await_suspend(Routine::Handle h) { h.promise().task->Suspend(h, detail::WaitKind::NextFrame); }

void EndOfFrame::await_suspend(Routine::Handle h) { h.promise().task->Suspend(h, detail::WaitKind::EndOfFrame); }

RoutineScheduler::RoutineScheduler() = default;
RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineHandle RoutineScheduler::Start(Routine routine, Component* owner,
                                      std::vector<std::weak_ptr<detail::RoutineTask>>& ownerList,
                                      std::string ownerName) {
    if (!routine.IsValid()) return {};
    auto task = std::make_shared<detail::RoutineTask>();
    task->scheduler = this;
    task->owner = owner;
    task->ownerName = std::move(ownerName);
    task->root = std::move(routine);
    task->root.handle.promise().task = task.get();
    task->current = task->root.handle;
    task->self = task;
    tasks.push_back(task);
    // Drop references to owner tasks that have ended, so long-lived owners do not grow a list.
    std::erase_if(ownerList, [](const std::weak_ptr<detail::RoutineTask>& w) {
        auto t = w.lock();
        return !t || t->Ended();
    });
    ownerList.push_back(task);
    Resume(*task);
    return RoutineHandle(task);
}

void RoutineScheduler::Stop(const RoutineHandle& handle) { Stop(handle.task.lock()); }

void RoutineScheduler::StopOwned(const RoutineHandle& handle, const Component* owner) {
    auto t = handle.task.lock();
    if (t && t->owner == owner) Stop(t);
}

void RoutineScheduler::Stop(const std::shared_ptr<detail::RoutineTask>& task) {
    if (!task || task->Ended()) return;
    task->stopped = true;
    task->End();
}

void RoutineScheduler::Resume(detail::RoutineTask& task) {
    if (task.Ended()) return;
    task.wait = detail::WaitKind::None;
    task.current.resume();
    auto& promise = task.root.handle.promise();
    if (promise.exception) {
        std::exception_ptr e = std::exchange(promise.exception, nullptr);
        std::string what = "unknown error";
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            what = ex.what();
        } catch (...) {
        }
        Log::Error("Routine of " + task.ownerName + " failed: " + what, "routine");
        if (!task.Ended()) {
            task.finished = true;
            task.End();
        }
    }
}

void RoutineScheduler::ResumeInOrder(std::vector<detail::RoutineTask*>& batch) {
    std::sort(batch.begin(), batch.end(),
              [](const detail::RoutineTask* a, const detail::RoutineTask* b) { return a->seq < b->seq; });
    // Remember the wait each was picked for: a routine resumed earlier in the pass may stop a
    // later one or make it wait afresh, and then it must not be resumed in this pass.
    std::vector<uint64_t> seqs;
    seqs.reserve(batch.size());
    for (auto* t : batch) seqs.push_back(t->seq);
    for (size_t i = 0; i < batch.size(); ++i) {
        if (batch[i]->Ended() || batch[i]->seq != seqs[i]) continue;
        Resume(*batch[i]);
    }
}

void RoutineScheduler::RunUpdateStep() {
    std::vector<detail::RoutineTask*> batch;
    for (auto& task : tasks) {
        auto* t = task.get();
        if (t->Ended()) continue;
        if ((t->wait == detail::WaitKind::Seconds && now > t->due) ||
            (t->wait == detail::WaitKind::NextFrame && t->frame < currentFrame) || t->wait == detail::WaitKind::Ready)
            batch.push_back(t);
    }
    ResumeInOrder(batch);
    // Routines released by others that ended during this step resume in the same step.
    for (int guard = 0; guard < 1000; ++guard) {
        batch.clear();
        for (auto& t : tasks)
            if (!t->Ended() && t->wait == detail::WaitKind::Ready) batch.push_back(t.get());
        if (batch.empty()) break;
        ResumeInOrder(batch);
    }
}

void RoutineScheduler::RunEndOfFrameStep() {
    std::vector<detail::RoutineTask*> batch;
    for (auto& t : tasks)
        if (!t->Ended() && t->wait == detail::WaitKind::EndOfFrame) batch.push_back(t.get());
    ResumeInOrder(batch);
}

void RoutineScheduler::Collect() {
    std::erase_if(tasks, [](const std::shared_ptr<detail::RoutineTask>& t) { return t->Ended(); });
}

void RoutineScheduler::Clear() {
    for (auto& t : tasks) {
        t->stopped = true;
        t->waiters.clear();
    }
    // Destroying a frame may destroy routines held inside it; none of them is running now.
    tasks.clear();
}

}  // namespace engine
