/*
 * Takes OTLP log posts over HTTP and passes their events to the store. A request meets two
 * handlers in turn: the first judges path, method and headers before the body is read, and the
 * second reads the body under a byte limit, parses it and adds its events in one call. Refusals
 * are answered with a JSON status and counted. The server may run handlers on several threads at
 * once, so they share only atomic counters, options that stay unchanged after construction, and
 * the store, which locks itself. Bind must succeed before Serve is called.
 */
#include "tools/analytics/collector.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

#include "engine/analytics/otlp_logs.h"
#include <nlohmann/json.hpp>

namespace analytics {

namespace {

// google.rpc.Status codes, as OTLP's error answers carry them.
constexpr int INVALID_ARGUMENT = 3;
constexpr int NOT_FOUND = 5;
constexpr int RESOURCE_EXHAUSTED = 8;
constexpr int UNAVAILABLE = 14;

// The HTTP status and the code in the body are separate: 400, 405 and 415 all carry
// INVALID_ARGUMENT here, and the message tells them apart.
void Answer(httplib::Response& res, int status, int code, const std::string& message) {
    res.status = status;
    nlohmann::json body;
    body["code"] = code;
    body["message"] = message;
    // The message may quote the sender's bytes, which need not be UTF-8.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

// Uses the wall clock, because the store puts this value in place of a missing event time; both
// must count nanoseconds from the Unix epoch.
uint64_t NowUnixNano() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Parameters are cut off before comparing: in "application/json; charset=utf-8" the semicolon is
// at index 16, which leaves "application/json". Without a semicolon, find gives npos and the whole
// value is compared.
bool IsJson(const std::string& contentType) {
    const std::string type = contentType.substr(0, contentType.find(';'));
    return type == "application/json";
}

}  // namespace

// Only a reference to the store is kept, so the store must outlive the collector. The handlers
// capture this, which is why the class cannot be copied.
Collector::Collector(EventStore& into, CollectorOptions opts)
    : store(into), options(std::move(opts)), server(std::make_unique<httplib::Server>()) {
    const std::string logsPath(engine::otlp::LOGS_PATH);
    // Bodies past the limit are refused from their declared length, before they are read.
    server->set_payload_max_length(options.maxBodyBytes);

    // Runs ahead of routing. Handled ends the request with the answer set here; Unhandled lets it
    // go on to the Post handler.
    server->set_pre_routing_handler([this, logsPath](const httplib::Request& req, httplib::Response& res) {
        // Set before any check, so that refusals carry it too and a page on another origin can
        // read why it was refused.
        res.set_header("Access-Control-Allow-Origin", options.allowOrigin);
        auto refuse = [&](int status, int code, const std::string& message) {
            ++refused;
            std::fprintf(stderr, "wompy-collector: %d for %s %s: %s\n", status, req.method.c_str(), req.path.c_str(),
                         message.c_str());
            Answer(res, status, code, message);
            // The body may not have been read: this connection cannot carry another request.
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        };
        if (req.path != logsPath)
            return refuse(404, NOT_FOUND, "nothing here; OTLP/HTTP JSON logs go to POST " + logsPath);
        // Comes before the POST and Content-Type checks, which a preflight request would fail. The
        // answer may be cached for 86400 seconds, one day.
        if (req.method == "OPTIONS") {
            // A browser asks before it posts JSON from another page.
            res.status = 204;
            res.set_header("Access-Control-Allow-Methods", "POST, OPTIONS");
            res.set_header("Access-Control-Allow-Headers", "Content-Type");
            res.set_header("Access-Control-Max-Age", "86400");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "POST") {
            res.set_header("Allow", "POST, OPTIONS");
            return refuse(405, INVALID_ARGUMENT, logsPath + " takes POST only");
        }
        if (!IsJson(req.get_header_value("Content-Type")))
            return refuse(415, INVALID_ARGUMENT,
                          "this collector takes OTLP/HTTP JSON (Content-Type: application/json), not \"" +
                              req.get_header_value("Content-Type").substr(0, 80) + "\"");
        // A cheap early refusal: with the default limit, a declared 1048576 passes and 1048577
        // gets 413. Chunked bodies declare no length, and for compressed ones the length counts
        // packed bytes, so the Post handler counts again.
        if (req.has_header("Content-Length") && req.get_header_value<uint64_t>("Content-Length") > options.maxBodyBytes)
            return refuse(413, RESOURCE_EXHAUSTED,
                          "the body is larger than " + std::to_string(options.maxBodyBytes) + " bytes");
        const std::string encoding = req.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity" && encoding != "gzip" && encoding != "deflate")
            return refuse(415, INVALID_ARGUMENT, "Content-Encoding \"" + encoding.substr(0, 40) + "\" is not taken");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server->Post(logsPath, [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        std::string body;
        bool tooLarge = false;
        // Counted as it arrives, decompressed: a small body that unpacks to a huge one is stopped too.
        const bool whole = reader([&](const char* data, size_t length) {
            // Tested before appending, so body never grows past the limit.
            if (body.size() + length > options.maxBodyBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        auto refuse = [&](int status, int code, const std::string& message) {
            ++refused;
            std::fprintf(stderr, "wompy-collector: %d from %s: %s\n", status, req.remote_addr.c_str(), message.c_str());
            Answer(res, status, code, message);
        };
        // Must come before the test of whole: stopping the reader makes whole false as well, and
        // an oversized body would then be reported as a 400. The rest of the body is still unread,
        // so the connection is closed.
        if (tooLarge) {
            res.set_header("Connection", "close");
            return refuse(413, RESOURCE_EXHAUSTED, "the body is larger than " + std::to_string(options.maxBodyBytes) + " bytes");
        }
        if (!whole) {
            res.set_header("Connection", "close");
            return refuse(400, INVALID_ARGUMENT, "the body could not be read to its end (cut short, or badly compressed)");
        }
        ReadResult read = ReadOtlpLogs(body, options.limits);
        // By now the body has been read to its end, so this refusal and the next can leave the
        // connection open.
        if (read.error) return refuse(400, INVALID_ARGUMENT, *read.error);
        EventStore::Added added;
        if (!store.Add(read.events, NowUnixNano(), added))
            return refuse(503, UNAVAILABLE, "the store could not take the events: " + store.error());
        // Counted only once the store has accepted the batch. Events it already held do not add to
        // stored, so a batch sent twice counts as two requests but adds its events once.
        ++taken;
        stored += added.stored;
        if (options.verbose)
            std::fprintf(stderr, "wompy-collector: stored %zu event(s), %zu already held\n", added.stored, added.alreadyHeld);
        res.status = 200;
        // An empty object is OTLP's answer for full success, with no records rejected.
        res.set_content("{}", "application/json");
    });

    // Catches what a handler throws, so that the sender still gets a JSON status and the request
    // is counted as refused.
    server->set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        ++refused;
        Answer(res, 500, UNAVAILABLE, "the collector failed on this request");
    });
}

// Defined here because the header only declares httplib::Server, and unique_ptr needs the complete
// type to delete it.
Collector::~Collector() = default;

int Collector::Bind(const std::string& host, int port) {
    if (port == 0) return server->bind_to_any_port(host.c_str());
    // bind_to_port gives only a bool, so the requested port is handed back; bind_to_any_port gives
    // the chosen port, or -1, itself.
    return server->bind_to_port(host.c_str(), port) ? port : -1;
}

bool Collector::Serve() { return server->listen_after_bind(); }

void Collector::Stop() { server->stop(); }

}  // namespace analytics
