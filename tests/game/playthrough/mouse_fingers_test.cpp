// The levels for two fingers played with one mouse, one way for both: the right button held is a
// finger that follows the pointer, left clicks are the other finger. Each level opens with lines of
// its own for a mouse; the way wins both, live and played back from a replay by the executable.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/replay.h"
#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/mouse_fingers_solver.h"

namespace {

namespace fs = std::filesystem;
using game::TriggerType;

struct TwoFingerLevel {
    const char* scene;
    std::function<void(level_play::LevelSession&)> playWithAMouse;
};
void PrintTo(const TwoFingerLevel& l, std::ostream* out) { *out << l.scene; }

const TwoFingerLevel LEVELS[] = {
    {"TouchTiles7",
     [](level_play::LevelSession& s) {
         auto* level = s.Find<game::TouchTiles7Manager>();
         ASSERT_NE(level, nullptr);
         mouse_fingers::PlayMovingFinger(s, *level);
     }},
    {"ThePurpleOne", [](level_play::LevelSession& s) { mouse_fingers::PlayThePurpleOne(s); }},
};

/// The texts of the lines of the script's phase triggered by `triggeredBy`.
std::vector<std::string> LinesOf(const std::string& scene, const std::string& triggeredBy) {
    const game::LevelConfig& script = game::AppManager::Instance->levelConfigManager->GetCurrentOrByName(scene);
    std::vector<std::string> texts;
    for (const auto& phase : script.Phases)
        if (phase.TriggeredBy == triggeredBy)
            for (const auto& collection : phase.ScreenChangeCollections)
                for (const auto& change : collection.ScreenChanges) texts.push_back(change.Text);
    return texts;
}

const fs::path COMMITTED = WOMPY_TEST_DATA_DIR "/replays";

fs::path CommittedReplay(const std::string& scene) { return COMMITTED / ("mouse_" + scene + ".replay"); }

/// Runs the game executable from `scene` on a replay in a fresh data folder; the save file it leaves.
game::StorageService::Loaded PlayBack(const std::string& scene, const fs::path& replay, const fs::path& dataDir) {
    fs::remove_all(dataDir);
    const std::string cmd = std::string(WOMPY_EXE) + " --headless --scene " + scene + " --input " + replay.string() +
                            " --seconds 40 --data-dir " + dataDir.string() + " >" + dataDir.string() + ".log 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    engine::Storage storage(dataDir);
    game::StorageService service(storage);
    return service.Load(game::GameDataManager::FILE_NAME);
}

void ExpectFinished(const game::StorageService::Loaded& saved, const std::string& scene) {
    ASSERT_EQ(saved.status, game::StorageService::Loaded::Status::Loaded) << saved.error;
    const game::AppDataLevel* level = level_play::PlayedLevel(saved.data, scene);
    ASSERT_NE(level, nullptr) << scene;
    EXPECT_TRUE(level->finishedAtString && !level->finishedAtString->empty()) << scene;
}

class MouseFingers : public ::testing::TestWithParam<TwoFingerLevel> {};

// A player pointing with a mouse hears the level's lines for a mouse in place of the opening; a
// player on a touch screen hears the opening, and so does a phone, whatever its screen reports.
TEST_P(MouseFingers, TheOpeningLinesAreTheMousesWhenThePlayerPointsWithOne) {
    struct Case {
        engine::PlatformKind platform;
        bool pointsWithAMouse;
        bool hearsTheMouseLines;
    };
    const Case cases[] = {
        {engine::PlatformKind::Desktop, true, true}, {engine::PlatformKind::Desktop, false, false},
        {engine::PlatformKind::Web, true, true},     {engine::PlatformKind::Phone, true, false},
        {engine::PlatformKind::Phone, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::PlatformKindName(c.platform)) +
                     (c.pointsWithAMouse ? ", a mouse" : ", a touch screen"));
        const bool mouse = c.hearsTheMouseLines;
        level_play::LevelSession session("mouse_opening", c.platform);
        session.Load(GetParam().scene);
        level_play::ScreenChangeRecorder lines;
        if (c.pointsWithAMouse) mouse_fingers::Hover(session);
        session.engine().RunFor(12);
        const auto expected = LinesOf(GetParam().scene, mouse ? "LevelCustom|PlayedWithMouse" : "OpenScene");
        ASSERT_FALSE(expected.empty());
        std::vector<std::string> said;
        for (const auto& line : lines.lines)
            if (!line.IsCustom) said.push_back(line.Text);
        // The opening's first line is asked for as the scene opens, and replaced in that frame,
        // before anything is drawn or typed.
        if (mouse && !said.empty() && said.front() == LinesOf(GetParam().scene, "OpenScene").front())
            said.erase(said.begin());
        said.resize(std::min(said.size(), expected.size()));
        EXPECT_EQ(said, expected);
        EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"PlayedWithMouse"}), mouse ? 1 : 0);
    }
}

// The one way wins each level from its start to the next scene.
TEST_P(MouseFingers, TheWayWinsTheLevelToTheNextScene) {
    level_play::LevelSession session("mouse_play");
    session.Load(GetParam().scene);
    mouse_fingers::Hover(session);
    GetParam().playWithAMouse(session);
    const std::string next = game::AppManager::Instance->levelConfigManager->GetNextScene(GetParam().scene);
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() == next; }, 40)) << session.LogTail();
    const auto saved = session.SavedRecord();
    ExpectFinished(saved, GetParam().scene);
}

// The way recorded as it is played, then played back by the game itself from the scene's start:
// the level is finished in the save. WOMPY_UPDATE_REPLAYS=1 refreshes the committed replays.
TEST_P(MouseFingers, ARecordingOfTheWayPlaysBackThroughTheExecutable) {
    std::string text;
    {
        level_play::LevelSession session("mouse_record");
        engine::ReplayRecorder recorder;
        recorder.Attach(session.engine(), false);
        session.Load(GetParam().scene);
        mouse_fingers::Hover(session);
        GetParam().playWithAMouse(session);
        session.engine().RunFor(1);
        text = recorder.replay().ToText();
    }
    const fs::path dir = fs::path(::testing::TempDir()) / (std::string("mouse-replay-") + GetParam().scene);
    fs::create_directories(dir);
    const fs::path file = dir / "mouse.replay";
    std::ofstream(file) << text;
    ExpectFinished(PlayBack(GetParam().scene, file, dir / "data"), GetParam().scene);
    fs::remove_all(dir);
    if (std::getenv("WOMPY_UPDATE_REPLAYS")) std::ofstream(CommittedReplay(GetParam().scene)) << text;
}

// The committed replays of the way: a change to how either level answers the same clicks at the
// same times shows up here. Re-record with WOMPY_UPDATE_REPLAYS=1 after a deliberate one.
TEST_P(MouseFingers, TheCommittedReplayOfTheWayStillWins) {
    const fs::path dir = fs::path(::testing::TempDir()) / (std::string("mouse-committed-") + GetParam().scene);
    fs::create_directories(dir);
    ExpectFinished(PlayBack(GetParam().scene, CommittedReplay(GetParam().scene), dir / "data"), GetParam().scene);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Levels, MouseFingers, ::testing::ValuesIn(LEVELS),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
