#include "engine/analytics/main_thread_queue.h"

namespace engine {

void MainThreadQueue::Post(std::function<void()> work) {
    std::lock_guard lock(mutex);
    queued.push_back(std::move(work));
}

size_t MainThreadQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex);
        batch.swap(queued);
    }
    // Run outside the lock: a callback may post again.
    for (auto& work : batch) work();
    return batch.size();
}

size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(mutex);
    return queued.size();
}

}  // namespace engine
