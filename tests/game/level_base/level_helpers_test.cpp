/*
 * Tests the helpers that levels use for movement, timed transitions and shuffling. HelpersTest
 * owns an engine with a fixed frame of 1/64 s; its Mover runs the routines and its target object
 * is what they move. Tests start a routine, run the engine for some time and check the result, or
 * check at once where no time should pass. The shuffle test needs just random streams, no engine.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "game/level_base/level_helpers.h"
#include "game/level_base/object_motion.h"

namespace {

// Runs the routines: any component will do.
class Mover : public engine::Component {};

struct HelpersTest : ::testing::Test {
    HelpersTest() : e(Options()) {
        mover = e.CreateObject("Mover")->AddComponent<Mover>();
        target = e.CreateObject("Target");
    }
    static engine::EngineOptions Options() {
        engine::EngineOptions o;
        o.frameStepSeconds = 1.0 / 64.0;
        o.dataDir = ::testing::TempDir() + "/level_helpers";
        return o;
    }
    engine::Engine e;
    Mover* mover;
    engine::GameObject* target;
};

TEST_F(HelpersTest, MoveToWithNoTimeSetsTheTargetAtOnce) {
    mover->StartRoutine(game::MoveTo(target, {3, 4, 5}, engine::AnimationCurve::Linear(0, 0, 1, 1), 0));
    // Checked without running a frame: with a time of 0 the move must be done inside StartRoutine.
    EXPECT_EQ(target->transform().localPosition(), engine::Vector3(3, 4, 5));
}

TEST_F(HelpersTest, RotateToBlendsEulerAnglesAsPlainNumbers) {
    target->transform().SetEulerAngles({0, 350, 0});
    mover->StartRoutine(game::RotateTo(target, {0, 10, 0}, engine::AnimationCurve::Linear(0, 0, 1, 1), 1));
    e.RunFor(0.5);
    // Half way from 350 to 10 as numbers is 180: back round, not forward through 0.
    EXPECT_NEAR(target->transform().eulerAngles().y, 180, 3);
    // Brings the total to 1.1 s, past the 1 s turn, so the end angle must be reached and held.
    e.RunFor(0.6);
    EXPECT_NEAR(target->transform().eulerAngles().y, 10, 0.01);
}

TEST(ShuffleTest, ShortListsAndDeterminism) {
    engine::RandomStream r(7);
    // Lists with nothing to swap must come through unchanged.
    std::vector<int> empty, one{5};
    game::ListExtensions::Shuffle(empty, r);
    game::ListExtensions::Shuffle(one, r);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(one, std::vector<int>{5});
    std::vector<int> a{1, 2, 3, 4, 5, 6}, b = a;
    engine::RandomStream r1(99), r2(99);
    game::ListExtensions::Shuffle(a, r1);
    game::ListExtensions::Shuffle(b, r2);
    EXPECT_EQ(a, b) << "the same seed gives the same order";
    // Sorting shows that shuffling only reorders: no number is lost or doubled.
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(HelpersTest, TransitionReportsProgressEveryFrameThenOneAndTheCallback) {
    std::vector<float> progress;
    bool done = false;
    mover->StartRoutine(game::TransitionHelper::Transition(0.25f, [&](float p) { progress.push_back(p); },
                                                           [&] { done = true; }));
    e.RunFor(0.5);
    ASSERT_GE(progress.size(), 3u);
    EXPECT_FLOAT_EQ(progress.front(), 0);
    EXPECT_FLOAT_EQ(progress.back(), 1);
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(done);
    progress.clear();
    // With no time there is a single report of 1, without a leading 0, and it comes before any
    // frame runs. The callback may be left out.
    mover->StartRoutine(game::TransitionHelper::Transition(0, [&](float p) { progress.push_back(p); }));
    EXPECT_EQ(progress, std::vector<float>{1});
}

}  // namespace
