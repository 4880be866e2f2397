// The social dialogs played by touches: the buttons come when the script asks,
// an answer takes its pair away, is saved at once and reported; what was never
// asked keeps what the save held.

#include <gtest/gtest.h>

#include <string>

#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "tests/support/analytics_outbox.h"
#include "tests/support/level_session.h"
#include "tests/support/social_dialog_solver.h"

namespace {

using game::SocialDialog2Manager;
using game::TriggerType;

// Counts the custom triggers raised with exactly this word since the session began recording, so a
// result of 1 also rules out a second report.
int Raised(level_play::LevelSession& s, const game::LevelWord& word) {
    return s.TriggerCount(TriggerType::LevelCustom, {word.text});
}

// Follows the single button from its appearance to the next scene. The checks after the touch run
// before any further waiting, so they hold the dialog to reacting at once.
TEST(SocialDialogName, OkGoesAtOnceIsReportedAndTheDialogMovesOn) {
    level_play::LevelSession session("social_name");
    session.Load("_SocialDialog1");
    game::Button* ok = social_dialog::WaitForButton(session, game::SocialDialog1Manager::ENTER_BUTTON_ID);
    ASSERT_NE(ok, nullptr) << session.LogTail();
    EXPECT_EQ(ok->GetText()->text, "OK");
    social_dialog::PlayName(session);
    EXPECT_EQ(Raised(session, game::SocialDialog1Manager::TRIED_ENTER_NAME), 1);
    // The button is gone from here on, so ok must not be used after the touch.
    EXPECT_TRUE(session.Find<game::AbstractLevelManager>()->Buttons().empty()) << "the button went with the touch";
    EXPECT_TRUE(session.log.sink().ContainsPart("EnterNameButtonTapped: "));
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != "_SocialDialog1"; }, 30))
        << session.LogTail();
}

// The name becomes part of the test's name, where only letters, digits and underscores may stand.
struct AnswerCase {
    const char* name;
    bool sympathy;
    bool forgive;
};

class SocialDialogAnswers : public ::testing::TestWithParam<AnswerCase> {};

// The answers are given one at a time and the save is read after each, so an answer written late,
// or written to the wrong question, shows up at the step where it happens.
TEST_P(SocialDialogAnswers, AreSavedAsGivenAndTheDialogMovesOn) {
    const AnswerCase& c = GetParam();
    level_play::LevelSession session("social_answers");
    session.Load("_SocialDialog2");
    // The opposite of each answer in the save beforehand: only a real answer may change it.
    game::AppData& data = game::AppManager::Instance->gameDataManager->appData;
    data.humanShowedWompySympathy = !c.sympathy;
    data.humanForgaveWompy = !c.forgive;

    social_dialog::Answer(session, c.sympathy ? SocialDialog2Manager::ITS_OK_ID : SocialDialog2Manager::I_DONT_CARE_ID);
    // One touch, one report: an answer taken twice would count 2.
    EXPECT_EQ(Raised(session, c.sympathy ? SocialDialog2Manager::DID_SHOW_SYMPATHY
                                         : SocialDialog2Manager::DIDNT_SHOW_SYMPATHY),
              1);
    // Saved the moment it was given; the question not yet asked keeps the save's answer.
    auto saved = session.SavedRecord();
    // For KindAndForgiving the save began as false, false and must now be true, false: the first
    // answer is in and the second question is untouched.
    EXPECT_EQ(saved.data.humanShowedWompySympathy, c.sympathy);
    EXPECT_EQ(saved.data.humanForgaveWompy, !c.forgive);

    social_dialog::Answer(session, c.forgive ? SocialDialog2Manager::FORGIVE_YES_ID : SocialDialog2Manager::FORGIVE_NO_ID);
    EXPECT_EQ(Raised(session, c.forgive ? SocialDialog2Manager::DID_FORGIVE : SocialDialog2Manager::DIDNT_FORGIVE), 1);
    // The record has to be read again each time, as saved is a copy of what was on disk at the
    // earlier reading.
    saved = session.SavedRecord();
    EXPECT_EQ(saved.data.humanShowedWompySympathy, c.sympathy);
    EXPECT_EQ(saved.data.humanForgaveWompy, c.forgive);

    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != "_SocialDialog2"; }, 30))
        << session.LogTail();
    saved = session.SavedRecord();
    EXPECT_EQ(saved.data.humanShowedWompySympathy, c.sympathy) << "the tear-down leaves the answers as given";
    EXPECT_EQ(saved.data.humanForgaveWompy, c.forgive);

    // Both answers reach the makers, in the order given.
    const auto answers = analytics_outbox::Only(analytics_outbox::Events(session.engine(), session.dataDir), "social_answer");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].Text("question"), "sympathy");
    // Answers are reported as words and not as flags: a kind and forgiving player gives ITS OK,
    // then YES.
    EXPECT_EQ(answers[0].Text("answer"), c.sympathy ? "ITS OK" : "I DONT CARE");
    EXPECT_EQ(answers[1].Text("question"), "forgive");
    EXPECT_EQ(answers[1].Text("answer"), c.forgive ? "YES" : "NO WAY!");
    // The event keeps the name of the scene where the answer was given, although another scene is
    // active by now.
    EXPECT_EQ(answers[1].Text("level_name"), "_SocialDialog2");
}

