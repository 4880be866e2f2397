/*
 * Runs coroutines as tasks that wait on time, frames, conditions or each other. Starting a routine
 * wraps it in a RoutineTask and runs it at once up to its first wait; awaiters record that wait on
 * the task, and the update and end-of-frame steps resume those whose wait is over, in seq order.
 * Ending a task readies its waiters and ends its children, but the task stays listed until Collect
 * or Clear drops it. Shared state has no locking, so all calls belong on one thread.
 */
#include "engine/core/routine.h"

#include <algorithm>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace engine {

namespace detail {

// Covers both a life record that is gone and one still held somewhere but marked not alive. A task
// that was never bound is not dead by this test.
bool RoutineTask::BoundDead() const {
    if (!hasBound) return false;
    auto life = bound.lock();
    return !life || !life->alive;
}

// h may be an inner coroutine the root is awaiting, so it is kept apart from root. The new seq
// both orders resumption and identifies this one wait, letting others notice that the task has
// since moved on.
void RoutineTask::Suspend(std::coroutine_handle<> h, WaitKind kind, double dueTime) {
    current = h;
    wait = kind;
    due = dueTime;
    frame = scheduler->CurrentFrame();
    seq = scheduler->NextSeq();
}

// Suspend must come first, because each waiter entry stores the seq it assigns. Routines already
// gone get no entry, so callers check beforehand that something is still running; otherwise only
// the due time could end the wait.
void RoutineTask::WaitOn(std::coroutine_handle<> h, std::vector<std::weak_ptr<RoutineTask>> others, bool all,
                         double dueTime) {
    Suspend(h, WaitKind::Routine, dueTime);
    awaited = std::move(others);
    awaitAll = all;
    waitMet = false;
    endedIndex = 0;
    for (auto& w : awaited)
        if (auto t = w.lock()) t->waiters.push_back({self, seq});
}

// Callers set finished or stopped first, as the checks below read those flags. Waiters are only
// marked Ready here, not resumed, so ending a task never runs another routine's code from inside
// this call.
void RoutineTask::End() {
    wait = WaitKind::None;
    auto released = std::move(waiters);
    waiters.clear();
    for (auto& w : released) {
        auto t = w.task.lock();
        // Skips entries from an old wait: a task that registered at seq 5, timed out and now waits
        // at seq 9 must not be woken by the entry holding 5.
        if (!t || t->Ended() || t->wait != WaitKind::Routine || t->seq != w.seq) continue;
        if (t->awaitAll) {
            // This task is in the list too, and one already collected locks to null and counts as
            // ended.
            bool allEnded = std::all_of(t->awaited.begin(), t->awaited.end(), [](const std::weak_ptr<RoutineTask>& a) {
                auto o = a.lock();
                return !o || o->Ended();
            });
            if (!allEnded) continue;
        } else {
            for (size_t i = 0; i < t->awaited.size(); ++i)
                if (t->awaited[i].lock().get() == this) {
                    t->endedIndex = i;
                    break;
                }
        }
        // True if this routine finished, false if it was stopped. When waiting for all, only the
        // last one to end decides it.
        t->waitMet = finished;
        t->wait = WaitKind::Ready;
        // The new seq queues waiters in the order they were released.
        t->seq = scheduler->NextSeq();
    }
    // Children end with their parent, however it ended, and theirs with them.
    auto kids = std::move(children);
    children.clear();
    for (auto& c : kids) {
        auto k = c.lock();
        if (k && !k->Ended()) {
            // Marked stopped, not finished, so whoever waits on the child sees that it was cut
            // short.
            k->stopped = true;
            k->End();
        }
    }
}

}  // namespace detail

