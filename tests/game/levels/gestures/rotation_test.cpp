/*
 * Checks a level in which circling a finger round a barrel turns it and fills a counter that
 * lights rows of tiles, with the win at 1800. The barrel follows the finger's angle one to one
 * while the counter moves twice as far, so 900 degrees of winding fill it from zero. RotationTest
 * waits for a ready board, and its tests wind a simulated finger and then read the counter, rows,
 * sounds and barrel. The angle calculation is tested alone, and the playthroughs go on to the next
 * scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/components.h"
#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/gestures/rotation_manager.h"
#include "game/screen/object_animations.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/rotation_solver.h"

using engine::Vector2;
using engine::Vector3;
using game::RotationManager;
using game::TriggerType;

namespace {

class RotationTest : public ::testing::Test {
protected:
    RotationTest() : session("rotation") {}

    void SetUp() override {
        session.Load("Rotation");
        level = session.Find<RotationManager>();
        ASSERT_NE(level, nullptr);
        // The opening is over once this returns, so what happens before the board is ready needs a
        // test of its own outside this fixture.
        ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 5));
    }
    engine::GameObject& Barrel() const { return *level->barrel.Get(); }
    /// The rows whose sixteen tiles are all lit, in order.
    std::vector<int> LitRows() const {
        std::vector<int> rows;
        for (int y = 0; y < RotationManager::GRID_SIZE; ++y) {
            bool all = true;
            // One dark tile is enough to leave the row out, so a partly lit row is not reported.
            for (int x = 0; x < RotationManager::GRID_SIZE; ++x) all = all && level->TileAt(x, y)->ArePixelsOn();
            if (all) rows.push_back(y);
        }
        return rows;
    }
    static std::vector<int> RowsUpTo(int last) {
        std::vector<int> rows;
        // With last = -1 the loop does not run and the list is empty, which is how the cases
        // express that no row is lit.
        for (int y = 0; y <= last; ++y) rows.push_back(y);
        return rows;
    }

    level_play::LevelSession session;
    RotationManager* level = nullptr;
};

TEST_F(RotationTest, LaysEveryCellAsATileColumnByColumnWithTheBarrelsBaseAlwaysLookingLit) {
    ASSERT_EQ(level->Lamps().size(), 256u);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) {
            // Tiles are stored with x outside and y inside, so the index is 16 * x + y. Cell (6,7)
            // is tile 103.
            const game::Collidable& tile = *level->Lamps()[static_cast<size_t>(16 * x + y)].Get();
            SCOPED_TRACE(tile.id);
            EXPECT_EQ(tile.id, std::to_string(16 * x + y));
            ASSERT_EQ(tile.pixels.size(), 1u);
            const game::PixelScript& pixel = *tile.pixels.front().Get();
            EXPECT_EQ(pixel.x, x);
            EXPECT_EQ(pixel.y, y);
            EXPECT_EQ(pixel.state, game::PixelState::Off);
            // The four cells under the barrel are off like the others, but their off colour is the
            // lit colour. They look lit from the start without counting as lit.
            const bool base = x >= 6 && x <= 7 && y >= 6 && y <= 7;
            EXPECT_EQ(pixel.offColor, base ? game::TILE_ON_COLOR : game::TILE_OFF_COLOR);
            EXPECT_EQ(pixel.onColor, game::TILE_ON_COLOR);
        }
    // The barrel has grown back and its middle on the screen is the point the finger goes round.
    EXPECT_EQ(Barrel().transform().localScale(), Barrel().GetComponent<game::ScaleAnimation>()->onScale);
    const Vector3 onScreen = engine::Camera::Main(session.engine())->WorldToScreenPoint(Barrel().transform().position());
    // Turn angles are measured round this screen point, so it has to match the camera's projection
    // of the barrel exactly.
    EXPECT_EQ(level->barrelPosition, onScreen);
    EXPECT_TRUE(level->IsLevelBuilt());
}

// Loads its own session, because RotationTest would already have waited past the hidden phase.
TEST(RotationBarrelTest, TheBarrelIsHiddenFromTheFirstFrameUntilTheBoardIsShown) {
    level_play::LevelSession session("rotation_barrel");
    session.Load("Rotation");
    auto* level = session.Find<RotationManager>();
    ASSERT_NE(level, nullptr);
    engine::GameObject& barrel = *level->barrel.Get();
    const Vector3 full = barrel.GetComponent<game::ScaleAnimation>()->onScale;
    // If the full size were zero, the hidden check in the loop would pass without proving
    // anything.
    ASSERT_NE(full, Vector3::Zero());
    session.engine().Step(1);
    // The opening lines take a while: nothing of the board shows meanwhile.
    while (!level->IsLevelBuilt()) {
        ASSERT_EQ(barrel.transform().localScale(), Vector3::Zero()) << "at " << session.now();
        // Ends the loop with a failure if the level is never built, where it would otherwise spin
        // forever.
        ASSERT_LT(session.now(), 10);
        session.engine().Step(1);
    }
    // Being built is not yet being at full size: the barrel gets up to a second to grow.
    ASSERT_TRUE(session.RunUntil([&] { return barrel.transform().localScale() == full; }, 1));
}

struct AngleCase {
    const char* name;
    // Offsets from the centre, so a case reads as two directions and their lengths.
    Vector2 from, to;  // from the centre
    float degrees;
};
void PrintTo(const AngleCase& c, std::ostream* out) { *out << c.name; }

class TurnAngles : public ::testing::TestWithParam<AngleCase> {};

TEST_P(TurnAngles, AreMeasuredInTheScreensPlaneCounterClockwisePositive) {
    const AngleCase& c = GetParam();
    // Not at the origin, so the result is right only if the centre is subtracted from both points.
    const Vector2 centre{300, 500};
    EXPECT_NEAR(RotationManager::TurnAngle(centre, centre + c.from, centre + c.to), c.degrees, 1e-3f);
}

// Below the barrel, going right runs from -135 to -45 degrees, a turn of +90. Above it, the same
// movement runs from 135 to 45, a turn of -90. A point on the centre has no direction and gives 0,
// and distance plays no part: 10 and 400 units out still make 90.
INSTANTIATE_TEST_SUITE_P(
    Rotation, TurnAngles,
    ::testing::Values(AngleCase{"QuarterCounterClockwise", {100, 0}, {0, 100}, 90},
                      AngleCase{"QuarterClockwise", {100, 0}, {0, -100}, -90},
                      AngleCase{"BelowTheBarrelGoingRight", {-100, -100}, {100, -100}, 90},
                      AngleCase{"AboveTheBarrelGoingRight", {-100, 100}, {100, 100}, -90},
                      AngleCase{"OutwardsOnlyIsNoTurn", {50, 50}, {200, 200}, 0},
                      AngleCase{"FromTheMiddleIsNoTurn", {0, 0}, {0, 100}, 0},
                      AngleCase{"FarAndNearCountAlike", {10, 0}, {0, 400}, 90}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RotationTest, AQuarterTurnCountsTheSameWhereverOnTheScreenItIsDrawn) {
    // Each quarter of the circle, on its own drag: top, left, bottom and right of the barrel
    // sit at different depths, and none counts more or less for it.
    for (int quarter = 0; quarter < 4; ++quarter) {
        SCOPED_TRACE("quarter " + std::to_string(quarter));
        const float before = level->degreesRotated;
        rotation::Wind(session, *level, 90, 90.0f * static_cast<float>(quarter));
        // A 90 degree wind adds 180, as the counter runs at twice the finger's angle.
        EXPECT_NEAR(level->degreesRotated - before, 180, 0.05f);
    }
    // Turned back the same way round, clockwise, it is where it started.
    for (int quarter = 3; quarter >= 0; --quarter) rotation::Wind(session, *level, -90, 90.0f * static_cast<float>(quarter + 1));
    // The four quarters brought the counter to 720 and the four back take off the same amount,
    // each starting where its forward quarter ended.
    EXPECT_NEAR(level->degreesRotated, 0, 0.05f);
}

TEST_F(RotationTest, TheBarrelGoesWithTheFingerAboutItsUpAxis) {
    const engine::Quaternion start = Barrel().transform().rotation();
    // A quarter counter-clockwise on the screen, below the barrel going right: its front goes right too.
    rotation::Wind(session, *level, 90, -135);
    // The barrel's front points along minus z before the turn. After a quarter turn it must point
    // along plus x, with no tilt into y.
    const Vector3 front = Barrel().transform().rotation() * Vector3{0, 0, -1};
    EXPECT_NEAR(front.x, 1, 1e-3f);
    EXPECT_NEAR(front.y, 0, 1e-3f);
    EXPECT_NEAR(front.z, 0, 1e-3f);
    // The barrel itself turns by the finger's 90 degrees and not by the counter's 180.
    EXPECT_NEAR(engine::Quaternion::Angle(start, Barrel().transform().rotation()), 90, 0.05f);
}

struct RowsCase {
    const char* name;
    // A value of zero skips the direct setting and starts from the fresh board.
    float counterBefore;  // set directly
    float fingerDegrees;  // then wound by a finger (negative: clockwise)
    float counterAfter;
    int lastLitRow;  // -1: none
    int lightOnSounds;
    bool wins;
};
void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from RotationTest, so the parameter comes in through the interface
// class and not through TestWithParam, which would bring a second Test base.
class RotationRows : public RotationTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(RotationRows, TheCounterLightsRowsFromTheFarEdgeAndTheLastOnlyWhenFull) {
    const RowsCase& c = GetParam();
    if (c.counterBefore > 0) {
        level->degreesRotated = c.counterBefore;
        // A turn of zero adds nothing but makes the level take in the counter just written. The
        // frame after it lets those rows light before the sounds are counted, so only the finger's
        // own effect is measured.
        level->Turn(0);
        session.engine().Step(1);
    }
    const int soundsBefore = session.sound->Count("light_on");
    rotation::Wind(session, *level, c.fingerDegrees, 30);
    session.engine().RunFor(0.5);
    EXPECT_NEAR(level->degreesRotated, c.counterAfter, 0.05f);
    // Comparing whole lists also catches a gap in the rows or a full row beyond the last one
    // expected.
    EXPECT_EQ(LitRows(), RowsUpTo(c.lastLitRow));
    EXPECT_EQ(session.sound->Count("light_on") - soundsBefore, c.lightOnSounds);
    EXPECT_EQ(level->IsComplete(), c.wins);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), c.wins ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rotation, RotationRows,
    ::testing::Values(
        // 450 degrees round brings the counter to 900: rows 0 to 7, each lit in a frame of its own.
        RowsCase{"TwoAndAHalfQuartersOfTheWayLightEightRows", 0, 450, 900, 7, 8, false},
        RowsCase{"ClockwiseFromNothingStaysAtNothing", 0, -200, 0, -1, 0, false},
        RowsCase{"BackwardsDarkensRowsAndMakesNoSound", 900, -150, 600, 4, 0, false},
        RowsCase{"OneShortOfFullLightsAllButTheLastRow", 1700, 49.5f, 1799, 14, 0, false},
        RowsCase{"FullLightsTheLastRowAndWins", 1700, 60, 1800, 15, 1, true},
        RowsCase{"PastFullStaysFull", 1790, 40, 1800, 15, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RotationTest, ANewTouchOnlyMarksItsPlaceSoTheBarrelNeverJumps) {
    rotation::Wind(session, *level, 60, 0);
    const float counter = level->degreesRotated;
    const engine::Quaternion turned = Barrel().transform().rotation();
    // Down again half way round the circle, held, lifted: no turn from the old lift to the new press.
    session.PressAt(rotation::OnCircle(*level, 180));
    session.engine().Step(3);
    session.Release();
    EXPECT_EQ(level->degreesRotated, counter);
    EXPECT_LT(engine::Quaternion::Angle(Barrel().transform().rotation(), turned), 0.01f);
    // A finger taken away by the platform lets go as a lift does.
    session.PressAt(rotation::OnCircle(*level, 0));
    // One frame of drag gives the level a last finger position at 10 degrees, which the cancel
    // must make it forget.
    session.DragTo(rotation::OnCircle(*level, 10), 1);
    session.Cancel();
    const float afterCancel = level->degreesRotated;
    session.PressAt(rotation::OnCircle(*level, 270));
    session.DragTo(rotation::OnCircle(*level, 275), 1);
    // The 5 degrees from 270 to 275 count as 10. Had the mark at 10 degrees survived the cancel,
    // the way round to the new touch would have been counted too.
    EXPECT_NEAR(level->degreesRotated - afterCancel, 10, 0.05f);
    session.Release();
}

TEST_F(RotationTest, OnceWonTheBarrelStaysAndTheCounterIsFull) {
    rotation::Play(session, *level);
    ASSERT_TRUE(level->IsComplete());
    const engine::Quaternion won = Barrel().transform().rotation();
    // Winding back would take 600 off a counter still in play, so an unchanged full counter shows
    // that input no longer reaches it.
    rotation::Wind(session, *level, -300, 0);
    EXPECT_EQ(level->degreesRotated, RotationManager::MAX_DEGREES);
    EXPECT_EQ(Barrel().transform().rotation(), won);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // The lit board stays a moment, the barrel shrinks away, then the tiles go.
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelTornDown(); }, 10)) << session.LogTail();
    EXPECT_EQ(Barrel().transform().localScale(), Vector3::Zero());
    EXPECT_TRUE(level->Lamps().empty());
}

// ---- played through ----

enum class Way { CounterClockwise, ClockwiseFirst, ShortWindsWithLifts };

class RotationPlaythrough : public ::testing::TestWithParam<Way> {};

TEST_P(RotationPlaythrough, IsPlayedToTheNextSceneByAFingerGoingRound) {
    level_play::LevelSession session("rotation_play");
    session.Load("Rotation");
    auto& level = level_play::WaitForBoard<RotationManager>(session);
    switch (GetParam()) {
        case Way::CounterClockwise: break;
        case Way::ClockwiseFirst:
            // Three turns the wrong way light nothing and leave nothing to undo.
            rotation::Wind(session, level, -1080);
            // Without the floor at zero, 1080 degrees clockwise would leave a debt of 2160 to be
            // wound off before any row could light.
            EXPECT_EQ(level.degreesRotated, 0);
            EXPECT_FALSE(level.IsComplete());
            break;
        case Way::ShortWindsWithLifts:
            // Eight winds of 100 degrees count 8 * 200 = 1600, short of the 1800 needed. Each
            // starts at a new angle, not where the last one ended, so the jumps between touches
            // must count for nothing.
            for (int i = 0; i < 8; ++i) rotation::Wind(session, level, 100, 45.0f * static_cast<float>(i));
            EXPECT_NEAR(level.degreesRotated, 1600, 0.5f);
            EXPECT_FALSE(level.IsComplete());
            break;
    }
    // Winds only what is still missing: after the short winds that is 200 on the counter, or 100
    // degrees of finger.
    rotation::Play(session, level);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "Rotation"));
}

INSTANTIATE_TEST_SUITE_P(Ways, RotationPlaythrough,
                         ::testing::Values(Way::CounterClockwise, Way::ClockwiseFirst, Way::ShortWindsWithLifts),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Way::CounterClockwise: return std::string("CounterClockwise");
                                 case Way::ClockwiseFirst: return std::string("ClockwiseFirst");
                                 default: return std::string("ShortWindsWithLifts");
                             }
                         });

TEST(RotationOrder, ComesAfterTheSecondPathAndNeedsOneFinger) {
    level_play::LevelSession session("rotation_order");
    session.Load("Rotation");
    session.engine().Step(1);
    const auto& flows = game::AppManager::Instance->levelConfigManager->GetSceneFlows();
    const auto it = std::find_if(flows.begin(), flows.end(), [](const auto& f) { return f.Scene == "Rotation"; });
    ASSERT_NE(it, flows.end());
    // The scene must not be the first in the list, or std::prev below would step before its
    // beginning.
    ASSERT_NE(it, flows.begin());
    EXPECT_EQ(std::prev(it)->Scene, "SinglePath2");
    EXPECT_FALSE(it->RequiresMultitouch);
}

}  // namespace
