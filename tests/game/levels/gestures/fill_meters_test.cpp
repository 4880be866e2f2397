/*
 * Checks the two fill-meter levels, from their arithmetic up to whole playthroughs. Tables first
 * pin the functions that turn a fill percentage into lit rows, the full band and the surge speed.
 * Two fixtures then load a scene, wait until its level is built, and drive it by pressing screen
 * cells or by raising touch phases directly on a button. They step the engine by known times and
 * read the level's live meter model back. Raised phases take no frame of their own, so tests that
 * count frames rely on them. The playthroughs go on to the next scene, and the last test pins the
 * scene order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/gestures/fill_meters_manager.h"
#include "tests/support/fill_meters_solver.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"

using game::FillMeters1Manager;
using game::FillMeters2Manager;
using game::FillMetersLevel;
using game::TouchPhase;
using game::TriggerType;

namespace {

// ---- the meter on its own ----

TEST(FillMeterDisplay, RowsLitAndFullFollowTheFillAndTheMetersHeight) {
    // The lit count behaves like percent times (height + 1) over 100, rounded down. With 9 rows,
    // 45 gives 4.5 and so 4 rows, 90 gives 9, and 100 gives 10, one more than there are rows. Full
    // means exactly `height` rows, which is why 100 itself does not read full.
    struct Case {
        float percent;
        int height;
        int lit;
        bool full;
    };
    const Case cases[] = {
        {0, 9, 0, false},      {89.99f, 9, 8, false}, {90, 9, 9, true},       {99.99f, 9, 9, true},
        {100, 9, 10, false},   {90.9f, 10, 9, false}, {90.91f, 10, 10, true}, {99.9f, 10, 10, true},
        {100, 10, 11, false},  {45, 9, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + "% of " + std::to_string(c.height) + " rows");
        EXPECT_EQ(FillMetersLevel::LitRows(c.percent, c.height), c.lit);
        EXPECT_EQ(FillMetersLevel::ReadsFull(c.percent, c.height), c.full);
    }
    for (int height : {9, 10}) {
        // The band starts exactly at the value FullFrom returns: the next smaller float is already
        // outside. For 10 rows that edge is 10/11 of the whole, about 90.91.
        const float from = FillMetersLevel::FullFrom(height);
        EXPECT_TRUE(FillMetersLevel::ReadsFull(from, height));
        EXPECT_FALSE(FillMetersLevel::ReadsFull(std::nextafter(from, 0.0f), height));
    }
    EXPECT_EQ(FillMetersLevel::FullFrom(9), 90);
}

TEST(FillMeterDisplay, AStepThatCrossesTheFullBandReadsFullWhereverItEnds) {
    // `from` and `to` are the fill before and after one step. With 9 rows the band runs from 90 up
    // to, but not including, 100. A step passes if it touches or jumps over that range, so 80 to
    // 100 counts although neither end reads full, while 100 to 100 does not.
    struct Case {
        const char* name;
        float from, to;
        bool full;
    };
    const Case cases[] = {
        {"rising short of the band", 85, 88, false},
        {"rising into the band", 88, 92, true},
        {"rising onto the top, where all rows are lit", 99.2f, 100, true},
        {"jumping from below the band onto the top", 80, 100, true},
        {"turned at the top and already below the band", 100, 87.5f, true},
        {"falling below the band", 87.5f, 75, false},
        {"resting at the top", 100, 100, false},
        {"resting inside the band", 95, 95, true},
    };
    for (const Case& c : cases) EXPECT_EQ(FillMetersLevel::PassedFull(c.from, c.to, 9), c.full) << c.name;
    // A fill outside the band is pulled to a value inside it, from above (100) as well as from
    // below (87.5).
    EXPECT_EQ(FillMetersLevel::NearestFull(100, 9) < 100, true);
    EXPECT_TRUE(FillMetersLevel::ReadsFull(FillMetersLevel::NearestFull(100, 9), 9));
    EXPECT_TRUE(FillMetersLevel::ReadsFull(FillMetersLevel::NearestFull(87.5f, 9), 9));
}

TEST(FillMeterSurge, SwellsOverHalfASecondAndFadesOverTheNext) {
    // The speed is a triangle: up to 100 points a second and back to 0 within one second, so a
    // whole surge is worth 100 / 2 = 50 points. After that it gives nothing more.
    const std::pair<double, float> cases[] = {{0, 0}, {0.25, 50}, {0.5, 100}, {0.75, 50}, {1, 0}, {1.5, 0}};
    for (const auto& [t, speed] : cases) EXPECT_NEAR(FillMeters2Manager::SurgeSpeed(t), speed, 1e-3f) << "t " << t;
}

// ---- the first level ----

class FillMeters1Test : public ::testing::Test {
protected:
    FillMeters1Test() : session("fill_meters1") {}

    void SetUp() override {
        session.Load("FillMeters1");
        level = session.Find<FillMeters1Manager>();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use `level`
        // without checking it again.
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 10));
        session.engine().Step(1);
    }
    // This refers to the level's own state, not a copy. Tests read the fill through it and also
    // write to it, and the next frame works on from what they wrote.
    FillMeters1Manager::MeterModel& Model(int i) { return level->meterModels[static_cast<size_t>(i)]; }
    bool ButtonLit(int i) const { return level->ButtonOf(i)->ArePixelsOn(); }
    /// Meter `i` back to empty and filling, as it was built.
    void Empty(int i) {
        // The assignment below puts every field back to its default, the speed included. The speed
        // differs from meter to meter, so it is carried over the reset.
        const float speed = Model(i).deltaPercentagePerSecond;
        Model(i) = {};
        Model(i).deltaPercentagePerSecond = speed;
    }
    /// A touch handed to the level as button `i` hands it on, between two frames.
    void Touch(int i, TouchPhase phase) {
        game::Touchable& button = *level->ButtonOf(i);
        button.OnTouched.Raise(button, 0, phase, *button.pixels.front().Get());
    }
    /// Button `i` held for `frames` frames of `step` seconds, then let go.
    void HoldFrames(int i, int frames, double step = level_play::FRAME) {
        // Both touches are raised outside Step, so the hold spans exactly `frames` frames and the
        // release meets the state the last of them left. The normal step is restored before the
        // release, so later frames of the test are not long ones.
        Touch(i, TouchPhase::Began);
        session.engine().SetFrameStep(step);
        session.engine().Step(frames);
        session.engine().SetFrameStep(level_play::FRAME);
        Touch(i, TouchPhase::Ended);
    }
    /// Rows of meter `i` lit now, counted from the bottom (-1 when the lit rows are not a column from the bottom).
    int LitRowsShown(int i) const {
        const game::Collidable& meter = *level->MeterOf(i);
        // Row y 9 is the bottom and y 1 the top. Pixels still turning on count as lit and pixels
        // turning off as dark, so a fade in progress does not upset the count.
        int lit = 0;
        for (int y = 9; y >= 1; --y) {
            bool rowLit = true;
            for (const auto& pixel : meter.pixels)
                if (pixel->y == y) rowLit = rowLit && pixel->state != game::PixelState::Off && pixel->state != game::PixelState::TurningOff;
            if (!rowLit) break;
            ++lit;
        }
        // 9 - y is a row's distance from the bottom. With 4 rows counted (y 9 to 6), a lit pixel
        // at y 5 or further up means a gap or a half-lit row, and the result is -1.
        for (const auto& pixel : meter.pixels)
            if (9 - pixel->y >= lit && (pixel->state == game::PixelState::On || pixel->state == game::PixelState::TurningOn))
                return -1;
        return lit;
    }

    level_play::LevelSession session;
    FillMeters1Manager* level = nullptr;
};

TEST_F(FillMeters1Test, BuildsThreeButtonsUnderThreeDarkMetersOfRisingSpeed) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("meter " + std::to_string(i));
        const game::Touchable* button = level->ButtonOf(i);
        const game::Collidable* meter = level->MeterOf(i);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(button->pixels.size(), 4u);
        EXPECT_EQ(meter->Width(), 2);
        EXPECT_EQ(meter->Height(), 9);
        // Buttons are two columns wide and start four columns apart: 4 and 5, 8 and 9, 12 and 13.
        for (const auto& pixel : button->pixels) EXPECT_TRUE(pixel->x == 4 + 4 * i || pixel->x == 5 + 4 * i);
        for (const auto& pixel : meter->pixels) EXPECT_TRUE(pixel->y >= 1 && pixel->y <= 9);
        EXPECT_FALSE(button->ArePixelsOn());
        EXPECT_EQ(LitRowsShown(i), 0);
        // That makes 50, 125 and 200 points a second for meters 0, 1 and 2; the timings in the
        // tests below rest on these speeds.
        EXPECT_EQ(Model(i).deltaPercentagePerSecond, 50.0f + 75.0f * static_cast<float>(i));
    }
}

TEST_F(FillMeters1Test, AMeterFillsFromItsButtonUpAndIsKeptOnlyWhenLetGoInTheFullBand) {
    // Meter 0 rises at 50 %/s: full from 1.8 s to 2.0 s, then again falling from 2.0 s to 2.2 s.
    struct Case {
        double seconds;
        bool kept;
    };
    const Case cases[] = {{1.0, false}, {1.7, false}, {1.9, true}, {2.1, true}, {2.3, false}, {3.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.seconds) + " s");
        Touch(0, TouchPhase::Began);
        // The seconds become whole frames of 1/64 s, rounded down: 1.9 s is 121 frames, run as 60
        // and then 61, which brings meter 0 to about 94.5.
        session.engine().Step(static_cast<int>(c.seconds * 64) / 2);
        // Half way it shows its fill as a column from the bottom, and the button is lit.
        EXPECT_EQ(LitRowsShown(0), FillMetersLevel::LitRows(Model(0).currentFillPercentage, 9));
        EXPECT_TRUE(ButtonLit(0));
        session.engine().Step(static_cast<int>(c.seconds * 64) - static_cast<int>(c.seconds * 64) / 2);
        // The sound count runs on through all the cases, so each one measures from here.
        const int lightsBefore = session.sound->Count("light_on");
        Touch(0, TouchPhase::Ended);
        session.engine().Step(1);
        EXPECT_EQ(Model(0).isKeptFull, c.kept);
        EXPECT_EQ(ButtonLit(0), c.kept);
        EXPECT_EQ(LitRowsShown(0), c.kept ? 9 : 0);
        EXPECT_EQ(session.sound->Count("light_on") - lightsBefore, c.kept ? 1 : 0);
        // Let go, it stays as it was left.
        const float left = Model(0).currentFillPercentage;
        session.engine().Step(30);
        EXPECT_EQ(Model(0).currentFillPercentage, left);
        // A kept meter moves on from its old fill when pressed again, so without this reset the
        // next case's seconds would not start from empty.
        Empty(0);
    }
    EXPECT_FALSE(level->IsComplete());
}

TEST_F(FillMeters1Test, ALetGoAfterASlowFrameCountsWhenTheMeterWasFullDuringIt) {
    // Meter 2 moves 12.5 points in a frame of 1/16 s: 87.5 after 7 frames, 100 after 8 (all rows lit,
    // not full), 100 after 9 (turned at the top), 87.5 after 10: the full band lies between the frames.
    struct Case {
        int frames;
        double step;
        bool kept;
    };
    const Case cases[] = {
        {7, 1.0 / 16, false}, {8, 1.0 / 16, true}, {9, 1.0 / 16, true}, {10, 1.0 / 16, true},
        {11, 1.0 / 16, false},
        {1, 0.5, true},  // one frame from empty onto the top
        {2, 0.5, true},  // one frame resting at the top as it turns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames of " + std::to_string(c.step) + " s");
        HoldFrames(2, c.frames, c.step);
        EXPECT_EQ(Model(2).isKeptFull, c.kept);
        EXPECT_EQ(ButtonLit(2), c.kept);
        if (c.kept) {
            // The last frame may have ended at 100, which lights 10 rows of 9 and does not read
            // full. No frame has run since the release, so the release itself must have moved the
            // kept fill into the band.
            EXPECT_TRUE(FillMetersLevel::ReadsFull(Model(2).currentFillPercentage, 9));
        }
        session.engine().Step(1);
        EXPECT_EQ(LitRowsShown(2), c.kept ? 9 : 0);
        Empty(2);
    }
}

TEST_F(FillMeters1Test, LettingGoOfAKeptMeterAnywhereButFullEmptiesItAgain) {
    HoldFrames(0, 122);  // 1.906 s
    ASSERT_TRUE(Model(0).isKeptFull);
    // Pressed again it moves on from where it was, and no longer counts while held.
    Touch(0, TouchPhase::Began);
    EXPECT_FALSE(Model(0).isKeptFull);
    // The first hold left the fill at about 95. Forty more frames travel about 31 points: 5 up to
    // the top and some 26 down again, to about 74. That is below 90, so this release empties the
    // meter.
    session.engine().Step(40);
    EXPECT_TRUE(ButtonLit(0));
    Touch(0, TouchPhase::Ended);
    session.engine().Step(1);
    EXPECT_EQ(Model(0).currentFillPercentage, 0);
    EXPECT_FALSE(ButtonLit(0));
    EXPECT_EQ(LitRowsShown(0), 0);
}

// The ways a hold can end. The first two act on the pressed finger through the session; the third
// raises the phase on the button itself while the finger is still down.
enum class LetGo { Lift, PlatformCancel, CanceledPhase };

TEST_F(FillMeters1Test, AFingerTakenAwayLetsGoOfItsButtonLikeALift) {
    for (LetGo how : {LetGo::Lift, LetGo::PlatformCancel, LetGo::CanceledPhase}) {
        SCOPED_TRACE(static_cast<int>(how));
        const game::CellRect cells = fill_meters::Button1(0);
        session.PressCell(cells.fromX, cells.fromY);
        ASSERT_TRUE(Model(0).isActive);
        // Meter 0 reads full from 1.8 s to 2.2 s of holding, turning at the top in between, so 1.9
        // s leaves a few frames of room on either side.
        session.engine().RunFor(1.9 - level_play::FRAME);
        switch (how) {
            case LetGo::Lift: session.Release(); break;
            case LetGo::PlatformCancel: session.Cancel(); break;
            case LetGo::CanceledPhase:
                Touch(0, TouchPhase::Canceled);
                EXPECT_FALSE(Model(0).isActive);
                EXPECT_TRUE(Model(0).isKeptFull);
                // The finger is still on the cell although its button has been let go. Lifting it
                // now must leave the kept fill as it is, which the checks after the switch
                // confirm.
                session.Release();
                break;
        }
        EXPECT_FALSE(Model(0).isActive);
        EXPECT_TRUE(Model(0).isKeptFull);
        const float kept = Model(0).currentFillPercentage;
        session.engine().RunFor(1);
        EXPECT_EQ(Model(0).currentFillPercentage, kept);
        EXPECT_TRUE(ButtonLit(0));
        Empty(0);
        session.engine().RunFor(level_play::SECONDS_BETWEEN_TAPS);
    }
}

TEST_F(FillMeters1Test, HoldingEveryButtonAtOnceLightsThemAllButWinsNothing) {
    for (int i = 0; i < 3; ++i) {
        const game::CellRect cells = fill_meters::Button1(i);
        // The finger number `i` keeps the presses apart, so each can be released on its own later.
        session.PressCell(cells.fromX, cells.fromY, i);
    }
    session.engine().RunFor(3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ButtonLit(i));
    EXPECT_FALSE(level->IsComplete());
    EXPECT_EQ(session.sound->Count("button_press"), 3);
    // Two kept full, the third still held: not yet.
    session.Release(0);
    session.Release(1);
    session.Release(2);
    fill_meters::FillOne(session, *level, 0);
    fill_meters::FillOne(session, *level, 1);
    const game::CellRect third = fill_meters::Button1(2);
    session.PressCell(third.fromX, third.fromY);
    // At 200 points a second, 0.2 s brings meter 2 to about 40, well short of its band.
    session.engine().RunFor(0.2);
    EXPECT_FALSE(level->IsComplete());
    // Meter 2 crosses its band in 0.05 s, about three frames, so the release follows what the
    // meter shows rather than a fixed time.
    ASSERT_TRUE(session.RunUntil([&] { return fill_meters::ShowsFull(*level, 2); }, 3));
    session.Release();
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

TEST_F(FillMeters1Test, AKeptMeterPressedAgainDoesNotCountWhileHeld) {
    fill_meters::FillOne(session, *level, 0);
    fill_meters::FillOne(session, *level, 1);
    const game::CellRect first = fill_meters::Button1(0), third = fill_meters::Button1(2);
    session.PressCell(first.fromX, first.fromY, 0);
    session.PressCell(third.fromX, third.fromY, 1);
    ASSERT_TRUE(session.RunUntil([&] { return fill_meters::ShowsFull(*level, 2); }, 3));
    session.Release(1);
    ASSERT_TRUE(Model(2).isKeptFull);
    EXPECT_FALSE(level->IsComplete());
    // Meter 2 needs 0.45 s to reach 90, and in that time meter 0 travels about 22 points. The band
    // is at most 10 points up and 10 back down, so meter 0 has left it wherever it started, and
    // this release empties it instead of completing the set.
    session.Release(0);
    EXPECT_FALSE(level->IsComplete());
    EXPECT_FALSE(ButtonLit(0));
}

// ---- the second level ----

class FillMeters2Test : public ::testing::Test {
protected:
    FillMeters2Test() : session("fill_meters2") {}

    void SetUp() override {
        session.Load("FillMeters2");
        level = session.Find<FillMeters2Manager>();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 5));
        session.engine().Step(1);
    }
    FillMeters2Manager::MeterModel& Model() { return level->meterModel; }
    // Raises a phase on the button without moving a finger, so Canceled can arrive while a pressed
    // finger is still down.
    void Touch(TouchPhase phase) {
        game::Touchable& button = *level->ButtonOf();
        button.OnTouched.Raise(button, 0, phase, *button.pixels.front().Get());
    }
    void Press() { session.PressCell(fill_meters::BUTTON2.fromX, fill_meters::BUTTON2.fromY); }

    level_play::LevelSession session;
    FillMeters2Manager* level = nullptr;
};

TEST_F(FillMeters2Test, OneSurgeFromEmptyRaisesTheMeterByLessThanHalfAndTheDrainTakesItBack) {
    ASSERT_EQ(level->Meter()->Height(), 10);
    ASSERT_EQ(level->Meter()->Width(), 13);
    Press();
    float highest = 0;
    // 80 frames are 1.25 s, longer than the one-second surge. It therefore runs out while the
    // finger is still down: the state is Ended, yet the button stays lit until the release.
    for (int i = 0; i < 80; ++i) {
        session.engine().Step(1);
        highest = std::max(highest, Model().currentFillPercentage);
    }
    EXPECT_EQ(Model().state, FillMeters2Manager::MeterModelState::Ended);
    EXPECT_TRUE(level->ButtonOf()->ArePixelsOn());
    // The surge's 50 points less the drain all the while.
    EXPECT_GT(highest, 25);
    // With a steady drain of 20 points a second, the fill leaves 0 once the surge is faster than
    // that, at 0.1 s, and peaks when it drops back to 20, at 0.9 s. In between the surge gives 48
    // points and the drain takes 16, so the peak is about 32.
    EXPECT_LT(highest, 35);
    session.Release();
    EXPECT_FALSE(level->ButtonOf()->ArePixelsOn());
    ASSERT_TRUE(session.RunUntil([&] { return Model().currentFillPercentage == 0; }, 3));
    EXPECT_FALSE(level->IsComplete());
}

TEST_F(FillMeters2Test, LettingGoEndsTheSurgeAtOnceWhetherLiftedOrTakenAway) {
    for (LetGo how : {LetGo::Lift, LetGo::PlatformCancel, LetGo::CanceledPhase}) {
        SCOPED_TRACE(static_cast<int>(how));
        Press();
        // 0.3 s is well inside the one-second surge, so an end seen after this comes from the
        // release and not from the surge running out.
        session.engine().RunFor(0.3);
        ASSERT_EQ(Model().state, FillMeters2Manager::MeterModelState::Active);
        switch (how) {
            case LetGo::Lift: session.Release(); break;
            case LetGo::PlatformCancel: session.Cancel(); break;
            case LetGo::CanceledPhase:
                Touch(TouchPhase::Canceled);
                EXPECT_EQ(Model().state, FillMeters2Manager::MeterModelState::Ended);
                EXPECT_FALSE(level->ButtonOf()->ArePixelsOn());
                session.Release();
                break;
        }
        EXPECT_EQ(Model().state, FillMeters2Manager::MeterModelState::Ended);
        EXPECT_FALSE(level->ButtonOf()->ArePixelsOn());
        const float left = Model().currentFillPercentage;
        // Had the surge gone on, it would now add 60 points a second or more against a drain of
        // about 20, and the fill would rise. Falling over these 8 frames shows that it has
        // stopped.
        session.engine().Step(8);
        EXPECT_LT(Model().currentFillPercentage, left);
        // Long enough to drain what is left, so the next way starts from an empty meter.
        session.engine().RunFor(3);
    }
}

TEST(FillMeters2Win, TheMeterWinsTheFirstFrameItReadsFullHeldOrNot) {
    struct Case {
        const char* name;
        bool held;
    };
    for (const Case& c : {Case{"let go", false}, Case{"held", true}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a level of its own because a win is final: the state goes to Off and
        // later presses do nothing.
        level_play::LevelSession fresh("fill_meters2_win");
        fresh.Load("FillMeters2");
        auto* own = fresh.Find<FillMeters2Manager>();
        ASSERT_TRUE(fresh.RunUntil([&] { return own && own->IsLevelBuilt(); }, 5));
        fresh.engine().Step(1);
        if (c.held) fresh.PressCell(fill_meters::BUTTON2.fromX, fill_meters::BUTTON2.fromY);
        // For 10 rows the band starts at about 90.91. One frame of drain takes about 0.3 points
        // from 92, so the meter still reads full when that frame looks at it, even with no finger
        // on the button.
        own->meterModel.currentFillPercentage = 92;
        fresh.engine().Step(1);
        EXPECT_TRUE(own->IsComplete());
        EXPECT_EQ(own->meterModel.state, FillMeters2Manager::MeterModelState::Off);
        EXPECT_TRUE(own->ButtonOf()->ArePixelsOn());
        EXPECT_EQ(fresh.sound->Count("light_on"), 1);
        EXPECT_EQ(fresh.TriggerCount(TriggerType::LevelComplete), 1);
        if (c.held) fresh.Release();
    }
}

TEST_F(FillMeters2Test, ASlowFrameThatCarriesTheMeterOverTheFullBandStillWins) {
    Model().currentFillPercentage = 85;
    // Raised directly, so the surge begins with the long frame and not with a normal one before
    // it.
    Touch(TouchPhase::Began);
    // Half a second in one frame: the surge at its peak adds 50, the drain takes 10; 125 is kept at 100.
    session.engine().SetFrameStep(0.5);
    session.engine().Step(1);
    session.engine().SetFrameStep(level_play::FRAME);
    EXPECT_TRUE(level->IsComplete());
    // 100 would light 11 rows of 10 and not read full, so the winning fill must have been brought
    // back into the band.
    EXPECT_TRUE(FillMetersLevel::ReadsFull(Model().currentFillPercentage, 10));
    Touch(TouchPhase::Ended);
}

TEST_F(FillMeters2Test, AfterTheWinPressesDoNothingAndTheMeterKeepsItsFill) {
    fill_meters::Play2(session, *level);
    const float kept = Model().currentFillPercentage;
    const int presses = session.sound->Count("button_press");
    // One second would be a whole surge if the button still answered, and about 20 points of loss
    // if the drain still ran. An unchanged fill rules out both.
    session.HoldCell(fill_meters::BUTTON2.fromX, fill_meters::BUTTON2.fromY, 1);
    EXPECT_EQ(Model().currentFillPercentage, kept);
    EXPECT_EQ(Model().state, FillMeters2Manager::MeterModelState::Off);
    EXPECT_EQ(session.sound->Count("button_press"), presses);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

// ---- played through ----

enum class Way1 { OneFingerInTurn, AllThreeHeldFirst, TwoFingers };

class FillMeters1Playthrough : public ::testing::TestWithParam<Way1> {};

TEST_P(FillMeters1Playthrough, IsPlayedToTheNextSceneByHoldsAlone) {
    level_play::LevelSession session("fill_meters1_play");
    session.Load("FillMeters1");
    auto& level = level_play::WaitForBoard<FillMeters1Manager>(session);
    switch (GetParam()) {
        case Way1::AllThreeHeldFirst:
            // Every button held at once, for long: lit, but no win, and all let go empty at 100 %/s... or not.
            for (int i = 0; i < 3; ++i) {
                const game::CellRect cells = fill_meters::Button1(i);
                session.PressCell(cells.fromX, cells.fromY, i);
            }
            session.engine().RunFor(5);
            for (int i = 0; i < 3; ++i) session.Release(i);
            EXPECT_FALSE(level.IsComplete());
            session.engine().RunFor(level_play::SECONDS_BETWEEN_TAPS);
            // After the long hold this way is finished by the same play as the one-finger way, so
            // both end in the same checks.
            [[fallthrough]];
        case Way1::OneFingerInTurn: fill_meters::Play1(session, level); break;
        case Way1::TwoFingers: {
            // The two slow meters held together, each let go as it shows full; then the fast one.
            const game::CellRect a = fill_meters::Button1(0), b = fill_meters::Button1(1);
            session.PressCell(a.fromX, a.fromY, 0);
            session.PressCell(b.fromX, b.fromY, 1);
            bool downA = true, downB = true;
            // The condition does the playing as well as the waiting: it releases each finger when
            // its meter shows full. Meter 1 gets there first, at about 0.72 s, meter 0 at 1.8 s. A
            // kept meter goes on showing full, so the flags are needed to release each finger only
            // once.
            ASSERT_TRUE(session.RunUntil(
                [&] {
                    if (downB && fill_meters::ShowsFull(level, 1)) {
                        session.Release(1);
                        downB = false;
                    }
                    if (downA && fill_meters::ShowsFull(level, 0)) {
                        session.Release(0);
                        downA = false;
                    }
                    return !downA && !downB;
                },
                5));
            // Meters 0 and 1 are kept by now, so this last one completes the level.
            fill_meters::FillOne(session, level, 2);
            break;
        }
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "FillMeters1"));
}

// The lambda names each run after its way, so a failure report shows the way and not just an
// index.
INSTANTIATE_TEST_SUITE_P(Ways, FillMeters1Playthrough,
                         ::testing::Values(Way1::OneFingerInTurn, Way1::AllThreeHeldFirst, Way1::TwoFingers),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Way1::OneFingerInTurn: return std::string("OneFingerInTurn");
                                 case Way1::AllThreeHeldFirst: return std::string("AllThreeHeldFirst");
                                 default: return std::string("TwoFingers");
                             }
                         });

enum class Way2 { PumpingHolds, QuickTapsFirst };

class FillMeters2Playthrough : public ::testing::TestWithParam<Way2> {};

TEST_P(FillMeters2Playthrough, IsPlayedToTheNextSceneByPressesAlone) {
    level_play::LevelSession session("fill_meters2_play");
    session.Load("FillMeters2");
    auto& level = level_play::WaitForBoard<FillMeters2Manager>(session);
    if (GetParam() == Way2::QuickTapsFirst) {
        // Taps cut every surge short: twenty of them leave the meter nearly empty.
        for (int i = 0; i < 20; ++i) session.TapCell(fill_meters::BUTTON2.fromX, fill_meters::BUTTON2.fromY);
        EXPECT_FALSE(level.IsComplete());
        // A surge starts at speed 0 and has given only 1 point after 0.1 s, while the drain could
        // take 2 in that time. Short taps therefore do not add up, however many there are.
        EXPECT_LT(level.meterModel.currentFillPercentage, 10);
    }
    fill_meters::Play2(session, level);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "FillMeters2"));
}

INSTANTIATE_TEST_SUITE_P(Ways, FillMeters2Playthrough, ::testing::Values(Way2::PumpingHolds, Way2::QuickTapsFirst),
                         [](const auto& info) {
                             return std::string(info.param == Way2::PumpingHolds ? "PumpingHolds" : "QuickTapsFirst");
                         });

TEST(FillMetersOrder, NeitherLevelAsksForSeveralFingers) {
    level_play::LevelSession session("fill_meters_order");
    session.Load("FillMeters1");
    session.engine().Step(1);
    const auto& flows = game::AppManager::Instance->levelConfigManager->GetSceneFlows();
    // The scene names are copied out in flow order, so the checks on neighbours at the end can go
    // by position.
    std::vector<std::string> order;
    for (const auto& flow : flows) order.push_back(flow.Scene);
    for (const char* scene : {"FillMeters1", "FillMeters2"}) {
        const auto it = std::find_if(flows.begin(), flows.end(), [&](const auto& f) { return f.Scene == scene; });
        ASSERT_NE(it, flows.end()) << scene;
        EXPECT_FALSE(it->RequiresMultitouch) << scene;
    }
    // After the spinning plates and the tall tower, in that order.
    const auto at = std::find(order.begin(), order.end(), "SpinningPlates");
    // The checks below read up to three places after the found scene, so that place must still lie
    // inside the list.
    ASSERT_LT(at + 3, order.end());
    EXPECT_EQ(*(at + 1), "TallTower");
    EXPECT_EQ(*(at + 2), "FillMeters1");
    EXPECT_EQ(*(at + 3), "FillMeters2");
}

}  // namespace
