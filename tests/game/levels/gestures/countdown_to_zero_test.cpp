/*
 * Checks a level whose button counts down and must be pressed as near to zero as possible. The
 * first tests feed seconds straight into CounterText and Verdict; the others load the real scene
 * and run it frame by frame on the session's clock. The fixture waits until the button can be
 * pressed, then its tests shift countdownStartedAt so that a press lands at a chosen distance from
 * zero. They judge the outcome by the recorded lines, isCounterEnabled and the LevelComplete
 * count. The parameterized suites build their own sessions, one to press at several frame rates,
 * one to miss first and then win. A recorder has to exist before the press whose verdict it should
 * count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/gestures/countdown_to_zero_manager.h"
#include "game/screen/backdrop.h"
#include "tests/support/countdown_solver.h"
#include "tests/support/hello_mr_quarn_solver.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"

using game::CountdownToZeroManager;
using game::TriggerType;

namespace {

// ---- the rules on their own ----

struct TextCase {
    // Goes negative once zero is passed, since the count runs on for a moment after it.
    float secondsLeft;
    const char* shown;
};

TEST(CountdownRules, TheButtonCountsTenToSevenThenHidesTheLastSixSeconds) {
    // Only the first element names its type. The list's element type is deduced from it, and the
    // bare braces after it are converted to that type.
    for (const TextCase& c : {TextCase{9.99f, "10"}, {9.0f, "10"}, {8.99f, "9"}, {7.0f, "8"}, {6.99f, "7"},
                              {6.0f, "7"}, {5.99f, "?"}, {0.5f, "?"}, {0, "?"}, {-0.99f, "?"}}) {
        EXPECT_EQ(CountdownToZeroManager::CounterText(c.secondsLeft), c.shown) << c.secondsLeft << " s left";
    }
}

struct VerdictCase {
    float secondsLeft;
    const char* face;
    const char* text;
};

// The cases pin both edges of each verdict: 0.2 s still wins and 0.25 s is too early, with the
// same distance past zero being too late. Only the early and winning texts carry the time, with
// two decimals and its sign, which is why 0.006 reads as "0.01".
TEST(CountdownRules, APressIsJudgedByItsDistanceFromZero) {
    const VerdictCase cases[] = {
        {0.15f, "Smile", "You did it!\n\n0.15 seconds left"},
        {-0.15f, "Smile", "You did it!\n\n-0.15 seconds left"},
        {0.2f, "Smile", "You did it!\n\n0.20 seconds left"},
        {0.25f, "Meh", "Too early\n\n0.25 seconds left"},
        {3.5f, "Meh", "Too early\n\n3.50 seconds left"},
        {-0.25f, "Meh", "Too late"},
        {-1.0f, "Meh", "Too late"},
        // A float clock never stops on an exact zero: within 0.005 s is perfect, either side.
        {0, "Shock", "Oh wow - perfect!"},
        {0.004f, "Shock", "Oh wow - perfect!"},
        {-0.004f, "Shock", "Oh wow - perfect!"},
        {0.006f, "Smile", "You did it!\n\n0.01 seconds left"},
    };
    for (const VerdictCase& c : cases) {
        const game::ScreenChange verdict = CountdownToZeroManager::Verdict(c.secondsLeft);
        EXPECT_EQ(verdict.FaceType, c.face) << c.secondsLeft << " s left";
        EXPECT_EQ(verdict.Text, c.text) << c.secondsLeft << " s left";
        EXPECT_TRUE(verdict.IsCustom);
    }
}

// ---- the real scene ----

class CountdownTest : public ::testing::Test {
protected:
    CountdownTest() : session("countdown") {}

    void SetUp() override {
        session.Load("CountdownToZero");
        level = session.Find<CountdownToZeroManager>();
        ASSERT_NE(level, nullptr);
        // Recording starts before the level is built, so a test's line counts include whatever the
        // level says while it sets itself up.
        lines = std::make_unique<level_play::ScreenChangeRecorder>();
        ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 12));
        // Taken before the wait for the button to grow, because the countdown starts at this
        // moment and not when the button becomes pressable.
        builtAt = session.now();
        // The button grows out of the floor for half a second before it can be pressed.
        ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 1));
    }

    /// Starts the running countdown again so that the next frame's press comes `secondsLeft` before zero.
    void AimNextFrameAt(float secondsLeft) {
        // Seconds left are COUNTDOWN_FROM minus the time since countdownStartedAt. Solved for the
        // start, with the clock one frame further on, this makes exactly secondsLeft remain in the
        // next frame. For 0.25 the start is set so that COUNTDOWN_FROM - 0.25 seconds have passed
        // by then. The press has to follow at once, since every extra frame in between takes one
        // frame off the aim.
        level->countdownStartedAt = session.now() + level_play::FRAME - CountdownToZeroManager::COUNTDOWN_FROM + secondsLeft;
    }
    /// A press handed to the button as the ground hands it on, in the next frame.
    void PressNextFrame() {
        // The press takes one frame and the release another, so on return the clock stands one
        // frame after the verdict.
        session.PressCell(countdown::BUTTON_X, countdown::BUTTON_Y);
        session.Release();
    }
    std::string Shown() const { return countdown::Shown(*level); }
    // The text of the newest custom line, or an empty string if there is none yet. It tells what
    // was last requested, not what is on screen now.
    std::string LastVerdict() const {
        const auto custom = lines->CustomLines();
        return custom.empty() ? "" : custom.back().Text;
    }

    level_play::LevelSession session;
    CountdownToZeroManager* level = nullptr;
    // Declared after the session, so it is destroyed before the session it records.
    std::unique_ptr<level_play::ScreenChangeRecorder> lines;
    double builtAt = 0;
};

TEST_F(CountdownTest, NineSecondsInTheButtonComesAndCountsDownFromTen) {
    EXPECT_NEAR(builtAt, 9.0, 2 * level_play::FRAME);
    game::Button* button = level->CountdownButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->id, "btn");
    // Columns 4 to 11 are eight wide, and eight rows of them make the 64 pixels.
    EXPECT_EQ(button->pixels.size(), 64u);
    EXPECT_EQ(button->pixels.front()->x, 4);
    EXPECT_EQ(button->pixels.back()->x, 11);
    EXPECT_TRUE(level->isCounterEnabled);
    // The count has been running since the level was built, so part of its first second is already
    // gone here. The button still reads "10" because less than a full second has passed.
    EXPECT_NEAR(level->countdownStartedAt, builtAt, 2 * level_play::FRAME);
    EXPECT_EQ(Shown(), "10");

    // The shown number follows the clock: 7 is the last, then "?" for the last six seconds.
    ASSERT_TRUE(session.RunUntil([&] { return Shown() == "7"; }, 4));
    // "7" appears as soon as fewer than 7 seconds remain, about three seconds into the count.
    EXPECT_NEAR(session.now() - level->countdownStartedAt, 2.99, 2 * level_play::FRAME);
    ASSERT_TRUE(session.RunUntil([&] { return Shown() == "?"; }, 2));
    // counter holds the seconds left; "?" takes over just below 6.
    EXPECT_NEAR(level->counter, 6.0f, 2 * level_play::FRAME);
}

TEST_F(CountdownTest, AnEarlyPressSaysHowEarlyAndCountsAgainThreeSecondsLater) {
    AimNextFrameAt(0.25f);
    PressNextFrame();
    EXPECT_FALSE(level->isCounterEnabled);
    EXPECT_EQ(LastVerdict(), "Too early\n\n0.25 seconds left");
    EXPECT_EQ(lines->CustomLines().back().FaceType, "Meh");
    // Holds the start that AimNextFrameAt set, not the moment of the press. The press came
    // COUNTDOWN_FROM - 0.25 seconds after it, and the expected pause below is measured from there.
    // It must be read before the restart overwrites countdownStartedAt.
    const double pressedAt = level->countdownStartedAt;
    ASSERT_TRUE(session.RunUntil([&] { return level->isCounterEnabled; }, 4));
    EXPECT_NEAR(session.now() - (pressedAt + CountdownToZeroManager::COUNTDOWN_FROM - 0.25),
                CountdownToZeroManager::EARLY_PAUSE_SECONDS, 3 * level_play::FRAME);
    // The wait above ends in the very frame the counter is switched on again; one more frame lets
    // the button's text follow.
    session.engine().Step(1);
    EXPECT_EQ(Shown(), "10");
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

TEST_F(CountdownTest, WithoutAPressTheCountStopsASecondPastZeroAsTooLateAndRestartsTwoSecondsLater) {
    const double startedAt = level->countdownStartedAt;
    ASSERT_TRUE(session.RunUntil([&] { return !level->isCounterEnabled; }, 12));
    // The count runs one second past zero before it gives up, leaving room for a press that is
    // slightly late but still wins.
    EXPECT_NEAR(session.now() - startedAt, CountdownToZeroManager::COUNTDOWN_FROM + 1, 2 * level_play::FRAME);
    EXPECT_EQ(LastVerdict(), "Too late");
    const double stoppedAt = session.now();
    ASSERT_TRUE(session.RunUntil([&] { return level->isCounterEnabled; }, 3));
    EXPECT_NEAR(session.now() - stoppedAt, CountdownToZeroManager::LATE_PAUSE_SECONDS, 2 * level_play::FRAME);
    // Running out gives a single verdict, and the restart adds no line of its own.
    EXPECT_EQ(lines->CustomLines().size(), 1u);
}

// The first press comes one second early. The four that follow, a little over 0.3 s apart, reach
// past the moment that would have been zero, yet all fall within the early pause.
TEST_F(CountdownTest, PressesDuringAVerdictStartNoSecondVerdict) {
    AimNextFrameAt(1.0f);
    PressNextFrame();
    ASSERT_EQ(lines->CustomLines().size(), 1u);
    // Pressed again and again while the verdict is up, once right on what would be zero.
    for (int i = 0; i < 4; ++i) {
        session.engine().RunFor(0.3);
        PressNextFrame();
    }
    EXPECT_EQ(lines->CustomLines().size(), 1u);
    EXPECT_EQ(LastVerdict(), "Too early\n\n1.00 seconds left");
    // One restart, and the new count is not stopped by a pending second verdict.
    ASSERT_TRUE(session.RunUntil([&] { return level->isCounterEnabled; }, 3));
    const double restartedAt = level->countdownStartedAt;
    // Long enough to expose a leftover restart: one queued by the last extra press would come
    // little more than a second after the real one and move countdownStartedAt. It is also too
    // short for the new count to run out by itself.
    session.engine().RunFor(4);
    EXPECT_TRUE(level->isCounterEnabled);
    EXPECT_EQ(level->countdownStartedAt, restartedAt);
    EXPECT_EQ(lines->CustomLines().size(), 1u);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

TEST_F(CountdownTest, AStopWithinFiveThousandthsOfZeroIsPerfect) {
    AimNextFrameAt(0.003f);
    PressNextFrame();
    ASSERT_EQ(lines->CustomLines().size(), 1u);
    EXPECT_EQ(lines->CustomLines().back().FaceType, "Shock");
    EXPECT_EQ(LastVerdict(), "Oh wow - perfect!");
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

TEST_F(CountdownTest, AWinningPressIsRecordedAsFinishedAndMovesOnThreeAndAHalfSecondsLater) {
    AimNextFrameAt(-0.15f);
    PressNextFrame();
    // The verdict came in the press's frame, one before the release's.
    const double wonAt = session.now() - level_play::FRAME;
    EXPECT_EQ(LastVerdict(), "You did it!\n\n-0.15 seconds left");
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // The finish is saved at once, as for a level whose script sends "DestroyLevel".
    const auto saved = session.SavedRecord();
    ASSERT_EQ(saved.status, game::StorageService::Loaded::Status::Loaded) << saved.error;
    const game::AppDataLevel* played = level_play::PlayedLevel(saved.data, "CountdownToZero");
    ASSERT_NE(played, nullptr);
    // Tests that the value is present before reading it; an empty string would not count as
    // finished either.
    EXPECT_TRUE(played->finishedAtString && !played->finishedAtString->empty());

    // More presses are not heard; the button goes away.
    PressNextFrame();
    EXPECT_EQ(lines->CustomLines().size(), 1u);
    session.engine().RunFor(1);
    // The lookup gives null once the button has been taken down.
    EXPECT_EQ(level->CountdownButton(), nullptr);

    // Asked of the level configuration, so the test holds if the order of levels changes.
    const std::string next = game::AppManager::Instance->levelConfigManager->GetNextScene("CountdownToZero");
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() == next; }, 8)) << session.LogTail();
    // Only the lower bound is checked here; the limit of the wait above serves as the upper one.
    EXPECT_GE(session.now() - wonAt, CountdownToZeroManager::WIN_PAUSE_SECONDS);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

// The way home stays open while the win's verdict is up: a hold of the menu button that counts down
// during the pause leads to the title, as in every other level, not on to the next level.
TEST_F(CountdownTest, AMenuHoldDuringTheWinsPauseLeadsToTheTitle) {
    AimNextFrameAt(0.1f);
    PressNextFrame();
    ASSERT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    const double wonAt = session.now();
    session.PressAt(hello_mr_quarn::MenuButtonOnScreen(session));
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != "CountdownToZero"; }, 8));
    // The button stays held until the scene has changed, because letting go earlier would break
    // off the menu's countdown.
    session.Release();
    EXPECT_EQ(session.engine().activeSceneName(), game::BackdropMenu::TITLE_SCREEN) << session.LogTail();
    EXPECT_LT(session.now() - wonAt, CountdownToZeroManager::WIN_PAUSE_SECONDS + 1.5);
    // The end of the win's pause must not try to leave a scene that the menu is already leaving.
    EXPECT_FALSE(session.log.sink().Contains("The scene is already being left"));
}

// "Perfect" can be had at a steady frame rate: the press in the frame nearest zero is perfect, the
// one a frame before it only a win.
struct PerfectCase {
    double frameSeconds;
    // How many frames before the one nearest zero the press comes; 0 is the nearest frame itself.
    int framesEarly;
    const char* face;
};
// GoogleTest calls this to describe the parameter in its messages.
void PrintTo(const PerfectCase& c, std::ostream* out) { *out << 1 / c.frameSeconds << " fps, " << c.framesEarly << " early"; }

class CountdownPerfect : public ::testing::TestWithParam<PerfectCase> {};

TEST_P(CountdownPerfect, ThePressInTheFrameNearestZeroIsPerfect) {
    const PerfectCase& c = GetParam();
    level_play::LevelSession session("countdown-perfect");
    // Set before loading, so the build, the start of the count and the press all fall on frames of
    // the tested length.
    session.engine().SetFrameStep(c.frameSeconds);
    session.Load("CountdownToZero");
    auto& level = level_play::WaitForBoard<CountdownToZeroManager>(session);
    level_play::ScreenChangeRecorder lines;
    const double zeroAt = level.countdownStartedAt + CountdownToZeroManager::COUNTDOWN_FROM;
    // Rounding picks the frame closest to zero, at most half a frame off. A press one frame
    // earlier is then 0.5 to 1.5 frames early: at least 8 ms at 60 fps, outside the 5 ms that
    // count as perfect, and at most 75 ms at 20 fps, well inside the 0.2 s that win.
    const long nearest = std::lround((zeroAt - session.now()) / c.frameSeconds);
    // PressCell runs a frame itself, so the loop below stops one frame short of this time. Its
    // 1e-9 keeps rounding in the summed frame times from adding a step.
    const double pressAt = session.now() + static_cast<double>(nearest - c.framesEarly) * c.frameSeconds;
    // The press comes down in the frame at pressAt.
    while (session.now() + c.frameSeconds < pressAt - 1e-9) session.engine().Step(1);
    session.PressCell(countdown::BUTTON_X, countdown::BUTTON_Y);
    session.Release();
    ASSERT_EQ(lines.CustomLines().size(), 1u);
    EXPECT_EQ(lines.CustomLines().back().FaceType, c.face) << lines.CustomLines().back().Text;
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    session.engine().SetFrameStep(level_play::FRAME);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, CountdownPerfect,
                         ::testing::Values(PerfectCase{1.0 / 64, 0, "Shock"}, PerfectCase{1.0 / 60, 0, "Shock"},
                                           PerfectCase{1.0 / 30, 0, "Shock"}, PerfectCase{1.0 / 20, 0, "Shock"},
                                           PerfectCase{1.0 / 60, 1, "Smile"}, PerfectCase{1.0 / 20, 1, "Smile"}),
                         [](const auto& info) {
                             // Adding 0.5 before the cut to int rounds the rate, as 1 / (1.0 / 60)
                             // need not come out as exactly 60. The suffix keeps names unique
                             // where a rate occurs twice.
                             return std::to_string(static_cast<int>(1 / info.param.frameSeconds + 0.5)) + "fps" +
                                    (info.param.framesEarly ? "AFrameEarly" : "");
                         });

// ---- played through by touches alone ----

struct PlayCase {
    const char* name;
    // A negative value presses after zero: -0.5 is half a second late.
    std::vector<double> missesBeforeWin;  // seconds before zero of each losing press; NAN: no press
};

class CountdownPlaythrough : public ::testing::TestWithParam<PlayCase> {};

TEST_P(CountdownPlaythrough, WatchingTheButtonAndCountingWinsAndMovesOn) {
    level_play::LevelSession session("countdown-play");
    session.Load("CountdownToZero");
    auto& level = level_play::WaitForBoard<CountdownToZeroManager>(session);
    level_play::ScreenChangeRecorder lines;
    for (double miss : GetParam().missesBeforeWin) {
        // NAN compares unequal even to itself, so it has to be recognised with isnan.
        if (std::isnan(miss)) {
            // Without a press the count ends one second past zero, which fits within this limit.
            ASSERT_TRUE(session.RunUntil([&] { return !level.isCounterEnabled; }, 15));
        } else {
            countdown::PressBeforeZero(session, level, miss);
        }
        ASSERT_FALSE(lines.CustomLines().empty());
        EXPECT_EQ(lines.CustomLines().back().FaceType, "Meh") << lines.CustomLines().back().Text;
        EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    }
    // The loop does not wait for the restart, so after a count that ran out this begins while the
    // counter is still off.
    countdown::Play(session, level);
    // One line for each miss and one for the win, so no attempt was judged twice.
    ASSERT_EQ(lines.CustomLines().size(), GetParam().missesBeforeWin.size() + 1);
    EXPECT_EQ(lines.CustomLines().back().FaceType, "Smile") << lines.CustomLines().back().Text;
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    const std::string next = game::AppManager::Instance->levelConfigManager->GetNextScene("CountdownToZero");
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() == next; }, 8)) << session.LogTail();
    EXPECT_TRUE(session.log.sink().Contains("wiping screens"));
}

INSTANTIATE_TEST_SUITE_P(Ways, CountdownPlaythrough,
                         ::testing::Values(PlayCase{"RightAway", {}},
                                           PlayCase{"AfterAnEarlyAndALatePress", {1.5, -0.5}},
                                           PlayCase{"AfterLettingOneCountRunOut", {NAN}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