std::string RoutineNameAt(const std::source_location& where) {
    std::string_view f = where.function_name();
    // Cut the parameter list: the first '(' outside brackets that does not open "(anonymous namespace)".
    constexpr std::string_view anon = "(anonymous namespace)";
    int depth = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '<' || c == '[') ++depth;
        if ((c == '>' || c == ']') && depth > 0) --depth;
        if (c != '(' || depth > 0) continue;
        if (f.substr(i).starts_with(anon)) {
            // Moves to the closing parenthesis, so the loop goes on to the one that opens the
            // parameters.
            i += anon.size() - 1;
            continue;
        }
        f = f.substr(0, i);
        break;
    }
    // Split into scopes at "::" outside brackets, dropping the return type before the last space.
    std::vector<std::string_view> scopes;
    depth = 0;
    size_t begin = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        // Here "(" also counts as nesting, so the space inside "(anonymous namespace)" is not
        // taken for the end of a return type.
        if (c == '<' || c == '(' || c == '[') ++depth;
        if ((c == '>' || c == ')' || c == ']') && depth > 0) --depth;
        if (depth > 0) continue;
        if (c == ' ') {
            scopes.clear();
            begin = i + 1;
        } else if (c == ':' && i + 1 < f.size() && f[i + 1] == ':') {
            scopes.push_back(f.substr(begin, i - begin));
            begin = i + 2;
            ++i;
        }
    }
    scopes.push_back(f.substr(begin));
    // With the anonymous scope dropped, "game::(anonymous namespace)::Run" becomes "game::Run".
    std::erase_if(scopes, [&](std::string_view s) { return s.empty() || s == "{anonymous}" || s == anon; });
    // Class and function are enough to find it; namespaces only lengthen the log.
    std::string name;
    for (size_t i = scopes.size() > 2 ? scopes.size() - 2 : 0; i < scopes.size(); ++i) {
        if (!name.empty()) name += "::";
        name += scopes[i];
    }
    if (name.empty()) name = "routine";
    return name + ":" + std::to_string(where.line());
}

// An inner routine hands control straight back to the one awaiting it; only a root, which has no
// continuation, ends the task. The no-op handle then returns control to whoever called resume.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.task) {
        p.task->finished = true;
        p.task->End();
    }
    return std::noop_coroutine();
}

// The inner routine joins the parent's task instead of getting its own, so its waits suspend the
// whole task. Returning its handle starts it at once.
std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
    child.promise().task = parent.promise().task;
    child.promise().continuation = parent;
    return child;
}

// An error in the inner routine comes out at the parent's co_await, where the parent can catch it.
void Routine::ChildAwaiter::await_resume() {
    if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
}

bool RoutineHandle::IsRunning() const {
    auto t = task.lock();
    return t && t->Live();
}

std::string RoutineHandle::Name() const {
    auto t = task.lock();
    return t ? t->name : std::string();
}

bool RoutineHandle::Awaiter::await_ready() const noexcept {
    auto t = other.lock();
    return !t || t->Ended();
}

void RoutineHandle::Awaiter::await_suspend(Routine::Handle h) { h.promise().task->WaitOn(h, {other}, false); }

// The update step needs Now to be past the due time, not equal to it, so a wait of 0 seconds still
// suspends until time has advanced.
void WaitForSeconds::await_suspend(Routine::Handle h) {
    auto* t = h.promise().task;
    t->Suspend(h, detail::WaitKind::Seconds, t->scheduler->Now() + seconds);
}

// Suspending is only a way to reach the scheduler through the handle.
bool GameTime::await_suspend(Routine::Handle h) noexcept {
    now = h.promise().task->scheduler->Now();
    return false;  // carry on at once
}

void NextFrame::await_suspend(Routine::Handle h) { h.promise().task->Suspend(h, detail::WaitKind::NextFrame); }

void EndOfFrame::await_suspend(Routine::Handle h) { h.promise().task->Suspend(h, detail::WaitKind::EndOfFrame); }

// An empty predicate counts as true. If the condition already holds, nothing suspends and task
// stays unset, which makes await_resume return met.
bool WaitUntil::await_ready() {
    met = !predicate || predicate();
    return met;
}

void WaitUntil::await_suspend(Routine::Handle h) {
    task = h.promise().task;
    task->Suspend(h, detail::WaitKind::Predicate, task->scheduler->Now() + timeoutSeconds);
    // The task holds the predicate during the wait so that the update step can poll it.
    task->predicate = std::move(predicate);
    task->waitMet = false;
}

bool WaitUntil::await_resume() const noexcept { return task ? task->waitMet : met; }

// The child runs up to its first wait inside this call. Returning false lets the parent carry on
// at once; true leaves it suspended.
bool StartChild::await_suspend(Routine::Handle h) {
    auto* parent = h.promise().task;
    if (parent->Ended()) return true;  // stopped while running: it goes no further
    started = parent->scheduler->StartChildOf(*parent, std::move(routine), std::move(name), bound ? &*bound : nullptr);
    return parent->Ended();  // the child may have ended its parent, say by destroying the owner
}

