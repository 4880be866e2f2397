#pragma once
// The analytics client. Every event is appended, one JSON object per line, to
// the outbox in the app's data folder:
//
//   {"time":"2026-12-23T09:07:57.1234560Z","event":"level_end","parameters":{"level_name":"TwoButtons1","timeseconds":12},
//    "id":"<32 hex>","install":"<32 hex>","version":"0.1.0","platform":"Desktop"}
//
// and, when an endpoint is set, sent from there to a collector as OTLP/HTTP
// JSON logs (otlp_logs.h) in batches; the outbox records how far it has been
// delivered (analytics_outbox.h), so a crash, a closed tab or a network
// failure loses nothing, and each event's id lets the collector store it once
// however often it arrives. A failed send is tried again after a delay that
// doubles up to a few minutes. Without an endpoint (the default) nothing leaves
// the device.
//
// Writing and sending happen on a worker thread behind a bounded queue, so
// logging an event never waits for the disk or the network; when the queue is
// full the event is dropped and counted. The dependency check also runs on the
// worker and reports back through a queue that the owner drains on the main
// thread. A browser page without threads works the same jobs off on the main
// thread instead, where a send is a fetch whose answer comes later.
//
// Two switches: `Options::enabled`, the whole client (off: nothing recorded,
// nothing sent, for a player who said no or a game that does not own its data
// folder), and SetCollectionEnabled, which the owner turns on once the
// dependency check has passed.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "engine/analytics/analytics_transport.h"
#include "engine/analytics/main_thread_queue.h"
#include "engine/core/storage.h"

namespace engine {

class AnalyticsOutbox;

/// The standard event for a finished level.
inline constexpr std::string_view ANALYTICS_EVENT_LEVEL_END = "level_end";
/// The standard parameter naming the level of a level event.
inline constexpr std::string_view ANALYTICS_PARAMETER_LEVEL_NAME = "level_name";
/// The event that stands for events the full outbox dropped, with their "count".
inline constexpr std::string_view ANALYTICS_EVENT_DROPPED = "events_dropped";

/// What the dependency check found.
enum class AnalyticsDependencyStatus {
    Available,
    /// The data folder does not exist (or is not a folder).
    DataFolderMissing,
    /// The data folder exists but a file cannot be created in it.
    DataFolderNotWritable,
    /// The player switched analytics off (the client's `enabled` option, or the setting in the
    /// data folder): nothing is recorded.
    SwitchedOff,
};

/// "Available", "DataFolderMissing", "DataFolderNotWritable" or "SwitchedOff".
const char* AnalyticsDependencyStatusName(AnalyticsDependencyStatus status);

/// One named parameter of an event: text or a 64-bit integer.
struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, int64_t> value;

    static AnalyticsParameter Text(std::string name, std::string value) { return {std::move(name), std::move(value)}; }
    static AnalyticsParameter Integer(std::string name, int64_t value) { return {std::move(name), value}; }
};

/// Who recorded an event; empty fields are left out of the line.
struct AnalyticsEventIdentity {
    std::string id;
    std::string install;
    std::string version;
    std::string platform;
};

/// The JSON line written for one event (no trailing newline). Parameters keep their order.
std::string FormatAnalyticsEvent(std::string_view timestamp, std::string_view eventName,
                                 const std::vector<AnalyticsParameter>& parameters,
                                 const AnalyticsEventIdentity& identity = {});

/// Seconds to wait before the next send after `failures` failed ones in a row (1 or more):
/// `first`, doubling, at most `max`, scaled by 0.5 to 1.0 with `jitter` (0 to 1), so that many
/// devices that lost the collector together do not come back together.
double AnalyticsRetryDelaySeconds(int failures, double first, double max, double jitter);

/// An endpoint as it may appear in the log: without the user, password or query it may carry.
std::string AnalyticsEndpointForLog(const std::string& endpoint);

class AnalyticsClient {
public:
    struct Options {
        /// The folder the outbox lives in (the app's data folder).
        std::filesystem::path dataDir;
        std::string fileName = "analytics.jsonl";
        /// How far the outbox has been delivered, and the install id.
        std::string stateFileName = "analytics-outbox.json";
        /// The player's settings in the data folder; {"analytics": false} switches analytics off.
        std::string settingsFileName = "settings.json";
        /// The client as a whole. Off: nothing is recorded and nothing is sent, from the start.
        bool enabled = true;
        /// The collector's OTLP/HTTP logs address ("http://host:4318/v1/logs"); empty: nothing is sent.
        std::string endpoint;
        /// How batches are posted; the platform's own (libcurl, or fetch in a browser) when unset.
        /// Where the client has a worker, the transport must answer inside Post, on the worker: the
        /// outbox has that one thread. Shared: a test keeps its own hold on the one it hands in.
        std::shared_ptr<AnalyticsTransport> transport;
        /// Recorded with every event.
        std::string version;
        std::string platform;
        /// Events waiting for the worker beyond this many are dropped.
        size_t maxQueuedEvents = 256;
        /// Undelivered events the outbox keeps; the oldest go past that.
        size_t maxOutboxEvents = 10000;
        size_t maxBatchEvents = 100;
#ifdef __EMSCRIPTEN__
        /// A browser sends at most 64 KiB in keepalive requests at once.
        size_t maxBatchBytes = 60 * 1024;
#else
        size_t maxBatchBytes = 256 * 1024;
#endif
        double retryFirstSeconds = 2;
        double retryMaxSeconds = 300;
        /// How long the destructor goes on sending what waits (never when the last send failed).
        double shutdownSendSeconds = 1.5;
        /// Called after each change the client makes in the data folder, from DispatchMainThread (the
        /// browser copies the folder to its lasting storage there).
        Storage::AfterWriteHook afterWrite;
        /// Gives the time stamp of an event, called on the logging thread; none when unset.
        std::function<std::string()> timestamp;
    };

