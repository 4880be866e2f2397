/*
 * Checks a level in which a counter runs from 1 to 9 and each of three buttons must be pressed
 * while its own number shows. The fixture only loads the scene; tests that need the buttons wait
 * for the board themselves. Most presses are raised directly on a button once the counter shows a
 * chosen number, while the tear-down test presses with a real finger. The playthroughs then take
 * the scene on to the next one, with or without a miss first.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/gestures/number_match_timer_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/number_match_solver.h"
#include "tests/support/playthrough.h"

using game::NumberMatchTimerManager;
using game::TouchPhase;
using game::TriggerType;

namespace {

class NumberMatchTest : public ::testing::Test {
protected:
    NumberMatchTest() : session("number_match") {}

    // Stops before the board is ready on purpose: the counter test has to see the very first
    // frame, and the others call WaitForButtons.
    void SetUp() override {
        session.Load("NumberMatchTimer");
        level = session.Find<NumberMatchTimerManager>();
        ASSERT_NE(level, nullptr);
    }
    void WaitForButtons() {
        ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 5));
    }
    // Valid only while the board stands, since the level's button list is empty before it is built
    // and again after the tear-down.
    game::Button& ButtonAt(int i) { return *level->Buttons()[static_cast<size_t>(i)].Get(); }
    /// A press handed straight to the level, as the button hands it on, while the counter shows `number`.
    void PressAt(int i, int number, TouchPhase phase = TouchPhase::Began) {
        // Thrown, not asserted: a failure here stops the test, not only this helper.
        if (!session.RunUntil([&] { return number_match::Shown(*level) == std::to_string(number); }, 10))
            throw std::runtime_error("the counter never showed " + std::to_string(number));
        // Nine numbers at a second each make a round of 9 s, so the ten-second limit covers any
        // number from 1 to 9. The press follows with no frame in between, while the number still
        // shows.
        PressNow(i, phase);
    }
    /// The same press at once, whatever the counter shows.
    void PressNow(int i, TouchPhase phase = TouchPhase::Began) {
        game::Button& button = ButtonAt(i);
        button.OnTouched.Raise(button, 0, phase, *button.pixels.front().Get());
    }
    // One character per button from left to right, X for lit, so a whole board compares as one
    // string such as "X.X".
    std::string Lit() {
        std::string lit;
        for (int i = 0; i < 3; ++i) lit += ButtonAt(i).ArePixelsOn() ? 'X' : '.';
        return lit;
    }

    level_play::LevelSession session;
    NumberMatchTimerManager* level = nullptr;
};

TEST_F(NumberMatchTest, TheCounterTicksOnTheFirstFrameThenOnceASecondAndWrapsFromNineToOne) {
    session.engine().Step(1);
    EXPECT_EQ(number_match::Shown(*level), "2");
    std::vector<double> ticks{session.now()};
    std::vector<std::string> numbers{"2"};
    // Looks at the counter after every frame and notes the time whenever the number changes. Ten
    // numbers give nine gaps and take the counter past its wrap from 9 to 1.
    while (ticks.size() < 10) {
        session.engine().Step(1);
        if (number_match::Shown(*level) != numbers.back()) {
            ticks.push_back(session.now());
            numbers.push_back(number_match::Shown(*level));
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "1", "2"}));
    // Each tick on the first frame at least a second after the one before.
    for (size_t i = 1; i < ticks.size(); ++i) {
        // A tick waits for the first frame at or after a full second, so a gap may exceed a second
        // by less than one frame. The 1e-9 allows for rounding in the summed time.
        EXPECT_GE(ticks[i] - ticks[i - 1], 1.0 - 1e-9);
        EXPECT_LT(ticks[i] - ticks[i - 1], 1.0 + level_play::FRAME);
    }
    // A frame of 2.5 seconds moves the counter on by one only.
    const int before = std::stoi(number_match::Shown(*level));
    session.engine().SetFrameStep(2.5);
    session.engine().Step(1);
    session.engine().SetFrameStep(level_play::FRAME);
    // `before % 9 + 1` is the next number with the wrap: 2 gives 3, and 9 gives 1. Counting each
    // elapsed second would have moved it by two.
    EXPECT_EQ(number_match::Shown(*level), std::to_string(before % 9 + 1));
}

TEST_F(NumberMatchTest, BuildsThreeButtonsLabelledThreeSevenAndTwoASecondIn) {
    WaitForButtons();
    ASSERT_EQ(level->Buttons().size(), 3u);
    const char* labels[] = {"3", "7", "2"};
    for (int i = 0; i < 3; ++i) {
        game::Button& button = ButtonAt(i);
        EXPECT_EQ(button.id, std::to_string(i));
        EXPECT_EQ(button.GetText()->text, labels[i]);
        EXPECT_EQ(button.pixels.size(), 16u);
        // The first and last pixels are opposite corners of a 4 by 4 square. Button 1 covers
        // columns 7 to 10, with one free column between neighbours.
        EXPECT_EQ(button.pixels.front()->x, 2 + 5 * i);
        EXPECT_EQ(button.pixels.front()->y, 8);
        EXPECT_EQ(button.pixels.back()->x, 5 + 5 * i);
        EXPECT_EQ(button.pixels.back()->y, 11);
    }
    EXPECT_EQ(Lit(), "...");
}

struct PressCase {
    const char* name;
    std::vector<std::pair<int, int>> presses;  // (button, counter)
    const char* lit;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in reports instead
// of its raw bytes.
void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }

// NumberMatchTest already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class NumberMatchPresses : public NumberMatchTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(NumberMatchPresses, AButtonLightsOnlyOnItsNumber) {
    WaitForButtons();
    // The presses wait for their numbers in the order given, going round again where needed. In
    // AWrongPressDarkensAll the board goes from "X.." on 3 to "X.X" on the following 2, then to
    // "..." when button 1, which wants 7, is pressed on 6.
    for (auto [button, number] : GetParam().presses) PressAt(button, number);
    EXPECT_EQ(Lit(), std::string(GetParam().lit));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberMatchPresses,
    ::testing::Values(PressCase{"SevenOnSevenLights", {{1, 7}}, ".X."},
                      PressCase{"SevenOnSixDoesNot", {{1, 6}}, "..."},
                      // A wrong press darkens every button, those already lit included.
                      PressCase{"AWrongPressDarkensAll", {{0, 3}, {2, 2}, {1, 6}}, "..."},
                      // A lit button never darkens anything, whatever the counter shows.
                      PressCase{"ALitButtonChangesNothing", {{0, 3}, {0, 5}, {0, 9}}, "X.."},
                      PressCase{"TwoOfThree", {{2, 2}, {0, 3}}, "X.X"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NumberMatchTest, OnlyTheBeginningOfAPressCounts) {
    WaitForButtons();
    PressAt(0, 3);
    for (TouchPhase phase : {TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Ended, TouchPhase::Canceled}) {
        // Both ways of counting by mistake would show: button 1 on its own 7 would light, and
        // button 2 on 5, which is not its number, would darken button 0.
        PressAt(1, 7, phase);
        PressAt(2, 5, phase);
    }
    EXPECT_EQ(Lit(), "X..");
}

TEST_F(NumberMatchTest, TheThirdRightPressWinsOnceAndLaterPressesDoNothing) {
    WaitForButtons();
    PressAt(0, 3);
    PressAt(1, 7);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    PressAt(2, 2);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // On the win's own number, which is not theirs: neither darkens anything.
    PressNow(1);
    PressNow(0);
    EXPECT_EQ(Lit(), "XXX");
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // The counter keeps running after the win.
    const std::string shown = number_match::Shown(*level);
    // 1.1 s holds at least one tick and at most two, so the number must differ and cannot have
    // come round to the same one.
    session.engine().RunFor(1.1);
    EXPECT_NE(number_match::Shown(*level), shown);
}

TEST_F(NumberMatchTest, AFingerHeldOnAButtonThroughTheTearDownReachesNothing) {
    WaitForButtons();
    PressAt(0, 3);
    PressAt(1, 7);
    // The last button is held down by a real finger when it wins, and stays down.
    ASSERT_TRUE(session.RunUntil([&] { return number_match::Shown(*level) == "2"; }, 10));
    const auto cell = number_match::ButtonCell(2);
    session.PressCell(cell[0], cell[1]);
    ASSERT_TRUE(level->IsComplete());
    const engine::Ref<game::Button> held = &ButtonAt(2);
    int touches = 0;
    struct Counter {
        int* n;
        void On(game::Touchable&, int, TouchPhase, game::PixelScript&) { ++*n; }
    } counter{&touches};
    // The handler points at a local counter, so it has to come off again before the test ends if
    // the button still exists by then.
    held->OnTouched.Add(game::Touched::Bind<&Counter::On>(&counter));
    ASSERT_TRUE(session.RunUntil([&] { return level->Buttons().empty(); }, 5)) << session.LogTail();
    // Touches up to the removal are allowed, because the finger rests on a live button. Only what
    // arrives after this point counts against the level.
    const int touchesAtRemoval = touches;
    const int buttonLinesAtRemoval = session.log.sink().Count("Button touch: Moved");
    // The finger slides about on the cells where the button was, then lifts.
    const engine::Vector2 at = session.CellOnScreen(cell[0], cell[1]);
    for (int i = 0; i < 4; ++i) {
        // The offset switches between 0 and 6 across, so each drag really moves the finger instead
        // of leaving it at rest.
        session.DragTo(at + engine::Vector2{static_cast<float>(6 * (i % 2)), 4}, 8);
        session.engine().RunFor(0.25);
    }
    session.Release();
    EXPECT_EQ(touches, touchesAtRemoval);
    EXPECT_EQ(session.log.sink().Count("Button touch: Moved"), buttonLinesAtRemoval);
    if (held) held->OnTouched.Remove(game::Touched::Bind<&Counter::On>(&counter));
    EXPECT_FALSE(session.Ground().GetPixel(cell[0], cell[1])->isTouchable);
}

// ---- played through ----

class NumberMatchPlaythrough : public ::testing::TestWithParam<bool> {};

TEST_P(NumberMatchPlaythrough, IsPlayedToTheNextSceneByWatchingTheCounter) {
    const bool missesFirst = GetParam();
    level_play::LevelSession session("number_match_play");
    session.Load("NumberMatchTimer");
    auto& level = level_play::WaitForBoard<NumberMatchTimerManager>(session);
    if (missesFirst) {
        // The 3 on time, then the 7 a number late: both go dark again.
        number_match::PressOn(session, level, 0, "3");
        // Button 1 wants 7, so pressing it on 8 is a miss that also darkens button 0, lit just
        // before. The level must still be winnable from there.
        number_match::PressOn(session, level, 1, "8");
        for (const auto& button : level.Buttons()) EXPECT_FALSE(button->ArePixelsOn());
    }
    number_match::Play(session, level);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "NumberMatchTimer"));
}

// The bool says whether a miss comes first; the lambda turns it into a readable test name.
INSTANTIATE_TEST_SUITE_P(Ways, NumberMatchPlaythrough, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "AfterAMiss" : "RightAway"); });

}  // namespace