// If several have already ended, the lowest index wins. An empty list does not wait.
bool WaitForAny::await_ready() noexcept {
    if (routines.empty()) return true;
    for (size_t i = 0; i < routines.size(); ++i)
        if (!routines[i].IsRunning()) {
            ended = i;
            return true;
        }
    return false;
}

void WaitForAny::await_suspend(Routine::Handle h) {
    task = h.promise().task;
    std::vector<std::weak_ptr<detail::RoutineTask>> others;
    for (auto& r : routines) others.push_back(r.task);
    task->WaitOn(h, std::move(others), false);
}

size_t WaitForAny::await_resume() const noexcept { return task ? task->endedIndex : ended; }

// none_of is true for an empty list, so waiting for no routines is over at once.
bool WaitForAll::await_ready() const noexcept {
    return std::none_of(routines.begin(), routines.end(), [](const RoutineHandle& r) { return r.IsRunning(); });
}

void WaitForAll::await_suspend(Routine::Handle h) {
    std::vector<std::weak_ptr<detail::RoutineTask>> others;
    for (auto& r : routines) others.push_back(r.task);
    h.promise().task->WaitOn(h, std::move(others), true);
}

namespace {
// Whether a handle that is no longer running finished rather than was stopped. One whose routine
// has already been collected ended in an earlier frame without anyone here stopping it.
bool FinishedOnItsOwn(const std::weak_ptr<detail::RoutineTask>& w) {
    if (auto t = w.lock()) return t->finished;
    // An expired weak_ptr still differs from an empty one in ownership order, while one that never
    // referred to anything compares equivalent both ways.
    std::weak_ptr<detail::RoutineTask> empty;
    return w.owner_before(empty) || empty.owner_before(w);  // it once referred to a routine
}
}  // namespace

bool WithTimeout::await_ready() noexcept { return !routine.IsValid() && !target.IsRunning(); }

// Either starts the given routine as a child or watches a target already running. task is set only
// when a wait is set up, which is how await_resume knows whether to ask the target directly.
bool WithTimeout::await_suspend(Routine::Handle h) {
    auto* self = h.promise().task;
    if (self->Ended()) return true;
    if (routine.IsValid()) {
        target = self->scheduler->StartChildOf(*self, std::move(routine), std::move(name));
        // The child has just run and may have ended this task, in which case it must stay
        // suspended.
        if (self->Ended()) return true;
        if (!target.IsRunning()) return false;  // over before its first wait
    }
    task = self;
    task->WaitOn(h, {target.task}, false, task->scheduler->Now() + seconds);
    return true;
}

bool WithTimeout::await_resume() {
    if (!task) return FinishedOnItsOwn(target.task);
    auto t = target.task.lock();
    // A target still going when the wait is over means the time ran out, so it is stopped here.
    if (t && !t->Ended()) {
        task->scheduler->Stop(t);
        return false;
    }
    // Ending in the very step its time ran out still counts as finishing.
    return t ? t->finished : task->waitMet;
}

RoutineScheduler::RoutineScheduler() = default;
RoutineScheduler::~RoutineScheduler() { Clear(); }

// Builds and lists the task without running it. The promise holds a raw pointer back to the task,
// so the task has to outlive its coroutine; the tasks list is what keeps it alive.
std::shared_ptr<detail::RoutineTask> RoutineScheduler::NewTask(Routine routine, Component* owner,
                                                               std::string ownerName, std::string name,
                                                               const BoundTo* bound) {
    auto task = std::make_shared<detail::RoutineTask>();
    task->scheduler = this;
    task->owner = owner;
    task->ownerName = std::move(ownerName);
    task->name = std::move(name);
    if (bound) {
        task->hasBound = true;
        task->bound = bound->life;
        if (task->BoundDead()) return nullptr;  // bound to something already gone: it never runs
    }
    task->root = std::move(routine);
    task->root.handle.promise().task = task.get();
    task->current = task->root.handle;
    // self is weak, since an owning pointer to itself would keep the task alive for ever.
    task->self = task;
    tasks.push_back(task);
    if (task->hasBound) boundTasks.push_back(task.get());
    return task;
}