    explicit AnalyticsClient(Options options);
    /// Writes what is still queued, tries a last send for a moment, then stops the worker.
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    /// Checks in the background that events can be stored and that the player allows them;
    /// `onMainThread` gets the status from a later DispatchMainThread call, never from inside this call.
    void CheckDependencies(std::function<void(AnalyticsDependencyStatus)> onMainThread);
    /// Runs the callbacks that background work has handed back; call from the main thread
    /// (every frame). Returns how many ran.
    size_t DispatchMainThread();

    /// Switches collection on or off. Events logged while it is off are dropped; nothing is sent.
    void SetCollectionEnabled(bool enabled);
    /// Whether events are being kept.
    bool collectionEnabled() const;

    /// Queues one event for writing; never blocks on the disk or the network. Main thread.
    void LogEvent(std::string_view eventName, std::vector<AnalyticsParameter> parameters);

    /// Waits until every queued event has been written (tests, shutdown).
    void Flush();
    /// Waits until the outbox is delivered, or `timeout` has passed; whether it was (tests).
    bool WaitForDelivery(std::chrono::milliseconds timeout);

    /// Events not written because collection was off or the queue was full.
    uint64_t droppedEventCount() const;
    /// Events the worker failed to write.
    uint64_t failedWriteCount() const;
    /// Events a collector took, this run.
    uint64_t deliveredEventCount() const;
    /// Events a collector refused for good (a 400 answer, or its partial-success count), this run.
    uint64_t refusedEventCount() const;
    /// Sends that failed and are to be tried again, this run.
    uint64_t failedSendCount() const;
    /// Events in the outbox waiting to be delivered, as of the worker's last look.
    size_t pendingEventCount() const;

private:
    struct Job {
        std::string eventName;  // an event to append, or
        std::vector<AnalyticsParameter> parameters;
        std::string timestamp;
        std::function<void(AnalyticsDependencyStatus)> check;  // a dependency check to run
    };
    void Work();
    /// Works off every queued job, then a due send, on the calling thread (builds without threads).
    void RunQueued();
    /// Runs the first queued job with `lock` released meanwhile; `lock` holds `mutex`.
    void RunFront(std::unique_lock<std::mutex>& lock);
    AnalyticsDependencyStatus RunCheck() const;
    void Append(const Job& job);
    /// Opens the outbox on first use; the worker's (or the only thread's).
    AnalyticsOutbox& Outbox();
    /// Whether a send may start now; `mutex` held.
    bool SendDue(std::chrono::steady_clock::time_point now) const;
    /// Takes the next batch and posts it; called with `mutex` released, `sending` set.
    void StartSend();
    /// A batch's answer: records delivery or schedules a retry; clears `sending`.
    void Posted(size_t lineCount, uint64_t endOffset, uint64_t lastLineHash, size_t events,
                const AnalyticsResponse& response);
    void NotePending();

    Options options;
    Storage storage;  // our own: the worker must not share the engine's
    std::unique_ptr<AnalyticsOutbox> outbox;  // the worker's
    MainThreadQueue mainThread;
    std::shared_ptr<AnalyticsTransport> transport;
    std::shared_ptr<int> life = std::make_shared<int>(0);  // answers that come after the client are ignored

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool busy = false;
    bool stopping = false;
    bool enabled = false;
    bool sending = false;
    size_t pending = 0;
    bool outboxRead = false;  // `pending` says what the outbox holds
    size_t batchLimit = 0;
    int failuresInARow = 0;
    std::chrono::steady_clock::time_point nextSendAt{};
    uint64_t dropped = 0;
    uint64_t failed = 0;
    uint64_t delivered = 0;
    uint64_t refused = 0;
    uint64_t failedSends = 0;
    bool lastWriteFailed = false;  // worker only: one error line per failing stretch
    bool deliveredOnce = false;    // worker only
    bool lastStateWriteFailed = false;  // worker only
    std::thread worker;            // last: starts once everything above exists
};

}  // namespace engine
