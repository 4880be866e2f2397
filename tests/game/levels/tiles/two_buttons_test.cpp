#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/levels/tiles/two_buttons1_manager.h"
#include "game/screen/object_animations.h"
#include "tests/support/level_session.h"
#include "tests/support/two_buttons_solver.h"

using game::TouchPhase;
using game::TriggerType;
using game::TwoButtons1Manager;

namespace {

/// The real TwoButtons1 scene, played until its steps and buttons stand.
class TwoButtonsTest : public ::testing::Test {
protected:
    TwoButtonsTest() : session("two_buttons") {}

    void SetUp() override {
        session.Load("TwoButtons1");
        level = session.Find<TwoButtons1Manager>();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 10));
        builtAt = session.now();
        ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 1));
    }

    game::Button& ButtonOf(char name) { return *level->Buttons()[name == 'A' ? 0 : 1].Get(); }

    /// A press handed straight to the level, as the button would hand it on.
    void Press(char name, TouchPhase phase = TouchPhase::Began) {
        game::Button& button = ButtonOf(name);
        button.OnTouched.Raise(button, 0, phase, *button.pixels.front().Get());
    }
    void Presses(const std::string& names) {
        for (char n : names) Press(n);
    }

    /// Row by row: lit (no pixel dark) or not, from the pixels themselves.
    std::vector<bool> LitRows() const {
        std::vector<bool> lit;
        for (const auto& row : level->Lamps()) lit.push_back(row->ArePixelsOn());
        return lit;
    }

    level_play::LevelSession session;
    TwoButtons1Manager* level = nullptr;
    double builtAt = 0;
};

TEST_F(TwoButtonsTest, BuildsFiveDarkStepsAndTwoSilentButtonsFiveSecondsIn) {
    // The build waits for the opening lines: 5 s after the scene opened (rounded up to a frame).
    EXPECT_NEAR(builtAt, 5.0, 2 * level_play::FRAME);

    game::GroundManager& ground = session.Ground();
    const float floorY = ground.screen()->GetPixel(0, 12)->transform().position().y;
    ASSERT_EQ(level->Lamps().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const game::Collidable& row = *level->Lamps()[static_cast<size_t>(i)].Get();
        EXPECT_EQ(row.id, std::to_string(i));
        EXPECT_EQ(row.pixels.size(), 32u);
        EXPECT_EQ(row.Width(), 16);
        EXPECT_EQ(row.Height(), 2);
        for (const auto& pixel : row.pixels) {
            EXPECT_EQ(pixel->y / 2, i);
            EXPECT_EQ(pixel->state, game::PixelState::Off);
            EXPECT_EQ(pixel->offColor, (engine::Color{0.3f, 0.3f, 0.3f, 1}));
            EXPECT_EQ(pixel->onColor, (engine::Color{1, 1, 1, 1}));
            // A flight of steps: 1.25 above the floor for row 0, down to 0.25 for row 4.
            EXPECT_NEAR(pixel->transform().position().y - floorY, (5 - i) * 0.25f, 1e-4f);
        }
    }

    for (char name : {'A', 'B'}) {
        SCOPED_TRACE(std::string("button ") + name);
        game::Button& button = ButtonOf(name);
        EXPECT_EQ(button.id, std::string(1, name));
        ASSERT_NE(button.GetText(), nullptr);
        EXPECT_EQ(button.GetText()->text, std::string(1, name));
        EXPECT_EQ(button.pixels.size(), 9u);
        EXPECT_FALSE(button.sfxOn.IsSet()) << "the buttons make no click of their own";
    }
    EXPECT_EQ(ButtonOf('A').pixels.front()->x, 4);
    EXPECT_EQ(ButtonOf('B').pixels.front()->x, 9);
    EXPECT_EQ(level->currentRow, -1);
    EXPECT_TRUE(level->litRows.empty());
    EXPECT_FALSE(level->AllLit());
}

struct RuleCase {
    const char* presses;  // also the case's name
    int currentRow;
    std::vector<int> litRows;
    std::vector<bool> shownLit;  // rows 0..4
    int pinSounds;               // button_press, played by A
    int lightSounds;             // light_on, played by each row B lights
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << '"' << c.presses << '"'; }

