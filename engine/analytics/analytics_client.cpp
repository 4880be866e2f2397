/*
 * Turns logged events into JSON lines and appends them through a storage object of its own, and
 * runs dependency checks from the same job queue. LogEvent and CheckDependencies push a job and
 * wake the worker, whose Work loop hands each job to RunFront, which does the file work with the
 * mutex released. A check's result goes back through the main-thread queue and reaches its
 * callback in DispatchMainThread. The mutex guards the jobs, the flags and the counters.
 */
#include "engine/analytics/analytics_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace engine {

namespace {
constexpr std::string_view LOG_TAG = "analytics";
}  // namespace

const char* AnalyticsDependencyStatusName(AnalyticsDependencyStatus status) {
    switch (status) {
        case AnalyticsDependencyStatus::Available:
            return "Available";
        case AnalyticsDependencyStatus::DataFolderMissing:
            return "DataFolderMissing";
        case AnalyticsDependencyStatus::DataFolderNotWritable:
            return "DataFolderNotWritable";
    }
    return "Unknown";
}

std::string FormatAnalyticsEvent(std::string_view timestamp, std::string_view eventName,
                                 const std::vector<AnalyticsParameter>& parameters) {
    // ordered_json: the parameters stay in the order they were given.
    nlohmann::ordered_json line;
    if (!timestamp.empty()) line["time"] = timestamp;
    line["event"] = eventName;
    // Starting from an explicit object makes an event without parameters write "parameters":{}
    // rather than null.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const auto& p : parameters) {
        if (const auto* text = std::get_if<std::string>(&p.value))
            params[p.name] = *text;
        else
            params[p.name] = std::get<int64_t>(p.value);
    }
    line["parameters"] = std::move(params);
    // Replace rather than throw on bad UTF-8: a level name must never stop the game.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A browser page without shared memory has no threads: there each job is worked off inside the
// call that queued it, which keeps every result on the main thread as before.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define WOMPY_ANALYTICS_INLINE 1
#else
#define WOMPY_ANALYTICS_INLINE 0
#endif

AnalyticsClient::AnalyticsClient(Options opts) : options(std::move(opts)), storage(options.dataDir) {
    if (!WOMPY_ANALYTICS_INLINE) worker = std::thread([this] { Work(); });
}

AnalyticsClient::~AnalyticsClient() {
    {
        // Setting the flag under the mutex keeps it from slipping in between the worker's test of
        // its wait condition and its going to sleep, where the wake-up would be lost and the join
        // would hang.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

void AnalyticsClient::CheckDependencies(std::function<void(AnalyticsDependencyStatus)> onMainThread) {
    {
        std::lock_guard lock(mutex);
        jobs.push_back({{}, std::move(onMainThread)});
    }
    wake.notify_one();
    if (WOMPY_ANALYTICS_INLINE) RunQueued();
}

size_t AnalyticsClient::DispatchMainThread() { return mainThread.Drain(); }

void AnalyticsClient::SetCollectionEnabled(bool value) {
    std::lock_guard lock(mutex);
    enabled = value;
}

bool AnalyticsClient::collectionEnabled() const {
    std::lock_guard lock(mutex);
    return enabled;
}

void AnalyticsClient::LogEvent(std::string_view eventName, std::vector<AnalyticsParameter> parameters) {
    std::string stamp = options.timestamp ? options.timestamp() : std::string();
    std::string line = FormatAnalyticsEvent(stamp, eventName, parameters);
    {
        std::lock_guard lock(mutex);
        // Checks share the queue but do not use up the event limit, and a job being worked on has
        // already left it. With the default limit of 256, the event that finds 256 others waiting
        // is dropped.
        size_t queuedEvents = 0;
        for (const auto& j : jobs)
            if (!j.check) ++queuedEvents;
        if (!enabled || queuedEvents >= options.maxQueuedEvents) {
            ++dropped;
            return;
        }
        jobs.push_back({std::move(line), {}});
    }
    wake.notify_one();
    if (WOMPY_ANALYTICS_INLINE) RunQueued();
}

void AnalyticsClient::Flush() {
    std::unique_lock lock(mutex);
    // An empty queue is not enough: the last job leaves it before its line is written, so busy has
    // to be false too. A check's callback may still be waiting for DispatchMainThread afterwards.
    idle.wait(lock, [this] { return jobs.empty() && !busy; });
}

uint64_t AnalyticsClient::droppedEventCount() const {
    std::lock_guard lock(mutex);
    return dropped;
}

uint64_t AnalyticsClient::failedWriteCount() const {
    std::lock_guard lock(mutex);
    return failed;
}

void AnalyticsClient::Work() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) break;  // stopping, and everything queued is written
        RunFront(lock);
    }
    idle.notify_all();
}

void AnalyticsClient::RunQueued() {
    std::unique_lock lock(mutex);
    while (!jobs.empty()) RunFront(lock);
}

void AnalyticsClient::RunFront(std::unique_lock<std::mutex>& lock) {
    // The job is moved out and busy is set before unlocking, so other threads can queue more
    // meanwhile while Flush still sees unfinished work. The lock is held again on return, because
    // the calling loops test the queue next.
    Job job = std::move(jobs.front());
    jobs.pop_front();
    busy = true;
    lock.unlock();
    if (job.check) {
        AnalyticsDependencyStatus status = RunCheck();
        mainThread.Post([callback = std::move(job.check), status] { callback(status); });
    } else {
        Append(job.line);
    }
    lock.lock();
    busy = false;
    if (jobs.empty()) idle.notify_all();
}

AnalyticsDependencyStatus AnalyticsClient::RunCheck() const {
    std::error_code ec;
    if (!std::filesystem::is_directory(options.dataDir, ec)) return AnalyticsDependencyStatus::DataFolderMissing;
    // Permission bits say little (root ignores them): try the real thing.
    std::filesystem::path probe = options.dataDir / (".analytics-probe-" + std::to_string(::getpid()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return AnalyticsDependencyStatus::DataFolderNotWritable;
    ::close(fd);
    ::unlink(probe.c_str());
    return AnalyticsDependencyStatus::Available;
}

void AnalyticsClient::Append(const std::string& line) {
    std::string error;
    bool ok = storage.AppendLine(options.fileName, line, error);
    bool firstFailure = false;
    {
        std::lock_guard lock(mutex);
        if (!ok) {
            ++failed;
            // Only the change from success to failure is reported: the results fail, fail,
            // success, fail add 3 to the counter but log two errors, for the first and the last.
            firstFailure = !lastWriteFailed;
        }
        lastWriteFailed = !ok;
    }
    if (firstFailure) Log::Error("Could not write an analytics event to " + options.fileName + ": " + error, LOG_TAG);
}

}  // namespace engine
