/*
 * Drives the GravityTiles scene through a level session and checks how its ball is launched, reset
 * and torn down. Most tests first call Open, which loads the scene and fills the level pointer
 * that the other helpers dereference. They then raise barrier hits or lamp hits by hand, run
 * engine time forward and read the outcome from sounds, triggers, particle bursts and the ball's
 * own components. The last suite shares none of that fixture: it plays the level from its start
 * until another scene is active.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/levels/action/gravity_tiles_manager.h"
#include "tests/support/gravity_solver.h"
#include "tests/support/level_session.h"

using game::GravityTilesManager;
using game::TriggerType;

namespace {

class GravityTilesTest : public ::testing::Test {
protected:
    GravityTilesTest() : session("gravity_tiles") {}
    // Kept out of the constructor so that a test can load the scene itself and look at it before
    // the board is built.
    void Open() {
        session.Load("GravityTiles");
        level = &gravity::WaitForBoard(session);
    }
    engine::GameObject& Ball() { return level->gravityTarget->gameObject(); }
    engine::Rigidbody& Body() { return *Ball().GetComponent<engine::Rigidbody>(); }
    bool Shown() { return Ball().GetComponent<engine::ShapeRenderer>()->enabled(); }
    game::Barrier& Fence() { return *level->barriers.at(1).Get(); }
    // Raises the event directly, so the ball need not be near the fence and the moment of the hit
    // is exact.
    void Hit() { Fence().OnBarrierHit.Raise(Fence()); }
    int Resets() { return session.sound->Count("level_reset"); }
    // Counts the bursts alive at this moment, so tests compare it with a count taken just before
    // the hit.
    int Explosions() { return static_cast<int>(session.engine().FindObjectsOfType<engine::ParticleBurst>().size()); }
    // Height is left out: a ball straight above or below its start still measures 0.
    float FlatDistanceToStart() {
        const engine::Vector3 d = Ball().transform().position() - level->startPos;
        return std::hypot(d.x, d.z);
    }

    level_play::LevelSession session;
    GravityTilesManager* level = nullptr;
};

// The ball waits hidden and still at its start through the opening lines, and flies once the board is there.
TEST_F(GravityTilesTest, TheBallWaitsAtItsStartUntilTheBoardIsThere) {
    session.Load("GravityTiles");
    auto* found = session.Find<GravityTilesManager>();
    ASSERT_NE(found, nullptr);
    // The helpers read this pointer, and without Open nothing else sets it.
    level = found;
    session.engine().RunFor(3);
    ASSERT_FALSE(found->IsLevelBuilt()) << "the opening lines run first";
    EXPECT_TRUE(found->IsTargetAway());
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(Body().isKinematic);
    EXPECT_LT(FlatDistanceToStart(), 1e-3f);
    ASSERT_TRUE(session.RunUntil([&] { return found->IsLevelBuilt(); }, 20));
    session.engine().RunFor(0.1);
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(Body().isKinematic);
    EXPECT_NEAR(Body().velocity().Magnitude(), 4, 0.05);
    // The first launch must not count as a reset.
    EXPECT_EQ(Resets(), 0);
}

TEST_F(GravityTilesTest, FourTranslucentTilesInTheirOrderAroundTheSun) {
    Open();
    ASSERT_EQ(level->Lamps().size(), 4u);
    // Column and row by tile index, so tile 2 has id "2" and sits at (14, 7).
    const int cells[4][2] = {{7, 14}, {7, 1}, {14, 7}, {1, 7}};
    for (int i = 0; i < 4; ++i) {
        const game::Collidable& tile = *level->Lamps()[i].Get();
        EXPECT_EQ(tile.id, std::to_string(i));
        // Fatal, because the lines below index the first pixel.
        ASSERT_EQ(tile.pixels.size(), 1u);
        EXPECT_EQ(tile.pixels[0]->x, cells[i][0]);
        EXPECT_EQ(tile.pixels[0]->y, cells[i][1]);
        EXPECT_FLOAT_EQ(tile.pixels[0]->offColor.a, 0.3f);
    }
}

// A barrier hit: lit tiles go dark, the ball bursts where it is and waits at its start, hidden and
// kinematic; hits meanwhile are not heard; 1 s later it is pushed off again from its start.
TEST_F(GravityTilesTest, ABarrierHitDarkensTheLitTilesAndRelaunchesTheBallOnceFromItsStart) {
    Open();
    // Two of the four tiles are lit, so the reset has something to darken while the board stays
    // short of a win.
    level->Lamps()[0]->TurnOnNow();
    level->Lamps()[2]->TurnOnNow();
    session.engine().RunFor(0.5);
    const int bursts = Explosions();
    Hit();
    // No engine time passes between the hit and these checks: the sound, the burst, the dark tiles
    // and the ball's return must all happen inside the event call.
    EXPECT_EQ(Resets(), 1);
    EXPECT_EQ(Explosions(), bursts + 1);
    for (const auto& tile : level->Lamps()) EXPECT_FALSE(tile->ArePixelsOn());
    EXPECT_TRUE(level->IsTargetAway());
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(Body().isKinematic);
    EXPECT_LT(FlatDistanceToStart(), 1e-3f);
    // Halfway through the 1 s wait, so the second hit arrives while the ball is away.
    session.engine().RunFor(0.5);
    Hit();
    EXPECT_EQ(Resets(), 1);
    EXPECT_EQ(Explosions(), bursts + 1);
    EXPECT_LT(FlatDistanceToStart(), 1e-3f) << "nothing moves the hidden ball";
    ASSERT_TRUE(session.RunUntil([&] { return !level->IsTargetAway(); }, 1));
    session.engine().RunFor(0.1);
    EXPECT_TRUE(Shown());
    EXPECT_NEAR(Body().velocity().Magnitude(), 4, 0.05);
    // Leaves time for a late effect of the ignored hit, such as a second reset, to show.
    session.engine().RunFor(0.5);
    EXPECT_EQ(Resets(), 1);
}

// Once won, and once its ball is gone, a barrier resets nothing.
struct NoReset {
    const char* name;
    // Brings the level into the state under test. An ASSERT failing in here ends only this
    // function, and the test body carries on.
    void (*prepare)(GravityTilesManager&, level_play::LevelSession&);
};
void PrintTo(const NoReset& c, std::ostream* out) { *out << c.name; }

class GravityNoReset : public GravityTilesTest, public ::testing::WithParamInterface<NoReset> {};

TEST_P(GravityNoReset, ABarrierHitResetsNothing) {
    Open();
    GetParam().prepare(*level, session);
    const int bursts = Explosions();
    Hit();
    // Longer than the 1 s relaunch wait, so a delayed reset would be seen as well.
    session.engine().RunFor(1.5);
    EXPECT_EQ(Resets(), 0);
    EXPECT_EQ(Explosions(), bursts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GravityNoReset,
    ::testing::Values(NoReset{"AfterTheWin",
                              [](GravityTilesManager& l, level_play::LevelSession& s) {
                                  // Reports each tile as hit by the ball, which completes the
                                  // level without flying it there.
                                  for (const auto& tile : l.Lamps()) l.OnLampHit(*tile.Get(), *tile->pixels[0].Get(), l.gravityTarget->gameObject());
                                  ASSERT_EQ(s.TriggerCount(TriggerType::LevelComplete), 1);
                              }},
                      NoReset{"OfADestroyedBall", [](GravityTilesManager& l, level_play::LevelSession& s) {
                                  s.engine().Destroy(&l.gravityTarget->gameObject());
                                  // Lets the engine carry out the destruction before the barrier
                                  // is hit.
                                  s.engine().Step(1);
                              }}));

TEST_F(GravityTilesTest, TheTearDownEndsThePullAndTheBarrierSubscriptions) {
    Open();
    game::AppManager::Instance->eventManager->StartAction("DestroyLevel");
    session.engine().RunFor(1);
    EXPECT_FALSE(level->gravityTarget);
    EXPECT_TRUE(level->gravitySource->isDestroying);
    for (const auto& barrier : level->barriers) EXPECT_EQ(barrier->OnBarrierHit.Count(), 0u) << barrier->name();
    session.PressAt(session.ScreenCentre());
    session.engine().RunFor(0.2);
    // Checked while the press is still held, since after the release gravity being off would prove
    // nothing.
    EXPECT_FALSE(level->gravitySource->isGravityOn);
    session.Release();
    EXPECT_TRUE(level->Lamps().empty());
}

// ---- played through ----

struct GravityWay {
    const char* name;
    bool losesFirst;
};
void PrintTo(const GravityWay& w, std::ostream* out) { *out << w.name; }

// Separate from the fixture above, so each run has its own session and starts from a fresh scene.
class GravityPlayedThrough : public ::testing::TestWithParam<GravityWay> {};

TEST_P(GravityPlayedThrough, FromTheSceneStartToTheNextScene) {
    level_play::LevelSession session("gravity_play");
    session.Load("GravityTiles");
    auto& level = gravity::WaitForBoard(session);
    if (GetParam().losesFirst)
        gravity::LoseOnceThenPlay(session, level);
    else
        gravity::Play(session, level);
    // From here on only the session is used, because the level belongs to the scene being left.
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != "GravityTiles"; }, 40))
        << session.LogTail();
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // Works both ways: a run that loses first must have reset, and a straight run must not have.
    EXPECT_EQ(session.sound->Count("level_reset") > 0, GetParam().losesFirst);
}

INSTANTIATE_TEST_SUITE_P(Ways, GravityPlayedThrough,
                         ::testing::Values(GravityWay{"CirclingTheSun", false}, GravityWay{"IntoTheFenceFirst", true}));

}  // namespace
