#pragma once
// The wire format of the analytics: OpenTelemetry logs over OTLP/HTTP, JSON
// encoding, which any OpenTelemetry collector takes in. One outbox line is one
// log record: its body is the event's name, its attributes the event's
// parameters, plus the event's own id, the install, the build and the
// platform that recorded it. Those four travel on every record rather than on
// the resource: an outbox can hold events an earlier build recorded.
//
//   {"resourceLogs":[{"resource":{"attributes":[{"key":"service.name","value":{"stringValue":"wompy"}}, ...]},
//     "scopeLogs":[{"scope":{"name":"wompy.analytics"},"logRecords":[
//       {"timeUnixNano":"1797930477123456000","body":{"stringValue":"level_end"},
//        "attributes":[{"key":"level_name","value":{"stringValue":"TwoButtons1"}},
//                      {"key":"timeseconds","value":{"intValue":"12"}}, ...]}]}]}]}

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::otlp {

/// Where an OTLP/HTTP receiver takes logs.
inline constexpr std::string_view LOGS_PATH = "/v1/logs";
inline constexpr std::string_view SERVICE_NAME = "wompy";
inline constexpr std::string_view SCOPE_NAME = "wompy.analytics";

// Attribute keys, from OpenTelemetry's semantic conventions where one fits.
inline constexpr std::string_view KEY_SERVICE_NAME = "service.name";
inline constexpr std::string_view KEY_RECORD_ID = "log.record.uid";
inline constexpr std::string_view KEY_INSTALL = "app.installation.id";
inline constexpr std::string_view KEY_VERSION = "service.version";
inline constexpr std::string_view KEY_PLATFORM = "wompy.platform";

/// Who sends: the install id stands in for lines that carry none (written before they did).
struct Sender {
    std::string install;
    std::string version;
    std::string platform;
};

/// The request body for outbox lines (each one JSON event line); lines that are no event are left out.
std::string EncodeLogs(const std::vector<std::string>& lines, const Sender& sender);

/// The event id of an outbox line: its own, or for a line written before lines had one, one made
/// from its bytes (the same every time it is sent).
std::string EventIdOf(std::string_view line, std::string_view ownId);

/// What a collector said of a batch it took: records it refused, and why.
struct Answer {
    uint64_t rejected = 0;
    std::string message;
};
/// Reads an OTLP success answer ({"partialSuccess": {...}}); an empty or other body refuses nothing.
Answer ReadAnswer(std::string_view body);

/// Nanoseconds since the epoch of a round-trip time stamp ("2026-12-23T09:07:57.1234560Z"); 0 if malformed.
uint64_t UnixNanosOf(const std::string& roundTrip);

}  // namespace engine::otlp
