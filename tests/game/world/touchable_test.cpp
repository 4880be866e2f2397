// Touchable tiles and buttons: the time guard, sounds, lights, the press.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "tests/game/world/world_fixture.h"

namespace {

using game::PixelState;
using game::TouchPhase;
using world_test::GroundWorld;
using world_test::TouchLog;

// Holds a ground with one plain tile and one button, both fully grown before a test starts. Tests
// here offer touches directly to a tile and skip the input and the ray cast, which leaves the time
// guard and the reactions as the things under test.
class TouchableTest : public ::testing::Test {
protected:
    // The folder name ends up in the engine's data path, so a derived fixture passes its own to
    // keep its data apart.
    explicit TouchableTest(const char* folder = "touchable") : w(folder) {}
    void SetUp() override {
        audio = &w.MakeAudio();
        w.MakeGround();
        tile = w.ground->CreateTouchable("T", 2, 2, 3, 3);
        button = w.ground->CreateButton("B", "press", 8, 8, 11, 9);
        w.Wait(0.6);  // grown, and both started
    }
    /// Offers a touch straight to the tile, as its pixel would.
    bool Offer(game::Touchable& t, TouchPhase phase) { return t.Touch(0, phase, *t.pixels.front()); }
    // Moves the clock by one frame of exactly this length, then restores the usual step. Wait
    // would round up to whole frames of 1/64 s, too coarse for checks close to the 0.2 s limit.
    void Advance(double seconds) {
        w.engine().SetFrameStep(seconds);
        w.engine().Step(1);
        w.engine().SetFrameStep(world_test::FRAME);
    }

    GroundWorld w;
    game::AudioManager* audio = nullptr;
    game::Touchable* tile = nullptr;
    game::Button* button = nullptr;
    TouchLog log;
};

TEST_F(TouchableTest, WithoutSubscribersEveryPhaseIsRefusedAndTheWindowStaysShut) {
    for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Ended,
                             TouchPhase::Canceled})
        EXPECT_FALSE(Offer(*tile, phase)) << engine::TouchPhaseName(phase);
    // The time of the last accepted press is still at its start value: a refused touch must not
    // open the guard window.
    EXPECT_EQ(tile->lastTouchTime(), 0);
}

TEST_F(TouchableTest, TimeGuardRunsForTwoTenthsOfASecondFromTheLastAcceptedPress) {
    tile->OnTouched.Add(log.Handler());
    const double t = w.engine().time().time;
    // Times are relative to the first touch, so the table does not depend on how long the set-up
    // took.
    struct Step {
        double after;  // seconds since the first touch
        TouchPhase phase;
        bool accepted;
        double guardFrom;  // seconds since the first touch of the press the guard runs from
    };
    // Only an accepted Began moves the guard. The press at 0.25 shuts out 0.4 (0.15 s later) but
    // not 0.46 (0.21 s later), and Ended passes at any point of the window.
    const Step steps[] = {
        {0, TouchPhase::Began, true, 0},       {0, TouchPhase::Began, false, 0},  // same frame, another pixel
        {0.1, TouchPhase::Moved, false, 0},    {0.1, TouchPhase::Ended, true, 0},  // a lift does not restart it
        {0.15, TouchPhase::Began, false, 0},   {0.25, TouchPhase::Began, true, 0.25},
        {0.3, TouchPhase::Ended, true, 0.25},  {0.4, TouchPhase::Stationary, false, 0.25},
        {0.46, TouchPhase::Began, true, 0.46},
        // A finger held past the guard is taken, but it is no new press: the guard stays where it was.
        {0.7, TouchPhase::Stationary, true, 0.46},  {0.75, TouchPhase::Moved, true, 0.46},
        {0.8, TouchPhase::Began, true, 0.8},        {0.8, TouchPhase::Stationary, false, 0.8},  // same frame
    };
    double now = t;
    for (const Step& s : steps) {
        // Rows with the same time must share one frame, so the clock moves only when a row lies
        // later than now.
        if (t + s.after > now) {
            Advance(t + s.after - now);
            now = w.engine().time().time;
        }
        EXPECT_EQ(Offer(*tile, s.phase), s.accepted) << "+" << s.after << " " << engine::TouchPhaseName(s.phase);
        EXPECT_NEAR(tile->lastTouchTime(), t + s.guardFrom, 1e-9) << "+" << s.after;
    }
    // Eight of the thirteen rows are marked accepted, and the subscriber hears of those alone.
    EXPECT_EQ(log.entries.size(), 8u);
}

