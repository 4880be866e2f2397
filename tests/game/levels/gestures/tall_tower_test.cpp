#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/gestures/tall_tower_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/tall_tower_solver.h"

using game::TallTowerManager;
using game::TriggerType;

namespace {

/// Opens the scene on a screen `height` pixels high and waits for the tower; nullptr if it never came.
TallTowerManager* OpenTower(level_play::LevelSession& session, int height = 1280) {
    // The size is set before the load, so it is in place when the level works out how many pixels
    // make a full push: 640 on a screen of 1280, 1000 on one of 2000.
    session.engine().input().SetScreenSize(720, height);
    session.Load("TallTower");
    auto* level = session.Find<TallTowerManager>();
    // A missing level and a build that takes more than 5 s both end in nullptr, so callers need a
    // single check.
    if (!level || !session.RunUntil([&] { return level->IsLevelBuilt(); }, 5)) return nullptr;
    session.engine().Step(1);
    return level;
}

/// A point on the screen `y` pixels from its bottom.
engine::Vector2 At(float y) { return {360, y}; }

// There is no tower before the build or after the tear-down; that counts as not lit.
bool TowerLit(const TallTowerManager& level) { return level.Tower() && level.Tower()->ArePixelsOn(); }

class TallTowerTest : public ::testing::Test {
protected:
    TallTowerTest() : session("tall_tower") {}
    // Assigns and checks in one step; if the level is null, the test body isn't run.
    void SetUp() override { ASSERT_NE(level = OpenTower(session), nullptr); }
    // The member hides the free function of the same name, so the call needs the leading :: to
    // reach it.
    bool TowerLit() const { return ::TowerLit(*level); }

    level_play::LevelSession session;
    TallTowerManager* level = nullptr;
};

TEST_F(TallTowerTest, BuildsAFullHeightTowerRingedByEightShiningTiles) {
    game::Collidable* tower = level->Tower();
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(tower->id, "0");
    ASSERT_EQ(tower->pixels.size(), 4u);
    const float floorY = session.Ground().GetPixel(0, 0)->transform().position().y;
    for (const auto& pixel : tower->pixels) {
        EXPECT_TRUE(pixel->x == 7 || pixel->x == 8);
        EXPECT_TRUE(pixel->y == 9 || pixel->y == 10);
        // Its full height of 25 drawn as tall as the middle of the ground allows under the text screen.
        EXPECT_EQ(level->Height(), 25);
        EXPECT_EQ(pixel->transform().localScale(), (engine::Vector3{0.5f, 0.5f, TallTowerManager::SHOWN_START_HEIGHT}));
        // Standing on the floor: its middle half its height (less a floor pixel's) above it.
        EXPECT_NEAR(pixel->transform().position().y - floorY, (TallTowerManager::SHOWN_START_HEIGHT - 0.25f) / 2, 1e-3f);
        EXPECT_FALSE(TowerLit());
    }
    const std::vector<game::Collidable*> ring = level->Ring();
    ASSERT_EQ(ring.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("ring tile " + std::to_string(i + 1));
        EXPECT_EQ(ring[static_cast<size_t>(i)]->id, std::to_string(i + 1));
        const game::CellRect cells = TallTowerManager::RingCells(i);
        for (const auto& pixel : ring[static_cast<size_t>(i)]->pixels) {
            EXPECT_TRUE(pixel->x >= cells.fromX && pixel->x <= cells.toX && pixel->y >= cells.fromY && pixel->y <= cells.toY);
            // Dark, yet drawn in the tower's lit colour.
            EXPECT_EQ(pixel->state, game::PixelState::Off);
            EXPECT_EQ(pixel->offColor, tower->pixels.front()->onColor);
        }
    }
    EXPECT_EQ(level->screenPixelsForFullYScale, 640);
}

struct DragCase {
    const char* name;
    int screenHeight;
    /// Strokes as (from, to) screen heights in pixels, each pressed, dragged in 5 frames and lifted.
    std::vector<std::pair<float, float>> strokes;
    // The height after the last stroke, between 0.25 and 25. A case that reaches 0.25 is also a
    // won one.
    float height;
    bool won;
};

TEST(TallTowerDrags, MoveTheTowerByTheirShareOfHalfTheScreen) {
    const DragCase cases[] = {
        {"a quarter of a 2000 pixel screen down", 2000, {{1500, 1000}}, 12.625f, false},
        {"up from the full height stays full", 1280, {{200, 900}}, 25, false},
        {"from near the bottom up, after a push down", 1280, {{900, 580}, {100, 1200}}, 25, false},
        {"down, then up half as far", 1280, {{1000, 680}, {500, 660}}, 25 - 12.375f + 6.1875f, false},
        {"exactly half the screen down", 1280, {{1000, 360}}, 0.25f, true},
        {"more than the screen's height in two strokes", 1280, {{1200, 100}, {1200, 100}}, 0.25f, true},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        level_play::LevelSession session("tall_tower_drags");
        TallTowerManager* level = OpenTower(session, c.screenHeight);
        ASSERT_NE(level, nullptr);
        for (const auto& [from, to] : c.strokes) session.Swipe(At(from), At(to), 5);
        EXPECT_NEAR(level->Height(), c.height, 1e-3f);
        // Drawn in proportion: a full height as tall as the view allows, the win flat on the floor.
        const float shown = TallTowerManager::TARGET_Y_SCALE + (c.height - TallTowerManager::TARGET_Y_SCALE) /
                                                                   TallTowerManager::Y_SCALE_DIFF *
                                                                   (TallTowerManager::SHOWN_START_HEIGHT - TallTowerManager::TARGET_Y_SCALE);
        for (const auto& pixel : level->Tower()->pixels) EXPECT_NEAR(pixel->transform().localScale().z, shown, 1e-3f);
        EXPECT_EQ(level->IsComplete(), c.won);
        EXPECT_EQ(TowerLit(*level), c.won);
        EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), c.won ? 1 : 0);
    }
}

