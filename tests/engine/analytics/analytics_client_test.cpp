#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/analytics/analytics_client.h"
#include "engine/core/log.h"
#include "fake_transport.h"
#include "tests/support/test_dir.h"

using namespace engine;

namespace {

std::filesystem::path FreshDir() { return test_dir::Fresh("analytics"); }

// A file that cannot be opened gives an empty vector, so it shows up as a wrong line count and not
// as an exception. The line break that ends the last event adds no empty entry.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

/// Each line without the fields that differ from run to run (its id and the install's): what a test
/// can state exactly.
std::vector<std::string> Events(const std::filesystem::path& file) {
    std::vector<std::string> out;
    for (const auto& line : Lines(file)) {
        auto json = nlohmann::ordered_json::parse(line);
        json.erase("id");
        json.erase("install");
        out.push_back(json.dump());
    }
    return out;
}

AnalyticsClient::Options OptionsFor(const std::filesystem::path& dir) {
    AnalyticsClient::Options o;
    o.dataDir = dir;
    o.timestamp = [] { return std::string("T"); };
    return o;
}

TEST(AnalyticsClientTest, EventLinesKeepParameterOrderAndExactIntegers) {
    struct Case {
        std::string event;
        std::vector<AnalyticsParameter> parameters;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"level_end",
         {AnalyticsParameter::Text("level_name", "A"), AnalyticsParameter::Integer("timeseconds", 12)},
         R"({"time":"T","event":"level_end","parameters":{"level_name":"A","timeseconds":12}})"},
        // Later parameters are not sorted in front of earlier ones.
        {"e", {AnalyticsParameter::Integer("z", 1), AnalyticsParameter::Integer("a", 2)},
         R"({"time":"T","event":"e","parameters":{"z":1,"a":2}})"},
        // Beyond 2^53 a double would round; the file must not.
        {"e", {AnalyticsParameter::Integer("big", 9007199254740993LL), AnalyticsParameter::Integer("neg", INT64_MIN)},
         R"({"time":"T","event":"e","parameters":{"big":9007199254740993,"neg":-9223372036854775808}})"},
        {"e", {AnalyticsParameter::Text("name", "quote \" back\\slash\nnewline")},
         R"({"time":"T","event":"e","parameters":{"name":"quote \" back\\slash\nnewline"}})"},
        {"e", {}, R"({"time":"T","event":"e","parameters":{}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatAnalyticsEvent("T", c.event, c.parameters), c.line);
    // Who recorded it follows the parameters; an empty field is left out.
    EXPECT_EQ(FormatAnalyticsEvent("T", "e", {}, {"i1", "in", "0.1.0", ""}),
              R"({"time":"T","event":"e","parameters":{},"id":"i1","install":"in","version":"0.1.0"})");
    // A broken level name never stops the game.
    EXPECT_NO_THROW(FormatAnalyticsEvent("T", "e", {AnalyticsParameter::Text("n", "\xff\xfe")}));
}

TEST(AnalyticsClientTest, TheCheckReportsOnlyWhenTheMainThreadDrains) {
    auto dir = FreshDir();
    AnalyticsClient client(OptionsFor(dir));
    std::vector<AnalyticsDependencyStatus> seen;
    std::thread::id reportedOn;
    client.CheckDependencies([&](AnalyticsDependencyStatus s) {
        seen.push_back(s);
        reportedOn = std::this_thread::get_id();
    });
    // Once Flush returns, the check is done but its result only waits in the main thread's queue:
    // the callback has not run, and the dispatch below finds exactly one job.
    client.Flush();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(client.DispatchMainThread(), 1u);
    ASSERT_EQ(seen, std::vector<AnalyticsDependencyStatus>{AnalyticsDependencyStatus::Available});
    EXPECT_EQ(reportedOn, std::this_thread::get_id());
    EXPECT_TRUE(std::filesystem::is_empty(dir));  // the probe file is gone again
}

