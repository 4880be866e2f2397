#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/render/components.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/levels/action/hello_mr_quarn_manager.h"
#include "game/world/actors/walkers.h"
#include "tests/support/hello_mr_quarn_solver.h"
#include "tests/support/level_session.h"

using game::HelloMrQuarnManager;
using game::TriggerType;

namespace {

class HelloMrQuarnTest : public ::testing::Test {
protected:
    HelloMrQuarnTest() : session("hello_mr_quarn") {}
    void SetUp() override {
        session.Load("HelloMrQuarn");
        level = &hello_mr_quarn::WaitForBoard(session);
    }
    engine::GameObject& Ball() { return *level->ball.Get(); }
    void Hit(game::Collidable& tile, engine::GameObject& by) { level->OnLampHit(tile, *tile.pixels.front().Get(), by); }
    void StartAction(const std::string& action) { game::AppManager::Instance->eventManager->StartAction(action); }
    int LiveBots() {
        int n = 0;
        for (const auto& bot : level->bots) n += bot ? 1 : 0;
        return n;
    }
    engine::TextMesh& Label() {
        return *session.engine().Find("FinalLabel")->GetComponent<engine::TextMesh>();
    }

    level_play::LevelSession session;
    HelloMrQuarnManager* level = nullptr;
};

TEST_F(HelloMrQuarnTest, LaysOutSixtyFourTilesABallAndTwelveBotsAndCannotBeWonByPlay) {
    ASSERT_EQ(level->Lamps().size(), 64u);
    EXPECT_EQ(level->Lamps()[0]->id, "x0y0");
    EXPECT_EQ(level->Lamps()[1]->id, "x0y2");
    EXPECT_EQ(level->Lamps()[8]->id, "x2y0");
    EXPECT_EQ(level->Lamps()[63]->id, "x14y14");
    EXPECT_EQ(LiveBots(), 12);
    // The ball starts on the ground, near its middle, with the bots around it.
    const engine::Vector3 ground = session.engine().Find("LevelFrame")->FindChild("Ground")->transform().position();
    EXPECT_NEAR(Ball().transform().position().x, ground.x, 1.0);
    EXPECT_NEAR(Ball().transform().position().z, ground.z, 1.0);
    for (const auto& bot : level->bots) {
        EXPECT_EQ(bot->GetComponent<game::BotCube>()->target.Get(), &Ball());
        EXPECT_LT(std::abs(bot->transform().position().x - ground.x), 8.0f);
        EXPECT_LT(std::abs(bot->transform().position().z - ground.z), 8.0f);
    }
    // Lighting every tile raises nothing.
    for (const auto& tile : level->Lamps()) Hit(*tile.Get(), Ball());
    EXPECT_TRUE(level->AllLit());
    session.engine().RunFor(1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    EXPECT_FALSE(level->IsComplete());
}

TEST_F(HelloMrQuarnTest, OnlyTheBallLightsTilesAndACaughtBallResetsTheBoard) {
    // Bots that stand still: the catch below is the test's, not theirs.
    for (const auto& b : level->bots) b->GetComponent<game::BotCube>()->speed = 0;
    game::Collidable& tile = *level->Lamps()[5].Get();
    engine::GameObject& bot = *level->bots.front().Get();
    Hit(tile, bot);
    EXPECT_FALSE(tile.ArePixelsOn());
    Hit(tile, Ball());
    EXPECT_TRUE(tile.ArePixelsOn());
    // A bot touching a bot is nothing; a bot touching the ball is a catch.
    const engine::Ref<engine::GameObject> oldBall(&Ball());
    level->BotCubeCollided(bot);
    session.engine().RunFor(0.2);
    EXPECT_TRUE(oldBall);
    level->BotCubeCollided(Ball());
    ASSERT_TRUE(session.RunUntil([&] { return !oldBall && level->ball; }, 1));
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    EXPECT_FALSE(tile.ArePixelsOn());
    EXPECT_EQ(LiveBots(), 12);
    EXPECT_EQ(session.engine().FindObjectsOfType<game::BotCube>().size(), 12u);
}

TEST_F(HelloMrQuarnTest, ATearDownDuringAResetLeavesNoBallOrBotsBehind) {
    level->StartReset(1.0f);
    session.engine().RunFor(0.2);
    StartAction("DestroyLevel");
    session.engine().RunFor(4);
    EXPECT_FALSE(level->ball);
    EXPECT_EQ(session.engine().FindObjectsOfType<game::BotCube>().size(), 0u);
    EXPECT_TRUE(level->Lamps().empty());
}

// The script's word ends the level; its way on only fades out; the menu button still goes home.
TEST_F(HelloMrQuarnTest, EndItAllCompletesTheTearDownShowsTheLabelAndOnlyTheMenuLeaves) {
    EXPECT_NEAR(Label().color.a, 0, 0.01);
    StartAction("EndItAll");
    session.engine().Step(1);
    EXPECT_EQ(session.log.sink().Count("Raising level complete"), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // The win phase tears the board down: the tiles go one by one, then the label fades in.
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelTornDown(); }, 10)) << session.LogTail();
    EXPECT_TRUE(level->Lamps().empty());
    EXPECT_EQ(session.engine().FindObjectsOfType<game::BotCube>().size(), 0u);
    session.engine().RunFor(1.2);
    EXPECT_NEAR(Label().color.a, 1, 0.01);
    ASSERT_TRUE(session.RunUntil([&] { return level->HasFadedOut(); }, 30)) << session.LogTail();
    // A second way on changes nothing, and nothing is loaded.
    StartAction("GoToNextScene");
    session.engine().RunFor(8);
    EXPECT_EQ(session.engine().activeSceneName(), "HelloMrQuarn");
    hello_mr_quarn::HoldMenuButton(session);
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() == "_TitleScreen"; }, 10))
        << session.LogTail();
}

}  // namespace
