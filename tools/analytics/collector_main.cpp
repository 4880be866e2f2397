// wompy-collector: the embedded default collector of the game's analytics.
//
//   wompy-collector [--db FILE] [--host ADDR] [--port N] [--max-body BYTES] [--allow-origin ORIGIN] [--verbose]
//
// Takes OTLP/HTTP JSON logs on POST /v1/logs and stores them in one SQLite file
// (analytics.sqlite unless told). --port 0 takes a free port; the line it prints
// first names the address. Ctrl-C or SIGTERM stops it.

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/analytics/otlp_logs.h"
#include "tools/analytics/collector.h"

namespace {

const char* USAGE =
    "usage: wompy-collector [--db FILE] [--host ADDR] [--port N] [--max-body BYTES] [--allow-origin ORIGIN] "
    "[--verbose]\n"
    "  --db FILE             the SQLite file events are stored in (default analytics.sqlite)\n"
    "  --host ADDR           the address to listen on (default 127.0.0.1: this machine only)\n"
    "  --port N              the port (default 4318, OTLP/HTTP's own; 0: any free one)\n"
    "  --max-body BYTES      the largest request taken, decompressed (default 1048576)\n"
    "  --allow-origin ORIGIN the pages that may post from a browser (default *)\n"
    "  --verbose             a line for every request, not only for those refused\n";

bool ParseSize(const std::string& text, unsigned long long max, unsigned long long& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && out <= max;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string db = "analytics.sqlite";
    std::string host = "127.0.0.1";
    unsigned long long port = 4318;
    analytics::CollectorOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        const std::string* v = nullptr;
        unsigned long long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if ((a == "--db" || a == "--host" || a == "--allow-origin") && (v = value())) {
            (a == "--db" ? db : a == "--host" ? host : options.allowOrigin) = *v;
        } else if (a == "--port" && (v = value()) && ParseSize(*v, 65535, n)) {
            port = n;
        } else if (a == "--max-body" && (v = value()) && ParseSize(*v, 1ull << 30, n) && n > 0) {
            options.maxBodyBytes = n;
        } else {
            std::fprintf(stderr, "wompy-collector: bad option %s%s\n%s", a.c_str(), v ? (" " + *v).c_str() : "", USAGE);
            return 2;
        }
    }

    // The signals are taken by one thread of ours, which stops the server in good order.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    analytics::EventStore store(db);
    if (!store.ok()) {
        std::fprintf(stderr, "wompy-collector: cannot open %s: %s\n", db.c_str(), store.error().c_str());
        return 1;
    }
    analytics::Collector collector(store, options);
    const int bound = collector.Bind(host, static_cast<int>(port));
    if (bound < 0) {
        std::fprintf(stderr, "wompy-collector: cannot listen on %s port %llu\n", host.c_str(), port);
        return 1;
    }
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::printf("wompy-collector: listening on http://%s:%d%s, storing in %s\n", shown.c_str(), bound,
                std::string(engine::otlp::LOGS_PATH).c_str(), db.c_str());
    std::fflush(stdout);

    std::thread stopper([&] {
        int which = 0;
        sigwait(&stopSignals, &which);
        collector.Stop();
    });
    const bool served = collector.Serve();
    // Served to the end by a signal, or failed: either way the stopper must be let go.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::printf("wompy-collector: stopped; %llu request(s) taken, %llu refused, %llu event(s) stored\n",
                static_cast<unsigned long long>(collector.requestsTaken()),
                static_cast<unsigned long long>(collector.requestsRefused()),
                static_cast<unsigned long long>(collector.eventsStored()));
    return served ? 0 : 1;
}