// Runs the routine up to its first wait before returning, so the handle may already refer to an
// ended task. An invalid routine or a dead binding gives an empty handle.
RoutineHandle RoutineScheduler::Start(Routine routine, Component* owner,
                                      std::vector<std::weak_ptr<detail::RoutineTask>>& ownerList,
                                      std::string ownerName, std::string name, const BoundTo* bound) {
    if (!routine.IsValid()) return {};
    auto task = NewTask(std::move(routine), owner, std::move(ownerName), std::move(name), bound);
    if (!task) return {};
    // Drop references to owner tasks that have ended, so long-lived owners do not grow a list.
    std::erase_if(ownerList, [](const std::weak_ptr<detail::RoutineTask>& w) {
        auto t = w.lock();
        return !t || t->Ended();
    });
    // Listed before it runs, so code called during its first stretch can already find it through
    // the owner's list.
    ownerList.push_back(task);
    Resume(*task);
    return RoutineHandle(task);
}

// The child takes over its parent's owner and owner name, and its place in children is what makes
// it end with the parent.
RoutineHandle RoutineScheduler::StartChildOf(detail::RoutineTask& parent, Routine routine, std::string name,
                                             const BoundTo* bound) {
    if (!routine.IsValid() || parent.Ended()) return {};
    auto task = NewTask(std::move(routine), parent.owner, parent.ownerName, std::move(name), bound);
    if (!task) return {};
    std::erase_if(parent.children, [](const std::weak_ptr<detail::RoutineTask>& w) {
        auto t = w.lock();
        return !t || t->Ended();
    });
    parent.children.push_back(task);
    Resume(*task);
    return RoutineHandle(task);
}

// Walks each live routine depth first, giving one line per routine with its path: A with a live
// child B gives "A" and "A > B". The lambda takes itself as a parameter so that it can recurse.
std::vector<std::string> RoutineScheduler::Describe(const std::vector<std::weak_ptr<detail::RoutineTask>>& ownerList) {
    std::vector<std::string> out;
    auto walk = [&](auto& self, const detail::RoutineTask& t, const std::string& prefix) -> void {
        std::string full = t.name.empty() ? std::string("routine") : t.name;
        if (!prefix.empty()) full = prefix + " > " + full;
        out.push_back(full);
        for (auto& c : t.children)
            if (auto k = c.lock(); k && k->Live()) self(self, *k, full);
    };
    for (auto& w : ownerList)
        if (auto t = w.lock(); t && t->Live()) walk(walk, *t, "");
    return out;
}

void RoutineScheduler::Stop(const RoutineHandle& handle) { Stop(handle.task.lock()); }

// A handle to another owner's routine is ignored.
void RoutineScheduler::StopOwned(const RoutineHandle& handle, const Component* owner) {
    auto t = handle.task.lock();
    if (t && t->owner == owner) Stop(t);
}

// Only marks and releases; the coroutine frame is left in place, so a routine can stop itself
// while it is running.
void RoutineScheduler::Stop(const std::shared_ptr<detail::RoutineTask>& task) {
    if (!task || task->Ended()) return;
    task->stopped = true;
    task->End();
}

void RoutineScheduler::Fail(detail::RoutineTask& task, std::exception_ptr e) {
    std::string what = "unknown error";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        what = ex.what();
    } catch (...) {
    }
    std::string which = task.name.empty() ? std::string() : task.name + " ";
    Log::Error("Routine " + which + "of " + task.ownerName + " failed: " + what, "routine");
    // A predicate that throws leaves its task still waiting, so it is ended here; a root that
    // threw may have ended already. Failure counts as finished, so waiters see waitMet as true.
    if (!task.Ended()) {
        task.finished = true;
        task.End();
    }
}

void RoutineScheduler::Resume(detail::RoutineTask& task) {
    if (task.Ended()) return;
    if (task.BoundDead()) {
        Stop(task.self.lock());
        return;
    }
    // The old wait is cleared before resuming because the coroutine may record its next one during
    // resume; clearing afterwards would wipe that out.
    task.wait = detail::WaitKind::None;
    task.predicate = nullptr;
    task.awaited.clear();
    task.current.resume();
    auto& promise = task.root.handle.promise();
    // Taking the exception out of the promise means it is reported once.
    if (promise.exception) Fail(task, std::exchange(promise.exception, nullptr));
}

