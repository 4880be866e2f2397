/*
 * Follows a finished level from the event bus through the reporter and its client to a line in
 * analytics.jsonl. A check runs on a worker first, and its answer takes effect in a later engine
 * frame, so tests flush the client to finish the worker's part and then step the engine. Level
 * ends raised before the answer wait in between: they are written if the check succeeds and
 * dropped with a log line if it fails. Timestamps come from the test clock, which makes whole
 * lines comparable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "engine/core/log.h"
#include "game/core/analytics_manager.h"

using namespace game;

namespace {

// A file that does not exist gives an empty list, the same as an empty file.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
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
    // Without this the level ends below would be testing the waiting path instead of direct
    // reporting.
    ASSERT_TRUE(reporter->client->collectionEnabled());
    SceneFlow flow;
    g.bus().StartLevel("LevelA", flow, true);  // reports nothing
    g.bus().FinishLevel("LevelA", 12);
    // Moves the second timestamp from 09:07:57 to 09:08:00, showing that the time is read per
    // event.
    g.clock->AdvanceSeconds(3);
    // The quotes in the name must come out escaped for the line to stay valid JSON, and the time
    // is the largest 32-bit signed integer, which must be written unchanged.
    g.bus().FinishLevel("Level \"B\"", 2147483647);
    // The file is read next, so pending writes have to be finished first.
    reporter->client->Flush();
    EXPECT_EQ(Lines(dir / "analytics.jsonl"),
              (std::vector<std::string>{
                  R"({"time":"2026-12-23T09:07:57.0000000Z","event":"level_end","parameters":{"level_name":"LevelA","timeseconds":12}})",
                  R"({"time":"2026-12-23T09:08:00.0000000Z","event":"level_end","parameters":{"level_name":"Level \"B\"","timeseconds":2147483647}})",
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

// Both outcomes of the check, each with a level end raised before it has reported.
TEST(AnalyticsManagerTest, LevelEndsBeforeTheCheckReportsWaitForIt) {
    struct Case {
        bool dataFolderGone;
        std::vector<std::string> lines;
        bool dropLine;
    };
    const std::vector<Case> cases = {
        {false, {R"({"time":"2026-12-23T09:07:57.0000000Z","event":"level_end","parameters":{"level_name":"LevelA","timeseconds":7}})"},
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
        // The expected line still says 09:07:57, so a waiting event keeps the time at which the
        // level ended, not the 09:08:00 at which it is released.
        g.clock->AdvanceSeconds(3);
        // Three steps in a fixed order: this flush completes the check, the frames deliver its
        // answer and release or drop the waiting event, and the second flush completes the write.
        reporter->client->Flush();
        g.engine->Step(2);
        reporter->client->Flush();
        if (!c.dataFolderGone) {
            EXPECT_EQ(Lines(dir / "analytics.jsonl"), c.lines);
        }
        EXPECT_EQ(log.sink().Count("Dropped 1 level end event(s) raised before the check"), c.dropLine ? 1 : 0);
        // The event dropped while waiting never reached the client, so the client's own counter
        // stays at zero.
        EXPECT_EQ(reporter->client->droppedEventCount(), 0u);
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
