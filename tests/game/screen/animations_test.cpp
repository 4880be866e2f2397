/*
 * Drives the fly-in, wipe, scale and fade routines frame by frame and checks when they start, what
 * they show on the way and where they end. A test builds its objects in a ScreenWorld, steps once,
 * starts a routine through an owner component or through AnimateSync, and then steps the engine
 * while reading transforms, colours and pixel states. A frame lasts 1/64 s, which binary floating
 * point holds exactly, so durations such as 0.25 s are whole numbers of frames and many checks can
 * be tight. End values are compared exactly, because a routine has to finish on its target and not
 * merely near it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/screen/object_animations.h"
#include "game/screen/pixel_animations.h"
#include "screen_fixture.h"

using namespace game;
using screen_test::FRAME;
using screen_test::ScreenWorld;

namespace {

// Owns routines it is given, as the level base does for transitions.
struct Owner : engine::Component {};

engine::Vector3 Pos(const engine::Component& c) { return c.transform().position(); }

}  // namespace

// ---- fly-in ----

TEST(PixelAppearTest, PixelLeavesAtOnceWaitsItsPlaceInTheOrderAndLandsExactly) {
    ScreenWorld world("appear");
    engine::GameObject* o = world.engine().CreateObject("Pixel");
    o->transform().SetPosition({2, 3, 4});
    o->transform().SetEulerAngles({0, 0, 90});  // own axes: its up is world -x
    auto* pixel = o->AddComponent<PixelScript>();
    pixel->shuffledIndex = 128;
    pixel->totalPixels = 256;
    auto* appear = o->AddComponent<PixelAppearAnimation>();
    appear->moveVector = {0, 1, 0};
    appear->offsetMagnitude = 10;
    appear->animationDelayMinSeconds = 0;
    appear->animationDelayMaxSeconds = 1;
    appear->animationDurationSeconds = 0.25f;
    appear->animationCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    // The pixel's place in the shuffled order picks a point between the two delays: 128 / 256 of
    // the way from 0 to 1 s is 0.5 s.
    EXPECT_FLOAT_EQ(appear->StartDelaySeconds(), 0.5f);

    auto* owner = world.engine().CreateObject("Level")->AddComponent<Owner>();
    world.engine().Step(1);
    const double t0 = world.engine().time().time;
    auto handle = owner->StartRoutine(appear->Animate(0.25f));
    // Read without a step in between, so the jump away must happen inside StartRoutine, before the
    // routine's first wait. Own up is world -x, so minus 10 along it takes x from 2 to 12.
    const engine::Vector3 away = Pos(*appear);
    EXPECT_NEAR(away.x, 12, 1e-4) << "moved by -moveVector x offset along its own axes";
    EXPECT_NEAR(away.y, 3, 1e-4);

    double firstMove = 0;
    while (handle.IsRunning() && world.engine().time().time < t0 + 5) {
        world.engine().Step(1);
        // Zero means "no move seen yet". The comparison with the away position is exact, so even a
        // tiny first movement is noticed.
        if (firstMove == 0 && Pos(*appear) != away) firstMove = world.engine().time().time;
    }
    // 0.25 s initial delay, then 0.5 s for index 128 of 256; strict waits end one frame late each.
    EXPECT_GT(firstMove, t0 + 0.75);
    // Allows three frames of lateness in all: the first move must come after 0.75 s and by about
    // 0.797 s from t0.
    EXPECT_LE(firstMove, t0 + 0.75 + 3 * FRAME + 1e-9);
    EXPECT_EQ(Pos(*appear), (engine::Vector3{2, 3, 4}));
}

TEST(PixelAppearTest, LandingPlaysTheEndSoundOnce) {
    ScreenWorld world("appear_sound");
    auto* audio = world.MakeAudio();
    engine::GameObject* o = world.engine().CreateObject("Pixel");
    auto* appear = o->AddComponent<PixelAppearAnimation>();
    appear->animationDelayMaxSeconds = 0;
    appear->animationDurationSeconds = 0.25f;
    appear->sfxEnd = {"light_on"};
    auto* owner = world.engine().CreateObject("Level")->AddComponent<Owner>();
    world.engine().Step(1);
    auto run = owner->StartRoutine(appear->Animate(0));
    // Stops on the very frame in which the sound is first counted, so the position check below
    // sees the pixel as it is at that moment. The limit of 2 s keeps a missing sound from hanging
    // the test.
    world.engine().RunUntil([&] { return audio->Count("light_on") > 0; }, 2);
    EXPECT_EQ(Pos(*appear), appear->originalPosition) << "the sound comes as the pixel lands";
    // A further second gives a repeated sound time to show up in the count.
    world.engine().RunFor(1);
    EXPECT_EQ(audio->Count("light_on"), 1);
    EXPECT_FALSE(run.IsRunning());
}

TEST(PixelAppearTest, OvershootingCurveIsNotClampedAndTwoCallsGoTwiceAsFar) {
    ScreenWorld world("appear_overshoot");
    engine::GameObject* o = world.engine().CreateObject("Pixel");
    auto* appear = o->AddComponent<PixelAppearAnimation>();
    appear->moveVector = {0, -1, 0};
    appear->offsetMagnitude = 10;
    appear->animationDelayMaxSeconds = 0;
    appear->animationDurationSeconds = 0.5f;
    // The middle key reaches 1.5 at half time before settling at 1. Unclamped, a path of 10 units
    // down to 0 then dips to -5, while a clamped blend would stop at 0.
    appear->animationCurve = engine::AnimationCurve({{0, 0, 0, 0}, {0.5f, 1.5f, 0, 0}, {1, 1, 0, 0}});
    auto* owner = world.engine().CreateObject("Level")->AddComponent<Owner>();
    world.engine().Step(1);

    // Both runs start in the same frame. Each shifts the pixel by 10 from wherever it is, so the
    // offsets add up to y = 20, yet both must bring it back to the one original place.
    auto first = owner->StartRoutine(appear->Animate(0));
    auto second = owner->StartRoutine(appear->Animate(0));
    EXPECT_NEAR(Pos(*appear).y, 20, 1e-4);
    // Starts above the highest position, 20, so the first frame already replaces it.
    float lowest = 100;
    while (first.IsRunning() || second.IsRunning()) {
        world.engine().Step(1);
        lowest = std::min(lowest, Pos(*appear).y);
    }
    EXPECT_LT(lowest, -1) << "overshoots past the landing place";
    EXPECT_EQ(Pos(*appear), engine::Vector3::Zero());
}

// ---- wipe ----

TEST(PixelWipeTest, RowsStartOneAfterAnotherAndEveryPixelEndsDark) {
    ScreenWorld world("wipe");
    ScreenScript* screen = world.MakeScreen(16, 2, 0.25f);
    for (const auto& p : screen->GetAllPixels()) p->gameObject().AddComponent<PixelWipeAnimation>();
    screen->GetPixel(1, 0)->state = PixelState::On;  // one lit pixel in the top row
    auto* owner = world.engine().CreateObject("Level")->AddComponent<Owner>();
    world.engine().Step(1);

    std::vector<engine::RoutineHandle> wipes;
    for (const auto& p : screen->GetAllPixels())
        wipes.push_back(owner->StartRoutine(p->GetComponent<PixelWipeAnimation>()->Animate(0.0625f)));
    const double t0 = world.engine().time().time;
    // Zero stands for a row that has not started. Engine time is already past zero here, so no
    // real start time can be mistaken for it.
    std::vector<double> started(16, 0);
    bool litStayedLit = true;
    while (world.engine().time().time < t0 + 3) {
        world.engine().Step(1);
        // Watches column 0 because the lit pixel in column 1 is not Off to begin with and would
        // count as started at once.
        for (int y = 0; y < 16; ++y)
            if (started[static_cast<size_t>(y)] == 0 && screen->GetPixel(0, y)->state != PixelState::Off)
                started[static_cast<size_t>(y)] = world.engine().time().time;
        const double now = world.engine().time().time - t0;
        if (now < 0.25 && screen->GetPixel(1, 0)->CurrentColor() != screen_test::LIT) litStayedLit = false;
    }
    // Row 15 waits 15 x 0.0625 = 0.9375 s longer than row 0. One row's delay is exactly four
    // frames, which is why the tolerance can be this small.
    EXPECT_NEAR(started[15] - started[0], 0.9375, 1e-9);
    EXPECT_NEAR(started[1] - started[0], 0.0625, 1e-9);
    EXPECT_TRUE(litStayedLit) << "a lit pixel stays lit for the first half";
    for (const auto& w : wipes) EXPECT_FALSE(w.IsRunning());
    for (const auto& p : screen->GetAllPixels()) {
        EXPECT_EQ(p->state, PixelState::Off);
        EXPECT_EQ(p->CurrentColor(), screen_test::DARK);
    }
}

// ---- scaling ----

struct ScaleFixture : ::testing::Test {
    ScreenWorld world{"scale"};
    // The members are initialised in order: the world first, then the tile, then its component.
    // The scale of 2 is set before ScaleAnimation is added, and the first test expects to find it
    // in onScale.
    engine::GameObject* tile = [&] {
        auto* o = world.engine().CreateObject("Tile");
        o->transform().SetLocalScale({2, 2, 2});
        return o;
    }();
    ScaleAnimation* scale = tile->AddComponent<ScaleAnimation>();
    void SetUp() override { world.engine().Step(1); }
    engine::Vector3 Now() const { return tile->transform().localScale(); }
};

TEST_F(ScaleFixture, ScalesLinearlyAndEndsExactlyOnTarget) {
    EXPECT_EQ(scale->onScale, (engine::Vector3{2, 2, 2}));
    tile->transform().SetLocalScale(engine::Vector3::Zero());
    scale->AnimateSync({2, 2, 2}, 0.5f);
    EXPECT_EQ(scale->isScalingTo, (engine::Vector3{2, 2, 2}));
    EXPECT_EQ(Now(), engine::Vector3::Zero()) << "elapsed 0 at the first step";
    world.engine().Step(16);  // 16/64 = half of 0.5 s
    EXPECT_NEAR(Now().x, 1.0f, 1e-5) << "linear, not eased";
    // isScalingTo holds the target while a run is under way and is empty afterwards, so it serves
    // here as the sign that the run has ended.
    world.engine().RunUntil([&] { return !scale->isScalingTo; }, 2);
    EXPECT_EQ(Now(), (engine::Vector3{2, 2, 2}));

    scale->AnimateSync({0, 0, 0}, 0);
    EXPECT_EQ(Now(), engine::Vector3::Zero()) << "a zero duration sets the target in the first step";
}

TEST_F(ScaleFixture, SyncKeepsARunToTheSameTargetAndReplacesARunToAnother) {
    // From 2 to 0 in 1 s: 16 frames are a quarter of the way, which leaves 1.5.
    scale->AnimateSync({0, 0, 0}, 1);
    world.engine().Step(16);
    const float quarter = Now().x;
    EXPECT_NEAR(quarter, 1.5f, 1e-5);
    scale->AnimateSync({0, 0, 0}, 1);  // same target: not restarted
    world.engine().Step(16);
    // 32 frames of the first run give 1.0. A restart from 1.5 would stand at 1.125 here, so the
    // value tells the two apart.
    EXPECT_NEAR(Now().x, 1.0f, 1e-5);

    scale->AnimateSync({4, 4, 4}, 0.5f);  // another: from the current scale
    world.engine().Step(16);
    EXPECT_NEAR(Now().x, 2.5f, 1e-5) << "half way from 1 to 4, the old run no longer pulls down";
    // Long enough for the replaced run to have reached its own end as well, so a leftover of it
    // would show as a scale other than 4.
    world.engine().RunFor(1);
    EXPECT_EQ(Now(), (engine::Vector3{4, 4, 4}));
    EXPECT_FALSE(scale->isScalingTo);
}

TEST_F(ScaleFixture, ANewerRunOwnedByAnotherComponentWinsOverAnOlderLongerOne) {
    // The ground grows a new tile's pixels for 0.5 s; a level that wins at once shrinks them again.
    auto* owner = world.engine().CreateObject("Ground")->AddComponent<Owner>();
    tile->transform().SetLocalScale(engine::Vector3::Zero());
    // Both runs are started through Animate on another object, not through AnimateSync, so the
    // newer one has to win without the caller stopping the older.
    owner->StartRoutine(scale->Animate({2, 2, 2}, 0.5f));
    world.engine().Step(4);
    owner->StartRoutine(scale->Animate({0, 0, 0}, 0.1f));
    // Outlasts both runs. The grow would end about 0.44 s from here, long after the 0.1 s shrink,
    // and would leave the tile at 2 if it still wrote.
    world.engine().RunFor(1);
    EXPECT_EQ(Now(), engine::Vector3::Zero()) << "the older grow must not finish after the shrink";
}

TEST_F(ScaleFixture, ARunStoppedFromOutsideDoesNotBlockTheNextSync) {
    scale->AnimateSync({0, 0, 0}, 1);
    world.engine().Step(4);
    tile->SetActive(false);  // deactivation ends the object's routines
    world.engine().Step(1);
    tile->SetActive(true);
    world.engine().Step(1);
    EXPECT_FALSE(scale->isScalingTo) << "the stopped run's mark is cleared";
    // Asks for the same target as the stopped run on purpose. With a stale mark this would pass
    // for a run already under way, and the tile would stay near 1.9.
    scale->AnimateSync({0, 0, 0}, 0.25f);
    world.engine().RunFor(0.5);
    EXPECT_EQ(Now(), engine::Vector3::Zero());

    // A caller-owned run that its owner drops also clears its mark.
    auto* owner = world.engine().CreateObject("Level")->AddComponent<Owner>();
    owner->StartRoutine(scale->Animate({3, 3, 3}, 1));
    // Two frames into a run of 1 s, so it is cut off by its owner's destruction and cannot have
    // ended by itself.
    world.engine().Step(2);
    world.engine().Destroy(&owner->gameObject());
    world.engine().Step(2);
    EXPECT_FALSE(scale->isScalingTo);
}

// ---- fading ----

TEST(TextFadeTest, FadesInByteStepsAndEndsOnTheRoundedAlpha) {
    EXPECT_EQ(TextFadeAnimation::AlphaByte(0.5f), 128) << "127.5 rounds to the even neighbour";
    EXPECT_EQ(TextFadeAnimation::AlphaByte(1), 255);
    EXPECT_EQ(TextFadeAnimation::AlphaByte(0), 0);
    // In single precision 0.3 x 255 comes to 76.5, which again goes to the even neighbour, here
    // downwards; rounding halves up would give 77.
    EXPECT_EQ(TextFadeAnimation::AlphaByte(0.3f), 76);

    ScreenWorld world("fade");
    engine::GameObject* o = world.engine().CreateObject("Label");
    auto* text = o->AddComponent<engine::TextMesh>();
    text->color = engine::Color::FromBytes(200, 100, 50, 255);
    auto* fade = o->AddComponent<TextFadeAnimation>();
    world.engine().Step(1);

    fade->AnimateSync(0.5f, 0.5f);
    world.engine().Step(16);
    // Alpha is 0.75 at half time, and 0.75 x 255 = 191.25 is shown as byte 191.
    EXPECT_NEAR(text->color.a * 255, 191, 0.51) << "half way from 255 to 128";
    fade->AnimateSync(0.5f, 0.5f);  // not restarted
    world.engine().RunUntil([&] { return !fade->isFadingTo; }, 2);
    // One frame for the set-up step, 0.5 s for the fade and one frame to finish. Had the second
    // call restarted the fade, it would end about 0.25 s later, far outside the two frames
    // allowed.
    EXPECT_NEAR(world.engine().time().time, 1.0 / 64 + 0.5 + 1.0 / 64, 2 * FRAME);
    EXPECT_EQ(text->color, engine::Color::FromBytes(200, 100, 50, 128)) << "colour kept, alpha byte exact";

    // No step follows, so a zero duration must set the colour within the call itself.
    fade->AnimateSync(1, 0);
    EXPECT_EQ(text->color, engine::Color::FromBytes(200, 100, 50, 255));
}
