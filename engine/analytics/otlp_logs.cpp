/*
 * Turns outbox lines, each the JSON text of one event, into a single OTLP/HTTP request body, and
 * reads the collector's answer to it. EncodeLogs parses each line, takes the record's time from
 * UnixNanosOf and its id from EventIdOf, and wraps the parameters through ValueOf and Attribute.
 * No state is kept between calls, and malformed JSON is skipped or read as a default instead of
 * throwing.
 */
#include "engine/analytics/otlp_logs.h"

#include <cinttypes>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/analytics/analytics_outbox.h"
#include "engine/core/app_info.h"

namespace engine::otlp {

namespace {

using Json = nlohmann::ordered_json;

Json StringValue(const std::string& s) { return Json{{"stringValue", s}}; }

Json Attribute(std::string_view key, Json value) {
    Json a;
    a["key"] = key;
    a["value"] = std::move(value);
    return a;
}

/// A parameter as an OTLP value: integers as decimal text (int64 in JSON), the rest as they are.
Json ValueOf(const Json& v) {
    if (v.is_string()) return StringValue(v.get<std::string>());
    // True for signed and unsigned alike, so the inner test picks the getter: 18446744073709551615
    // read as int64_t would print as -1. A parameter of 12 becomes {"intValue":"12"}.
    if (v.is_number_integer()) {
        const std::string text = v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
        return Json{{"intValue", text}};
    }
    if (v.is_number_float()) return Json{{"doubleValue", v.get<double>()}};
    if (v.is_boolean()) return Json{{"boolValue", v.get<bool>()}};
    // Null, arrays and objects go out as compact JSON text: [1,2] becomes the string "[1,2]".
    return StringValue(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string TextOr(const Json& line, const char* key, const std::string& fallback) {
    auto it = line.find(key);
    return it != line.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

uint64_t UnixNanosOf(const std::string& roundTrip) {
    DateTime t;
    if (!DateTime::ParseRoundTrip(roundTrip, t)) return 0;
    // The fields are wall time, so the offset comes off to reach UTC: 10:00 at +02:00 is 08:00.
    const int64_t seconds = EpochFromFields(t) - int64_t{t.utcOffsetMinutes} * 60;
    // A negative count would wrap in the unsigned cast below; 0 makes EncodeLogs leave the time
    // out.
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * 1000000000ull + static_cast<uint64_t>(t.microsecond) * 1000ull;
}

std::string EventIdOf(std::string_view line, std::string_view ownId) {
    if (!ownId.empty()) return std::string(ownId);
    char text[17];
    // Sixteen hex digits and the terminator fill the 17 bytes.
    std::snprintf(text, sizeof text, "%016" PRIx64, AnalyticsOutbox::LineHash(line));
    return std::string("line-") + text;
}

std::string EncodeLogs(const std::vector<std::string>& lines, const Sender& sender) {
    Json records = Json::array();
    for (const std::string& text : lines) {
        auto line = Json::parse(text, nullptr, false);
        // A failed parse gives a discarded value, which is no object. contains comes before the
        // subscript, since [] on a missing key would insert a null.
        if (!line.is_object() || !line.contains("event") || !line["event"].is_string()) continue;
        Json record;
        if (uint64_t nanos = UnixNanosOf(TextOr(line, "time", "")); nanos > 0) record["timeUnixNano"] = std::to_string(nanos);
        record["body"] = StringValue(line["event"].get<std::string>());
        Json attributes = Json::array();
        if (auto params = line.find("parameters"); params != line.end() && params->is_object())
            for (auto& [key, value] : params->items()) attributes.push_back(Attribute(key, ValueOf(value)));
        // The fallback id hashes the raw text, not re-dumped JSON, so a resend of the line gives
        // the same id.
        attributes.push_back(Attribute(KEY_RECORD_ID, StringValue(EventIdOf(text, TextOr(line, "id", "")))));
        attributes.push_back(Attribute(KEY_INSTALL, StringValue(TextOr(line, "install", sender.install))));
        // No fallback to the sender here: another build may have recorded the line, so a missing
        // version stays missing.
        if (std::string v = TextOr(line, "version", ""); !v.empty()) attributes.push_back(Attribute(KEY_VERSION, StringValue(v)));
        if (std::string p = TextOr(line, "platform", ""); !p.empty()) attributes.push_back(Attribute(KEY_PLATFORM, StringValue(p)));
        record["attributes"] = std::move(attributes);
        records.push_back(std::move(record));
    }
    Json resource;
    resource["attributes"] = Json::array({Attribute(KEY_SERVICE_NAME, StringValue(std::string(SERVICE_NAME))),
                                          Attribute(KEY_VERSION, StringValue(sender.version))});
    Json scope;
    scope["scope"] = Json{{"name", SCOPE_NAME}};
    scope["logRecords"] = std::move(records);
    Json resourceLogs;
    resourceLogs["resource"] = std::move(resource);
    resourceLogs["scopeLogs"] = Json::array({std::move(scope)});
    Json body;
    body["resourceLogs"] = Json::array({std::move(resourceLogs)});
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Answer ReadAnswer(std::string_view body) {
    Answer answer;
    auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!json.is_object()) return answer;
    auto partial = json.find("partialSuccess");
    if (partial == json.end() || !partial->is_object()) return answer;
    if (auto r = partial->find("rejectedLogRecords"); r != partial->end()) {
        // int64 comes as text in OTLP's JSON, though some senders write a number.
        if (r->is_number_unsigned()) answer.rejected = r->get<uint64_t>();
        // Text that does not start with a number gives 0.
        if (r->is_string()) answer.rejected = std::strtoull(r->get<std::string>().c_str(), nullptr, 10);
    }
    if (auto m = partial->find("errorMessage"); m != partial->end() && m->is_string()) answer.message = m->get<std::string>();
    return answer;
}

}  // namespace engine::otlp