// The two yes-or-no answers give four combinations, and all are played, so neither answer can lean
// on the other.
INSTANTIATE_TEST_SUITE_P(Answers, SocialDialogAnswers,
                         ::testing::Values(AnswerCase{"KindAndForgiving", true, true},
                                           AnswerCase{"ColdButForgiving", false, true},
                                           AnswerCase{"KindButUnforgiving", true, false},
                                           AnswerCase{"ColdAndUnforgiving", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class SocialDialogButtons : public ::testing::Test {
protected:
    SocialDialogButtons() : session("social_buttons") {}
    void SetUp() override {
        session.Load("_SocialDialog2");
        // Each test starts with the sympathy pair up and unanswered. If the button never comes,
        // the failed assertion in SetUp keeps the test body from running.
        itsOk = social_dialog::WaitForButton(session, SocialDialog2Manager::ITS_OK_ID);
        ASSERT_NE(itsOk, nullptr) << session.LogTail();
        level = session.Find<SocialDialog2Manager>();
    }
    level_play::LevelSession session;
    engine::Ref<game::Button> itsOk;
    SocialDialog2Manager* level = nullptr;
};

// The event is raised on the button directly, which lets each later phase arrive without a
// beginning before it, something a played touch would not do.
TEST_F(SocialDialogButtons, OnlyATouchThatBeginsAnswers) {
    game::PixelScript& pixel = *itsOk->pixels.front().Get();
    for (game::TouchPhase phase : {game::TouchPhase::Moved, game::TouchPhase::Stationary, game::TouchPhase::Ended,
                             game::TouchPhase::Canceled})
        itsOk->OnTouched.Raise(*itsOk, 0, phase, pixel);
    // Both buttons still stand, so no phase was taken for an answer; the trigger count below
    // confirms it for the button that was touched.
    EXPECT_EQ(level->Buttons().size(), 2u);
    EXPECT_EQ(Raised(session, SocialDialog2Manager::DID_SHOW_SYMPATHY), 0);
}

// Answers the first question, brings it back while the second is open, and answers it differently.
TEST_F(SocialDialogButtons, AQuestionAskedAgainShowsItsPairOnceAndTheNewAnswerReplacesTheOld) {
    social_dialog::Answer(session, SocialDialog2Manager::ITS_OK_ID);
    EXPECT_TRUE(level->showedSympathy);
    // The forgiveness buttons come next; the script asks the first question once more meanwhile.
    ASSERT_NE(social_dialog::WaitForButton(session, SocialDialog2Manager::FORGIVE_YES_ID), nullptr);
    // Asked twice in a row on purpose. The forgiveness pair makes 2 buttons and the sympathy pair
    // 2 more, so 4 are expected; a second pair for the same question would make 6.
    level->appManager->eventManager->StartAction(SocialDialog2Manager::SHOW_SYMPATHY_OPTIONS);
    level->appManager->eventManager->StartAction(SocialDialog2Manager::SHOW_SYMPATHY_OPTIONS);
    EXPECT_EQ(level->Buttons().size(), 4u) << "one pair per question, however often it is asked";
    ASSERT_TRUE(level_play::WaitForGrowth(session, *level));
    social_dialog::Answer(session, SocialDialog2Manager::I_DONT_CARE_ID);
    // The level's own memory and the save are checked separately, since a new answer has to
    // replace the old one in both.
    EXPECT_FALSE(level->showedSympathy);
    EXPECT_FALSE(session.SavedRecord().data.humanShowedWompySympathy);
}

}  // namespace
