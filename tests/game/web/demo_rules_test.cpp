// The demo as the web build plays it, checked in the native game: the
// executable run headless with the web platform kind forced, on a fixture
// game whose scenes leave for the next one as soon as they open
// (tests/data/web). The log's phase Ids give the order of the scenes; the save
// file says what was recorded.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/storage.h"
#include "game/core/analytics_manager.h"
#include "game/core/app_manager.h"
#include "game/app/registration.h"
#include "game/core/app_data.h"
#include "game/core/game_data_manager.h"

namespace {

const std::string FIXTURE = std::string(WOMPY_TEST_DATA_DIR) + "/web";

std::filesystem::path FreshDir(const std::string& name) {
    auto dir = std::filesystem::path(::testing::TempDir()) / ("web-demo-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct GameRun {
    int exitCode = -1;
    /// Ids of the phases that opened, in order: one per scene visited.
    std::vector<int> phases;
    int demoModeLines = 0;
};

/// Runs the game headless for half a second of game time (a few dozen scene visits).
GameRun RunGame(const std::string& platform, const std::filesystem::path& dataDir) {
    const std::filesystem::path log =
        dataDir.parent_path() / (dataDir.filename().string() + "-" + platform + ".log");
    std::filesystem::remove(log);
    const std::string cmd = std::string(WOMPY_EXE) + " --headless --seconds 0.5 --platform " + platform +
                            " --content " + FIXTURE + " --data-dir " + dataDir.string() + " --log " +
                            log.string() + " >/dev/null 2>&1";
    GameRun run;
    int status = std::system(cmd.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    const std::string phaseLine = "info [phases]: ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(phaseLine, 0) == 0) run.phases.push_back(std::stoi(line.substr(phaseLine.size())));
        if (line.size() >= 19 && line.compare(line.size() - 19, 19, "Demo mode activated") == 0)
            ++run.demoModeLines;
    }
    return run;
}

game::AppData ReadSave(const std::filesystem::path& dataDir) {
    engine::Storage storage(dataDir);
    game::StorageService service(storage);
    auto loaded = service.Load(game::GameDataManager::FILE_NAME);
    EXPECT_EQ(loaded.status, game::StorageService::Loaded::Status::Loaded) << loaded.error;
    return loaded.data;
}

std::vector<std::string> PlayedNames(const game::AppData& data) {
    std::vector<std::string> names;
    for (const auto& level : data.playedLevels) names.push_back(level.name.value_or(""));
    return names;
}

TEST(DemoRulesTest, TheWebDemoSkipsMultiTouchLevelsAndEndsAtTheTitle) {
    // Phase Ids: 10 the title, 11 to 14 LevelA to LevelD (B needs several fingers, C ends the demo).
    struct Case {
        const char* name;
        std::vector<std::string> platforms;  // one run each, on the same data folder
        std::vector<int> cycle;              // the scene order the last run keeps going round
        bool demo;
        std::vector<std::string> played;
        int demoModeLinesInLastRun;
    };
    const Case cases[] = {
        {"first visit on the web", {"web"}, {10, 11, 13}, true, {"LevelA", "LevelC"}, 1},
        {"second visit on the web", {"web", "web"}, {10, 11, 13}, true, {"LevelA", "LevelC"}, 0},
        {"desktop", {"desktop"}, {10, 11, 12, 13, 14}, false, {"LevelA", "LevelB", "LevelC", "LevelD"}, 0},
        {"desktop record opened on the web",
         {"desktop", "web"},
         {10, 11, 12, 13, 14},
         false,
         {"LevelA", "LevelB", "LevelC", "LevelD"},
         0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dataDir = FreshDir("rules-" + std::to_string(index++));
        GameRun last;
        for (const auto& platform : c.platforms) {
            last = RunGame(platform, dataDir);
            ASSERT_EQ(last.exitCode, 0);
        }
        ASSERT_GE(last.phases.size(), 2 * c.cycle.size()) << "fewer scenes visited than two rounds";
        for (size_t i = 0; i < last.phases.size(); ++i)
            ASSERT_EQ(last.phases[i], c.cycle[i % c.cycle.size()]) << "scene visit " << i;
        EXPECT_EQ(last.demoModeLines, c.demoModeLinesInLastRun);

        const game::AppData save = ReadSave(dataDir);
        EXPECT_EQ(save.isDemoMode, c.demo);
        EXPECT_EQ(save.hasCompletedDemo, c.demo) << "the end of the demo was passed in every demo run";
        EXPECT_EQ(PlayedNames(save), c.played);
    }
}

// The page copies the data folder to the browser's storage from the after-write hook: every save
// must reach it, and a save that did not reach the folder must not.
TEST(DemoRulesTest, EverySaveThatReachesTheFolderCallsTheAfterWriteHook) {
    engine::ScopedLogCapture log;
    engine::EngineOptions o;
    o.contentDir = FIXTURE;
    o.dataDir = FreshDir("hook");
    o.app.platform = engine::PlatformKind::Web;
    engine::Engine e(o);
    game::SetUpGame(e);
    std::vector<std::string> written;
    std::vector<std::string> outbox;  // the analytics' files, which the page must keep too
    const std::string saveFile = game::StorageService::FileNameFor(game::GameDataManager::FILE_NAME);
    e.storage().SetAfterWriteHook([&](const std::string& fileName) {
        (fileName == saveFile ? written : outbox).push_back(fileName);
    });

    // Natively the saves land on a worker; the browser's page, without threads, writes at once.
    auto saved = [] { game::AppManager::Instance->gameDataManager->FlushSaves(); };
    ASSERT_TRUE(e.LoadSceneNow("_TitleScreen").empty());
    saved();
    EXPECT_EQ(written, std::vector<std::string>{saveFile}) << "the record made at start-up";

    // The title leaves at once; LevelA's start is saved.
    ASSERT_TRUE(e.RunUntil([&] { return e.activeSceneName() == "LevelA"; }, 1.0));
    e.Step(1);
    saved();
    EXPECT_EQ(written, (std::vector<std::string>{saveFile, saveFile}));

    // A save that stops before its rename leaves the old file: nothing to copy.
    e.storage().SetFaultHook([](const char* step, void*) { return std::string(step) != "rename"; }, nullptr);
    ASSERT_TRUE(e.RunUntil([&] { return e.activeSceneName() == "LevelC"; }, 1.0));
    e.Step(1);
    saved();
    EXPECT_EQ(written.size(), 2u);
    EXPECT_TRUE(log.sink().ContainsPart("Could not save " + saveFile));

    // The levels' starts are analytics events: once their writer, which works apart, has written
    // them, the hook hears of the outbox in a frame.
    for (int i = 0; i < 4; ++i) {
        game::AnalyticsManager::Instance->client->Flush();
        e.Step(1);
    }
    EXPECT_NE(std::find(outbox.begin(), outbox.end(), "analytics.jsonl"), outbox.end());
    EXPECT_NE(std::find(outbox.begin(), outbox.end(), "analytics-outbox.json"), outbox.end());
}

}  // namespace
