/*
 * Checks a puzzle of four towers that sink while held, lock lit at the bottom for a time, and rise
 * again once let go or unlocked. The fixture loads the scene and waits until the level is built.
 * Tests then press ground cells like real fingers, or raise a tower's touch event directly when
 * several must move at once, and follow height, state and light over simulated time. Winning takes
 * all four towers locked together and a touch that arrives while they are. The last tests play
 * whole scenes with one or two fingers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/gestures/spinning_plates_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/spinning_plates_solver.h"

using game::SpinningPlatesManager;
using game::TouchPhase;
using game::TriggerType;
using State = SpinningPlatesManager::TowerScaleState;

namespace {

class SpinningPlatesTest : public ::testing::Test {
protected:
    SpinningPlatesTest() : session("spinning_plates") {}

    void SetUp() override {
        session.Load("SpinningPlates");
        level = session.Find<SpinningPlatesManager>();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 5));
        session.engine().Step(1);
    }
    State StateOf(int i) const { return level->towerStates[static_cast<size_t>(i)].scaleState; }
    bool IsLit(int i) const { return level->Tower(i)->ArePixelsOn(); }
    /// A touch handed to the level as the tower hands it on.
    void Touch(int i, TouchPhase phase) {
        // Raises the event without pressing anything in the session and without running a frame,
        // so several towers can be held in the same instant. Sinking shows once the engine steps.
        game::Touchable& tower = *level->Tower(i);
        tower.OnTouched.Raise(tower, 0, phase, *tower.pixels.front().Get());
    }
    void Hold(int i, double seconds) {
        const auto cell = spinning_plates::TowerCell(i);
        session.PressCell(cell[0], cell[1]);
        // Runs one frame less than asked, leaving that frame to the press itself. The hold must
        // therefore last longer than one frame.
        session.engine().RunFor(seconds - level_play::FRAME);
        session.Release();
    }

    level_play::LevelSession session;
    SpinningPlatesManager* level = nullptr;
};

TEST_F(SpinningPlatesTest, BuildsFourFullTowersOnTheDiagonalASecondIn) {
    ASSERT_EQ(level->Tiles().size(), 4u);
    // The diagonal stands one cell nearer and to the right of the ground's own, clear of the text screen.
    const int xs[] = {2, 6, 10, 14}, ys[] = {14, 10, 6, 2};
    // Height of a floor pixel's middle, the base line for the towers. A tower 5 high has its
    // middle 2.5 above its foot and a floor pixel 0.25 high has it at 0.125, so the two lie 2.375
    // apart.
    const float floorY = session.Ground().GetPixel(0, 0)->transform().position().y;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("tower " + std::to_string(i));
        game::Touchable& tower = *level->Tower(i);
        EXPECT_EQ(tower.id, std::to_string(i));
        ASSERT_EQ(tower.pixels.size(), 4u);
        for (const auto& pixel : tower.pixels) {
            EXPECT_TRUE(pixel->x == xs[i] || pixel->x == xs[i] + 1);
            EXPECT_TRUE(pixel->y == ys[i] || pixel->y == ys[i] + 1);
            EXPECT_EQ(pixel->transform().localScale(), (engine::Vector3{0.5f, 0.5f, 5}));
            // Standing on the floor: its middle half its height (less a floor pixel's) above it.
            EXPECT_NEAR(pixel->transform().position().y - floorY, (5 - 0.25f) / 2, 1e-4f);
            EXPECT_EQ(pixel->state, game::PixelState::Off);
        }
        EXPECT_EQ(StateOf(i), State::Max);
    }
    EXPECT_TRUE(level->IsLevelBuilt());
}

TEST_F(SpinningPlatesTest, ATowerHeldForTwoSecondsIsAtOneAndRisesFromThereWhenLetGo) {
    Hold(0, 2.0);
    // Sinking runs at 2 units a second, so two seconds take the tower from 5 to 1. The tolerance
    // is two frames of that speed.
    EXPECT_NEAR(level->HeightOf(0), 1.0f, 2 * 2 * level_play::FRAME);
    EXPECT_EQ(StateOf(0), State::Increasing);
    // The rise is measured from the height actually reached, so the frame error of the hold does
    // not add to that of the rise.
    const float released = level->HeightOf(0);
    session.engine().RunFor(1.0);
    EXPECT_NEAR(level->HeightOf(0), released + 0.75f, 2 * 0.75f * level_play::FRAME);
    // Back at the top it rests; the others never moved.
    ASSERT_TRUE(session.RunUntil([&] { return StateOf(0) == State::Max; }, 8));
    // An exact comparison: the rise of 0.75 a second has to end on 5 itself and not a fraction of
    // a step above it.
    EXPECT_EQ(level->HeightOf(0), 5.0f);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(level->HeightOf(i), 5.0f);
}

TEST_F(SpinningPlatesTest, ATowerAtTheBottomLightsAndIgnoresPressesAndLiftsForSevenSeconds) {
    const auto cell = spinning_plates::TowerCell(2);
    session.PressCell(cell[0], cell[1]);
    const double pressedAt = session.now();
    ASSERT_TRUE(session.RunUntil([&] { return StateOf(2) == State::Min; }, 3));
    const double lockedAt = session.now();
    // From 5 down to 0.25 is 4.75, which takes 2.375 s at 2 units a second.
    EXPECT_NEAR(lockedAt - pressedAt, 2.375, 2 * level_play::FRAME);
    EXPECT_TRUE(IsLit(2));
    EXPECT_EQ(level->HeightOf(2), SpinningPlatesManager::TARGET_Y_SCALE);
    EXPECT_EQ(session.sound->Count("light_on"), 1);
    session.Release();
    session.engine().RunFor(1);
    Touch(2, TouchPhase::Began);
    Touch(2, TouchPhase::Ended);
    EXPECT_EQ(StateOf(2), State::Min);
    ASSERT_TRUE(session.RunUntil([&] { return StateOf(2) != State::Min; }, 8));
    // The seven seconds count from the moment of locking. Neither the lift nor the extra press and
    // lift a second later may restart or shorten them.
    EXPECT_NEAR(session.now() - lockedAt, SpinningPlatesManager::SECONDS_TILL_UNLOCK, 2 * level_play::FRAME);
    EXPECT_EQ(StateOf(2), State::Increasing);
    EXPECT_FALSE(IsLit(2));
}

TEST_F(SpinningPlatesTest, AFrameOfTenSecondsWhileSinkingLocksTheTowerAtTheBottom) {
    Touch(1, TouchPhase::Began);
    // Ten seconds would sink the tower by 20 units, far past the bottom, so the height has to be
    // clamped. They also exceed the seven seconds of the lock, yet the same frame must not unlock
    // the tower again.
    session.engine().SetFrameStep(10);
    session.engine().Step(1);
    session.engine().SetFrameStep(level_play::FRAME);
    EXPECT_EQ(level->HeightOf(1), SpinningPlatesManager::TARGET_Y_SCALE);
    EXPECT_EQ(StateOf(1), State::Min);
    EXPECT_TRUE(IsLit(1));
}

TEST_F(SpinningPlatesTest, ThreeLockedAndTheFourthLockingWinsOnTheNextTouch) {
    // Three held at once and locked together by one long frame.
    for (int i = 0; i < 3; ++i) Touch(i, TouchPhase::Began);
    // Three seconds are worth 6 units, more than the 4.75 needed, so the three lock in one frame
    // and share one window. The fourth then needs 2.375 s of their seven.
    session.engine().SetFrameStep(3);
    session.engine().Step(1);
    session.engine().SetFrameStep(level_play::FRAME);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(StateOf(i), State::Min);
    Touch(3, TouchPhase::Began);
    ASSERT_TRUE(session.RunUntil([&] { return StateOf(3) == State::Min; }, 3));
    // Every tower lit, but the win waits for a touch.
    session.engine().Step(2);
    EXPECT_FALSE(level->IsComplete());
    // The lift does not change the locked tower's state, but it is the touch on which the win is
    // noticed.
    Touch(3, TouchPhase::Ended);
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    Touch(0, TouchPhase::Began);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

TEST_F(SpinningPlatesTest, TowersThatDoNotAllLockInsideOneWindowDoNotWin) {
    // One finger, one full tower after another: the first unlocks before the fourth is down.
    for (int i = 0; i < 4; ++i) Hold(i, spinning_plates::HOLD_TO_LOCK_SECONDS);
    EXPECT_FALSE(level->IsComplete());
    EXPECT_EQ(StateOf(0), State::Increasing);
    EXPECT_EQ(StateOf(3), State::Min);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

TEST_F(SpinningPlatesTest, SinkingAndRisingWriteNothingToTheLogFrameByFrame) {
    // Marks where the log stood, so that lines written while the scene was loading are not
    // counted.
    const size_t before = session.log.sink().Lines().size();
    Hold(0, 2.0);
    session.engine().RunFor(2.0);
    size_t levelLines = 0;
    const auto lines = session.log.sink().Lines();
    for (size_t i = before; i < lines.size(); ++i)
        if (lines[i].text.find("Scale") != std::string::npos) ++levelLines;
    EXPECT_EQ(levelLines, 0u);
    // The press itself is named once.
    EXPECT_EQ(session.log.sink().Count("towerIndex 0"), 1);
}

TEST_F(SpinningPlatesTest, FingersHeldOnTowersThroughTheTearDownReachNothing) {
    // Two fingers lock the first pair and stay down; the second pair locks and wins on its lift.
    const auto a = spinning_plates::TowerCell(0), b = spinning_plates::TowerCell(1);
    session.PressCell(a[0], a[1], 0);
    session.PressCell(b[0], b[1], 1);
    session.engine().RunFor(spinning_plates::HOLD_TO_LOCK_SECONDS);
    const auto c = spinning_plates::TowerCell(2), d = spinning_plates::TowerCell(3);
    session.PressCell(c[0], c[1], 2);
    session.PressCell(d[0], d[1], 3);
    session.engine().RunFor(spinning_plates::HOLD_TO_LOCK_SECONDS);
    // Both pairs are locked by now, the first still inside its window, so a lift of fingers 2 and
    // 3 brings the win while 0 and 1 stay down.
    session.Release(2);
    session.Release(3);
    ASSERT_TRUE(level->IsComplete()) << session.LogTail();

    int touches = 0;
    struct Counter {
        int* n;
        void On(game::Touchable&, int, TouchPhase, game::PixelScript&) { ++*n; }
    } counter{&touches};
    // Holds references past the tear-down; the check before the handlers are removed allows for a
    // tower that is gone.
    std::vector<engine::Ref<game::Touchable>> towers;
    for (int i = 0; i < 2; ++i) {
        towers.emplace_back(level->Tower(i));
        towers.back()->OnTouched.Add(game::Touched::Bind<&Counter::On>(&counter));
    }
    ASSERT_TRUE(session.RunUntil([&] { return level->Tiles().empty(); }, 5)) << session.LogTail();
    // Touches up to the removal are allowed, so the count is taken here and must not grow
    // afterwards.
    const int atRemoval = touches;
    for (int i = 0; i < 4; ++i) {
        // The offset alternates between 0 and 3 pixels, so the finger really moves in each round
        // instead of resting.
        session.DragTo(session.CellOnScreen(a[0], a[1]) + engine::Vector2{3.0f * static_cast<float>(i % 2), 2}, 4, 0);
        session.DragTo(session.CellOnScreen(b[0], b[1]) + engine::Vector2{2, 3.0f * static_cast<float>(i % 2)}, 4, 1);
        session.engine().RunFor(0.25);
    }
    session.Release(0);
    session.Release(1);
    EXPECT_EQ(touches, atRemoval);
    // The counter is a local of this test, so its handlers are taken off any tower that still
    // exists before it goes out of scope.
    for (auto& tower : towers)
        if (tower) tower->OnTouched.Remove(game::Touched::Bind<&Counter::On>(&counter));
    for (auto cell : {a, b}) EXPECT_FALSE(session.Ground().GetPixel(cell[0], cell[1])->isTouchable);
}

// ---- played through ----

enum class Way { OneFinger, TwoFingers, TwoFingersAfterLettingAPairRise };

class SpinningPlatesPlaythrough : public ::testing::TestWithParam<Way> {};

TEST_P(SpinningPlatesPlaythrough, IsPlayedToTheNextSceneByHoldsAlone) {
    level_play::LevelSession session("spinning_plates_play");
    session.Load("SpinningPlates");
    auto& level = level_play::WaitForBoard<SpinningPlatesManager>(session);
    switch (GetParam()) {
        case Way::OneFinger: spinning_plates::Play(session, level); break;
        case Way::TwoFingersAfterLettingAPairRise:
            // The first pair locked, then left to come back up before the second pair is down.
            spinning_plates::HoldPair(session, 0, 1);
            // Waits out the whole lock, so the first pair is rising before the second is pressed
            // and the four are not locked together.
            session.engine().RunFor(SpinningPlatesManager::SECONDS_TILL_UNLOCK);
            spinning_plates::HoldPair(session, 2, 3);
            EXPECT_FALSE(level.IsComplete());
            // Carries on into the normal two-finger play from this uneven state, which must still
            // lead to a win.
            [[fallthrough]];
        case Way::TwoFingers: spinning_plates::PlayWithTwoFingers(session); break;
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "SpinningPlates"));
}

INSTANTIATE_TEST_SUITE_P(Ways, SpinningPlatesPlaythrough,
                         ::testing::Values(Way::OneFinger, Way::TwoFingers, Way::TwoFingersAfterLettingAPairRise),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Way::OneFinger: return std::string("OneFinger");
                                 case Way::TwoFingers: return std::string("TwoFingers");
                                 default: return std::string("TwoFingersAfterLettingAPairRise");
                             }
                         });

// One finger can win because a tower that has just unlocked is quick to push down again: after a
// second of rising it stands at 1 and locks within 0.375 s. The scene's entry in the flow list
// must therefore not demand several fingers.
TEST(SpinningPlatesOrder, OneFingerIsEnoughSoTheOrderDoesNotAskForSeveral) {
    level_play::LevelSession session("spinning_plates_order");
    session.Load("SpinningPlates");
    session.engine().Step(1);
    const auto& flows = game::AppManager::Instance->levelConfigManager->GetSceneFlows();
    const auto it = std::find_if(flows.begin(), flows.end(), [](const auto& f) { return f.Scene == "SpinningPlates"; });
    // Asserted before the entry is read, as a scene missing from the list would leave the iterator
    // at the end.
    ASSERT_NE(it, flows.end());
    EXPECT_FALSE(it->RequiresMultitouch);
}

}  // namespace
