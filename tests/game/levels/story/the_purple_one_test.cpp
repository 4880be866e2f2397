// The purple one played by touches: the verdict each answer reports, the way
// the script leads from stage to stage, and the last stage answered only by
// two fingers held on red and blue at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/screen/object_animations.h"
#include "tests/support/level_session.h"
#include "tests/support/the_purple_one_solver.h"

namespace {

using game::TriggerType;
using the_purple_one::Colors;
using Level = game::ThePurpleOneManager;

int Raised(level_play::LevelSession& s, const std::vector<std::string>& words) {
    return s.TriggerCount(TriggerType::LevelCustom, words);
}

struct QuizCase {
    const char* name;
    std::vector<Colors> taps;  // one per question stage, in order
    std::vector<std::vector<std::string>> reported;
    const char* ending;
};

class PurpleQuiz : public ::testing::TestWithParam<QuizCase> {};

TEST_P(PurpleQuiz, ReportsEachAnswerAndEndsHappyOnlyWithoutAWrongOne) {
    const QuizCase& c = GetParam();
    level_play::LevelSession session("purple_quiz");
    session.Load("ThePurpleOne");
    Level& level = the_purple_one::WaitForLevel(session);
    for (Colors color : c.taps) {
        the_purple_one::WaitForStage(session, level);
        the_purple_one::Tap(session, color);
    }
    for (const auto& words : c.reported) EXPECT_EQ(Raised(session, words), 1) << words[0] << " " << words[1];
    const std::string last = the_purple_one::WaitForStage(session, level);
    EXPECT_EQ(last.rfind(Level::LAST_STAGE_PREFIX, 0), 0u) << last;
    the_purple_one::HoldRedAndBlue(session);
    EXPECT_EQ(Raised(session, {c.ending}), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0) << "the level ends on its own word only";
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != "ThePurpleOne"; }, 30))
        << session.LogTail();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PurpleQuiz,
    ::testing::Values(
        QuizCase{"AllRight", {Colors::Red, Colors::Green}, {{"ButtonSet1", "IsRed"}, {"ButtonSet2Passed", "IsGreen"}},
                 "LevelCompleteHappy"},
        QuizCase{"GreenForRed", {Colors::Green, Colors::Red}, {{"ButtonSet1", "IsNotRed"}, {"ButtonSet2Failed", "IsRed"}},
                 "LevelCompleteMeh"},
        QuizCase{"RedForGreen", {Colors::Red, Colors::Red}, {{"ButtonSet1", "IsRed"}, {"ButtonSet2Passed", "IsNotGreen"}},
                 "LevelCompleteMeh"},
        QuizCase{"BlueTwice", {Colors::Blue, Colors::Blue}, {{"ButtonSet1", "IsNotRed"}, {"ButtonSet2Failed", "IsNotRed"}},
                 "LevelCompleteMeh"}),
    [](const ::testing::TestParamInfo<QuizCase>& info) { return info.param.name; });

TEST(PurpleOne, TheNextStageStandsOnTheCellsTheAnswerLeft) {
    level_play::LevelSession session("purple_next_stage");
    session.Load("ThePurpleOne");
    Level& level = the_purple_one::WaitForLevel(session);
    the_purple_one::WaitForStage(session, level);
    // A script may show the next stage the moment it hears the answer, inside the answer's call.
    auto* bus = game::AppManager::Instance->eventManager;
    const game::TriggerCreated showAtOnce(bus, [](void* b, TriggerType type, const std::vector<std::string>& words) {
        if (type == TriggerType::LevelCustom && !words.empty() && words[0] == "ButtonSet1")
            static_cast<game::EventManager*>(b)->StartAction("ShowColorsButtonSet2Passed");
    });
    bus->OnTriggerCreated.Add(showAtOnce);
    the_purple_one::Tap(session, Colors::Red);
    bus->OnTriggerCreated.Remove(showAtOnce);
    EXPECT_EQ(Raised(session, {"ButtonSet1", "IsRed"}), 1);
    // The tap's frame and the guard after it have passed; the script has not shown the stage again yet.
    EXPECT_EQ(level.stage, Level::BUTTON_SET_2_PASSED.text);
    ASSERT_EQ(level.Buttons().size(), 3u);
    ASSERT_TRUE(level_play::WaitForGrowth(session, level));
    // Every pixel of the new stage is grown in and takes touches: nothing of the old stage's removal is left on it.
    for (const auto& button : level.Buttons()) {
        for (const auto& pixel : button->pixels) {
            EXPECT_TRUE(pixel->isTouchable) << button->id;
            const auto* scale = pixel->GetComponent<game::ScaleAnimation>();
            ASSERT_NE(scale, nullptr);
            EXPECT_EQ(pixel->transform().localScale(), scale->onScale) << button->id;
        }
    }
    the_purple_one::Tap(session, Colors::Green);
    EXPECT_EQ(Raised(session, {"ButtonSet2Passed", "IsGreen"}), 1);
}

