#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "engine/core/replay.h"
#include "game/core/level_content.h"
#include "game/level_base/abstract_level_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/scene_order.h"
#include "tests/support/title_solver.h"

namespace {

namespace fs = std::filesystem;

const char* COMMITTED = WOMPY_TEST_DATA_DIR "/replays/first_game.replay";
/// Written by the whole-game play-through test with WOMPY_UPDATE_REPLAYS=1.
const char* WHOLE_GAME = WOMPY_TEST_DATA_DIR "/replays/whole_game.replay";

/// Plays the title, the two buttons level and both lights-on levels by touches, recording the input.
std::string RecordFirstGame() {
    level_play::LevelSession session("replay-record");
    engine::ReplayRecorder recorder;
    recorder.Attach(session.engine(), false);
    session.Load("_TitleScreen");
    EXPECT_TRUE(title_solver::PlayFromTitle(session.engine(), session.input));
    for (const char* scene : {"TwoButtons1", "LightsOn1", "LightsOn2"}) {
        EXPECT_EQ(session.engine().activeSceneName(), scene);
        playthrough::Solvers().at(scene)(session);
        EXPECT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != scene; }, 40));
    }
    session.engine().RunFor(1);
    return recorder.replay().ToText();
}

std::string GameCommand(const std::string& replayFile, const fs::path& dataDir, const std::string& logFile) {
    return std::string(WOMPY_EXE) + " --headless --input " + replayFile + " --data-dir " + dataDir.string() + " >" +
           logFile + " 2>&1";
}

game::StorageService::Loaded SaveIn(const fs::path& dataDir) {
    engine::Storage storage(dataDir);
    game::StorageService service(storage);
    return service.Load(game::GameDataManager::FILE_NAME);
}