class TwoButtonsRules : public TwoButtonsTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(TwoButtonsRules, PressesMoveAndPinTheLight) {
    const RuleCase& c = GetParam();
    const int pinBefore = session.sound->Count("button_press");
    const int lightBefore = session.sound->Count("light_on");
    Presses(c.presses);
    EXPECT_EQ(level->currentRow, c.currentRow);
    EXPECT_EQ(level->litRows, c.litRows);
    EXPECT_EQ(LitRows(), c.shownLit);
    EXPECT_EQ(session.sound->Count("button_press") - pinBefore, c.pinSounds);
    EXPECT_EQ(session.sound->Count("light_on") - lightBefore, c.lightSounds);
    EXPECT_FALSE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);

    // The solver's model of the level agrees with the level.
    two_buttons::Model model;
    for (const char* p = c.presses; *p; ++p) model.Press(*p);
    EXPECT_EQ(model.currentRow, level->currentRow);
    EXPECT_EQ(model.litRows, level->litRows);
}

const bool O = false, X = true;
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoButtonsRules,
    ::testing::Values(
        // A with nothing lit pins nothing and is silent.
        RuleCase{"A", -1, {}, {O, O, O, O, O}, 0, 0},
        RuleCase{"B", 0, {}, {X, O, O, O, O}, 0, 1},
        // B darkens the row it leaves.
        RuleCase{"BB", 1, {}, {O, X, O, O, O}, 0, 2},
        RuleCase{"BA", -1, {0}, {X, O, O, O, O}, 1, 1},
        // A again right after a pin is ignored, and silent.
        RuleCase{"BAA", -1, {0}, {X, O, O, O, O}, 1, 1},
        // The light comes back to row 0 and passes over it without darkening it.
        RuleCase{"BAB", 0, {0}, {X, O, O, O, O}, 1, 2},
        RuleCase{"BABB", 1, {0}, {X, X, O, O, O}, 1, 3},
        // Pinning a row twice keeps one entry.
        RuleCase{"BABA", -1, {0}, {X, O, O, O, O}, 2, 2},
        // From row 4 the light wraps to row 0.
        RuleCase{"BBBBBB", 0, {}, {X, O, O, O, O}, 0, 6},
        RuleCase{"BBBBBBA", -1, {0}, {X, O, O, O, O}, 1, 6},
        // Rows pinned out of order stay in the order they were pinned.
        RuleCase{"BBBABBA", -1, {2, 1}, {O, X, X, O, O}, 2, 5},
        // Four rows pinned and the light on the fifth-but-one: not won yet.
        RuleCase{"BABBABBBABBBBABBBB", 3, {0, 1, 2, 3}, {X, X, X, X, O}, 4, 14}),
    [](const auto& info) { return std::string(info.param.presses); });

TEST_F(TwoButtonsTest, TheBPressThatLightsTheLastDarkRowWinsAtOnce) {
    Presses("BABBABBBABBBBABBBB");
    EXPECT_FALSE(level->IsComplete());
    Press('B');
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(LitRows(), std::vector<bool>(5, true));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);

    // Once won, nothing changes any more and nothing is raised again.
    const int currentRow = level->currentRow;
    const auto pinned = level->litRows;
    Presses("BBABA");
    EXPECT_EQ(level->currentRow, currentRow);
    EXPECT_EQ(level->litRows, pinned);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

TEST_F(TwoButtonsTest, OnlyTheBeginningOfATouchCounts) {
    for (TouchPhase phase : {TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Ended, TouchPhase::Canceled}) {
        Press('B', phase);
        Press('A', phase);
    }
    EXPECT_EQ(level->currentRow, -1);
    EXPECT_EQ(LitRows(), std::vector<bool>(5, false));
    Press('B');
    Press('A', TouchPhase::Ended);
    EXPECT_EQ(level->currentRow, 0);
    EXPECT_TRUE(level->litRows.empty());
}

TEST(TwoButtonsSolver, FindsTheShortestWinFromAnyState) {
    // Four pins cost 2 + 3 + 4 + 5 presses, and the fifth row needs five more B presses.
    EXPECT_EQ(two_buttons::Solve({}).size(), 19u);
    EXPECT_EQ(two_buttons::Solve({4, {0, 1, 2, 3}}), "");
    EXPECT_EQ(two_buttons::Solve({3, {0, 1, 2, 4}}), "");
    EXPECT_EQ(two_buttons::Solve({2, {0, 1, 2, 3}}), "BB");
    // Pinning row 3 sends the light back to row 0: row 4 is still five presses away.
    EXPECT_EQ(two_buttons::Solve({3, {0, 1, 2}}).size(), 6u);
    for (const std::string start : {"", "B", "BBB", "BABB", "BBBBBBBA"}) {
        two_buttons::Model m;
        for (char n : start) m.Press(n);
        const std::string answer = two_buttons::Solve(m);
        for (size_t i = 0; i < answer.size(); ++i) {
            EXPECT_FALSE(m.isComplete) << "from \"" << start << "\": won early, at press " << i;
            m.Press(answer[i]);
        }
        EXPECT_TRUE(m.isComplete) << "from \"" << start << "\"";
    }
}

