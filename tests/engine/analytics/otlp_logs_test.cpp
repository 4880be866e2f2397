// Outbox lines as OTLP/HTTP JSON log records, and a collector's answer read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/analytics/otlp_logs.h"

using namespace engine;

namespace {

using Json = nlohmann::json;

// Keys the attribute list by name, so a comparison no longer depends on order. Each value keeps
// its type wrapper, such as {"intValue":"12"}, and a key that came twice would show only its last
// value.
Json Attributes(const Json& record) {
    Json out = Json::object();
    for (const auto& a : record["attributes"]) out[a["key"].get<std::string>()] = a["value"];
    return out;
}

TEST(OtlpLogsTest, EachEventLineIsOneLogRecordNamedByItsBody) {
    const std::vector<std::string> lines = {
        R"({"time":"2026-12-23T09:07:57.1234560Z","event":"level_end","parameters":{"level_name":"TwoButtons1","timeseconds":12,"level_number":1},"id":"aa","install":"ii","version":"0.1.0","platform":"Web"})",
        // Written before lines had ids: the install is the sender's, the id made from the line.
        R"({"time":"2026-12-23T10:07:57.0000000+01:00","event":"level_end","parameters":{"big":9007199254740993,"f":1.5,"b":true,"o":{"x":1}}})",
        "not an event",
        R"({"event":7})",
    };
    // The three sender values differ from those in the first line, so each assertion below can
    // tell which source a field was taken from.
    auto body = Json::parse(otlp::EncodeLogs(lines, {"sender-install", "0.2.0", "Desktop"}));
    const auto& resourceLogs = body["resourceLogs"][0];
    // The resource carries the sender's version, 0.2.0, while the first record keeps its own 0.1.0
    // as an attribute: lines written by an older build may be sent by a newer one.
    EXPECT_EQ(resourceLogs["resource"]["attributes"],
              Json::parse(R"([{"key":"service.name","value":{"stringValue":"wompy"}},
                              {"key":"service.version","value":{"stringValue":"0.2.0"}}])"));
    EXPECT_EQ(resourceLogs["scopeLogs"][0]["scope"]["name"], "wompy.analytics");
    const auto& records = resourceLogs["scopeLogs"][0]["logRecords"];
    // Four lines go in and two records come out: text that is not JSON and an event whose name is
    // a number are left out without spoiling the rest. This must be an ASSERT, as the code below
    // indexes both records.
    ASSERT_EQ(records.size(), 2u);

    // Nanoseconds travel as a decimal string. The fraction .1234560 becomes 123456000 ns after the
    // whole second 1798016877.
    EXPECT_EQ(records[0]["timeUnixNano"], "1798016877123456000");
    EXPECT_EQ(records[0]["body"], Json::parse(R"({"stringValue":"level_end"})"));
    EXPECT_EQ(Attributes(records[0]), Json::parse(R"({
        "level_name": {"stringValue": "TwoButtons1"},
        "timeseconds": {"intValue": "12"},
        "level_number": {"intValue": "1"},
        "log.record.uid": {"stringValue": "aa"},
        "app.installation.id": {"stringValue": "ii"},
        "service.version": {"stringValue": "0.1.0"},
        "wompy.platform": {"stringValue": "Web"}})"));
    // The parameters first, in their order.
    EXPECT_EQ(records[0]["attributes"][0]["key"], "level_name");
    // Checked on the raw list, since the object built by Attributes no longer shows the order.
    EXPECT_EQ(records[0]["attributes"][2]["key"], "level_number");

    // An hour later at +01:00 is the same instant as the first line's minute.
    EXPECT_EQ(records[1]["timeUnixNano"], "1798016877000000000");
    auto old = Attributes(records[1]);
    // This is 2^53 + 1, which a double would round to 9007199254740992, so an integer must stay
    // one all the way through.
    EXPECT_EQ(old["big"], Json::parse(R"({"intValue":"9007199254740993"})"));
    EXPECT_EQ(old["f"], Json::parse(R"({"doubleValue":1.5})"));
    EXPECT_EQ(old["b"], Json::parse(R"({"boolValue":true})"));
    // A nested object is sent as its own JSON text inside a string value.
    EXPECT_EQ(old["o"], Json::parse(R"({"stringValue":"{\"x\":1}"})"));
    EXPECT_EQ(old["app.installation.id"]["stringValue"], "sender-install");
    // The install falls back to the sender's, but the version does not: a line that names none
    // must not claim the sender's 0.2.0.
    EXPECT_FALSE(old.contains("service.version"));
    const std::string oldId = old["log.record.uid"]["stringValue"];
    EXPECT_EQ(oldId.rfind("line-", 0), 0u);
    // The same line gets the same id every time it is sent.
    auto again = Json::parse(otlp::EncodeLogs({lines[1]}, {"other", "", ""}));
    // The sender differs and the line is now first instead of second, yet the id matches, so it
    // rests on neither.
    EXPECT_EQ(Attributes(again["resourceLogs"][0]["scopeLogs"][0]["logRecords"][0])["log.record.uid"]["stringValue"],
              oldId);
}

// The fraction has seven digits, steps of 100 ns: .0000010 is 10 steps, hence 1000 ns. Text that
// is no time gives 0, and so does a moment before 1970, which the unsigned result could not hold.
TEST(OtlpLogsTest, TimeStampsBecomeNanosecondsOrNothing) {
    const std::vector<std::pair<std::string, uint64_t>> cases = {
        {"1970-01-01T00:00:00.0000010Z", 1000},
        {"2026-12-23T09:07:57.1234560Z", 1798016877123456000ull},
        {"2026-12-23T09:07:57Z", 1798016877000000000ull},
        {"1969-12-31T23:59:59.0000000Z", 0},
        {"yesterday", 0},
        {"", 0},
    };
    for (const auto& [text, nanos] : cases) EXPECT_EQ(otlp::UnixNanosOf(text), nanos) << text;
    // A record without a time has no timeUnixNano at all (0 would claim 1970).
    auto body = Json::parse(otlp::EncodeLogs({R"({"event":"e"})"}, {}));
    EXPECT_FALSE(body["resourceLogs"][0]["scopeLogs"][0]["logRecords"][0].contains("timeUnixNano"));
}

// The count is accepted both as a string ("3") and as a plain number (2). An empty body, an odd
// shape or an HTML page counts as nothing refused, and reading it must not throw.
TEST(OtlpLogsTest, ACollectorsAnswerSaysHowManyRecordsItRefused) {
    struct Case {
        std::string body;
        uint64_t rejected;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", 0, ""},
        {"{}", 0, ""},
        {R"({"partialSuccess":{}})", 0, ""},
        {R"({"partialSuccess":{"rejectedLogRecords":"3","errorMessage":"too old"}})", 3, "too old"},
        {R"({"partialSuccess":{"rejectedLogRecords":2}})", 2, ""},
        {R"({"partialSuccess":"odd"})", 0, ""},
        {"<html>gateway</html>", 0, ""},
    };
    for (const auto& c : cases) {
        auto answer = otlp::ReadAnswer(c.body);
        EXPECT_EQ(answer.rejected, c.rejected) << c.body;
        EXPECT_EQ(answer.message, c.message) << c.body;
    }
}

}  // namespace
