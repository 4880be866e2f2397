#pragma once
// The embedded default collector: takes OTLP/HTTP JSON logs on POST /v1/logs
// and keeps them in an EventStore. A request it cannot read gets a 4xx with a
// JSON status that says why ({"code":3,"message":"<pointer>: <fault>"}) and
// leaves nothing in the store; one the store cannot take gets a 503, which
// senders try again. Browsers may post from any page (CORS), without
// credentials: there are none to carry.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/analytics/event_store.h"
#include "tools/analytics/otlp_reader.h"

namespace httplib {
class Server;
}

namespace analytics {

struct CollectorOptions {
    /// The largest request body taken, after decompression.
    size_t maxBodyBytes = 1024 * 1024;
    /// The pages allowed to post ("*": any).
    std::string allowOrigin = "*";
    ReadLimits limits;
    /// Also print a line for every request taken, not only for those refused.
    bool verbose = false;
};

class Collector {
public:
    Collector(EventStore& store, CollectorOptions options);
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    /// Binds to `host`:`port` (0: a free port); the port, or -1 when it cannot.
    int Bind(const std::string& host, int port);
    /// Answers requests until Stop; false if it could not.
    bool Serve();
    /// Makes Serve return. Thread-safe.
    void Stop();

    /// Counts since the start, for tests and the exit line.
    uint64_t requestsTaken() const { return taken; }
    uint64_t requestsRefused() const { return refused; }
    uint64_t eventsStored() const { return stored; }

private:
    EventStore& store;
    CollectorOptions options;
    std::unique_ptr<httplib::Server> server;
    std::atomic<uint64_t> taken{0};
    std::atomic<uint64_t> refused{0};
    std::atomic<uint64_t> stored{0};
};

}  // namespace analytics
