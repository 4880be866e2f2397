// The client's sending side, against a collector in the test's own process:
// every event reaches it, in batches, once each as far as it took them; failed
// sends are tried again; refusals and the outbox's cap drop events, counted;
// nothing leaves without an endpoint or with analytics switched off.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/analytics/analytics_client.h"
#include "engine/core/log.h"
#include "fake_transport.h"
#include "tests/support/test_dir.h"

using namespace engine;
using analytics_test::FakeCollector;

namespace {

constexpr auto PATIENCE = std::chrono::seconds(20);

std::filesystem::path FreshDir() { return test_dir::Fresh("delivery"); }

std::vector<std::string> OutboxIds(const std::filesystem::path& dir) {
    std::vector<std::string> ids;
    std::ifstream in(dir / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
        auto json = nlohmann::json::parse(line, nullptr, false);
        if (json.is_object() && json.contains("id")) ids.push_back(json["id"]);
    }
    return ids;
}

std::multiset<std::string> Counted(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

AnalyticsClient::Options Sending(const std::filesystem::path& dir, std::shared_ptr<FakeCollector> collector) {
    AnalyticsClient::Options o;
    o.dataDir = dir;
    o.endpoint = "http://collector.test/v1/logs";
    o.transport = std::move(collector);
    o.version = "9.9.9";
    o.platform = "Desktop";
    o.timestamp = [] { return std::string("2026-12-23T09:07:57.0000000Z"); };
    o.retryFirstSeconds = 0.01;
    o.retryMaxSeconds = 0.02;
    return o;
}

void LogNumbered(AnalyticsClient& client, int count, const std::string& name = "e") {
    for (int i = 0; i < count; ++i) client.LogEvent(name, {AnalyticsParameter::Integer("i", i)});
}

/// Events written by a run without an endpoint, so that the next run finds them all waiting at once.
void WriteWithoutSending(const std::filesystem::path& dir, int count) {
    AnalyticsClient::Options o;
    o.dataDir = dir;
    AnalyticsClient writer(o);
    writer.SetCollectionEnabled(true);
    LogNumbered(writer, count);
}

TEST(AnalyticsDeliveryTest, EveryEventReachesTheCollectorOnceInBatches) {
    auto dir = FreshDir();
    auto collector = std::make_shared<FakeCollector>();
    auto o = Sending(dir, collector);
    o.maxBatchEvents = 7;
    AnalyticsClient client(o);
    client.SetCollectionEnabled(true);
    LogNumbered(client, 50);
    ASSERT_TRUE(client.WaitForDelivery(PATIENCE));
    const auto ids = OutboxIds(dir);
    ASSERT_EQ(ids.size(), 50u);
    EXPECT_EQ(Counted(collector->Ids()), Counted(ids));
    EXPECT_EQ(client.deliveredEventCount(), 50u);
    EXPECT_EQ(client.pendingEventCount(), 0u);
    for (const auto& post : collector->posts) {
        EXPECT_EQ(post.url, "http://collector.test/v1/logs");
        EXPECT_LE(FakeCollector::Records(post.body).size(), 7u);
    }
}

TEST(AnalyticsDeliveryTest, FailedSendsAreTriedAgainUntilTheCollectorTakesThem) {
    auto dir = FreshDir();
    auto collector = std::make_shared<FakeCollector>();
    // No answer, a busy collector, a broken one, then it takes everything.
    collector->script = {0, 503, 500, 429};
    ScopedLogCapture log;
    {
        AnalyticsClient client(Sending(dir, collector));
        client.SetCollectionEnabled(true);
        LogNumbered(client, 3);
        ASSERT_TRUE(client.WaitForDelivery(PATIENCE));
        EXPECT_EQ(client.failedSendCount(), 4u);
        EXPECT_EQ(client.deliveredEventCount(), 3u);
    }
    EXPECT_EQ(Counted(collector->Ids(true)), Counted(OutboxIds(dir)));
    // One line for the failing stretch, one when it is over.
    EXPECT_TRUE(log.sink().ContainsPart(
        "Could not deliver analytics events to http://collector.test/v1/logs: Connection refused; trying again in "));
    int failures = 0;
    for (const auto& line : log.sink().Lines())
        if (line.text.rfind("Could not deliver analytics events", 0) == 0) ++failures;
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(log.sink().Contains("Delivering analytics events to http://collector.test/v1/logs again"));
}

TEST(AnalyticsDeliveryTest, WhatOneRunCouldNotSendTheNextRunSendsAndNothingTwice) {
    auto dir = FreshDir();
    auto down = std::make_shared<FakeCollector>();
    down->thereafter = 0;
    {
        AnalyticsClient first(Sending(dir, down));
        first.SetCollectionEnabled(true);
        LogNumbered(first, 5, "first");
        first.Flush();
    }  // the collector never answered: the destructor does not try again
    EXPECT_TRUE(down->Ids(true).empty());
    const size_t postsWhileDown = down->PostCount();

    auto up = std::make_shared<FakeCollector>();
    {
        AnalyticsClient second(Sending(dir, up));
        second.SetCollectionEnabled(true);
        ASSERT_TRUE(second.WaitForDelivery(PATIENCE));
        LogNumbered(second, 2, "second");
        ASSERT_TRUE(second.WaitForDelivery(PATIENCE));
    }
    {
        // A third run finds nothing left to send.
        AnalyticsClient third(Sending(dir, up));
        third.SetCollectionEnabled(true);
        third.Flush();
        EXPECT_EQ(third.pendingEventCount(), 0u);
    }
    EXPECT_EQ(down->PostCount(), postsWhileDown);
    const auto ids = OutboxIds(dir);
    EXPECT_EQ(Counted(up->Ids()), Counted(ids));
}

TEST(AnalyticsDeliveryTest, TheDestructorSendsWhatWaitsUnlessTheCollectorWasDown) {
    auto dir = FreshDir();
    auto collector = std::make_shared<FakeCollector>();
    {
        AnalyticsClient client(Sending(dir, collector));
        client.SetCollectionEnabled(true);
        ASSERT_TRUE(client.WaitForDelivery(PATIENCE));
        LogNumbered(client, 4);
    }
    EXPECT_EQ(collector->Ids().size(), 4u);
}

TEST(AnalyticsDeliveryTest, ABatchTheCollectorRefusesIsDroppedAndCountedAndTheRestGoOn) {
    struct Case {
        const char* what;
        std::deque<int> script;
        std::string answer;
        uint64_t refused;
        const char* logLine;
    };
    const std::vector<Case> cases = {
        {"a 400 refuses the whole batch", {400}, R"({"code":3,"message":"bad"})", 2,
         "The collector at http://collector.test/v1/logs refused 2 analytics events (status 400): "},
        {"a partial success refuses some", {}, R"({"partialSuccess":{"rejectedLogRecords":"1","errorMessage":"odd"}})", 1,
         "The collector at http://collector.test/v1/logs refused 1 of 2 analytics events: odd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = FreshDir();
        WriteWithoutSending(dir, 2);  // so that the two go in one batch
        auto collector = std::make_shared<FakeCollector>();
        collector->script = c.script;
        collector->answer = c.answer;
        ScopedLogCapture log;
        AnalyticsClient client(Sending(dir, collector));
        client.SetCollectionEnabled(true);
        ASSERT_TRUE(client.WaitForDelivery(PATIENCE));
        ASSERT_EQ(collector->PostCount(), 1u);
        EXPECT_EQ(client.refusedEventCount(), c.refused);
        EXPECT_TRUE(log.sink().ContainsPart(c.logLine)) << c.logLine;
        collector->answer.clear();
        client.LogEvent("c", {});
        ASSERT_TRUE(client.WaitForDelivery(PATIENCE));
        EXPECT_EQ(collector->PostCount(), 2u);
    }
}

TEST(AnalyticsDeliveryTest, TooLargeABatchIsSentAgainInHalves) {
    auto dir = FreshDir();
    auto collector = std::make_shared<FakeCollector>();
    WriteWithoutSending(dir, 8);
    collector->script = {413, 413};
    AnalyticsClient client(Sending(dir, collector));
    client.SetCollectionEnabled(true);
    ASSERT_TRUE(client.WaitForDelivery(PATIENCE));
    std::vector<size_t> sizes;
    for (const auto& post : collector->posts) sizes.push_back(FakeCollector::Records(post.body).size());
    EXPECT_EQ(sizes, (std::vector<size_t>{8, 4, 2, 2, 2, 2}));
    EXPECT_EQ(Counted(collector->Ids(true)), Counted(OutboxIds(dir)));
    EXPECT_EQ(client.refusedEventCount(), 0u);
}

TEST(AnalyticsDeliveryTest, NothingLeavesWithoutAnEndpointOrWhenSwitchedOff) {
    struct Case {
        const char* what;
        bool endpoint;
        bool enabled;
        const char* settings;  // settings.json, or null
        AnalyticsDependencyStatus status;
        bool outbox;
    };
    const std::vector<Case> cases = {
        {"no endpoint", false, true, nullptr, AnalyticsDependencyStatus::Available, true},
        {"switched off by the option", true, false, nullptr, AnalyticsDependencyStatus::SwitchedOff, false},
        {"switched off in the settings", true, true, R"({"analytics": false})", AnalyticsDependencyStatus::SwitchedOff,
         false},
        {"switched on in the settings", false, true, R"({"analytics": true, "other": 1})",
         AnalyticsDependencyStatus::Available, true},
        {"settings that say nothing clear", false, true, "[1,2", AnalyticsDependencyStatus::Available, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = FreshDir();
        if (c.settings) std::ofstream(dir / "settings.json") << c.settings;
        auto collector = std::make_shared<FakeCollector>();
        auto o = Sending(dir, collector);
        if (!c.endpoint) o.endpoint.clear();
        o.enabled = c.enabled;
        {
            AnalyticsClient client(o);
            AnalyticsDependencyStatus status = AnalyticsDependencyStatus::DataFolderMissing;
            client.CheckDependencies([&](AnalyticsDependencyStatus s) { status = s; });
            client.Flush();
            client.DispatchMainThread();
            EXPECT_EQ(status, c.status);
            // The owner switches collection on only when the check says so.
            client.SetCollectionEnabled(status == AnalyticsDependencyStatus::Available);
            LogNumbered(client, 3);
            client.Flush();
        }
        EXPECT_EQ(collector->PostCount(), 0u);
        EXPECT_EQ(std::filesystem::exists(dir / "analytics.jsonl"), c.outbox);
        EXPECT_EQ(std::filesystem::exists(dir / "analytics-outbox.json"), c.outbox);
    }
}

TEST(AnalyticsDeliveryTest, AFullOutboxDropsItsOldestEventsAndSendsTheirCount) {
    auto dir = FreshDir();
    {
        AnalyticsClient::Options o;
        o.dataDir = dir;
        o.maxOutboxEvents = 16;
        ScopedLogCapture log;
        AnalyticsClient writer(o);
        writer.SetCollectionEnabled(true);
        LogNumbered(writer, 40);
        writer.Flush();
        EXPECT_TRUE(log.sink().ContainsPart("The analytics outbox is full: dropped the "));
    }
    auto collector = std::make_shared<FakeCollector>();
    auto o = Sending(dir, collector);
    o.maxOutboxEvents = 16;
    AnalyticsClient client(o);
    client.SetCollectionEnabled(true);
    ASSERT_TRUE(client.WaitForDelivery(PATIENCE));
    // What is left is the newest events, and the count of those that went.
    int64_t droppedCount = 0;
    std::vector<int64_t> kept;
    for (const auto& post : collector->posts)
        for (const auto& record : FakeCollector::Records(post.body)) {
            std::map<std::string, std::string> attributes;
            for (const auto& a : record["attributes"])
                attributes[a["key"]] = a["value"].contains("intValue") ? a["value"]["intValue"] : a["value"]["stringValue"];
            if (record["body"]["stringValue"] == "events_dropped") droppedCount += std::stoll(attributes["count"]);
            else kept.push_back(std::stoll(attributes["i"]));
        }
    ASSERT_FALSE(kept.empty());
    EXPECT_LE(kept.size(), 16u);
    EXPECT_EQ(kept.back(), 39);
    EXPECT_EQ(droppedCount + static_cast<int64_t>(kept.size()), 40);
    for (size_t i = 1; i < kept.size(); ++i) EXPECT_EQ(kept[i], kept[i - 1] + 1);
}

TEST(AnalyticsDeliveryTest, RetryDelaysDoubleUpToTheirLimitWithJitter) {
    struct Case {
        int failures;
        double jitter;
        double seconds;
    };
    const std::vector<Case> cases = {
        {1, 1.0, 2}, {2, 1.0, 4}, {3, 1.0, 8}, {8, 1.0, 256}, {9, 1.0, 300}, {1000, 1.0, 300},
        {1, 0.0, 1}, {9, 0.0, 150}, {3, 0.5, 6}, {0, 1.0, 2}, {3, 7.0, 8}, {3, -1.0, 4},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AnalyticsRetryDelaySeconds(c.failures, 2, 300, c.jitter), c.seconds)
            << c.failures << " failures, jitter " << c.jitter;
}

TEST(AnalyticsDeliveryTest, TheLogShowsAnEndpointWithoutItsSecrets) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://127.0.0.1:4318/v1/logs", "http://127.0.0.1:4318/v1/logs"},
        {"https://user:secret@collect.example/v1/logs", "https://collect.example/v1/logs"},
        {"https://collect.example/v1/logs?token=abc#x", "https://collect.example/v1/logs"},
        {"https://collect.example/path@odd/v1/logs", "https://collect.example/path@odd/v1/logs"},
        {"https://a@b@collect.example", "https://collect.example"},
    };
    for (const auto& [endpoint, shown] : cases) EXPECT_EQ(AnalyticsEndpointForLog(endpoint), shown) << endpoint;
}

}  // namespace