// The limit itself still counts as too soon: the gap has to be greater than
// MIN_TIME_BETWEEN_TOUCHES. One more frame of 1/64 s is enough to pass, and a lift is valid even
// at the limit.
TEST_F(TouchableTest, ATouchExactlyTwoTenthsLaterIsRefused) {
    tile->OnTouched.Add(log.Handler());
    ASSERT_TRUE(Offer(*tile, TouchPhase::Began));
    Advance(game::Touchable::MIN_TIME_BETWEEN_TOUCHES);
    EXPECT_FALSE(tile->IsValidTimeBetweenTouches(TouchPhase::Began));
    EXPECT_FALSE(Offer(*tile, TouchPhase::Moved));
    EXPECT_TRUE(tile->IsValidTimeBetweenTouches(TouchPhase::Ended));
    w.engine().Step(1);
    EXPECT_TRUE(Offer(*tile, TouchPhase::Moved));
}

TEST_F(TouchableTest, PlainTileIsSilentButtonClicksOnBeganOnly) {
    tile->OnTouched.Add(log.Handler());
    button->OnTouched.Add(log.Handler());
    EXPECT_EQ(tile->sfxOn.name, "light_on");
    EXPECT_EQ(button->sfxOn.name, "button_press");
    // Forgets anything recorded during the set-up, so the counts below cover these touches only.
    w.sound->Clear();
    for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Ended}) {
        EXPECT_TRUE(Offer(*tile, phase));
        EXPECT_TRUE(Offer(*button, phase));
    }
    // Gets past the guard, so the Moved touch is accepted and its silence is due to the phase, not
    // to a refusal.
    w.Wait(0.3);
    EXPECT_TRUE(Offer(*button, TouchPhase::Moved));
    EXPECT_EQ(w.sound->Count("light_on"), 0);
    EXPECT_EQ(w.sound->Count("button_press"), 1);
}

TEST_F(TouchableTest, TurnOnSoundsAfterItsDelayAndTurningOffIsSilent) {
    w.sound->Clear();
    tile->StartRoutine(tile->TurnOn(false, 0));
    EXPECT_EQ(w.sound->played().size(), 0u);
    tile->StartRoutine(tile->TurnOn(true, 0.5f));
    // Waits round up to whole frames: 0.45 s is 29 frames (0.453 s), just short of the 0.5 s
    // delay, and the next 0.1 s adds 7 more and reaches 0.5625 s.
    w.Wait(0.45);
    EXPECT_EQ(w.sound->Count("light_on"), 0);
    w.Wait(0.1);
    EXPECT_EQ(w.sound->Count("light_on"), 1);
}

TEST_F(TouchableTest, PixelsCountAsOnFromTheMomentTheyAreTurningOn) {
    EXPECT_FALSE(tile->ArePixelsOn());
    tile->TurnOnNow();
    EXPECT_TRUE(tile->ArePixelsOn());
    for (const auto& p : tile->pixels) EXPECT_EQ(p->state, PixelState::TurningOn);
    w.Wait(0.5);
    for (const auto& p : tile->pixels) EXPECT_EQ(p->state, PixelState::On);
    // Switching off counts at once as well, without waiting for the pixels to finish.
    tile->TurnOffNow();
    EXPECT_FALSE(tile->ArePixelsOn());
    // The first column, 5, lies past the last, 4, so the tile covers no cells. With no pixel that
    // is off, it counts as on.
    game::Touchable* bare = w.ground->CreateTouchable("empty", 5, 0, 4, 0);
    EXPECT_TRUE(bare->pixels.empty());
    EXPECT_TRUE(bare->ArePixelsOn());
}

TEST_F(TouchableTest, ScaleOnShrinksAllPixelsTogetherAndGrowsThemBack) {
    // The arguments are the direction, the duration and the delay. After 0.125 s of 0.25 s the
    // pixels are midway, so their scale lies strictly between 0 and the full 0.9.
    tile->StartRoutine(tile->ScaleOn(false, 0.25f, 0));
    w.Wait(0.125);
    for (const auto& p : tile->pixels) {
        EXPECT_GT(p->transform().localScale().x, 0.0f);
        EXPECT_LT(p->transform().localScale().x, 0.9f);
    }
    w.Wait(0.2);
    // A finished shrink also leaves the pixels switched off, not merely small.
    for (const auto& p : tile->pixels) EXPECT_FALSE(p->IsOn());
    tile->StartRoutine(tile->ScaleOn(true, 0.25f, 0.1f));
    w.Wait(0.4);
    // Full size is 0.9 by 0.9 by 0.25 rather than 1, so growing back has to restore this scale.
    for (const auto& p : tile->pixels) EXPECT_EQ(p->transform().localScale(), engine::Vector3(0.9f, 0.9f, 0.25f));
}

TEST_F(TouchableTest, RoutineRunByAnotherOwnerOutlivingTheTileDoesNothing) {
    engine::Component* level = w.engine().CreateObject("Level")->AddComponent<engine::Component>();
    // These routines belong to the level, so destroying the tile does not stop them. Both are
    // still in their 0.2 s delay when the tile goes, and have to notice on waking that it is gone.
    level->StartRoutine(tile->TurnOn(true, 0.2f));
    level->StartRoutine(tile->ScaleOn(false, 0.1f, 0.2f));
    w.engine().Destroy(&tile->gameObject());
    w.Wait(0.5);  // no use of the dead tile (the sanitizer build would catch one)
    EXPECT_EQ(w.sound->Count("light_on"), 0);
}

