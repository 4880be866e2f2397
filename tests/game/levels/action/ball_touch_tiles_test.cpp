/*
 * Runs the three ball scenes in a real session and checks how they are built, lit, won, reset
 * after a lost ball and torn down. The fixture's Open loads a scene and stores its level, and the
 * other helpers depend on that. Most rule tests skip the physics and hand tile hits straight to
 * the level, so the number of lit tiles is under the test's control, then compare trigger, sound
 * and burst counts with earlier ones. The playthrough tests at the end use a session of their own
 * and win by pushing the ball through touch input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/render/components.h"
#include "game/core/level_config_manager.h"
#include "game/core/trigger_manager.h"
#include "game/levels/action/ball_touch_tiles_manager.h"
#include "tests/support/ball_levels_solver.h"
#include "tests/support/level_session.h"

using game::BallTouchTilesManager;
using game::TriggerType;

namespace {

/// One of the real ball scenes, run until its tiles stand and its first ball rests on them.
class BallTouchTilesTest : public ::testing::Test {
protected:
    BallTouchTilesTest() : session("ball_levels") {}

    // Must come before the helpers below: they dereference `level`, which is null until a scene is
    // open.
    void Open(const std::string& scene) {
        session.Load(scene);
        level = &ball_levels::WaitForBallLevel<BallTouchTilesManager>(session);
    }

    // Throws because a function that returns a reference cannot use the ASSERT macros. The
    // reference is good only while this ball lives, so fetch it again after LoseBall.
    engine::GameObject& Ball() {
        engine::GameObject* ball = level->ball.Get();
        if (!ball) throw std::runtime_error("no ball in play");
        return *ball;
    }
    // The index follows creation order, and an index past the last tile throws instead of reading
    // outside the list.
    game::Collidable& Tile(size_t i) { return *level->Lamps().at(i).Get(); }
    /// A hit on a tile, handed to the level as the tile hands it on.
    void Hit(game::Collidable& tile) { level->OnLampHit(tile, *tile.pixels.front().Get(), Ball()); }
    /// The first dark tile, in creation order.
    game::Collidable* FirstDark() {
        for (const auto& ref : level->Lamps())
            if (ref && !ref->ArePixelsOn()) return ref.Get();
        // Null means that every tile is lit. The win test ends its loop on it, while callers that
        // dereference the result must know that a dark tile is left.
        return nullptr;
    }
    /// Drops the ball into the out-of-bounds zone and runs until a new one rests at the start.
    void LoseBall() {
        // The reference turns false once the old ball is destroyed. The wait below needs both
        // conditions, because `level->ball` alone would also be true for the old ball before its
        // removal.
        const engine::Ref<engine::GameObject> lost(&Ball());
        lostAt = lost->transform().position();
        lost->transform().SetPosition({0, -6, -3.5f});
        ASSERT_TRUE(session.RunUntil([&] { return !lost && level->ball; }, 2)) << session.LogTail();
    }
    // Counts the bursts alive at this moment, so tests compare it with an earlier count and not
    // with zero.
    int Explosions() { return static_cast<int>(session.engine().FindObjectsOfType<engine::ParticleBurst>().size()); }

    level_play::LevelSession session;
    // Points into the loaded scene and is not owned here.
    BallTouchTilesManager* level = nullptr;
    engine::Vector3 lostAt;
};

// ---- the three boards ----

struct BoardCase {
    const char* scene;
    size_t tiles;
    // A tile of 4 by 4 pixels has 16; on the other two boards a tile is a single pixel.
    size_t pixelsPerTile;
    engine::Vector3 ballStart;  // x and z are where the ball is made
    // The word the level raises when the number of lit tiles reaches `countTiles`.
    const char* countWord;
    int countTiles;
};
// GoogleTest finds this by argument type and prints the scene name in failure messages in place of
// raw bytes.
void PrintTo(const BoardCase& c, std::ostream* out) { *out << c.scene; }

// Joins the fixture's helpers with a board as parameter, so one test body runs on all three
// scenes.
class BallBoards : public BallTouchTilesTest, public ::testing::WithParamInterface<BoardCase> {};

// Loads the scene by hand because Open returns only when the ball rests on the tiles, too late to
// see the start position and the dark tiles.
TEST_P(BallBoards, BuildsDarkTilesOneSecondInAndDropsTheBallAtItsStart) {
    const BoardCase& c = GetParam();
    session.Load(c.scene);
    auto* found = session.Find<BallTouchTilesManager>();
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(session.RunUntil([&] { return !found->Lamps().empty(); }, 5));
    // The wait notices the tiles only at a frame's end, hence a tolerance counted in frames.
    EXPECT_NEAR(session.now(), 1.0, 2 * level_play::FRAME);
    // The ball comes with the tiles, at the start position, full size.
    ASSERT_TRUE(found->ball);
    EXPECT_EQ(found->ball->tag(), "Ball");
    EXPECT_NEAR(found->ball->transform().position().x, c.ballStart.x, 1e-4);
    EXPECT_NEAR(found->ball->transform().position().z, c.ballStart.z, 1e-4);
    // The height gets a wider margin than x and z, since the ball may already have begun to fall.
    EXPECT_NEAR(found->ball->transform().position().y, c.ballStart.y, 0.05);
    EXPECT_EQ(found->ball->transform().localScale(), engine::Vector3::One());
    level = found;

    ASSERT_EQ(level->Lamps().size(), c.tiles);
    std::set<std::string> ids;
    for (const auto& ref : level->Lamps()) {
        const game::Collidable& tile = *ref.Get();
        ids.insert(tile.id);
        ASSERT_EQ(tile.pixels.size(), c.pixelsPerTile) << tile.id;
        const game::PixelScript& corner = *tile.pixels.front().Get();
        // A tile is named after its first pixel: one whose first pixel is at column 8, row 0 is
        // "x8y0".
        EXPECT_EQ(tile.id, "x" + std::to_string(corner.x) + "y" + std::to_string(corner.y));
        for (const auto& pixel : tile.pixels) {
            EXPECT_EQ(pixel->offColor, (engine::Color{0.3f, 0.3f, 0.3f, 1}));
            EXPECT_EQ(pixel->onColor, (engine::Color{1, 1, 1, 1}));
        }
        EXPECT_FALSE(tile.ArePixelsOn()) << tile.id << " is made dark";
    }
    EXPECT_EQ(ids.size(), c.tiles) << "tile ids are unique";
    EXPECT_STREQ(level->CountTriggerWord().text, c.countWord);
    EXPECT_EQ(level->CountTriggerTiles(), c.countTiles);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {c.countWord}), 0);
    EXPECT_FALSE(level->IsComplete());
}

INSTANTIATE_TEST_SUITE_P(Boards, BallBoards,
                         ::testing::Values(BoardCase{"BallTouchTiles1", 16, 16, {1, 2.5f, 2}, "ThirdTileLit", 3},
                                           BoardCase{"BallTouchTiles2", 48, 1, {1, 2.5f, 2}, "NinthTileLit", 9},
                                           BoardCase{"BallTouchTiles3", 49, 1, {-3.5f, 1, -7}, "NinthTileLit", 9}),
                         [](const auto& info) { return std::string(info.param.scene); });

// Columns are the outer loop, so Tile(1) is "x0y4" and Tile(4) is "x4y0". Other tests that pick
// tiles by index rest on this order.
TEST_F(BallTouchTilesTest, TheFirstBoardIsTheGroundInSixteenFourByFourTilesColumnsFirst) {
    Open("BallTouchTiles1");
    size_t i = 0;
    for (int fromX = 0; fromX < 16; fromX += 4)
        for (int fromY = 0; fromY < 16; fromY += 4) {
            const game::Collidable& tile = Tile(i++);
            SCOPED_TRACE(tile.id);
            EXPECT_EQ(tile.id, "x" + std::to_string(fromX) + "y" + std::to_string(fromY));
            EXPECT_EQ(tile.Width(), 4);
            EXPECT_EQ(tile.Height(), 4);
            for (const auto& pixel : tile.pixels) {
                EXPECT_GE(pixel->x, fromX);
                EXPECT_LE(pixel->x, fromX + 3);
                EXPECT_GE(pixel->y, fromY);
                EXPECT_LE(pixel->y, fromY + 3);
            }
        }
}

TEST_F(BallTouchTilesTest, TheBallLightsTheTileItLandsOn) {
    Open("BallTouchTiles1");
    // (1, 2.5, 2) is above cells 8..9 of row 2: the tile from (8, 0).
    for (const auto& ref : level->Lamps())
        EXPECT_EQ(ref->ArePixelsOn(), ref->id == "x8y0") << ref->id;
    // One sound, although the ball stays in contact with the tile after landing.
    EXPECT_EQ(session.sound->Count("light_on"), 1);
}

// ---- the count trigger and the win ----

TEST_P(BallBoards, TheCountTriggerIsRaisedOnceWhenExactlyThatManyTilesAreLit) {
    const BoardCase& c = GetParam();
    Open(c.scene);
    const std::vector<std::string> word{c.countWord};
    // Starts from what the landing ball has already lit. On the first board that is one tile, so
    // two hits reach the threshold of three, and the word is checked as unraised before each of
    // them.
    while (level->LitCount() < c.countTiles) {
        EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, word), 0) << level->LitCount() << " lit";
        Hit(*FirstDark());
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, word), 1);
    // Goes one past the threshold, to show that the word belongs to reaching the count and not to
    // every hit above it.
    Hit(*FirstDark());
    Hit(Tile(0));  // already lit: nothing changes, the checks still run
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, word), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

TEST_F(BallTouchTilesTest, ALitTileHitAgainStaysLitAndMakesNoSound) {
    Open("BallTouchTiles2");
    game::Collidable& tile = *FirstDark();
    Hit(tile);
    // Taken after the first hit, so only a sound from the second one could change it.
    const int sounds = session.sound->Count("light_on");
    Hit(tile);
    session.engine().Step(2);
    EXPECT_TRUE(tile.ArePixelsOn());
    EXPECT_EQ(session.sound->Count("light_on"), sounds);
}

TEST_F(BallTouchTilesTest, TheWinIsRaisedOnceAndRemovesTheOutOfBoundsZone) {
    Open("BallTouchTiles1");
    // Held as a reference so that the zone's removal shows as false rather than leaving a dangling
    // pointer.
    const engine::Ref<game::OutOfBounds> zone = level->outOfBounds;
    ASSERT_TRUE(zone);
    while (game::Collidable* dark = FirstDark()) {
        EXPECT_FALSE(level->IsComplete());
        Hit(*dark);
    }
    EXPECT_TRUE(level->IsComplete());
    EXPECT_FALSE(zone) << "a ball that falls after the win is not brought back";
    // A hit on a lit tile after the win must not raise LevelComplete a second time.
    Hit(Tile(3));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);

    // The ball rolls off the board: nothing brings it back, and the tear-down, which
    // leaves the zone that is gone, runs on without it.
    const engine::Ref<engine::GameObject> ball = level->ball;
    ball->transform().SetPosition({30, 0.7f, 30});
    session.engine().RunFor(3);
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    EXPECT_TRUE(session.RunUntil([&] { return !ball; }, 5)) << "the tear-down removes the ball";
    EXPECT_FALSE(level->ball);
}

// ---- losing the ball ----

TEST_F(BallTouchTilesTest, ALostBallBurstsWhereItWasAndAFreshOneStartsAgain) {
    Open("BallTouchTiles1");
    // Light a few tiles by hand; they stay lit through the reset.
    Hit(Tile(0));
    Hit(Tile(5));
    // Three tiles here: "x0y0" and "x4y4" by hand, and "x8y0" from the ball's landing.
    const int litBefore = level->LitCount();
    const int burstsBefore = Explosions();
    LoseBall();
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    EXPECT_EQ(Explosions(), burstsBefore + 1);
    engine::GameObject* burst = session.engine().Find("BallExplosion");
    ASSERT_NE(burst, nullptr);
    // The margin allows for the ball moving on between being placed in the zone and being removed.
    EXPECT_LT(engine::Vector3::Distance(burst->transform().position(), {0, -6, -3.5f}), 1.5f)
        << "the burst is where the ball was when it was removed";
    EXPECT_NEAR(Ball().transform().position().x, 1, 1e-3);
    EXPECT_NEAR(Ball().transform().position().z, 2, 1e-3);
    EXPECT_EQ(Ball().transform().localScale(), engine::Vector3::One());
    // Gives the new ball time to land. It comes down on "x8y0", which is lit already, so the count
    // must stay the same.
    session.engine().RunFor(2);
    EXPECT_EQ(level->LitCount(), litBefore);
    EXPECT_TRUE(Tile(0).ArePixelsOn() && Tile(5).ArePixelsOn());
}

TEST_F(BallTouchTilesTest, BodiesOtherThanTheBallFallIntoTheZoneUnnoticed) {
    Open("BallTouchTiles1");
    engine::GameObject* crate = session.engine().CreateObject("Crate");
    crate->AddComponent<engine::BoxCollider>();
    crate->AddComponent<engine::Rigidbody>();
    // The same point that LoseBall uses, so the only difference is which body enters the zone.
    crate->transform().SetPosition({0, -6, -3.5f});
    const engine::Ref<engine::GameObject> ball = level->ball;
    session.engine().RunFor(1);
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    EXPECT_TRUE(ball) << "the ball in play is kept";
    EXPECT_EQ(level->ball, ball);
}

TEST_F(BallTouchTilesTest, TheThirdLevelDarkensTheBridgeAtEveryResetAndStillNeedsItLit) {
    Open("BallTouchTiles3");
    auto* third = dynamic_cast<game::BallTouchTiles3Manager*>(level);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->tilesToReset.size(), 4u);
    // Everything lit but one tile off the bridge, so the count trigger has been raised.
    std::set<const game::PixelScript*> bridge;
    // Tiles on this board have one pixel each, so a pixel is enough to tell whether a tile belongs
    // to the bridge.
    for (const auto& pixel : third->tilesToReset) bridge.insert(pixel.Get());
    game::Collidable* held = nullptr;
    for (const auto& ref : level->Lamps()) {
        const bool onBridge = bridge.count(ref->pixels.front().Get()) > 0;
        // The held tile must still be dark, or the board would have no dark tile left after the
        // loop and the win would come too early.
        if (!onBridge && !held && !ref->ArePixelsOn()) {
            held = ref.Get();
            continue;
        }
        Hit(*ref);
    }
    ASSERT_NE(held, nullptr);
    const std::vector<std::string> ninth{"NinthTileLit"};
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, ninth), 1);
    // All 49 tiles but the held one, so 48; the reset below must bring it to 44.
    const int lit = level->LitCount();

    LoseBall();
    for (const game::PixelScript* pixel : bridge) {
        const auto* tile = dynamic_cast<const game::Collidable*>(pixel->collidable.Get());
        ASSERT_NE(tile, nullptr);
        EXPECT_FALSE(tile->ArePixelsOn()) << tile->id;
    }
    EXPECT_EQ(level->LitCount(), lit - 4) << "only the bridge goes dark";

    // Back to nine lit and beyond: no second count trigger; the win needs the bridge again.
    Hit(*held);
    // The held tile makes 45 lit, and the four of the bridge are still missing from the win.
    EXPECT_FALSE(level->IsComplete());
    for (const auto& ref : level->Lamps())
        if (bridge.count(ref->pixels.front().Get())) Hit(*ref);
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, ninth), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

// ---- the tear-down ----

TEST_F(BallTouchTilesTest, TheTearDownTakesTheTilesOneByOneThenTheBallWithABurst) {
    Open("BallTouchTiles1");
    // A copy of the references, so the indices stay valid whatever the level does to its own list
    // while the tiles go.
    std::vector<engine::Ref<game::Collidable>> tiles = level->Lamps();
    // Minus one marks a tile not yet seen to be gone.
    std::vector<double> goneAt(tiles.size(), -1);
    const engine::Ref<engine::GameObject> ball = level->ball;
    const double start = session.now();
    // Starts the tear-down directly through the event bus, with the board not won.
    level->appManager->eventManager->StartAction("DestroyLevel");
    double ballGoneAt = -1;
    int burstsAtBallGone = 0;
    const int burstsBefore = Explosions();
    // The condition doubles as a sampler: it notes the first time each object is found gone. It
    // stops at the ball, so a tile that outlived the ball would keep its -1 and fail the check
    // below.
    session.RunUntil(
        [&] {
            for (size_t i = 0; i < tiles.size(); ++i)
                if (goneAt[i] < 0 && !tiles[i]) goneAt[i] = session.now();
            if (ballGoneAt < 0 && !ball) {
                ballGoneAt = session.now();
                // Counted in the same pass that finds the ball gone, before the burst can end.
                burstsAtBallGone = Explosions();
            }
            return ballGoneAt >= 0;
        },
        5);
    for (size_t i = 0; i < tiles.size(); ++i) {
        ASSERT_GE(goneAt[i], 0) << i;
        // 0.05 s apart, each at the first frame past its time.
        EXPECT_GE(goneAt[i] - start, 0.05 * (i + 1) - 1e-9) << i;
        // Each wait may end up to a frame late and the delays add up. For i = 3 the tile goes
        // between 0.2 s and 0.2 s plus four frames.
        EXPECT_LE(goneAt[i] - start, 0.05 * (i + 1) + (i + 1) * level_play::FRAME) << i;
        if (i > 0) {
            EXPECT_GT(goneAt[i], goneAt[i - 1]) << "in creation order";
        }
    }
    EXPECT_GE(ballGoneAt, goneAt.back());
    EXPECT_EQ(burstsAtBallGone, burstsBefore + 1);
    // The ground's pixels are off: untouchable, no collider, no size.
    for (const auto& pixel : session.Ground().GetPixels()) {
        EXPECT_FALSE(pixel->IsOn());
        EXPECT_FALSE(pixel->GetComponent<engine::BoxCollider>()->enabled());
    }
}

// ---- played through ----

struct PlayCase {
    const char* scene;
};
void PrintTo(const PlayCase& c, std::ostream* out) { *out << c.scene; }

// Does not use the fixture, so no test hits are available and the level is won through the solver
// alone.
class BallLevelPlaythrough : public ::testing::TestWithParam<PlayCase> {};

TEST_P(BallLevelPlaythrough, IsPlayedToTheNextSceneByTouchPushesAlone) {
    const PlayCase& c = GetParam();
    level_play::LevelSession session("ball_play");
    session.Load(c.scene);
    auto& level = ball_levels::WaitForBallLevel<BallTouchTilesManager>(session);
    // A failure inside the solver arrives as an exception, which is reported here together with
    // the end of the log.
    ASSERT_NO_THROW(ball_levels::Play(session, level)) << session.LogTail();
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {level.CountTriggerWord()}), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, c.scene));
}

INSTANTIATE_TEST_SUITE_P(Levels, BallLevelPlaythrough,
                         ::testing::Values(PlayCase{"BallTouchTiles1"}, PlayCase{"BallTouchTiles2"},
                                           PlayCase{"BallTouchTiles3"}),
                         [](const auto& info) { return std::string(info.param.scene); });

TEST_F(BallTouchTilesTest, SteeringByKeysIsPlayForTheIdleSource) {
    Open("BallTouchTiles1");
    auto* idle = game::AppManager::Instance->triggerManager;
    session.input.KeyDown(engine::Key::Left);
    session.engine().RunFor(1);
    // The key went down a second ago, yet the time is close to now: a held key counts as play for
    // as long as it is down.
    EXPECT_NEAR(idle->lastUserInputAt, session.now(), 2 * level_play::FRAME);
    session.input.KeyUp(engine::Key::Left);
    const float lastPlay = idle->lastUserInputAt;
    session.engine().RunFor(1);
    // An exact comparison, because after the release nothing may move the time at all.
    EXPECT_EQ(idle->lastUserInputAt, lastPlay);
}

}  // namespace
