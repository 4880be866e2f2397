#pragma once
// Whole files of the data folder replaced on a worker thread, so that no frame
// waits for the disk: a sync on a phone's flash can take tens of milliseconds.
// The caller makes the bytes (quick) and hands them over; the worker writes
// them atomically (Storage::WriteAtomic), so a crash or a kill at any moment
// leaves the old file or the new one. Writes are done in the order asked for,
// and a file asked for again while its earlier bytes still wait their turn
// gets only the newer ones: the newest always lands last, and a slow disk is
// never given a backlog. The writer waits for the last write when it ends, as
// the game does when it quits.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/storage.h"

namespace engine {

class BackgroundWriter {
public:
    /// Writes into `storage`, which must outlive the writer. Failures are logged under `logTag`
    /// as "Could not save FILE: why".
    BackgroundWriter(Storage& storage, std::string logTag);
    /// Writes what is still queued, then stops the worker.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    /// Queues `bytes` to replace `fileName`; never waits for the disk. Bytes of the same file that
    /// still wait their turn are dropped for these.
    void Write(const std::string& fileName, std::vector<uint8_t> bytes);
    /// Waits until every write asked for so far is done.
    void Flush();
    /// Writes done so far, and how many of them failed.
    uint64_t writtenCount() const;
    uint64_t failedCount() const;
    /// Why the newest finished write failed ("...: No space left on device"); empty once one
    /// succeeds, and before any has finished.
    std::string lastError() const;

private:
    struct Job {
        std::string fileName;
        std::vector<uint8_t> bytes;
    };
    void Work();
    /// Does the first queued job with `lock` (which holds `mutex`) released meanwhile.
    void RunFront(std::unique_lock<std::mutex>& lock);

    Storage& storage;
    std::string logTag;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;  // waiting their turn; the one being written is not among them
    bool busy = false;
    bool stopping = false;
    uint64_t written = 0;
    uint64_t failed = 0;
    std::string lastFailure;
    std::thread worker;  // last: starts once everything above exists
};

}  // namespace engine
