#pragma once
// Reads an OTLP/HTTP JSON logs request (what the game's analytics client and
// any OpenTelemetry exporter send) into events, through the engine's JSON
// loader and its nesting bound. A request is taken whole or not at all: the
// first fault names its JSON pointer, and nothing of that request is stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace analytics {

/// One log record, as the store keeps it.
struct Event {
    std::string name;          // the record's body
    uint64_t timeUnixNano = 0;  // 0: the record said nothing (the store puts the time it came in)
    std::string id;            // log.record.uid; empty: none (stored however often it comes)
    std::string install;
    std::string version;
    std::string platform;
    std::string levelName;
    int64_t levelNumber = 0;  // 0: none
    /// Every attribute of the record as one JSON object, {"key": value, ...}, in order.
    std::string attributes;
};

struct ReadLimits {
    size_t maxRecords = 10000;
    size_t maxAttributes = 64;
    size_t maxTextBytes = 4096;
    size_t maxNameBytes = 200;
};

struct ReadResult {
    std::vector<Event> events;
    /// Set when the request is refused: "<JSON pointer>: <what is wrong>".
    std::optional<std::string> error;
};

ReadResult ReadOtlpLogs(std::string_view body, const ReadLimits& limits = {});

}  // namespace analytics
