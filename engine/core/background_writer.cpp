#include "engine/core/background_writer.h"

#include "engine/core/log.h"

namespace engine {

// A browser page without shared memory has no threads: there each write is done inside the call
// that asked for it, as the page's folder lives in memory until its files are copied out anyway.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define WOMPY_WRITER_INLINE 1
#else
#define WOMPY_WRITER_INLINE 0
#endif

BackgroundWriter::BackgroundWriter(Storage& target, std::string tag) : storage(target), logTag(std::move(tag)) {
    if (!WOMPY_WRITER_INLINE) worker = std::thread([this] { Work(); });
}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

void BackgroundWriter::Write(const std::string& fileName, std::vector<uint8_t> bytes) {
    {
        std::lock_guard lock(mutex);
        bool replaced = false;
        for (Job& job : jobs) {
            if (job.fileName == fileName) {
                job.bytes = std::move(bytes);
                replaced = true;
                break;
            }
        }
        if (!replaced) jobs.push_back(Job{fileName, std::move(bytes)});
    }
    wake.notify_one();
    if (WOMPY_WRITER_INLINE) {
        std::unique_lock lock(mutex);
        while (!jobs.empty()) RunFront(lock);
    }
}

void BackgroundWriter::Flush() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return jobs.empty() && !busy; });
}

uint64_t BackgroundWriter::writtenCount() const {
    std::lock_guard lock(mutex);
    return written;
}

uint64_t BackgroundWriter::failedCount() const {
    std::lock_guard lock(mutex);
    return failed;
}

std::string BackgroundWriter::lastError() const {
    std::lock_guard lock(mutex);
    return lastFailure;
}

void BackgroundWriter::Work() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) break;  // stopping, and everything asked for is written
        RunFront(lock);
    }
    idle.notify_all();
}

void BackgroundWriter::RunFront(std::unique_lock<std::mutex>& lock) {
    Job job = std::move(jobs.front());
    jobs.pop_front();
    busy = true;
    lock.unlock();
    std::string error;
    const bool ok = storage.WriteAtomic(job.fileName, job.bytes, error);
    if (!ok) Log::Error("Could not save " + job.fileName + ": " + error, logTag);
    job.bytes = {};  // given back here, not under the lock
    lock.lock();
    busy = false;
    ++written;
    if (!ok) ++failed;
    lastFailure = ok ? std::string() : std::move(error);
    if (jobs.empty()) idle.notify_all();
}

}  // namespace engine
