#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/levels/action/possible_levels_manager.h"
#include "game/world/actors/walkers.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/possible_levels_solver.h"
#include "tests/support/scene_variant.h"

using game::BallAndBotsManager;
using game::ImpossibleLevelManager;
using game::PossibleLevelManager;
using game::TriggerType;

namespace {

/// One of the two real scenes, run until its board stands and its first ball rests on it.
class BallAndBotsTest : public ::testing::Test {
protected:
    BallAndBotsTest() : session("ball_and_bots") {}

    template <class Level>
    Level& Open(const std::string& scene) {
        session.Load(scene);
        Level& found = possible_levels::WaitForBoard<Level>(session);
        level = &found;
        // Bots that stand still: a catch in these tests is the test's own.
        StillBots();
        return found;
    }
    void StillBots() {
        for (const auto& bot : level->bots)
            if (bot) bot->GetComponent<game::BotCube>()->speed = 0;
    }
    engine::GameObject& Ball() { return *level->ball.Get(); }
    void Hit(game::Collidable& tile, engine::GameObject& by) { level->OnLampHit(tile, *tile.pixels.front().Get(), by); }
    void LightAll() {
        for (const auto& tile : level->Lamps()) Hit(*tile.Get(), Ball());
    }
    /// The ball falls off: the reset runs and a new ball comes down onto the board.
    void LoseBall() {
        const engine::Ref<engine::GameObject> lost(&Ball());
        level->OnOutOfBounds(*lost);
        ASSERT_TRUE(session.RunUntil([&] { return !lost && level->ball && !level->IsResetting(); }, 3)) << session.LogTail();
        StillBots();
    }
    int LiveBots() { return static_cast<int>(session.engine().FindObjectsOfType<game::BotCube>().size()); }
    int Resets() { return session.sound->Count("level_reset"); }
    void TouchBegin(engine::Vector2 at) { session.PressAt(at); }
    void TouchEnd() { session.Release(); }
    void TouchMove(engine::Vector2 to) { session.DragTo(to, 2); }
    engine::Vector2 Button() { return possible_levels::ButtonOnScreen(session, *level); }
    engine::Vector2 AwayFromButton() { return {Button().x, Button().y + 400}; }
    /// Runs until the button has grown out.
    void WaitForButton() { ASSERT_TRUE(session.RunUntil([&] { return possible_levels::ButtonIsOut(*level); }, 3)); }

