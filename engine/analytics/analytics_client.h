#pragma once
// The analytics client. Events are appended, one JSON object per line, to a
// file in the app's data folder:
//
//   {"time":"2026-12-23T09:07:57.1234560Z","event":"level_end","parameters":{"level_name":"TwoButtons1","timeseconds":12}}
//
// Writing happens on a worker thread behind a bounded queue, so logging an
// event never waits for the disk; when the queue is full the event is dropped
// and counted. The dependency check also runs on the worker and reports back
// through a queue that the owner drains on the main thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "engine/analytics/main_thread_queue.h"
#include "engine/core/storage.h"

namespace engine {

/// The standard event for a finished level.
inline constexpr std::string_view ANALYTICS_EVENT_LEVEL_END = "level_end";
/// The standard parameter naming the level of a level event.
inline constexpr std::string_view ANALYTICS_PARAMETER_LEVEL_NAME = "level_name";

/// What the dependency check found.
enum class AnalyticsDependencyStatus {
    Available,
    /// The data folder does not exist (or is not a folder).
    DataFolderMissing,
    /// The data folder exists but a file cannot be created in it.
    DataFolderNotWritable,
};

/// "Available", "DataFolderMissing" or "DataFolderNotWritable".
const char* AnalyticsDependencyStatusName(AnalyticsDependencyStatus status);

/// One named parameter of an event: text or a 64-bit integer.
struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, int64_t> value;

    static AnalyticsParameter Text(std::string name, std::string value) { return {std::move(name), std::move(value)}; }
    static AnalyticsParameter Integer(std::string name, int64_t value) { return {std::move(name), value}; }
};

/// The JSON line written for one event (no trailing newline). Parameters keep their order.
std::string FormatAnalyticsEvent(std::string_view timestamp, std::string_view eventName,
                                 const std::vector<AnalyticsParameter>& parameters);

class AnalyticsClient {
public:
    struct Options {
        /// The folder the event file lives in (the app's data folder).
        std::filesystem::path dataDir;
        std::string fileName = "analytics.jsonl";
        /// Events waiting for the worker beyond this many are dropped.
        size_t maxQueuedEvents = 256;
        /// Gives the time stamp of an event, called on the logging thread; none when unset.
        std::function<std::string()> timestamp;
    };

    explicit AnalyticsClient(Options options);
    /// Writes what is still queued, then stops the worker.
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    /// Checks in the background that events can be stored; `onMainThread` gets the status
    /// from a later DispatchMainThread call, never from inside this call.
    void CheckDependencies(std::function<void(AnalyticsDependencyStatus)> onMainThread);
    /// Runs the callbacks that background work has handed back; call from the main thread
    /// (every frame). Returns how many ran.
    size_t DispatchMainThread();

    /// Switches collection on or off. Events logged while it is off are dropped.
    void SetCollectionEnabled(bool enabled);
    /// Whether events are being kept.
    bool collectionEnabled() const;

    /// Queues one event for writing; never blocks on the disk. Main thread.
    void LogEvent(std::string_view eventName, std::vector<AnalyticsParameter> parameters);

    /// Waits until every queued event has been written (tests, shutdown).
    void Flush();
    /// Events not written because collection was off or the queue was full.
    uint64_t droppedEventCount() const;
    /// Events the worker failed to write.
    uint64_t failedWriteCount() const;

private:
    struct Job {
        std::string line;                                       // an event line to append, or
        std::function<void(AnalyticsDependencyStatus)> check;  // a dependency check to run
    };
    void Work();
    /// Works off every queued job on the calling thread (builds without threads).
    void RunQueued();
    /// Runs the first queued job with `lock` released meanwhile; `lock` holds `mutex`.
    void RunFront(std::unique_lock<std::mutex>& lock);
    AnalyticsDependencyStatus RunCheck() const;
    void Append(const std::string& line);

    Options options;
    Storage storage;  // our own: the worker must not share the engine's
    MainThreadQueue mainThread;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool busy = false;
    bool stopping = false;
    bool enabled = false;
    uint64_t dropped = 0;
    uint64_t failed = 0;
    bool lastWriteFailed = false;  // worker only: one error line per failing stretch
    std::thread worker;            // last: starts once everything above exists
};

}  // namespace engine