TEST_F(TwoButtonsTest, TheSolversAnswerFromAMidGameStateWinsTheRealLevelAtItsLastPress) {
    Presses("BABBB");
    const std::string answer = two_buttons::Solve(two_buttons::Model::Of(*level));
    ASSERT_FALSE(answer.empty());
    for (size_t i = 0; i < answer.size(); ++i) {
        EXPECT_FALSE(level->IsComplete()) << "won early, at press " << i;
        Press(answer[i]);
    }
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

TEST_F(TwoButtonsTest, TheWinTearsTheStepsDownRowByRowThenTheButtons) {
    Presses(two_buttons::Solve({}));
    ASSERT_TRUE(level->IsComplete());
    const double wonAt = session.now();
    // The rows' pixels, taken now: a row that is removed lets go of them.
    std::vector<std::vector<engine::Ref<game::PixelScript>>> rowPixels;
    for (const auto& row : level->Lamps()) rowPixels.push_back(row->pixels);
    std::vector<engine::Ref<game::PixelScript>> buttonPixels[2] = {ButtonOf('A').pixels, ButtonOf('B').pixels};
    const engine::Ref<game::Button> buttonsAtWin[2] = {&ButtonOf('A'), &ButtonOf('B')};
    // The script answers the win with "DestroyLevel": row k goes dark and flat (k + 1) x 0.25 s later.
    std::vector<double> goneAt(5, -1);
    const bool allGone = session.RunUntil(
        [&] {
            for (size_t i = 0; i < 5; ++i)
                if (goneAt[i] < 0) {
                    const auto& pixels = rowPixels[i];
                    const bool gone = std::none_of(pixels.begin(), pixels.end(), [](const auto& p) {
                        return p->IsOn() || p->isTouchable;
                    });
                    if (gone) goneAt[i] = session.now() - wonAt;
                }
            return goneAt[4] >= 0;
        },
        5);
    ASSERT_TRUE(allGone);
    level_play::ExpectPaced(goneAt, {0.25, 0.5, 0.75, 1.0, 1.25});
    // The buttons begin to shrink right after the last row, over half a second.
    for (const auto& pixels : buttonPixels)
        for (const auto& pixel : pixels) EXPECT_FALSE(pixel->isTouchable);
    session.engine().RunFor(0.55);
    for (const auto& pixels : buttonPixels)
        for (const auto& pixel : pixels) EXPECT_FALSE(pixel->IsOn());
    // Shrunk away, the buttons and their labels are gone.
    EXPECT_TRUE(level->Buttons().empty());
    for (const auto& button : buttonsAtWin) EXPECT_FALSE(button);
}

TEST_F(TwoButtonsTest, PlaysThroughToTheNextSceneByTouchesAlone) {
    const std::string presses = two_buttons::Solve(two_buttons::Model::Of(*level));
    two_buttons::Model expected;
    for (size_t i = 0; i < presses.size(); ++i) {
        ASSERT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0) << "won early, at tap " << i;
        two_buttons::Play(session, std::string(1, presses[i]));
        expected.Press(presses[i]);
        // Every tap reached its button once, through the camera, the ground and the tile.
        ASSERT_EQ(level->currentRow, expected.currentRow) << "after tap " << i << " (" << presses[i] << ")";
        ASSERT_EQ(level->litRows, expected.litRows) << "after tap " << i;
    }
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.log.sink().Count("Button touch: Began"), static_cast<int>(presses.size()));
    // A pins with a click (4 pins); B lights a row with the light-on sound each time.
    EXPECT_EQ(session.sound->Count("button_press"), 4);
    EXPECT_EQ(session.sound->Count("light_on"), 15);

    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() == "LightsOn1"; }, 30))
        << "still in " << session.engine().activeSceneName() << "; log:\n" << session.LogTail();
    EXPECT_TRUE(session.log.sink().Contains("wiping screens"));
    EXPECT_EQ(session.sound->Count("wipe_screen"), 1);

    const auto saved = session.SavedRecord();
    ASSERT_EQ(saved.status, game::StorageService::Loaded::Status::Loaded) << saved.error;
    const game::AppDataLevel* played = level_play::PlayedLevel(saved.data, "TwoButtons1");
    ASSERT_NE(played, nullptr);
    EXPECT_TRUE(played->finishedAtString && !played->finishedAtString->empty());
    EXPECT_EQ(played->attemptNumber, 1);
}

}  // namespace