    level_play::LevelSession session;
    BallAndBotsManager* level = nullptr;
};

// ---- both boards ----

class BothBoards : public BallAndBotsTest, public ::testing::WithParamInterface<const char*> {
protected:
    BallAndBotsManager& OpenParam() {
        if (std::string(GetParam()) == "PossibleLevel") return Open<PossibleLevelManager>(GetParam());
        return Open<ImpossibleLevelManager>(GetParam());
    }
};

TEST_P(BothBoards, SixtyFourDarkTilesABallAndTwelveBotsChasingItWithTheButtonHidden) {
    BallAndBotsManager& board = OpenParam();
    ASSERT_EQ(board.Lamps().size(), 64u);
    EXPECT_EQ(board.Lamps()[0]->id, "x0y0");
    EXPECT_EQ(board.Lamps()[1]->id, "x0y2");
    EXPECT_EQ(board.Lamps()[8]->id, "x2y0");
    EXPECT_EQ(board.Lamps()[63]->id, "x14y14");
    ASSERT_EQ(board.bots.size(), 12u);
    for (const auto& bot : board.bots) EXPECT_EQ(bot->GetComponent<game::BotCube>()->target.Get(), &Ball());
    EXPECT_EQ(board.OfferedButton()->transform().localScale(), engine::Vector3::Zero());
    EXPECT_FALSE(board.IsButtonOffered());
}

// A ball that falls off and is caught in the same moment ends one try: one reset, one failure.
TEST_P(BothBoards, AFallAndACatchAtOnceCountOneFailure) {
    BallAndBotsManager& board = OpenParam();
    const int fails = board.numFails;
    // One physics step reports both; the ball is freed at the frame's end.
    engine::GameObject& ball = Ball();
    const engine::Ref<engine::GameObject> lost(&ball);
    board.OnOutOfBounds(ball);
    board.BotCubeCollided(ball);
    ASSERT_TRUE(session.RunUntil([&] { return !lost && board.ball && !board.IsResetting(); }, 3));
    session.engine().RunFor(0.5);
    EXPECT_EQ(board.numFails, fails + 1);
    EXPECT_EQ(Resets(), 1);
    EXPECT_EQ(LiveBots(), 12);
}

TEST_P(BothBoards, ATearDownDuringAResetLeavesNoBallOrBotsBehind) {
    BallAndBotsManager& board = OpenParam();
    board.StartReset(1.0f);
    session.engine().RunFor(0.2);
    game::AppManager::Instance->eventManager->StartAction("DestroyLevel");
    session.engine().RunFor(5);
    EXPECT_FALSE(board.ball);
    EXPECT_EQ(LiveBots(), 0);
    EXPECT_TRUE(board.Lamps().empty());
}

TEST_P(BothBoards, OnlyTheBallLightsTilesBeforeAnyCheat) {
    BallAndBotsManager& board = OpenParam();
    game::Collidable& tile = *board.Lamps()[9].Get();
    Hit(tile, *board.bots.front().Get());
    EXPECT_FALSE(tile.ArePixelsOn());
    Hit(tile, Ball());
    EXPECT_TRUE(tile.ArePixelsOn());
}

INSTANTIATE_TEST_SUITE_P(Scenes, BothBoards, ::testing::Values("PossibleLevel", "ImpossibleLevel"));

// ---- the possible level ----

class PossibleTest : public BallAndBotsTest {
protected:
    void SetUp() override { possible = &Open<PossibleLevelManager>("PossibleLevel"); }
    int Appeared() { return session.TriggerCount(TriggerType::LevelCustom, {"CheatAppeared"}); }
    int Pressed() { return session.TriggerCount(TriggerType::LevelCustom, {"CheatPressed"}); }
    bool BotsChaseTheBall() {
        for (const auto& bot : possible->bots)
            if (bot && bot->GetComponent<game::BotCube>()->target.Get() != possible->ball.Get()) return false;
        return true;
    }
    PossibleLevelManager* possible = nullptr;
};

TEST_F(PossibleTest, TheCheatButtonComesAfterTheThirdFailureOnceAndNotAgain) {
    LoseBall();
    LoseBall();
    EXPECT_FALSE(possible->IsButtonOffered());
    EXPECT_EQ(Appeared(), 0);
    LoseBall();
    EXPECT_TRUE(possible->IsButtonOffered());
    EXPECT_EQ(Appeared(), 1);
    WaitForButton();
    LoseBall();
    session.engine().RunFor(1.5);
    EXPECT_EQ(Appeared(), 1);
    EXPECT_EQ(possible->numFails, 4);
    EXPECT_EQ(Resets(), 4);
}

// The button counts only while it is offered, and a press is a touch that begins and ends on it.
TEST_F(PossibleTest, ThePressCountsOnlyWhileOfferedAndOnlyBeginningAndEndingOnTheButton) {
    // Before it is offered: a tap where it will be is nothing.
    const engine::Vector2 at = Button();
    TouchBegin(at);
    TouchEnd();
    EXPECT_EQ(Pressed(), 0);
    EXPECT_FALSE(possible->hasCheated);
    EXPECT_TRUE(BotsChaseTheBall());
    for (int i = 0; i < 3; ++i) LoseBall();
    WaitForButton();
    // Down on it, up elsewhere: nothing; and that end let go of it, so a touch that begins
    // elsewhere and ends on it is nothing either.
    TouchBegin(Button());
    TouchMove(AwayFromButton());
    TouchEnd();
    TouchBegin(AwayFromButton());
    TouchMove(Button());
    TouchEnd();
    EXPECT_EQ(Pressed(), 0);
    // Down and up on it: the cheat.
    TouchBegin(Button());
    TouchEnd();
    EXPECT_EQ(Pressed(), 1);
    EXPECT_TRUE(possible->hasCheated);
    EXPECT_EQ(session.sound->Count("button_press"), 1);
    for (const auto& bot : possible->bots) {
        auto* cube = bot->GetComponent<game::BotCube>();
        EXPECT_NE(cube->target.Get(), possible->ball.Get());
        EXPECT_FLOAT_EQ(cube->speed, PossibleLevelManager::CHEAT_BOT_SPEED);
    }
    // Used: the spot counts no more.
    session.engine().RunFor(0.2);
    TouchBegin(Button());
    TouchEnd();
    EXPECT_EQ(Pressed(), 1);
}

TEST_F(PossibleTest, AfterTheCheatBotsLightTilesCatchNothingAndALostBallBringsBackOnlyTheBall) {
    for (int i = 0; i < 3; ++i) LoseBall();
    WaitForButton();
    TouchBegin(Button());
    TouchEnd();
    ASSERT_TRUE(possible->hasCheated);
    engine::GameObject& bot = *possible->bots.front().Get();
    game::Collidable& tile = *possible->Lamps()[20].Get();
    Hit(tile, bot);
    EXPECT_TRUE(tile.ArePixelsOn());
    const engine::GameObject* botGoesTo = bot.GetComponent<game::BotCube>()->target.Get();
    const int resets = Resets();
    possible->BotCubeCollided(Ball());
    session.engine().RunFor(0.5);
    EXPECT_EQ(Resets(), resets);
    LoseBall();
    EXPECT_EQ(Resets(), resets + 1);
    EXPECT_TRUE(tile.ArePixelsOn());
    EXPECT_EQ(possible->bots.front().Get(), &bot);
    EXPECT_EQ(bot.GetComponent<game::BotCube>()->target.Get(), botGoesTo);
    EXPECT_EQ(LiveBots(), 12);
}

TEST_F(PossibleTest, EveryTileLitWinsOnceAndNothingFailsAfterTheWin) {
    // The ball falls off and is caught in the very step of the win (it is freed at the frame's end).
    engine::GameObject& ball = Ball();
    LightAll();
    EXPECT_TRUE(possible->IsComplete());
    const int fails = possible->numFails;
    possible->OnOutOfBounds(ball);
    possible->BotCubeCollided(ball);
    session.engine().RunFor(3);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(possible->numFails, fails);
    EXPECT_EQ(Resets(), 0);
    EXPECT_FALSE(possible->ball);
}

TEST(PossibleSetUp, AnEmptyListOfCheatTargetsIsAContentError) {
    std::string scene = level_play::SceneVariant::RealScene("PossibleLevel");
    const std::string list =
        R"("CheatTargets": ["CheatTarget1", "CheatTarget2", "CheatTarget3", "CheatTarget4", "CheatTarget5", "CheatTarget6"])";
    const size_t at = scene.find(list);
    ASSERT_NE(at, std::string::npos);
    scene.replace(at, list.size(), R"("CheatTargets": [])");
    level_play::SceneVariant variant("PossibleLevel", scene);
    const auto errors = variant.Load("PossibleLevel");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].path.find("CheatTargets"), std::string::npos) << errors[0].ToString();
}