void RoutineScheduler::StopDeadBound() {
    // Index loop: stopping one releases its waiters, which may not start anything, but be safe.
    for (size_t i = 0; i < boundTasks.size(); ++i) {
        auto* t = boundTasks[i];
        if (!t->Ended() && t->BoundDead()) Stop(t->self.lock());
    }
}

// Returns true when the task should resume, either because the condition holds or because its time
// ran out; waitMet tells the two apart. False also covers a task that ended during the check.
bool RoutineScheduler::PredicateDue(detail::RoutineTask& task) {
    if (task.BoundDead()) {
        Stop(task.self.lock());
        return false;
    }
    bool holds = false;
    try {
        holds = !task.predicate || task.predicate();
    } catch (...) {
        Fail(task, std::current_exception());
        return false;
    }
    // The predicate may run any code, including code that stops this very task.
    if (task.Ended() || task.wait != detail::WaitKind::Predicate) return false;
    task.waitMet = holds;
    return holds || now > task.due;
}

void RoutineScheduler::ResumeInOrder(std::vector<detail::RoutineTask*>& batch) {
    // The lowest seq is the wait recorded or released earliest, so routines resume in that order
    // whatever their place in the list.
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
    StopDeadBound();
    std::vector<detail::RoutineTask*> batch;
    // Index loops: a predicate may start a routine, which adds to the list.
    for (size_t i = 0; i < tasks.size(); ++i) {
        auto* t = tasks[i].get();
        if (t->Ended()) continue;
        switch (t->wait) {
            case detail::WaitKind::Seconds:
                if (now > t->due) batch.push_back(t);
                break;
            case detail::WaitKind::NextFrame:
                // A wait begun in frame 10 is not due while the current frame is still 10.
                if (t->frame < currentFrame) batch.push_back(t);
                break;
            case detail::WaitKind::Ready:
                batch.push_back(t);
                break;
            case detail::WaitKind::Predicate:
                if (PredicateDue(*t)) batch.push_back(t);
                break;
            case detail::WaitKind::Routine:
                if (now > t->due) {  // timed out before the routines it waits on ended
                    t->waitMet = false;
                    // No longer a Routine wait, so an awaited routine that ends later in this step
                    // will not release it a second time.
                    t->wait = detail::WaitKind::Ready;
                    batch.push_back(t);
                }
                break;
            default:
                break;
        }
    }
    if (batch.empty()) return;
    ResumeInOrder(batch);
    // Routines released by others that ended during this step, and conditions that became true
    // during it, resume in the same step.
    for (int guard = 0; guard < 1000; ++guard) {
        batch.clear();
        for (size_t i = 0; i < tasks.size(); ++i) {
            auto* t = tasks[i].get();
            if (t->Ended()) continue;
            if (t->wait == detail::WaitKind::Ready || (t->wait == detail::WaitKind::Predicate && PredicateDue(*t)))
                batch.push_back(t);
        }
        if (batch.empty()) break;
        ResumeInOrder(batch);
    }
}

void RoutineScheduler::RunEndOfFrameStep() {
    StopDeadBound();
    std::vector<detail::RoutineTask*> batch;
    for (auto& t : tasks)
        if (!t->Ended() && t->wait == detail::WaitKind::EndOfFrame) batch.push_back(t.get());
    // A routine that waits for the end of frame again while resuming is not in this batch, so it
    // runs once per step.
    ResumeInOrder(batch);
}

void RoutineScheduler::Collect() {
    StopDeadBound();
    // boundTasks holds raw pointers to tasks owned by the other list, so it is pruned before they
    // are destroyed.
    std::erase_if(boundTasks, [](const detail::RoutineTask* t) { return t->Ended(); });
    std::erase_if(tasks, [](const std::shared_ptr<detail::RoutineTask>& t) { return t->Ended(); });
}

// Marks tasks stopped without calling End, so no waiter is readied while everything is being torn
// down.
void RoutineScheduler::Clear() {
    for (auto& t : tasks) {
        t->stopped = true;
        t->waiters.clear();
        t->children.clear();
    }
    boundTasks.clear();
    // Destroying a frame may destroy routines held inside it; none of them is running now.
    tasks.clear();
}

}  // namespace engine