TEST(PurpleOne, AQuestionTakesOnlyATouchThatBeginsOnIt) {
    level_play::LevelSession session("purple_slide");
    session.Load("ThePurpleOne");
    Level& level = the_purple_one::WaitForLevel(session);
    the_purple_one::WaitForStage(session, level);
    // Down on an empty cell, then slid across red and left resting there.
    session.PressCell(8, 8);
    session.DragTo(session.CellOnScreen(3, 3), 8);
    session.engine().RunFor(0.5);
    session.Release();
    session.engine().RunFor(0.5);
    EXPECT_EQ(level.stage, Level::BUTTON_SET_1.text);
    EXPECT_EQ(Raised(session, {"ButtonSet1", "IsRed"}), 0);
}

// Two fingers in the last stage, in the orders a player may use.
struct HoldCase {
    const char* name;
    // "red", "blue", "green": a finger of its own comes down on it; "lift red", "cancel red", "lift blue";
    // "red finger to blue", "red finger off", "blue finger to red", "green finger to red": that finger slides.
    std::vector<std::string> steps;
    bool answers;
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class PurpleLastStage : public ::testing::TestWithParam<HoldCase> {};

TEST_P(PurpleLastStage, AnswersOnlyWhileRedAndBlueAreHeldTogether) {
    const HoldCase& c = GetParam();
    level_play::LevelSession session("purple_last");
    session.Load("ThePurpleOne");
    Level& level = the_purple_one::WaitForLevel(session);
    the_purple_one::WaitForStage(session, level);
    the_purple_one::Tap(session, Colors::Red);
    the_purple_one::WaitForStage(session, level);
    // "held red": a finger rests on red from the second stage's answer on, so it never begins on the last stage.
    bool redFromBefore = !c.steps.empty() && c.steps.front() == "held red";
    if (redFromBefore) {
        session.PressCell(3, 3, 0);  // answers the green question wrongly, and stays
    } else {
        the_purple_one::Tap(session, Colors::Green);
    }
    ASSERT_EQ(the_purple_one::WaitForStage(session, level).rfind(Level::LAST_STAGE_PREFIX, 0), 0u);

    for (const std::string& step : c.steps) {
        if (step == "red") session.PressCell(3, 3, 0);
        else if (step == "blue") session.PressCell(3, 12, 1);
        else if (step == "green") session.PressCell(12, 3, 2);
        else if (step == "lift red") session.Release(0);
        else if (step == "cancel red") session.Cancel(0);
        else if (step == "lift blue") session.Release(1);
        else if (step == "red finger to blue") session.DragTo(session.CellOnScreen(3, 12), 8, 0);
        else if (step == "red finger off") session.DragTo(session.CellOnScreen(8, 8), 8, 0);
        else if (step == "blue finger to red") session.DragTo(session.CellOnScreen(3, 3), 8, 1);
        else if (step == "green finger to red") session.DragTo(session.CellOnScreen(3, 3), 8, 2);
        else if (step != "held red") ADD_FAILURE() << "no such step: " << step;
        session.engine().RunFor(0.3);
    }
    const std::string ending = redFromBefore ? "LevelCompleteMeh" : "LevelCompleteHappy";
    EXPECT_EQ(level.IsSolved(), c.answers);
    EXPECT_EQ(Raised(session, {ending}), c.answers ? 1 : 0);
    // More fingers after the answer raise nothing more.
    if (c.answers) {
        session.PressCell(3, 3, 2);
        session.engine().RunFor(0.3);
        EXPECT_EQ(Raised(session, {ending}), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holds, PurpleLastStage,
    ::testing::Values(HoldCase{"RedThenBlue", {"red", "blue"}, true}, HoldCase{"BlueThenRed", {"blue", "red"}, true},
                      HoldCase{"RedLiftedBeforeBlue", {"red", "lift red", "blue"}, false},
                      HoldCase{"RedCanceledBeforeBlue", {"red", "cancel red", "blue"}, false},
                      HoldCase{"BlueLiftedThenRed", {"blue", "lift blue", "red"}, false},
                      // Only a finger that comes down on a button presses it: one resting on its cells
                      // before it came, or sliding onto it, does not; sliding off it does not let go.
                      HoldCase{"RedRestingFromBeforeThenBlue", {"held red", "blue"}, false},
                      HoldCase{"OneFingerSlidFromRedOntoBlue", {"red", "red finger to blue"}, false},
                      HoldCase{"OneFingerSlidFromBlueOntoRed", {"blue", "blue finger to red"}, false},
                      HoldCase{"AFingerSlidOntoRedThenBlue", {"green", "green finger to red", "blue"}, false},
                      HoldCase{"RedSlidOffItThenBlue", {"red", "red finger off", "blue"}, true}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

TEST(PurpleOne, ATearDownBeforeAnyStageRemovesNothing) {
    level_play::LevelSession session("purple_early_teardown");
    session.Load("ThePurpleOne");
    Level& level = the_purple_one::WaitForLevel(session);
    session.engine().Step(2);
    game::AppManager::Instance->eventManager->StartAction("DestroyLevel");
    ASSERT_TRUE(session.RunUntil([&] { return level.IsLevelTornDown(); }, 2)) << session.LogTail();
    EXPECT_TRUE(level.Buttons().empty());
}

}  // namespace