TEST_F(TallTowerTest, PressesAndStillFramesMoveNothingButAreWhereTheNextMoveIsMeasuredFrom) {
    session.PressAt(At(1000));
    session.engine().Step(10);
    EXPECT_EQ(level->Height(), 25);
    EXPECT_EQ(level->lastTouchY, 1000);
    // A lift and a new press elsewhere: the next move is measured from the new press.
    session.Release();
    session.engine().Step(1);
    // The old position has to be forgotten after the lift. Were 1000 kept, the press at 300 would
    // count as 700 pixels down, more than the 640 needed, and would win the level.
    EXPECT_FALSE(level->lastTouchY.has_value());
    session.PressAt(At(300));
    EXPECT_EQ(level->Height(), 25);
    session.DragTo(At(140), 4);
    // 160 of 640 pixels is a quarter of the range, 6.1875, which leaves 18.8125.
    EXPECT_NEAR(level->Height(), 25 - 160.0f / 640 * 24.75f, 1e-3f);
}

TEST(TallTowerBuild, DragsBeforeTheTowerStandsMoveNothingAndTheFirstDragAfterDoesNotJump) {
    level_play::LevelSession session("tall_tower_early");
    session.engine().input().SetScreenSize(720, 1280);
    session.Load("TallTower");
    session.engine().Step(1);
    auto* level = session.Find<TallTowerManager>();
    ASSERT_NE(level, nullptr);
    // Confirms that the drags start before the build. The same check follows them, because they
    // take frames in which the tower could have appeared.
    ASSERT_FALSE(level->IsLevelBuilt());
    // Down, all the way and more, while there is nothing to push.
    session.PressAt(At(1200));
    session.DragTo(At(100), 10);
    session.DragTo(At(700), 10);
    ASSERT_FALSE(level->IsLevelBuilt());
    EXPECT_EQ(level->Tower(), nullptr);
    // The finger is followed even while there is no tower, so the build finds it at 700 and not at
    // the 1200 where it was pressed.
    EXPECT_EQ(level->lastTouchY, 700);
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 5));
    EXPECT_EQ(level->Height(), 25);
    // Held through the build; the first drag is measured from where the finger rests.
    session.DragTo(At(380), 4);
    // From 700 to 380 is 320 pixels, half of the full push, so 12.375 goes. Measured from the
    // press at 1200 it would be 820 pixels, and the level would be won by a jump.
    EXPECT_NEAR(level->Height(), 12.625f, 1e-3f);
    EXPECT_FALSE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

