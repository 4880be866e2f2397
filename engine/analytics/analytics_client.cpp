/*
 * Writes logged events as JSON lines to an outbox on disk and posts them in batches to a
 * collector, stepping past each batch once it is taken or refused for good. LogEvent and
 * CheckDependencies queue a Job; Work on its own thread, or RunQueued where there are no threads,
 * passes jobs to RunFront and starts sends with StartSend, whose answer is settled in Posted. The
 * queue, the counters and the retry state are shared under one mutex, which is released for file
 * work and sending. Results for the game are posted to a main-thread queue and wait there until
 * DispatchMainThread drains it.
 */
#include "engine/analytics/analytics_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/analytics/analytics_outbox.h"
#include "engine/analytics/otlp_logs.h"
#include "engine/core/app_info.h"
#include "engine/core/log.h"

namespace engine {

namespace {
constexpr std::string_view LOG_TAG = "analytics";
constexpr size_t MAX_SETTINGS_BYTES = 64 * 1024;

using SteadyClock = std::chrono::steady_clock;

// The cast is needed because adding a duration in double seconds would give a time point that does
// not convert back to the clock's own type. Fractions finer than a clock tick are cut off.
SteadyClock::time_point After(SteadyClock::time_point from, double seconds) {
    return from + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

std::string UtcNowRoundTrip() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    // Whole seconds and the remaining microseconds go in separately: 5250000 micros become 5 and
    // 250000.
    return DateTimeFromEpoch(micros / 1000000, static_cast<int>(micros % 1000000), 0, true).ToRoundTrip();
}

double Jitter() {
    // Worker only; any spread will do, and the game's seeded streams must not be touched.
    static thread_local std::minstd_rand spread{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(spread);
}

std::string Plural(uint64_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

const char* AnalyticsDependencyStatusName(AnalyticsDependencyStatus status) {
    switch (status) {
        case AnalyticsDependencyStatus::Available:
            return "Available";
        case AnalyticsDependencyStatus::DataFolderMissing:
            return "DataFolderMissing";
        case AnalyticsDependencyStatus::DataFolderNotWritable:
            return "DataFolderNotWritable";
        case AnalyticsDependencyStatus::SwitchedOff:
            return "SwitchedOff";
    }
    return "Unknown";
}

// Gives one event as a single line: an indent of -1 turns pretty printing off, and line breaks
// inside strings are escaped. Empty identity fields and an empty timestamp are left out rather
// than written as "".
std::string FormatAnalyticsEvent(std::string_view timestamp, std::string_view eventName,
                                 const std::vector<AnalyticsParameter>& parameters,
                                 const AnalyticsEventIdentity& identity) {
    // ordered_json: the parameters stay in the order they were given.
    nlohmann::ordered_json line;
    if (!timestamp.empty()) line["time"] = timestamp;
    line["event"] = eventName;
    // Starts as an object so that an event without parameters gets {} and not null. When a name
    // comes twice, the later value replaces the earlier one.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const auto& p : parameters) {
        if (const auto* text = std::get_if<std::string>(&p.value))
            params[p.name] = *text;
        else
            params[p.name] = std::get<int64_t>(p.value);
    }
    line["parameters"] = std::move(params);
    if (!identity.id.empty()) line["id"] = identity.id;
    if (!identity.install.empty()) line["install"] = identity.install;
    if (!identity.version.empty()) line["version"] = identity.version;
    if (!identity.platform.empty()) line["platform"] = identity.platform;
    // Replace rather than throw on bad UTF-8: a level name must never stop the game.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Doubles the wait with each failure, caps it, then takes between half and all of it. With first 5
// and max 60, failure 3 gives 20, so 10 to 20 s; failure 5 gives 80, capped to 60, so 30 to 60 s.
double AnalyticsRetryDelaySeconds(int failures, double first, double max, double jitter) {
    // The exponent is held to 0..60, so a count of 0 or less acts like the first failure and a
    // long outage cannot push the power to infinity.
    const double doubled = first * std::pow(2.0, std::clamp(failures - 1, 0, 60));
    return std::min(max, doubled) * (0.5 + 0.5 * std::clamp(jitter, 0.0, 1.0));
}

// Strips what may carry credentials before an endpoint reaches the log: user:word@host/v1?k=v
// becomes host/v1. The query goes first, so a slash or @ inside it cannot be mistaken for part of
// the host.
std::string AnalyticsEndpointForLog(const std::string& endpoint) {
    std::string shown = endpoint;
    if (size_t q = shown.find_first_of("?#"); q != std::string::npos) shown.erase(q);
    size_t hostStart = shown.find("://");
    hostStart = hostStart == std::string::npos ? 0 : hostStart + 3;
    size_t hostEnd = shown.find('/', hostStart);
    // Searches backwards from the first slash after the host, so an @ in the path is left alone
    // and a password that itself holds an @ is removed whole.
    if (size_t at = shown.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
        at != std::string::npos && at >= hostStart)
        shown.erase(hostStart, at + 1 - hostStart);
    return shown;
}

// A browser page without shared memory has no threads: there each job is worked off inside the
// call that queued it, which keeps every result on the main thread as before.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define WOMPY_ANALYTICS_INLINE 1
#else
// Defined as 0 instead of left undefined, because the code tests it in plain if statements and
// both branches must compile.
#define WOMPY_ANALYTICS_INLINE 0
#endif

// storage is built from the options member, since opts has been moved from by then; options
// therefore has to be declared before storage in the class.
AnalyticsClient::AnalyticsClient(Options opts) : options(std::move(opts)), storage(options.dataDir) {
    batchLimit = std::max<size_t>(1, options.maxBatchEvents);
    if (options.afterWrite)
        storage.SetAfterWriteHook([this](const std::string& fileName) {
            // Writes happen on the worker, so the hook is posted to the main thread. It is copied
            // along with the file name, and the queued call needs nothing from the client.
            mainThread.Post([hook = options.afterWrite, fileName] { hook(fileName); });
        });
    if (!options.enabled) return;  // no worker, no files, nothing sent
    transport = options.transport;
    // A transport given in the options wins. With neither a transport nor an endpoint this stays
    // null, and events are kept in the outbox without being sent.
    if (!transport && !options.endpoint.empty())
        transport = MakePlatformAnalyticsTransport("wompy/" + (options.version.empty() ? "0" : options.version));
    // Started last, because Work uses transport, batchLimit and storage as soon as it runs.
    if (!WOMPY_ANALYTICS_INLINE) worker = std::thread([this] { Work(); });
}

AnalyticsClient::~AnalyticsClient() {
    {
        std::lock_guard lock(mutex);
        // Set under the mutex so that the worker cannot test it, miss the change and then sleep
        // through the notify below. Work still empties the job queue before it leaves, so the join
        // waits for those writes.
        stopping = true;
    }
    // A send in progress, and those that follow it, give up after a moment: the game is closing.
    if (transport) transport->SetDeadline(After(SteadyClock::now(), options.shutdownSendSeconds));
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

// The callback goes through the main-thread queue in the switched-off case too, so callers can
// rely on it not running inside this call.
void AnalyticsClient::CheckDependencies(std::function<void(AnalyticsDependencyStatus)> onMainThread) {
    if (!options.enabled) {
        mainThread.Post([callback = std::move(onMainThread)] { callback(AnalyticsDependencyStatus::SwitchedOff); });
        return;
    }
    {
        std::lock_guard lock(mutex);
        Job job;
        // A job with check set is a dependency check, and one without it is an event; RunFront and
        // the count in LogEvent tell them apart by this alone.
        job.check = std::move(onMainThread);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    if (WOMPY_ANALYTICS_INLINE) RunQueued();
}

size_t AnalyticsClient::DispatchMainThread() {
    // Without threads, a send waiting out its delay starts from here.
    if (WOMPY_ANALYTICS_INLINE && options.enabled) RunQueued();
    // Drained after RunQueued, so that what it posts can go out in this same call.
    return mainThread.Drain();
}

void AnalyticsClient::SetCollectionEnabled(bool value) {
    {
        std::lock_guard lock(mutex);
        // A client built with options.enabled false cannot be switched on here. Switching off
        // stops new events and new sends, but events already queued are still written to the
        // outbox.
        enabled = value && options.enabled;
    }
    wake.notify_one();
    if (WOMPY_ANALYTICS_INLINE && options.enabled) RunQueued();
}

bool AnalyticsClient::collectionEnabled() const {
    std::lock_guard lock(mutex);
    return enabled;
}

void AnalyticsClient::LogEvent(std::string_view eventName, std::vector<AnalyticsParameter> parameters) {
    Job job;
    job.eventName = eventName;
    job.parameters = std::move(parameters);
    {
        std::lock_guard lock(mutex);
        // Checks are not counted, so they take no room from events. With a limit of 2, two events
        // and a check waiting, the next event is dropped and counted.
        size_t queuedEvents = 0;
        for (const auto& j : jobs)
            if (!j.check) ++queuedEvents;
        if (!enabled || queuedEvents >= options.maxQueuedEvents) {
            ++dropped;
            return;
        }
    }
    // The stamp is taken here, on the logging thread, where the clock may be read.
    if (options.timestamp) job.timestamp = options.timestamp();
    {
        // Locked a second time because the timestamp function ran without the mutex; were it held,
        // a function calling back into this client would deadlock.
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    if (WOMPY_ANALYTICS_INLINE) RunQueued();
}

// Waits for queued jobs to be written, not for events to be delivered. busy matters because
// RunFront takes a job off the queue before working on it.
void AnalyticsClient::Flush() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return jobs.empty() && !busy; });
}

bool AnalyticsClient::WaitForDelivery(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    // outboxRead keeps the initial pending of 0 from passing for "all delivered" before events
    // left by earlier runs are counted. Returns false when the timeout passes first.
    return idle.wait_for(lock, timeout, [this] { return outboxRead && jobs.empty() && !busy && !sending && pending == 0; });
}

uint64_t AnalyticsClient::droppedEventCount() const {
    std::lock_guard lock(mutex);
    return dropped;
}

uint64_t AnalyticsClient::failedWriteCount() const {
    std::lock_guard lock(mutex);
    return failed;
}

uint64_t AnalyticsClient::deliveredEventCount() const {
    std::lock_guard lock(mutex);
    return delivered;
}

uint64_t AnalyticsClient::refusedEventCount() const {
    std::lock_guard lock(mutex);
    return refused;
}

uint64_t AnalyticsClient::failedSendCount() const {
    std::lock_guard lock(mutex);
    return failedSends;
}

size_t AnalyticsClient::pendingEventCount() const {
    std::lock_guard lock(mutex);
    return pending;
}

// Opens the outbox on first use, which keeps its file reading out of the constructor. Call it
// without holding the mutex, since NotePending takes it.
AnalyticsOutbox& AnalyticsClient::Outbox() {
    if (!outbox) {
        AnalyticsOutbox::Options o;
        o.fileName = options.fileName;
        o.stateFileName = options.stateFileName;
        o.maxEvents = options.maxOutboxEvents;
        o.droppedEvent = ANALYTICS_EVENT_DROPPED;
        o.droppedLine = [this](uint64_t count) {
            Log::Warning("The analytics outbox is full: dropped the " + Plural(count, "oldest event"), LOG_TAG);
            AnalyticsEventIdentity identity{RandomAnalyticsId(), outbox->installId(), options.version, options.platform};
            return FormatAnalyticsEvent(UtcNowRoundTrip(), ANALYTICS_EVENT_DROPPED,
                                        {AnalyticsParameter::Integer("count", static_cast<int64_t>(count))}, identity);
        };
        outbox = std::make_unique<AnalyticsOutbox>(storage, std::move(o));
        // Opened only after the pointer is set, because droppedLine reads the install id through
        // outbox.
        outbox->Open();
        NotePending();
    }
    return *outbox;
}

// Copies the outbox's count into pending under the mutex, so that other threads can read it
// without touching the outbox. outboxRead stays true once set.
void AnalyticsClient::NotePending() {
    const size_t now = outbox ? outbox->pending() : 0;
    {
        std::lock_guard lock(mutex);
        pending = now;
        outboxRead = outboxRead || outbox;
    }
    idle.notify_all();
}

// The caller must hold the mutex. Requiring !sending keeps it to one batch in flight, and a
// nextSendAt of {} lies in the past, so it means "at once".
bool AnalyticsClient::SendDue(SteadyClock::time_point now) const {
    return enabled && transport && !options.endpoint.empty() && !sending && pending > 0 && now >= nextSendAt;
}

void AnalyticsClient::Work() {
    std::unique_lock lock(mutex);
    lock.unlock();
    Outbox();  // how much waits from earlier runs
    lock.lock();
    for (;;) {
        // Jobs come before the stop test and before sending, so closing still writes everything
        // queued.
        if (!jobs.empty()) {
            RunFront(lock);
            continue;
        }
        if (stopping) break;
        if (SendDue(SteadyClock::now())) {
            // Set before the mutex is released, so no second send can start meanwhile; Posted or
            // the empty-batch path of StartSend clears it.
            sending = true;
            lock.unlock();
            StartSend();
            lock.lock();
            continue;
        }
        // These are SendDue's conditions without the clock: when they hold, only the retry delay
        // is left, so sleep until it ends. A wake-up before that just goes round the loop again.
        const bool waitsToSend = enabled && transport && !options.endpoint.empty() && pending > 0 && !sending;
        if (waitsToSend)
            wake.wait_until(lock, nextSendAt);
        else
            wake.wait(lock);
    }
    // Closing: everything queued is written. What waits goes out now, unless the collector was
    // not answering: then the next start sends it, and the game does not hang on its way out.
    const auto deadline = After(SteadyClock::now(), options.shutdownSendSeconds);
    // The first failure ends the loop, as does the deadline. A batch begun just before the
    // deadline is bounded by the one the destructor gave the transport.
    while (failuresInARow == 0 && SendDue(SteadyClock::now()) && SteadyClock::now() < deadline) {
        sending = true;
        lock.unlock();
        StartSend();
        lock.lock();
    }
    idle.notify_all();
}

void AnalyticsClient::RunQueued() {
    Outbox();  // what earlier visits left waits to be sent too
    std::unique_lock lock(mutex);
    while (!jobs.empty()) RunFront(lock);
    // Starts at most one batch per call; the answer handler in StartSend calls RunQueued again for
    // the next.
    if (SendDue(SteadyClock::now())) {
        sending = true;
        lock.unlock();
        StartSend();  // the answer comes later, through Posted
    }
}

// Enter with the lock held and jobs not empty; it is held again on return. It is released during
// the work, so LogEvent does not wait for the disk.
void AnalyticsClient::RunFront(std::unique_lock<std::mutex>& lock) {
    Job job = std::move(jobs.front());
    jobs.pop_front();
    busy = true;
    lock.unlock();
    if (job.check) {
        AnalyticsDependencyStatus status = RunCheck();
        mainThread.Post([callback = std::move(job.check), status] { callback(status); });
    } else {
        Append(job);
    }
    lock.lock();
    busy = false;
    if (jobs.empty()) idle.notify_all();
}

// Tries the folder, then a write, then the player's setting, and returns the first obstacle found.
// It only reports: SwitchedOff here does not turn collection off.
AnalyticsDependencyStatus AnalyticsClient::RunCheck() const {
    std::error_code ec;
    // The error_code overload does not throw; a folder that cannot be examined counts as missing.
    if (!std::filesystem::is_directory(options.dataDir, ec)) return AnalyticsDependencyStatus::DataFolderMissing;
    // Permission bits say little (root ignores them): try the real thing.
    std::filesystem::path probe = options.dataDir / (".analytics-probe-" + std::to_string(::getpid()));
    // The process id in the name keeps two running copies off each other's probe, and O_TRUNC
    // accepts one left behind by a crash.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return AnalyticsDependencyStatus::DataFolderNotWritable;
    ::close(fd);
    ::unlink(probe.c_str());
    // The player's own word, kept in the data folder beside the save.
    auto settings = storage.ReadWhole(options.settingsFileName, MAX_SETTINGS_BYTES);
    if (settings.status == Storage::ReadResult::Status::Ok) {
        // With exceptions turned off, broken JSON gives a discarded value that is not an object,
        // which leads to the warning below.
        auto json = nlohmann::json::parse(settings.bytes.begin(), settings.bytes.end(), nullptr, false);
        auto analytics = json.is_object() ? json.find("analytics") : json.end();
        // Only a literal false switches off: {"analytics": 0} warns and stays on, {} stays on
        // without a warning.
        if (json.is_object() && analytics != json.end() && analytics->is_boolean() && !analytics->get<bool>())
            return AnalyticsDependencyStatus::SwitchedOff;
        if (!json.is_object() || (analytics != json.end() && !analytics->is_boolean()))
            Log::Warning(options.settingsFileName + " is not {\"analytics\": true or false}; analytics stay on", LOG_TAG);
    }
    return AnalyticsDependencyStatus::Available;
}

void AnalyticsClient::Append(const Job& job) {
    AnalyticsOutbox& box = Outbox();
    // The id is made once and stored in the line, so an event that has to be sent again carries
    // the same id.
    AnalyticsEventIdentity identity{RandomAnalyticsId(), box.installId(), options.version, options.platform};
    const std::string line = FormatAnalyticsEvent(job.timestamp, job.eventName, job.parameters, identity);
    std::string error;
    bool ok = box.Append(line, error);
    bool firstFailure = false;
    {
        std::lock_guard lock(mutex);
        if (!ok) {
            ++failed;
            // Read before lastWriteFailed is updated, so only the step from working to failing is
            // logged: fail, fail, ok, fail counts three failures and logs two.
            firstFailure = !lastWriteFailed;
        }
        lastWriteFailed = !ok;
    }
    NotePending();
    if (firstFailure) Log::Error("Could not write an analytics event to " + options.fileName + ": " + error, LOG_TAG);
}

// Expects sending to be true already and the mutex free. Every way out leads to Posted or clears
// sending itself.
void AnalyticsClient::StartSend() {
    AnalyticsOutbox& box = Outbox();
    size_t limit;
    {
        std::lock_guard lock(mutex);
        limit = batchLimit;
    }
    AnalyticsOutbox::Batch batch = box.Next(limit, options.maxBatchBytes);
    // Passed on as a 200 with 0 events, so the outbox steps over these lines while the delivered
    // count stays as it is.
    if (batch.lineCount > 0 && batch.lines.empty()) {
        // Only damaged lines: nothing to send, nothing to wait for.
        Posted(batch.lineCount, batch.endOffset, batch.lastLineHash, 0, AnalyticsResponse{200, "", ""});
        return;
    }
    if (batch.lineCount == 0) {
        NotePending();
        std::lock_guard lock(mutex);
        sending = false;
        idle.notify_all();
        return;
    }
    const std::string body =
        otlp::EncodeLogs(batch.lines, otlp::Sender{box.installId(), options.version, options.platform});
    // An answer that arrives after the client is gone finds this expired and returns before using
    // this.
    std::weak_ptr<int> alive = life;
    transport->Post(options.endpoint, body,
                    [this, alive, count = batch.lineCount, end = batch.endOffset, hash = batch.lastLineHash,
                     events = batch.lines.size()](AnalyticsResponse response) {
                        if (alive.expired()) return;
                        Posted(count, end, hash, events, response);
                        if (WOMPY_ANALYTICS_INLINE) RunQueued();  // the next batch, if one waits
                    });
}

// Settles one batch: step past it, shrink the next one, or keep it and wait. Must be called
// without the mutex held.
void AnalyticsClient::Posted(size_t lineCount, uint64_t endOffset, uint64_t lastLineHash, size_t events,
                             const AnalyticsResponse& response) {
    const std::string where = AnalyticsEndpointForLog(options.endpoint);
    const bool took = response.status >= 200 && response.status < 300;
    // 400: the collector will never take this batch, and sending it again would hold up every
    // event behind it. 413 with one event is the same; with more, fewer are sent next time.
    const bool tooLarge = response.status == 413;
    const bool refusedForGood = response.status == 400 || (tooLarge && events <= 1);
    if (took || refusedForGood) {
        AnalyticsOutbox::Batch batch;
        batch.lineCount = lineCount;
        batch.endOffset = endOffset;
        batch.lastLineHash = lastLineHash;
        std::string error;
        // Refused batches are marked too, or they would be read and sent again for ever.
        const bool stateKept = Outbox().MarkDelivered(batch, error);
        if (!stateKept && !lastStateWriteFailed)
            Log::Error("Could not keep how far the analytics outbox is delivered: " + error, LOG_TAG);
        lastStateWriteFailed = !stateKept;
        uint64_t refusedHere = 0;
        if (took) {
            otlp::Answer answer = otlp::ReadAnswer(response.body);
            // Capped at the number sent, so the subtraction for delivered cannot wrap below zero.
            // Of 10 events with 3 rejected, 7 count as delivered and 3 as refused.
            refusedHere = std::min<uint64_t>(answer.rejected, events);
            if (refusedHere > 0)
                Log::Warning("The collector at " + where + " refused " + std::to_string(refusedHere) + " of " +
                                 Plural(events, "analytics event") + (answer.message.empty() ? "" : ": " + answer.message),
                             LOG_TAG);
        } else {
            refusedHere = events;
            Log::Error("The collector at " + where + " refused " + Plural(events, "analytics event") + " (status " +
                           std::to_string(response.status) + "): " + response.body.substr(0, 200) + "; they are dropped",
                       LOG_TAG);
        }
        bool recovered = false;
        bool first = false;
        {
            std::lock_guard lock(mutex);
            // Must be read before failuresInARow is reset below.
            recovered = failuresInARow > 0;
            first = !deliveredOnce && events > 0;
            if (events > 0) deliveredOnce = true;
            failuresInARow = 0;
            nextSendAt = {};
            delivered += events - refusedHere;
            refused += refusedHere;
        }
        if (recovered) Log::Info("Delivering analytics events to " + where + " again", LOG_TAG);
        else if (first) Log::Info("Analytics events go to " + where, LOG_TAG);
    } else if (tooLarge) {
        std::lock_guard lock(mutex);
        // Halves what was actually sent, not the old limit: 100 events lead to 50, then 25, down
        // to 1. No failure is counted and no delay set, so the smaller batch is due at once.
        batchLimit = std::max<size_t>(1, events / 2);
    } else {
        double delay = 0;
        bool firstFailure = false;
        {
            std::lock_guard lock(mutex);
            // Any other status, or none at all, lands here; the batch is not marked, so it stays
            // in the outbox for the retry.
            ++failedSends;
            ++failuresInARow;
            firstFailure = failuresInARow == 1;
            delay = AnalyticsRetryDelaySeconds(failuresInARow, options.retryFirstSeconds, options.retryMaxSeconds, Jitter());
            nextSendAt = After(SteadyClock::now(), delay);
        }
        if (firstFailure) {
            // Status 0 stands for no HTTP answer, so the transport's own error text is shown.
            std::string why = response.status ? "status " + std::to_string(response.status) : response.error;
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", delay);
            Log::Warning("Could not deliver analytics events to " + where + ": " + why + "; trying again in " + seconds +
                             " s, later ones not logged",
                         LOG_TAG);
        }
    }
    // pending is refreshed before sending is cleared, so that SendDue and WaitForDelivery do not
    // judge by the old count.
    NotePending();
    std::lock_guard lock(mutex);
    sending = false;
    idle.notify_all();
}

}  // namespace engine
