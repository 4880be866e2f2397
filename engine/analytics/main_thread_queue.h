#pragma once
// Work that another thread hands back to the main thread. Any thread may post;
// the main thread runs what was posted when it drains the queue, in posting
// order, so results of background work arrive inside the frame loop like any
// other callback.

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    /// Queues `work` to run on the thread that next calls Drain. Thread-safe.
    void Post(std::function<void()> work);
    /// Runs everything posted so far, in posting order; returns how many ran. Main thread only.
    /// Work posted while draining waits for the next call.
    size_t Drain();
    /// Number of callbacks waiting. Thread-safe.
    size_t Pending() const;

private:
    mutable std::mutex mutex;
    std::vector<std::function<void()>> queued;
};

}  // namespace engine