// Drives the button through the whole chain, from a scripted finger on the screen through the
// camera to a pixel, where the base tests call Touch themselves.
class ButtonTest : public TouchableTest {
protected:
    ButtonTest() : TouchableTest("button") {}
    // Returns one frame after the release, so the lift has already been delivered when the caller
    // goes on.
    void Tap(double holdSeconds) {
        w.input.TouchDown(0, w.At(9, 8));
        w.Wait(holdSeconds);
        w.input.TouchUp(0, w.At(9, 8));
        w.engine().Step(1);
    }
    /// Lowest height any pixel of the button reached while `run` ran.
    float LowestDuring(double seconds) {
        float lowest = 1e9f;
        const double end = w.engine().time().time + seconds;
        while (w.engine().time().time < end) {
            // Steps frame by frame because the dip is short; looking only at the end of the wait
            // could miss it.
            w.engine().Step(1);
            for (const auto& p : button->pixels) lowest = std::min(lowest, p->transform().position().y);
        }
        return lowest;
    }
};

TEST_F(ButtonTest, LabelCarriesTheTextAndTheLevelsFontSettings) {
    ASSERT_NE(button->GetText(), nullptr);
    EXPECT_EQ(button->GetText()->text, "press");
    button->SetFontSize(9);
    // The given size is multiplied by the button's own scale, so the label does not show the 9 as
    // it is.
    EXPECT_FLOAT_EQ(button->GetText()->fontSize, 9 * button->fontSizeScale);
    button->SetFontColor(engine::Color{1, 0, 0, 1});
    EXPECT_EQ(button->GetText()->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(button->yUnpressed, w.Pixel(8, 8).transform().position().y);
}

TEST_F(ButtonTest, TwoTapsHalfASecondApartSinkAndRaiseItTwice) {
    button->OnTouched.Add(log.Handler());
    engine::ScopedLogCapture cap;
    const float up = button->yUnpressed;
    for (int tap = 0; tap < 2; ++tap) {
        w.input.TouchDown(0, w.At(9, 8));
        // The full press depth has to be reached within the 0.1 s that the finger is down.
        EXPECT_NEAR(LowestDuring(0.1), up - game::Button::PRESS_DISTANCE, 1e-4f) << "tap " << tap;
        w.input.TouchUp(0, w.At(9, 8));
        w.engine().Step(1);
        // Each round takes 7 + 1 + 26 = 34 frames, about 0.53 s, so the second press is well
        // outside the guard.
        w.Wait(0.4);
        for (const auto& p : button->pixels) EXPECT_NEAR(p->transform().position().y, up, 1e-5f);
    }
    EXPECT_EQ(log.Count("B", TouchPhase::Began), 2);
    EXPECT_EQ(cap.sink().Count("Button touch: Began"), 2);
    // One Ended per pixel the finger held on each lift (the widened colliders overlap, so that
    // may be more than one), each logged.
    EXPECT_GE(log.Count("B", TouchPhase::Ended), 2);
    EXPECT_EQ(cap.sink().Count("Button touch: Ended"), log.Count("B", TouchPhase::Ended));
}

TEST_F(ButtonTest, FourTapsASecondWithShortHoldsAllCount) {
    button->OnTouched.Add(log.Handler());
    for (int tap = 0; tap < 4; ++tap) {
        // 16 frames a tap: held for 7, so each lift is only 9 frames (0.14 s) before the next press.
        w.input.TouchDown(0, w.At(9, 8));
        w.engine().Step(7);
        w.input.TouchUp(0, w.At(9, 8));
        // The guard runs from press to press. Sixteen frames are 0.25 s, more than the 0.2 s it
        // needs, however short the time since the lift.
        w.engine().Step(9);
    }
    EXPECT_EQ(log.Count("B", TouchPhase::Began), 4);
}

TEST_F(ButtonTest, TapStartingWithinTheWindowAfterAPressIsRefused) {
    button->OnTouched.Add(log.Handler());
    Tap(0.05);
    // Drops the first tap's own Began, so any that is counted below must come from the second.
    log.Clear();
    w.input.TouchDown(0, w.At(9, 8));  // about 0.1 s after the first press began
    w.engine().Step(2);
    EXPECT_EQ(log.Count("B", TouchPhase::Began), 0);
}

TEST_F(ButtonTest, EndedIsLoggedButDoesNotAnimate) {
    button->OnTouched.Add(log.Handler());
    engine::ScopedLogCapture cap;
    EXPECT_TRUE(Offer(*button, TouchPhase::Ended));
    EXPECT_TRUE(cap.sink().Contains("Button touch: Ended"));
    // The lowest point stays at the resting height, so the accepted lift did not start a press.
    EXPECT_NEAR(LowestDuring(0.2), button->yUnpressed, 1e-5f);
}

}  // namespace