TEST(AnalyticsClientTest, AMissingDataFolderFailsTheCheck) {
    auto dir = FreshDir();
    // The data folder's path leads to a regular file, so the path exists but is no folder.
    std::ofstream(dir / "file") << "x";
    ScopedLogCapture log;
    AnalyticsClient client(OptionsFor(dir / "file"));
    // Starts as the opposite of the expected result, so a callback that never runs fails the test.
    AnalyticsDependencyStatus status = AnalyticsDependencyStatus::Available;
    client.CheckDependencies([&](AnalyticsDependencyStatus s) { status = s; });
    client.Flush();
    client.DispatchMainThread();
    EXPECT_EQ(status, AnalyticsDependencyStatus::DataFolderMissing);
    EXPECT_STREQ(AnalyticsDependencyStatusName(status), "DataFolderMissing");
}

TEST(AnalyticsClientTest, EventsAreKeptOnlyWhileCollectionIsOn) {
    auto dir = FreshDir();
    AnalyticsClient client(OptionsFor(dir));
    client.LogEvent("before", {});
    client.SetCollectionEnabled(true);
    client.LogEvent("during", {});
    client.SetCollectionEnabled(false);
    client.LogEvent("after", {});
    client.Flush();
    EXPECT_EQ(Events(dir / "analytics.jsonl"),
              std::vector<std::string>{R"({"time":"T","event":"during","parameters":{}})"});
    EXPECT_EQ(client.droppedEventCount(), 2u);
}

TEST(AnalyticsClientTest, LinesAreAppendedAndEverythingQueuedIsWrittenAtShutdown) {
    auto dir = FreshDir();
    {
        AnalyticsClient first(OptionsFor(dir));
        first.SetCollectionEnabled(true);
        first.LogEvent("run1", {});
    }
    {
        AnalyticsClient second(OptionsFor(dir));
        second.SetCollectionEnabled(true);
        for (int i = 0; i < 200; ++i) second.LogEvent("run2", {AnalyticsParameter::Integer("i", i)});
        // No Flush: the destructor writes what is queued.
    }
    auto lines = Events(dir / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 201u);
    EXPECT_EQ(lines[0], R"({"time":"T","event":"run1","parameters":{}})");
    EXPECT_EQ(lines[200], R"({"time":"T","event":"run2","parameters":{"i":199}})");
    // Every event has an id of its own; both runs are one install.
    std::set<std::string> ids;
    std::set<std::string> installs;
    for (const auto& line : Lines(dir / "analytics.jsonl")) {
        auto json = nlohmann::json::parse(line);
        ids.insert(json.at("id").get<std::string>());
        installs.insert(json.at("install").get<std::string>());
    }
    EXPECT_EQ(ids.size(), 201u);
    EXPECT_EQ(installs.size(), 1u);
}

TEST(AnalyticsClientTest, AFullQueueDropsInsteadOfWaiting) {
    auto dir = FreshDir();
    auto o = OptionsFor(dir);
    o.maxQueuedEvents = 0;  // a queue that is always full
    AnalyticsClient client(o);
    client.SetCollectionEnabled(true);
    for (int i = 0; i < 10; ++i) client.LogEvent("e", {});
    client.Flush();
    EXPECT_EQ(client.droppedEventCount(), 10u);
    // The file comes into being with the first written event, not when collection is switched on.
    EXPECT_FALSE(std::filesystem::exists(dir / "analytics.jsonl"));
}

TEST(AnalyticsClientTest, AFailingWriteIsLoggedOnceAndCounted) {
    auto dir = FreshDir();
    auto o = OptionsFor(dir);
    std::filesystem::create_directories(dir / "analytics.jsonl");  // a folder where the file should be
    ScopedLogCapture log;
    AnalyticsClient client(o);
    client.SetCollectionEnabled(true);
    client.LogEvent("a", {});
    client.LogEvent("b", {});
    client.Flush();
    EXPECT_EQ(client.failedWriteCount(), 2u);
    int errors = 0;
    // Compares only the start of the message, so whatever follows it, such as a reason, does not
    // matter. Both failures are counted above, but only the first is logged.
    for (const auto& line : log.sink().Lines())
        if (line.text.rfind("Could not write an analytics event", 0) == 0) ++errors;
    EXPECT_EQ(errors, 1);
}

}  // namespace
