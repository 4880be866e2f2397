#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core_test_support.h"
#include "engine/core/log.h"
#include "game/core/analytics_manager.h"
#include "game/core/app_manager.h"
#include "game/core/game_data_manager.h"

using namespace game;

namespace {

// Saves land on a worker thread: a test that removes the data folder while its game still runs
// waits for them first, or the folder is pulled from under a write.
void FlushSaves() {
    if (game::AppManager::Instance && game::AppManager::Instance->gameDataManager)
        game::AppManager::Instance->gameDataManager->FlushSaves();
}

/// The outbox's lines without the ids that differ from run to run.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        auto json = nlohmann::ordered_json::parse(line);
        EXPECT_EQ(json.value("id", "").size(), 32u) << line;
        EXPECT_EQ(json.value("install", "").size(), 32u) << line;
        json.erase("id");
        json.erase("install");
        out.push_back(json.dump());
    }
    return out;
}

TEST(AnalyticsManagerTest, EachFinishedLevelIsOneLevelEndLine) {
    auto dir = coretest::FreshDataDir();
    coretest::TestGame g(dir);
    g.Load("LevelA");
    AnalyticsManager* reporter = AnalyticsManager::Instance;
    ASSERT_NE(reporter, nullptr);
    reporter->client->Flush();  // the check has run on the worker...
    g.engine->Step(1);           // ...and its answer arrives in a frame
    ASSERT_TRUE(reporter->client->collectionEnabled());
    SceneFlow flow;
    g.bus().StartLevel("LevelA", flow, true);  // a scene without a number reports nothing
    g.bus().FinishLevel("LevelA", 12);
    g.clock->AdvanceSeconds(3);
    g.bus().FinishLevel("Level \"B\"", 2147483647);
    reporter->client->Flush();
    EXPECT_EQ(Lines(dir / "analytics.jsonl"),
              (std::vector<std::string>{
                  R"({"time":"2026-12-23T09:07:57.0000000Z","event":"level_end","parameters":{"level_name":"LevelA","timeseconds":12},"version":"1.0.0","platform":"Desktop"})",
                  R"({"time":"2026-12-23T09:08:00.0000000Z","event":"level_end","parameters":{"level_name":"Level \"B\"","timeseconds":2147483647},"version":"1.0.0","platform":"Desktop"})",
              }));
}

TEST(AnalyticsManagerTest, AFailedCheckIsLoggedAndLeavesCollectionOff) {
    auto dir = coretest::FreshDataDir();
    coretest::TestGame g(dir);
    // The data folder has gone (a file stands in its place) before the reporter starts.
    std::filesystem::remove_all(dir);
    // With a plain file at that path, the folder cannot simply be created again, so the check has
    // to fail.
    std::ofstream(dir) << "not a folder";
    // Starts before the scene loads, so that messages from the reporter's start are captured too.
    engine::ScopedLogCapture log;
    g.Load("AnalyticsOnly");
    AnalyticsManager* reporter = AnalyticsManager::Instance;
    ASSERT_NE(reporter, nullptr);
    reporter->client->Flush();  // the check has run, but is not reported yet
    EXPECT_FALSE(log.sink().ContainsPart("analytics dependencies"));
    // The answer is handed over in a frame; the flush alone has logged nothing, as the check above
    // shows.
    g.engine->Step(2);
    EXPECT_TRUE(log.sink().Contains("Could not resolve all analytics dependencies: DataFolderMissing"));
    EXPECT_FALSE(reporter->client->collectionEnabled());
    // Level ends still reach the client, which keeps nothing.
    reporter->eventManager->FinishLevel("LevelA", 5);
    // Once the failure is known, the event is passed on and counted by the client as dropped,
    // unlike one raised before the answer.
    EXPECT_EQ(reporter->client->droppedEventCount(), 1u);
    std::filesystem::remove(dir);
}

// The scene holds two reporters. The one that becomes the Instance stays, and the other takes its
// whole object away, not just its component.
TEST(AnalyticsManagerTest, ASecondReporterRemovesItsObject) {
    coretest::TestGame g(coretest::FreshDataDir());
    g.Load("AnalyticsOnly");
    EXPECT_TRUE(g.engine->Find("Reporter"));
    EXPECT_FALSE(g.engine->Find("SecondReporter"));
    EXPECT_EQ(AnalyticsManager::Instance->gameObject().name(), "Reporter");
    // The first one outlives its scene.
    g.engine->LoadScene("LevelB");
    g.engine->Step(1);
    EXPECT_EQ(AnalyticsManager::Instance->gameObject().name(), "Reporter");
}

TEST(AnalyticsManagerTest, ADisabledReporterReportsNothing) {
    auto dir = coretest::FreshDataDir();
    coretest::TestGame g(dir);
    g.Load("LevelA");
    AnalyticsManager* reporter = AnalyticsManager::Instance;
    reporter->client->Flush();  // the check has run on the worker...
    g.engine->Step(1);           // ...and its answer arrives in a frame
    ASSERT_TRUE(reporter->client->collectionEnabled());
    reporter->SetEnabled(false);
    // Lost for good rather than held back: after enabling again, the single line in the file is
    // the one with time 2.
    g.bus().FinishLevel("LevelA", 1);
    reporter->SetEnabled(true);
    g.bus().FinishLevel("LevelA", 2);
    reporter->client->Flush();
    auto lines = Lines(dir / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"timeseconds\":2"), std::string::npos);
}

