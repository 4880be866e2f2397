/*
 * Checks when idle triggers fire and which input holds them back, by stepping a scripted game
 * frame by frame on its own clock. The fixture loads a level, hooks a recorder to the game and
 * keeps a pointer to the trigger manager. Tests feed input, step so that a frame can notice it,
 * then compare the recorded trigger times and lastUserInputAt with exact values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core_test_support.h"
#include "game/core/game_data_manager.h"
#include "game/core/trigger_manager.h"

using namespace game;

namespace {

// The app root of LevelA waits 20 s for the first idle trigger and 10 s between later ones.
class TriggerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.Load("LevelA");
        recorder = std::make_unique<coretest::TriggerRecorder>(game);
        idle = game.app().triggerManager;
    }
    // Takes an absolute game time, not a duration; a time already reached steps nothing. The small
    // tolerance keeps clock rounding from adding a frame.
    void RunTo(double time) {
        while (game.now() < time - 1e-9) game.engine->Step(1);
    }
    std::vector<double> IdleTimes() const {
        std::vector<double> out;
        for (const auto& e : recorder->entries) {
            EXPECT_EQ(e.type, TriggerType::NoUserInput);
            EXPECT_TRUE(e.parameters.empty());
            out.push_back(e.time);
        }
        return out;
    }
    // Declared before recorder, which is built from it, so recorder is destroyed first.
    coretest::TestGame game{coretest::FreshDataDir()};
    std::unique_ptr<coretest::TriggerRecorder> recorder;
    TriggerManager* idle = nullptr;
};

TEST_F(TriggerManagerTest, WithoutTouchesTheFirstComesAfterTheLongWaitAndTheRestAfterTheShortOne) {
    RunTo(45);
    // Frames every 0.125 s, strictly later each time: 20.125, then 10 s after each trigger.
    EXPECT_EQ(IdleTimes(), (std::vector<double>{20.125, 30.25, 40.375}));
}

TEST_F(TriggerManagerTest, ATouchPostponesTheNextTrigger) {
    RunTo(24.875);
    game.input.MouseDown(0, {100, 200});  // felt at 25.0
    game.engine->Step(1);
    game.input.MouseUp(0, {100, 200});  // the release frame counts too: 25.125
    RunTo(40);
    // The touch restarts the short wait, not the long one: 25.125 + 10 = 35.125, and the first
    // frame strictly later is 35.25.
    EXPECT_EQ(IdleTimes(), (std::vector<double>{20.125, 35.25}));
    EXPECT_EQ(idle->lastUserInputAt, 25.125f);
}

TEST_F(TriggerManagerTest, AHeldFingerKeepsTheIdleTriggersAway) {
    game.input.TouchDown(0, {50, 50});
    for (int i = 0; i < 8 * 60; ++i) {
        game.engine->Step(1);
        ASSERT_EQ(idle->lastUserInputAt, static_cast<float>(game.now()));
    }
    EXPECT_TRUE(IdleTimes().empty());
    game.input.TouchUp(0, {50, 50});
    // No trigger has fired yet, so the long wait applies from the release frame. With the short
    // wait, two triggers would fit into these 21 s.
    RunTo(game.now() + 21);
    EXPECT_EQ(IdleTimes().size(), 1u);
}

TEST(TriggerManagerInputTest, OnlyARealTouchCounts) {
    struct Case {
        const char* what;
        std::function<void(engine::ScriptedInput&)> press;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"finger", [](engine::ScriptedInput& in) { in.TouchDown(3, {10, 10}); }, true},
        {"primary button", [](engine::ScriptedInput& in) { in.MouseDown(0, {10, 10}); }, true},
        {"secondary button", [](engine::ScriptedInput& in) { in.MouseDown(1, {10, 10}); }, false},
        {"finger at the very corner", [](engine::ScriptedInput& in) { in.TouchDown(0, {0, 0}); }, false},
        {"mouse moved only", [](engine::ScriptedInput& in) { in.MouseMove({10, 10}); }, false},
    };
    for (const auto& c : cases) {
        coretest::TestGame g(coretest::FreshDataDir());  // one game at a time: the app root is one per process
        g.Load("LevelA");
        g.engine->Step(4);
        c.press(g.input);
        g.engine->Step(1);
        // Equality means the frame just stepped noted the input; an ignored press leaves an older
        // time.
        EXPECT_EQ(g.app().triggerManager->lastUserInputAt == static_cast<float>(g.now()), c.counts) << c.what;
    }
}

TEST_F(TriggerManagerTest, AFinishedGameNeverGetsIdleTriggersButTouchesAreStillNoted) {
    game.app().gameDataManager->appData.hasCompletedGame = true;
    RunTo(30);
    game.input.TouchDown(0, {5, 5});
    game.engine->Step(1);
    game.input.TouchUp(0, {5, 5});  // the frame a finger lifts still counts as touched
    // Runs nearly 30 s past the touch, longer than either wait.
    RunTo(60);
    EXPECT_TRUE(IdleTimes().empty());
    EXPECT_EQ(idle->lastUserInputAt, 30.25f);
}

TEST_F(TriggerManagerTest, IdleTimeCarriesOverIntoTheNextScene) {
    RunTo(15);
    game.engine->LoadScene("LevelB");
    RunTo(21);
    // Counted from the start, not from the scene change at 15, which would allow no trigger before
    // 35.
    EXPECT_EQ(IdleTimes(), std::vector<double>{20.125});
}

}  // namespace
