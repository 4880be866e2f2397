// The character jumble by touches: A moves the hidden selection, B moves the
// selected letter; every press shows the sentence with the word as it stands;
// the maker's name wins two seconds later and nothing counts meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/character_jumble_solver.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"

namespace {

using game::CharacterJumbleManager;
using game::TriggerType;

class CharacterJumbleTest : public ::testing::Test {
protected:
    CharacterJumbleTest() : session("character_jumble") {}
    void SetUp() override {
        session.Load("CharacterJumble");
        ASSERT_TRUE(session.RunUntil(
            [&] { return (level = session.Find<CharacterJumbleManager>()) && level->IsBoardReady(); }, 30));
    }
    /// The text on the text screen now.
    std::string Shown() const { return level->typeText->textLabel->text; }

    level_play::LevelSession session;
    CharacterJumbleManager* level = nullptr;
};

struct MoveCase {
    const char* presses;
    const char* word;
    int index;
};

class CharacterJumbleMoves : public CharacterJumbleTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CharacterJumbleMoves, MoveTheSelectionAndTheLetterAsTheModelDoes) {
    const MoveCase& c = GetParam();
    character_jumble::Play(session, c.presses);
    EXPECT_EQ(level->currentWord, c.word);
    EXPECT_EQ(level->characterIndex, c.index);
    character_jumble::Model model;
    for (const char* p = c.presses; *p; ++p) model.Press(*p);
    EXPECT_EQ(model.word, c.word);
    EXPECT_EQ(model.index, c.index);
    // The sentence is shown after every press, A included, at once and whole.
    EXPECT_EQ(Shown(), CharacterJumbleManager::Sentence(c.word));
}

INSTANTIATE_TEST_SUITE_P(Presses, CharacterJumbleMoves,
                         ::testing::Values(MoveCase{"A", "umaalv", 1},
                                           MoveCase{"B", "muaalv", 1},
                                           MoveCase{"AAAAAA", "umaalv", 0},          // A on the last wraps
                                           MoveCase{"AAAAAB", "vumaal", 0},          // B on the last: to the front
                                           MoveCase{"BB", "maualv", 2}),
                         [](const auto& info) { return std::string(info.param.presses); });

TEST_F(CharacterJumbleTest, TheMakersNameIsHappyAndWinsTwoSecondsLaterWithNothingCountingMeanwhile) {
    character_jumble::Play(session, "AAAAAB");
    EXPECT_NE(level->currentWord, CharacterJumbleManager::REQUIRED_WORD);
    EXPECT_EQ(level->faceScreen.Get() != nullptr, true);
    character_jumble::Play(session, "AAAAB");
    ASSERT_EQ(level->currentWord, CharacterJumbleManager::REQUIRED_WORD);
    // The press went down two frames and a tap's pause before now.
    const double solvedAt = session.now() - 2 * level_play::FRAME - level_play::SECONDS_BETWEEN_TAPS;
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    // Presses in the two seconds change nothing.
    character_jumble::Play(session, "B");
    EXPECT_EQ(level->currentWord, CharacterJumbleManager::REQUIRED_WORD);
    ASSERT_TRUE(session.RunUntil([&] { return session.TriggerCount(TriggerType::LevelComplete) == 1; }, 3));
    EXPECT_GE(session.now() - solvedAt, CharacterJumbleManager::COMPLETE_DELAY_SECONDS - 1e-9);
    EXPECT_LE(session.now() - solvedAt, CharacterJumbleManager::COMPLETE_DELAY_SECONDS + 2 * level_play::FRAME);
}

// The word is what the player works on, so it stays readable: shown once the opening lines are read,
// without a press, and back on the text screen soon after any remark has taken its place, with the
// word as it stands; nothing of it moves the hidden selection.
TEST(CharacterJumbleWord, TheWordIsShownWithoutAPressAndComesBackAfterEveryRemark) {
    level_play::LevelSession session("character_jumble_word");
    session.Load("CharacterJumble");
    auto* level = session.Find<CharacterJumbleManager>();
    ASSERT_NE(level, nullptr);
    const auto shown = [&] { return level->typeText->ShownText(); };
    ASSERT_TRUE(session.RunUntil([&] { return shown() == CharacterJumbleManager::Sentence(CharacterJumbleManager::START_WORD); }, 12))
        << "shown: " << shown();
    EXPECT_EQ(level->characterIndex, 0);

    character_jumble::Play(session, "B");
    const std::string sentence = CharacterJumbleManager::Sentence(level->currentWord);
    ASSERT_EQ(shown(), sentence);
    // A minute with hands off: the idle remarks come and go, the word is never away for long.
    double awaySince = -1, longestAway = 0;
    int remarks = 0;
    for (double until = session.now() + 60; session.now() < until;) {
        session.engine().Step(1);
        if (shown() == sentence) {
            awaySince = -1;
        } else if (awaySince < 0) {
            awaySince = session.now();
            ++remarks;
        } else {
            longestAway = std::max(longestAway, session.now() - awaySince);
        }
    }
    EXPECT_GE(remarks, 2) << "the idle remarks are heard";
    EXPECT_LE(longestAway, 3.0);
    EXPECT_EQ(shown(), sentence);
    EXPECT_EQ(level->characterIndex, 1);
    EXPECT_EQ(level->currentWord, "muaalv");
}

TEST_F(CharacterJumbleTest, PlaysThroughToTheNextSceneByTouchesAlone) {
    // The way shown by hand (A five times, B, A four times, B) works; the solver's is no longer.
    character_jumble::Model byHand;
    for (char p : std::string("AAAAABAAAAB")) byHand.Press(p);
    EXPECT_EQ(byHand.word, CharacterJumbleManager::REQUIRED_WORD);
    EXPECT_LE(character_jumble::Solve({}).size(), 11u);
    playthrough::Solvers().at("CharacterJumble")(session);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "CharacterJumble"));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

}  // namespace
