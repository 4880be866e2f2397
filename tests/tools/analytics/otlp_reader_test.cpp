// The collector's reading of OTLP/HTTP JSON logs: what the game's client
// writes comes back whole, other senders' ways of writing it are understood,
// and anything else is refused with the place and the fault.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/analytics/otlp_logs.h"
#include "tools/analytics/otlp_reader.h"

namespace {

using analytics::ReadOtlpLogs;

// Everything ahead of the first record is 75 characters long when the resource has no attributes,
// and two faults expected below count on that: the lone byte \xff sits at column 100, and the
// quote after the broken escape at column 112. Changing this text moves both columns. The nesting
// also gives the path /resourceLogs/0/scopeLogs/0/logRecords that the record faults start with.
std::string Wrap(const std::string& records, const std::string& resource = "[]") {
    return R"({"resourceLogs":[{"resource":{"attributes":)" + resource + R"(},"scopeLogs":[{"logRecords":[)" + records +
           "]}]}]}";
}

// The lines go through the engine's own encoder and straight into the reader, so a field that one
// side names or writes differently from the other shows up here without a server between them.
TEST(OtlpReaderTest, WhatTheGameSendsComesBackWhole) {
    const std::vector<std::string> lines = {
        R"({"time":"2026-12-23T09:07:57.1234560Z","event":"level_end","parameters":{"level_name":"TwoButtons1","timeseconds":12,"level_number":1},"id":"aa11","install":"in1","version":"0.1.0","platform":"Web"})",
        R"({"time":"2026-12-23T09:08:00.0000000Z","event":"social_answer","parameters":{"question":"forgive","answer":"NO WAY!","level_name":"_SocialDialog2","level_number":32},"id":"bb22","install":"in1","version":"0.1.0","platform":"Web"})",
    };
    auto read = ReadOtlpLogs(engine::otlp::EncodeLogs(lines, {"in1", "0.1.0", "Web"}));
    // The message is built only when the check fails, so an unset error is not dereferenced on the
    // good path. Stopping here also keeps the indexing below away from an empty list.
    ASSERT_FALSE(read.error) << *read.error;
    ASSERT_EQ(read.events.size(), 2u);
    const auto& e = read.events[0];
    EXPECT_EQ(e.name, "level_end");
    // The date and time, read as UTC, give 1798016877 whole seconds; the fraction .1234560 adds
    // 123456000 nanoseconds.
    EXPECT_EQ(e.timeUnixNano, 1798016877123456000ull);
    EXPECT_EQ(e.id, "aa11");
    EXPECT_EQ(e.install, "in1");
    EXPECT_EQ(e.version, "0.1.0");
    EXPECT_EQ(e.platform, "Web");
    EXPECT_EQ(e.levelName, "TwoButtons1");
    EXPECT_EQ(e.levelNumber, 1);
    // The game's parameters come first, in the order sent, then the id, install, version and
    // platform under their attribute keys. Values that also have a field of their own, such as
    // level_name, stay in this text, and 12 stays a number without quotes.
    EXPECT_EQ(e.attributes,
              R"({"level_name":"TwoButtons1","timeseconds":12,"level_number":1,"log.record.uid":"aa11",)"
              R"("app.installation.id":"in1","service.version":"0.1.0","wompy.platform":"Web"})");
    EXPECT_EQ(read.events[1].levelName, "_SocialDialog2");
    EXPECT_EQ(read.events[1].levelNumber, 32);
}

// Two records share one resource. The first leaves install and version to it, while the second
// names its own install, so both the fallback and the override are covered by one request.
TEST(OtlpReaderTest, OtherSendersWaysOfWritingItAreUnderstood) {
    // The install and version on the resource, integers as numbers, the observed time for a missing one,
    // a value kind the figures never read, and an empty value.
    const std::string body = Wrap(
        R"({"observedTimeUnixNano":1000,"body":{"stringValue":"e"},"attributes":[
              {"key":"level_number","value":{"intValue":4}},
              {"key":"tags","value":{"arrayValue":{"values":[{"stringValue":"a"}]}}},
              {"key":"nothing","value":{}},
              {"key":"big","value":{"intValue":"9007199254740993"}},
              {"key":"level_number","value":{"intValue":"5"}}]},
           {"timeUnixNano":"7","body":{"stringValue":"f"},"attributes":[{"key":"app.installation.id","value":{"stringValue":"own"}}]})",
        R"([{"key":"app.installation.id","value":{"stringValue":"res"}},{"key":"service.version","value":{"stringValue":"2"}}])");
    auto read = ReadOtlpLogs(body);
    ASSERT_FALSE(read.error) << *read.error;
    ASSERT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.events[0].timeUnixNano, 1000u);
    EXPECT_EQ(read.events[0].install, "res");
    EXPECT_EQ(read.events[0].version, "2");
    EXPECT_EQ(read.events[0].levelNumber, 5);  // the last of a repeated key counts
    // Without a log.record.uid attribute the id stays empty rather than being made up; the store
    // keeps such an event each time it comes.
    EXPECT_EQ(read.events[0].id, "");
    // A repeated key keeps its first place but takes its last value, so level_number leads with 5
    // and not 4. The empty value becomes null. 9007199254740993 stays text: it is 2^53 + 1, which
    // a double cannot hold exactly. The resource's install and version are not copied in here.
    EXPECT_EQ(read.events[0].attributes,
              R"({"level_number":5,"tags":{"values":[{"stringValue":"a"}]},"nothing":null,"big":"9007199254740993"})");
    EXPECT_EQ(read.events[1].timeUnixNano, 7u);
    // The record's own attribute wins over the resource's "res".
    EXPECT_EQ(read.events[1].install, "own");
    // No records at all is a request like any other.
    auto empty = ReadOtlpLogs(R"({"resourceLogs":[]})");
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(empty.events.empty());
}

