#pragma once
// How the analytics client's batches leave the device: one HTTP POST of a JSON
// body to the collector, answered with a status. libcurl carries it natively,
// the browser's fetch (with keepalive, so a closing tab still sends) on the web.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace engine {

struct AnalyticsResponse {
    /// The HTTP status; 0 when no answer came (no connection, a time-out, an aborted transfer).
    int status = 0;
    /// The answer's body, cut short past a few kilobytes.
    std::string body;
    /// Why no answer came, for the log.
    std::string error;
};

class AnalyticsTransport {
public:
    using Done = std::function<void(AnalyticsResponse)>;
    virtual ~AnalyticsTransport() = default;
    /// Posts `body` (application/json) to `url`. `done` gets the answer exactly once: inside this
    /// call (libcurl, on the caller's thread) or later on the main thread (the browser).
    virtual void Post(const std::string& url, const std::string& body, Done done) = 0;
    /// A transfer still running at `deadline` gives up then. Thread-safe.
    virtual void SetDeadline(std::chrono::steady_clock::time_point deadline) = 0;
};

/// libcurl natively, fetch in a browser build; nullptr where neither exists.
std::shared_ptr<AnalyticsTransport> MakePlatformAnalyticsTransport(const std::string& userAgent);

}  // namespace engine
