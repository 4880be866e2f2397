#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/replay.h"
#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/level_registry.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/title_solver.h"

namespace {

const char* WHOLE_GAME_REPLAY = WOMPY_TEST_DATA_DIR "/replays/whole_game.replay";

/// The scenes a player meets in order, title excluded: every entry that is no menu, without the secret
/// levels (the solvers never unlock one) and, in the demo, without the multi-touch levels and nothing
/// past the end of the demo.
std::vector<std::string> ExpectedScenes(bool demo) {
    std::vector<std::string> scenes;
    for (const auto& flow : game::AppManager::Instance->levelConfigManager->GetSceneFlows()) {
        if (flow.IsMenuLevel || flow.IsSecretLevel || (demo && flow.RequiresMultitouch)) continue;
        scenes.push_back(flow.Scene);
        if (demo && flow.IsEndOfDemo) break;
    }
    return scenes;
}

bool Contains(const std::vector<std::string>& scenes, const std::string& scene) {
    return std::find(scenes.begin(), scenes.end(), scene) != scenes.end();
}

/// From the loaded title, every scene by its solver until the game is back at the title; the scenes
/// played. A level's record is on disk, finished, before the next scene runs. `completing` counts the
/// levels whose controller raises LevelComplete (one ends on a word of its own instead).
std::vector<std::string> PlayUntilTheTitle(level_play::LevelSession& session, size_t expected,
                                           size_t* completing = nullptr) {
    std::vector<std::string> played;
    EXPECT_TRUE(title_solver::PlayFromTitle(session.engine(), session.input)) << session.LogTail();
    while (session.engine().activeSceneName() != "_TitleScreen") {
        const std::string scene = session.engine().activeSceneName();
        if (played.size() > expected) {
            ADD_FAILURE() << "the game did not come back to the title";
            break;
        }
        if (const auto* level = session.Find<game::AbstractLevelManager>(); level && completing)
            if (const auto* info = game::LevelRegistry::Find(level->typeName());
                info && info->words.raisesLevelComplete && game::AbstractLevelManager::IsPlayableSceneName(scene))
                ++*completing;
        auto solver = playthrough::Solvers().find(scene);
        if (solver == playthrough::Solvers().end()) {
            ADD_FAILURE() << "no solver for " << scene;
            break;
        }
        solver->second(session);
        if (!session.RunUntil([&] { return session.engine().activeSceneName() != scene; }, 40)) {
            ADD_FAILURE() << scene << " did not move on; log:\n" << session.LogTail();
            break;
        }
        played.push_back(scene);
        // Story scenes keep no record of their own.
        if (!game::AbstractLevelManager::IsPlayableSceneName(scene)) continue;
        const auto saved = session.SavedRecord();
        EXPECT_EQ(saved.status, game::StorageService::Loaded::Status::Loaded) << saved.error;
        const game::AppDataLevel* level = level_play::PlayedLevel(saved.data, scene);
        EXPECT_TRUE(level && level->finishedAtString && !level->finishedAtString->empty()) << scene;
    }
    return played;
}

/// Every level played has one record, finished; nothing else has one.
void ExpectOneFinishedRecordEach(const game::AppData& data, const std::vector<std::string>& played) {
    std::vector<std::string> levels;
    for (const auto& scene : played)
        if (game::AbstractLevelManager::IsPlayableSceneName(scene)) levels.push_back(scene);
    std::vector<std::string> recorded;
    for (const auto& level : data.playedLevels) {
        recorded.push_back(level.name.value_or("(no name)"));
        EXPECT_TRUE(level.finishedAtString && !level.finishedAtString->empty()) << recorded.back();
    }
    std::sort(levels.begin(), levels.end());
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, levels);
}

// From a fresh save, through every scene of the order to the closing scene and back to the title, by
// touches alone; the save then holds the whole game. The input is recorded on the way, so
// WOMPY_UPDATE_REPLAYS=1 refreshes the committed replay of the whole game.
TEST(PlaythroughTest, TheWholeGameIsPlayedThroughByTouchesAlone) {
    level_play::LevelSession session("playthrough");
    engine::ReplayRecorder recorder;
    recorder.Attach(session.engine(), false);
    session.Load("_TitleScreen");
    const auto expected = ExpectedScenes(false);
    size_t completing = 0;
    const auto played = PlayUntilTheTitle(session, expected.size(), &completing);
    EXPECT_EQ(played, expected);

    const auto saved = session.SavedRecord();
    ASSERT_EQ(saved.status, game::StorageService::Loaded::Status::Loaded) << saved.error;
    ExpectOneFinishedRecordEach(saved.data, played);
    EXPECT_EQ(session.log.sink().Count("Trigger created - LevelComplete - "), completing);
    EXPECT_FALSE(saved.data.isDemoMode);
    EXPECT_TRUE(Contains(played, "_EndPoem"));
    EXPECT_TRUE(saved.data.hasCompletedGame);
    if (Contains(played, "_SocialDialog2")) {
        // The play-through's solver answers kindly both times.
        EXPECT_TRUE(saved.data.humanShowedWompySympathy);
        EXPECT_TRUE(saved.data.humanForgaveWompy);
    }
    if (std::getenv("WOMPY_UPDATE_REPLAYS")) {
        session.engine().RunFor(1);
        std::ofstream(WHOLE_GAME_REPLAY) << recorder.replay().ToText();
    }
}

// The web demo: the same touches end at the end of the demo, skip what needs two fingers, and come
// back to the title with the demo marked completed.
TEST(PlaythroughTest, TheDemoEndsAtItsEndAndComesBackToTheTitle) {
    level_play::LevelSession session("playthrough-demo", engine::PlatformKind::Web);
    session.Load("_TitleScreen");
    const auto expected = ExpectedScenes(true);
    ASSERT_FALSE(expected.empty());
    const auto& flows = game::AppManager::Instance->levelConfigManager->GetSceneFlows();
    const auto last = std::find_if(flows.begin(), flows.end(), [&](const auto& f) { return f.Scene == expected.back(); });
    ASSERT_TRUE(last != flows.end() && last->IsEndOfDemo) << "the order marks no end of the demo";
    const auto played = PlayUntilTheTitle(session, expected.size());
    EXPECT_EQ(played, expected);
    for (const auto& flow : flows)
        if (flow.RequiresMultitouch) {
            EXPECT_FALSE(Contains(played, flow.Scene)) << flow.Scene;
        }

    const auto saved = session.SavedRecord();
    ASSERT_EQ(saved.status, game::StorageService::Loaded::Status::Loaded) << saved.error;
    ExpectOneFinishedRecordEach(saved.data, played);
    EXPECT_TRUE(saved.data.isDemoMode);
    EXPECT_TRUE(saved.data.hasCompletedDemo);
    EXPECT_FALSE(saved.data.hasCompletedGame);
}

}  // namespace