/// Runs the game executable on a replay in a fresh data folder; the save file it leaves.
game::StorageService::Loaded PlayWithTheGame(const std::string& replayFile, const fs::path& dataDir) {
    fs::remove_all(dataDir);
    std::string cmd = GameCommand(replayFile, dataDir, dataDir.string() + ".log");
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    return SaveIn(dataDir);
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void ExpectFinished(const game::StorageService::Loaded& saved, const std::vector<std::string>& scenes) {
    ASSERT_EQ(saved.status, game::StorageService::Loaded::Status::Loaded) << saved.error;
    for (const auto& scene : scenes) {
        const game::AppDataLevel* level = level_play::PlayedLevel(saved.data, scene);
        ASSERT_NE(level, nullptr) << scene;
        EXPECT_TRUE(level->finishedAtString && !level->finishedAtString->empty()) << scene;
    }
}

// The whole game, recorded by the play-through test, played back by the executable from a fresh
// save: every level is finished and the game is marked completed. A change to any level's rules or
// timing shows up here; re-record with WOMPY_UPDATE_REPLAYS=1 after a deliberate one.
TEST(ReplayPlaythroughTest, TheCommittedWholeGameReplayPlaysToTheClosingScene) {
    const fs::path dir = fs::path(::testing::TempDir()) / "replay-whole-game";
    fs::create_directories(dir);
    const auto saved = PlayWithTheGame(WHOLE_GAME, dir / "data");
    const std::vector<std::string> levels = level_play::OrderedLevels();
    EXPECT_FALSE(levels.empty()) << "the content's scene order did not load";
    ExpectFinished(saved, levels);
    EXPECT_TRUE(saved.data.hasCompletedGame);
    fs::remove_all(dir);
}

// Input recorded from play, played back by the game itself, reaches the same end.
TEST(ReplayPlaythroughTest, ARecordedGamePlaysBackThroughTheExecutable) {
    const std::string text = RecordFirstGame();
    const fs::path dir = fs::path(::testing::TempDir()) / "replay-playback";
    fs::create_directories(dir);
    const std::string file = (dir / "first_game.replay").string();
    std::ofstream(file) << text;
    ExpectFinished(PlayWithTheGame(file, dir / "data"), {"TwoButtons1", "LightsOn1", "LightsOn2"});
    if (std::getenv("WOMPY_UPDATE_REPLAYS")) std::ofstream(COMMITTED) << text;
}

// The committed replay is a regression check: a change that alters how the game answers the same
// touches at the same times shows up here. Re-record with WOMPY_UPDATE_REPLAYS=1 after a deliberate change.
TEST(ReplayPlaythroughTest, TheCommittedReplayStillPlaysTheFirstGameThrough) {
    ExpectFinished(PlayWithTheGame(COMMITTED, fs::path(::testing::TempDir()) / "replay-committed"),
                   {"TwoButtons1", "LightsOn1", "LightsOn2"});
}

// A replay recorded in a window has a step line for every frame and no fixed step; played back
// headless it runs to the same end.
TEST(ReplayPlaythroughTest, AWindowRecordingPlaysBackHeadlessToTheEnd) {
    std::string error;
    auto replay = engine::Replay::FromText(ReadText(COMMITTED), error);
    ASSERT_TRUE(replay && replay->step) << error;
    const double step = *replay->step;
    replay->step.reset();
    for (uint64_t frame = 1; frame <= replay->LastFrame(); ++frame) replay->frameSteps[frame] = step;
    const fs::path dir = fs::path(::testing::TempDir()) / "replay-window";
    fs::create_directories(dir);
    const std::string file = (dir / "window.replay").string();
    std::ofstream(file) << replay->ToText();
    ExpectFinished(PlayWithTheGame(file, dir / "data"), {"TwoButtons1", "LightsOn1", "LightsOn2"});
    fs::remove_all(dir);
}

// Two games started at once on one data folder: the second one says the folder is not its own and
// plays without saving, so the first one's save is whole and holds its progress.
TEST(ReplayPlaythroughTest, TwoGamesOnOneDataFolderLeaveAReadableSave) {
    const fs::path dir = fs::path(::testing::TempDir()) / "replay-two-games";
    for (int pair = 0; pair < 2; ++pair) {
        SCOPED_TRACE(pair);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path data = dir / "data";
        const std::string both = "( " + GameCommand(COMMITTED, data, (dir / "a.log").string()) + " ) & ( " +
                                 GameCommand(COMMITTED, data, (dir / "b.log").string()) + " ) & wait";
        int status = std::system(both.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ExpectFinished(SaveIn(data), {"TwoButtons1", "LightsOn1", "LightsOn2"});
        const bool aStood = ReadText(dir / "a.log").find("is not ours") != std::string::npos;
        const bool bStood = ReadText(dir / "b.log").find("is not ours") != std::string::npos;
        EXPECT_FALSE(aStood && bStood) << "one of them owns the folder";
    }
    fs::remove_all(dir);
}

/// Runs the game executable with `args`; its exit code, and what it printed on stderr in `printed`.
int RunTheGame(const std::string& args, const fs::path& dir, std::string& printed) {
    const fs::path err = dir / "stderr.txt";
    const std::string cmd = std::string(WOMPY_EXE) + " --headless " + args + " >/dev/null 2>" + err.string();
    const int status = std::system(cmd.c_str());
    printed = ReadText(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A replay keeps the scene it was recorded in and the content it was made on: played back it starts
// there again, and a flag or a content folder that says otherwise is an error, not a quiet run of
// the title. The content is known by what it holds, not by where it lies.
TEST(ReplayPlaythroughTest, AReplayPlaysInTheSceneAndOnTheContentItWasRecordedOn) {
    const fs::path dir = fs::path(::testing::TempDir()) / "replay-place";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path recorded = dir / "two_buttons.replay";
    std::string printed;
    ASSERT_EQ(RunTheGame("--scene TwoButtons1 --seconds 3 --data-dir " + (dir / "recording").string() +
                             " --record " + recorded.string(),
                         dir, printed),
              0)
        << printed;
    const std::string text = ReadText(recorded);
    std::string elsewhere = text;
    const size_t content = elsewhere.find("\ncontent ");
    ASSERT_NE(content, std::string::npos) << text;
    elsewhere.replace(content + 9, 16, "0123456789abcdef");
    std::ofstream(dir / "elsewhere.replay") << elsewhere;
    fs::copy(WOMPY_CONTENT_DIR, dir / "copy", fs::copy_options::recursive);

    struct Case {
        const char* what;
        std::string args;
        int code;
        std::string printed;  // part of what stderr says; "" when the run starts in TwoButtons1
    };
    const std::string input = "--seconds 3 --input " + recorded.string();
    const std::vector<Case> cases = {
        {"played back with no flags", input, 0, ""},
        {"on a copy of the content elsewhere", input + " --content " + (dir / "copy").string(), 0, ""},
        {"with another scene's flag", input + " --scene LightsOn1", 2,
         "recorded in scene \"TwoButtons1\", not \"LightsOn1\""},
        {"on other content", "--seconds 3 --input " + (dir / "elsewhere.replay").string(), 2,
         "recorded on other content (0123456789abcdef)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir / "data";
        fs::remove_all(data);
        EXPECT_EQ(RunTheGame(c.args + " --data-dir " + data.string(), dir, printed), c.code) << printed;
        if (c.printed.empty()) {
            const auto saved = SaveIn(data);
            ASSERT_EQ(saved.status, game::StorageService::Loaded::Status::Loaded) << saved.error;
            EXPECT_NE(level_play::PlayedLevel(saved.data, "TwoButtons1"), nullptr) << "started in the title instead";
        } else {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
    }

    // A replay from before replays named their scene plays from the scene --scene names, as it did.
    std::string old;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("scene ", 0) != 0 && line.rfind("content ", 0) != 0) old += line + "\n";
    std::ofstream(dir / "old.replay") << old;
    fs::remove_all(dir / "data");
    EXPECT_EQ(RunTheGame("--seconds 3 --scene TwoButtons1 --input " + (dir / "old.replay").string() + " --data-dir " +
                             (dir / "data").string(),
                         dir, printed),
              0)
        << printed;
    EXPECT_NE(level_play::PlayedLevel(SaveIn(dir / "data").data, "TwoButtons1"), nullptr);
    fs::remove_all(dir);
}

// Each run keeps its log in the data folder, bounded, the one before beside it; and a game refused
// the data folder (another game plays on it) writes no analytics there, as it writes no save.
TEST(ReplayPlaythroughTest, TheDataFolderKeepsABoundedLogAndARefusedGameWritesNoAnalytics) {
    const fs::path dir = fs::path(::testing::TempDir()) / "replay-data-folder";
    const fs::path data = dir / "data";
    constexpr size_t MAX_LOG_BYTES = 1u << 20;
    const std::string analyticsLine = R"({"time":"2026-01-01T00:00:00.0000000Z","event":"level_end"})";
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void()> after;
    };
    std::unique_ptr<engine::Storage> owner;
    const std::vector<Case> cases = {
        {"a run keeps its log", [] {},
         [&] {
             EXPECT_NE(ReadText(data / "wompy.log").find("Content from "), std::string::npos);
             EXPECT_FALSE(fs::exists(data / "wompy.log.1"));
         }},
        {"a full log is set aside when the run starts",
         [&] {
             fs::create_directories(data);
             std::ofstream(data / "wompy.log") << std::string(MAX_LOG_BYTES - 1, 'x') << "\n";
         },
         [&] {
             std::error_code missing;
             EXPECT_EQ(fs::file_size(data / "wompy.log.1", missing), MAX_LOG_BYTES);
             EXPECT_LT(fs::file_size(data / "wompy.log", missing), MAX_LOG_BYTES);
             EXPECT_NE(ReadText(data / "wompy.log").find("Content from "), std::string::npos);
         }},
        {"a refused game writes no analytics",
         [&] {
             fs::create_directories(data);
             std::ofstream(data / "analytics.jsonl") << analyticsLine << "\n";
             owner = std::make_unique<engine::Storage>(data);
             std::string error;
             ASSERT_TRUE(owner->TryLock(error)) << error;
         },
         [&] {
             EXPECT_EQ(ReadText(data / "analytics.jsonl"), analyticsLine + "\n");
             EXPECT_FALSE(fs::exists(data / "appData.json.bin"));
             owner.reset();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.before();
        std::string cmd = GameCommand(COMMITTED, data, (dir / "run.log").string());
        int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
        c.after();
    }
    fs::remove_all(dir);
}

}  // namespace