TEST(OtlpReaderTest, AnythingElseIsRefusedWithItsPlaceAndNothingOfItIsKept) {
    const std::string good = R"({"body":{"stringValue":"e"}})";
    const std::string records = "/resourceLogs/0/scopeLogs/0/logRecords";
    struct Case {
        std::string body;
        std::string error;
    };
    // Messages are compared whole. A fault of the document itself has an empty path, hence the
    // leading colon for []. The name is 201 bytes against a limit of 200, and the 200 nested
    // arrays go past a limit of 128, with the front of their long path cut to "...".
    const std::vector<Case> cases = {
        {"", "invalid JSON at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
             "'{', or a literal"},
        {"[]", ": must be an object, not an array"},
        {"{}", "/resourceLogs: is missing: this takes OTLP JSON logs"},
        {R"({"resourceLogs":{}})", "/resourceLogs: must be an array, not an object"},
        {R"({"resourceLogs":[7]})", "/resourceLogs/0: must be an object, not a number"},
        {R"({"resourceLogs":[{"scopeLogs":[{"logRecords":"x"}]}]})", "/resourceLogs/0/scopeLogs/0/logRecords: must be an array, not a string"},
        {Wrap(good + ",{}"), records + "/1/body: must be {\"stringValue\": the event's name}"},
        {Wrap(R"({"body":{"stringValue":""}})"), records + "/0/body: must be {\"stringValue\": the event's name}"},
        {Wrap(R"({"body":{"stringValue":")" + std::string(201, 'n') + "\"}}"), records + "/0/body: is longer than 200 bytes"},
        {Wrap(R"({"body":{"stringValue":"e"},"timeUnixNano":"soon"})"), records + "/0/timeUnixNano: must be a whole number, not \"soon\""},
        {Wrap(R"({"body":{"stringValue":"e"},"timeUnixNano":"-5"})"), records + "/0/timeUnixNano: must not be negative"},
        {Wrap(R"({"body":{"stringValue":"e"},"timeUnixNano":1e300})"), records + "/0/timeUnixNano: must be a whole number"},
        {Wrap(R"({"body":{"stringValue":"e"},"attributes":[{"key":"a","value":{"intValue":"99999999999999999999"}}]})"),
         records + "/0/attributes/0/value/intValue: must be a whole number, not \"99999999999999999999\""},
        {Wrap(R"({"body":{"stringValue":"e"},"attributes":[{"value":{"intValue":"1"}}]})"), records + "/0/attributes/0/key: must be a name"},
        {Wrap(R"({"body":{"stringValue":"e"},"attributes":[{"key":"a","value":{"stringValue":1}}]})"),
         records + "/0/attributes/0/value/stringValue: must be text"},
        {Wrap(R"({"body":{"stringValue":"e"},"attributes":[{"key":"a","value":{"stringValue":"x","intValue":"1"}}]})"),
         records + "/0/attributes/0/value: must hold exactly one of stringValue, intValue, doubleValue, boolValue"},
        {Wrap(R"({"body":{"stringValue":"e"},"attributes":[{"key":"a","value":{"shoeValue":1}}]})"),
         records + "/0/attributes/0/value/shoeValue: is no OTLP value kind"},
        {Wrap(R"({"body":{"stringValue":"e"},"attributes":[{"key":"a","value":{"stringValue":")" + std::string(5000, 'x') + "\"}}]}"),
         records + "/0/attributes/0/value/stringValue: is longer than 4096 bytes"},
        {Wrap(std::string(R"({"body":{"stringValue":"e"},"attributes":[)") + [] {
             std::string list;
             // Keys k0 to k64 make 65 attributes, one over the limit. The keys differ, so the
             // count cannot shrink by merging repeats.
             for (int i = 0; i < 65; ++i) list += std::string(i ? "," : "") + R"({"key":"k)" + std::to_string(i) + R"("})";
             return list;
         }() + "]}"),
         records + "/0/attributes: has more than 64 attributes"},
        {Wrap(R"({"body":{"stringValue":"\u00e9\ud800"}})"), "invalid JSON at line 1, column 112: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\u00e9\\ud800\"'"},
        {Wrap("{\"body\":{\"stringValue\":\"\xff\"}}"), "invalid JSON at line 1, column 100: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xff'"},
        {std::string(200, '['), ".../0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0: nested deeper than 128 levels of arrays and objects"},
    };
    for (const auto& c : cases) {
        auto read = ReadOtlpLogs(c.body);
        ASSERT_TRUE(read.error) << c.body.substr(0, 200);
        EXPECT_EQ(*read.error, c.error) << c.body.substr(0, 200);
        // This matters most for the case with a good record ahead of {}: the first record could be
        // read, yet the whole request is turned away.
        EXPECT_TRUE(read.events.empty());
    }
    // More records than one request may hold.
    std::string many;
    // Numbers 0 to 10000 make 10001 good records, one over the limit, so the count alone is at
    // fault.
    for (int i = 0; i < 10001; ++i) many += (i ? "," : "") + good;
    auto read = ReadOtlpLogs(Wrap(many));
    ASSERT_TRUE(read.error);
    EXPECT_EQ(*read.error, records + ": more than 10000 records in one request");
}

}  // namespace