TEST(AnalyticsManagerTest, LevelEndsBeforeTheCheckReportsWaitForIt) {
    struct Case {
        bool dataFolderGone;
        std::vector<std::string> lines;
        bool dropLine;
    };
    const std::vector<Case> cases = {
        {false, {R"({"time":"2026-12-23T09:07:57.0000000Z","event":"level_end","parameters":{"level_name":"LevelA","timeseconds":7},"version":"1.0.0","platform":"Desktop"})"},
         false},
        {true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataFolderGone);
        auto dir = coretest::FreshDataDir();
        coretest::TestGame g(dir);
        if (c.dataFolderGone) {
            std::filesystem::remove_all(dir);
            std::ofstream(dir) << "not a folder";
        }
        engine::ScopedLogCapture log;
        g.Load(c.dataFolderGone ? "AnalyticsOnly" : "LevelA");
        AnalyticsManager* reporter = AnalyticsManager::Instance;
        reporter->eventManager->FinishLevel("LevelA", 7);  // the check has not reported yet
        g.clock->AdvanceSeconds(3);
        reporter->client->Flush();
        g.engine->Step(2);
        reporter->client->Flush();
        if (!c.dataFolderGone) {
            EXPECT_EQ(Lines(dir / "analytics.jsonl"), c.lines);
        }
        EXPECT_EQ(log.sink().Count("Dropped 1 analytics event(s) raised before the check"), c.dropLine ? 1 : 0);
        EXPECT_EQ(reporter->client->droppedEventCount(), 0u);
        FlushSaves();  // the save writer works in the folder until it is told to stop
        std::filesystem::remove_all(dir);
    }
}

/// A reporter whose start-up check has reported.
AnalyticsManager* CheckedReporter(coretest::TestGame& g) {
    AnalyticsManager* reporter = AnalyticsManager::Instance;
    reporter->client->Flush();
    g.engine->Step(1);
    return reporter;
}

TEST(AnalyticsManagerTest, TheWayThroughTheGameIsReportedWithLevelNumbers) {
    auto dir = coretest::FreshDataDir();
    coretest::TestGame g(dir);
    g.Load("LevelA");
    AnalyticsManager* reporter = CheckedReporter(g);
    ASSERT_TRUE(reporter->client->collectionEnabled());
    SceneFlow menu;
    g.bus().StartLevel("_Menu", menu, false);  // no number: not a step of the way
    SceneFlow second;
    second.Scene = "LevelB";
    second.SetLevelNumber(2);
    g.bus().StartLevel("LevelB", second, true);
    // The story words the makers count; any other word, or another kind of trigger, reports nothing.
    g.bus().CreateTrigger(TriggerType::LevelCustom, {"DidntShowSympathy"});
    g.bus().CreateTrigger(TriggerType::LevelCustom, {"DidForgive"});
    g.bus().CreateTrigger(TriggerType::LevelCustom, {"SecretLevelUnlocked"});
    g.bus().CreateTrigger(TriggerType::LevelCustom, {"Tap1"});
    g.bus().CreateTrigger(TriggerType::LevelCustom, {"DidForgive", "again"});
    g.bus().CreateTrigger(TriggerType::OpenScene, {"DidForgive"});
    g.bus().FinishLevel("LevelB", 31);
    reporter->client->Flush();
    const std::string tail = R"(,"version":"1.0.0","platform":"Desktop"})";
    const std::string time = R"({"time":"2026-12-23T09:07:57.0000000Z",)";
    EXPECT_EQ(Lines(dir / "analytics.jsonl"),
              (std::vector<std::string>{
                  time + R"("event":"level_start","parameters":{"level_name":"LevelB","level_number":2})" + tail,
                  time + R"("event":"social_answer","parameters":{"question":"sympathy","answer":"I DONT CARE","level_name":"LevelB","level_number":2})" + tail,
                  time + R"("event":"social_answer","parameters":{"question":"forgive","answer":"YES","level_name":"LevelB","level_number":2})" + tail,
                  time + R"("event":"secret_level_unlocked","parameters":{"level_name":"LevelB","level_number":2})" + tail,
                  time + R"("event":"level_end","parameters":{"level_name":"LevelB","timeseconds":31,"level_number":2})" + tail,
              }));
}

TEST(AnalyticsManagerTest, SwitchedOffNothingIsRecorded) {
    struct Case {
        const char* what;
        bool allowed;
        const char* settings;
    };
    for (const Case& c : {Case{"--no-analytics", false, nullptr}, Case{"the setting in the data folder", true,
                                                                         R"({"analytics": false})"}}) {
        SCOPED_TRACE(c.what);
        auto dir = coretest::FreshDataDir();
        std::filesystem::create_directories(dir);
        if (c.settings) std::ofstream(dir / "settings.json") << c.settings;
        engine::AnalyticsSettings analytics;
        analytics.allowed = c.allowed;
        analytics.endpoint = "http://127.0.0.1:9/v1/logs";
        coretest::TestGame g(dir, "1.0.0", engine::PlatformKind::Desktop, analytics);
        engine::ScopedLogCapture log;
        g.Load("LevelA");
        AnalyticsManager* reporter = AnalyticsManager::Instance;
        SceneFlow flow;
        flow.SetLevelNumber(1);
        g.bus().StartLevel("LevelA", flow, true);  // before the check has reported
        reporter = CheckedReporter(g);
        g.bus().FinishLevel("LevelA", 3);
        reporter->client->Flush();
        EXPECT_FALSE(reporter->client->collectionEnabled());
        EXPECT_TRUE(log.sink().Contains("Analytics are switched off: nothing is recorded"));
        EXPECT_FALSE(log.sink().ContainsPart("analytics dependencies"));
        EXPECT_FALSE(std::filesystem::exists(dir / "analytics.jsonl"));
        EXPECT_FALSE(std::filesystem::exists(dir / "analytics-outbox.json"));
        FlushSaves();  // the save writer works in the folder until it is told to stop
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