struct TwoFingersCase {
    const char* name;
    /// Finger 0 comes down at `firstFrom`, drags to `firstTo` in 8 frames and rests there.
    float firstFrom, firstTo;
    /// Finger 1 comes down at `secondAt` and creeps `creep` pixels a frame for 10 frames.
    float secondAt, creep;
    /// Then finger 0 lifts (else finger 1 does), and the finger left creeps `creep` a frame for 15 frames.
    bool firstLifts;
};
void PrintTo(const TwoFingersCase& c, std::ostream* out) { *out << c.name; }

class TallTowerTwoFingers : public TallTowerTest, public ::testing::WithParamInterface<TwoFingersCase> {};

// The tower follows the travel of the finger that drags it, from that finger's own last place:
// another finger resting or creeping elsewhere, or lifting, moves nothing, and when the dragging
// finger lifts the one left takes over from where it is, not from where the other was.
TEST_P(TallTowerTwoFingers, TheTowerFollowsOnlyTheDraggingFingersOwnTravel) {
    const TwoFingersCase& c = GetParam();
    const float pixelsPerUnit = 640 / TallTowerManager::Y_SCALE_DIFF;
    session.PressAt(At(c.firstFrom), 0);
    session.DragTo(At(c.firstTo), 8, 0);
    const float rested = level->Height();
    EXPECT_NEAR(rested, 25 - std::max(c.firstFrom - c.firstTo, 0.0f) / pixelsPerUnit, 1e-3f);
    session.PressAt(At(c.secondAt), 1);
    session.DragTo(At(c.secondAt + 10 * c.creep), 10, 1);
    EXPECT_NEAR(level->Height(), rested, 1e-3f) << "the second finger is not dragging";
    session.Release(c.firstLifts ? 0 : 1);
    EXPECT_NEAR(level->Height(), rested, 1e-3f) << "a lift moves nothing";
    const int left = c.firstLifts ? 1 : 0;
    const float from = c.firstLifts ? c.secondAt + 10 * c.creep : c.firstTo;
    session.DragTo(At(from + 15 * c.creep), 15, left);
    // The finger left drags by its own travel (one frame of it may go to taking over).
    const float travel = 15 * c.creep / pixelsPerUnit;
    EXPECT_NEAR(level->Height(), std::clamp(rested + travel, 0.25f, 25.0f), std::abs(c.creep) / pixelsPerUnit + 1e-3f);
    EXPECT_FALSE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TallTowerTwoFingers,
    ::testing::Values(
        // The first rests high, the second low and creeping down: no drop when the first lifts.
        TwoFingersCase{"FirstHighSecondLowCreepingDown", 1100, 1100, 200, -1, true},
        // The tower half down, the first resting low, the second high and creeping up: no leap up.
        TwoFingersCase{"FirstLowSecondHighCreepingUp", 1000, 680, 1200, 1, true},
        TwoFingersCase{"FirstHighSecondLowCreepingUp", 1000, 900, 100, 2, true},
        // The second finger lifts: the first drags on from where it rests.
        TwoFingersCase{"SecondLiftsFirstDragsOn", 1000, 680, 200, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TallTowerTest, AllTheWayDownLightsTheTowerOnceAndLaterDragsDoNothing) {
    session.PressAt(At(1100));
    // 800 pixels down, 160 more than needed, so the height has to stop exactly at the target.
    session.DragTo(At(300), 8);
    ASSERT_TRUE(level->IsComplete());
    EXPECT_EQ(level->Height(), TallTowerManager::TARGET_Y_SCALE);
    session.engine().Step(1);
    EXPECT_TRUE(TowerLit());
    // Still held and dragged up and down: nothing moves, nothing is raised again.
    session.DragTo(At(1200), 8);
    session.DragTo(At(100), 8);
    session.Release();
    session.Swipe(At(100), At(1200), 8);
    EXPECT_EQ(level->Height(), TallTowerManager::TARGET_Y_SCALE);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.sound->Count("light_on"), 1);
}

TEST_F(TallTowerTest, DraggingWritesNothingToTheLogFrameByFrame) {
    const size_t before = session.log.sink().Lines().size();
    session.PressAt(At(1200));
    for (int i = 0; i < 6; ++i) {
        // 300 of 640 pixels brings the tower down to about 13.4, and the way back returns it to
        // 25. The bottom is never reached, so no win adds lines of its own to the log.
        session.DragTo(At(900), 20);
        session.DragTo(At(1200), 20);
    }
    session.Release();
    const auto lines = session.log.sink().Lines();
    std::string written;
    for (size_t i = before; i < lines.size(); ++i) written += "  " + lines[i].text + "\n";
    // 240 frames of dragging: at most a few lines of anything (an idle remark's trigger, say).
    EXPECT_LT(lines.size() - before, 10u) << written;
    EXPECT_EQ(written.find("Scale"), std::string::npos) << written;
}

TEST_F(TallTowerTest, TheTearDownTakesTheRingTileByTileThenTheTower) {
    session.PressAt(At(1100));
    session.DragTo(At(300), 8);
    ASSERT_TRUE(level->IsComplete());
    std::vector<double> gone;
    size_t left = level->Ring().size();
    ASSERT_TRUE(session.RunUntil(
        [&] {
            // Runs after each step and notes the time whenever the ring has shrunk. Two tiles
            // going at once would leave a single entry, so the count of 8 below also shows that
            // they go one at a time.
            const size_t now = level->Ring().size();
            if (now < left) gone.push_back(session.now());
            left = now;
            return level->IsLevelTornDown();
        },
        10))
        << session.LogTail();
    ASSERT_EQ(gone.size(), 8u);
    std::vector<double> due;
    // The schedule hangs on the first tile's removal and not on the win, which leaves the last one
    // due 7 x 0.2 = 1.4 s after the first.
    for (int i = 0; i < 8; ++i) due.push_back(gone.front() + 0.2 * i);
    level_play::ExpectPaced(gone, due);
    EXPECT_EQ(level->Tower(), nullptr);
    // The 6 by 6 block that reaches two cells beyond the tower on every side: none of its ground
    // cells may still take touches.
    for (int x = 5; x <= 10; ++x)
        for (int y = 7; y <= 12; ++y) EXPECT_FALSE(session.Ground().GetPixel(x, y)->isTouchable);
}

// ---- played through ----

enum class Way { OneLongDrag, ShortStrokes, FingerDownBeforeTheBuild };

class TallTowerPlaythrough : public ::testing::TestWithParam<Way> {};

TEST_P(TallTowerPlaythrough, IsPlayedToTheNextSceneByDragsAlone) {
    level_play::LevelSession session("tall_tower_play");
    session.Load("TallTower");
    if (GetParam() == Way::FingerDownBeforeTheBuild) {
        // A finger already sliding when the tower comes: it starts where the finger is.
        session.PressAt(tall_tower::AtHeight(session, 0.9f));
        auto* early = session.Find<TallTowerManager>();
        ASSERT_NE(early, nullptr);
        ASSERT_TRUE(session.RunUntil([&] { return early->IsLevelBuilt(); }, 5));
        session.DragTo(tall_tower::AtHeight(session, 0.2f), 30);
        session.Release();
        EXPECT_TRUE(early->IsComplete());
    } else {
        auto& level = level_play::WaitForBoard<TallTowerManager>(session);
        if (GetParam() == Way::OneLongDrag)
            tall_tower::Play(session, level);
        else
            tall_tower::PlayInShortStrokes(session, level);
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "TallTower"));
}

INSTANTIATE_TEST_SUITE_P(Ways, TallTowerPlaythrough,
                         ::testing::Values(Way::OneLongDrag, Way::ShortStrokes, Way::FingerDownBeforeTheBuild),
                         [](const auto& info) {
                             // The returned text ends up in the test's name, so the three must
                             // differ and contain no spaces or punctuation.
                             switch (info.param) {
                                 case Way::OneLongDrag: return std::string("OneLongDrag");
                                 case Way::ShortStrokes: return std::string("ShortStrokes");
                                 default: return std::string("FingerDownBeforeTheBuild");
                             }
                         });

}  // namespace