// ---- the impossible level ----

class ImpossibleTest : public BallAndBotsTest {
protected:
    void SetUp() override { impossible = &Open<ImpossibleLevelManager>("ImpossibleLevel"); }
    ImpossibleLevelManager* impossible = nullptr;
};

TEST_F(ImpossibleTest, LitTilesWinNothingTheQuitButtonComesAfterTheSecondLostBallAndCompletes) {
    LightAll();
    session.engine().RunFor(0.5);
    EXPECT_FALSE(impossible->IsComplete());
    EXPECT_EQ(impossible->numFails, 1);  // the first ball
    // A quit tap before the button is offered records no finish.
    const engine::Vector2 at = Button();
    TouchBegin(at);
    TouchEnd();
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    LoseBall();
    EXPECT_FALSE(impossible->IsButtonOffered());
    LoseBall();
    EXPECT_TRUE(impossible->IsButtonOffered());
    WaitForButton();
    TouchBegin(Button());
    TouchEnd();
    EXPECT_TRUE(impossible->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // No failure after the win: the ball that falls as the board goes brings nothing back.
    if (engine::GameObject* ball = impossible->ball.Get()) impossible->OnOutOfBounds(*ball);
    session.engine().RunFor(3);
    EXPECT_EQ(impossible->numFails, 3);
    EXPECT_EQ(Resets(), 2);
    EXPECT_FALSE(impossible->ball);
}

// ---- played through ----

struct WayThrough {
    const char* scene;
    int cheats;  // CheatPressed triggers on the way
};
void PrintTo(const WayThrough& w, std::ostream* out) { *out << w.scene; }

class PlayedThrough : public ::testing::TestWithParam<WayThrough> {};

// From the scene's start to the next scene by touches alone: the possible level by steering
// until caught three times, then the cheat; the impossible level by losing two balls and quitting.
TEST_P(PlayedThrough, FromTheSceneStartToTheNextScene) {
    const WayThrough& w = GetParam();
    level_play::LevelSession session("ball_and_bots_play");
    session.Load(w.scene);
    playthrough::Solvers().at(w.scene)(session);
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != w.scene; }, 40))
        << session.LogTail();
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"CheatPressed"}), w.cheats);
}

INSTANTIATE_TEST_SUITE_P(Ways, PlayedThrough,
                         ::testing::Values(WayThrough{"PossibleLevel", 1},
                                           WayThrough{"ImpossibleLevel", 0}));

}  // namespace
