#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/level_base/abstract_level_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/title_solver.h"

namespace {

// From the title, through every level of the scene order, back to the title, by touches alone.
TEST(PlaythroughTest, TheWholeGameIsPlayedThroughByTouchesAlone) {
    level_play::LevelSession session("playthrough");
    session.Load("_TitleScreen");
    ASSERT_TRUE(title_solver::PlayFromTitle(session.engine(), session.input)) << session.LogTail();

    // The levels the scene order holds, in order: every entry that is not a menu.
    std::vector<std::string> expected;
    for (const auto& flow : game::AppManager::Instance->levelConfigManager->GetSceneFlows())
        if (!flow.IsMenuLevel) expected.push_back(flow.Scene);

    std::vector<std::string> played;
    int levels = 0;
    while (session.engine().activeSceneName() != "_TitleScreen") {
        const std::string scene = session.engine().activeSceneName();
        ASSERT_LT(played.size(), expected.size() + 1) << "the game did not come back to the title";
        auto solver = playthrough::Solvers().find(scene);
        ASSERT_NE(solver, playthrough::Solvers().end()) << "no solver for " << scene;
        solver->second(session);
        ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != scene; }, 40))
            << scene << " did not move on; log:\n" << session.LogTail();
        played.push_back(scene);

        // Story scenes keep no record of their own; a level's is on disk before the next scene runs.
        if (!game::AbstractLevelManager::IsPlayableSceneName(scene)) continue;
        ++levels;
        const auto saved = session.SavedRecord();
        ASSERT_EQ(saved.status, game::StorageService::Loaded::Status::Loaded) << saved.error;
        const game::AppDataLevel* level = level_play::PlayedLevel(saved.data, scene);
        ASSERT_NE(level, nullptr) << scene;
        EXPECT_TRUE(level->finishedAtString && !level->finishedAtString->empty()) << scene;
    }
    EXPECT_EQ(played, expected);
    EXPECT_EQ(session.log.sink().Count("Trigger created - LevelComplete - "), levels);
}

}  // namespace
