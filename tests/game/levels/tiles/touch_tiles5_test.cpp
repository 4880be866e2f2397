#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/tiles/touch_tiles5_manager.h"
#include "tests/support/counting_buttons_solver.h"
#include "tests/support/level_session.h"

using game::TouchPhase;
using game::TouchTiles5Manager;
using game::TriggerType;

namespace {

const std::vector<std::string> FIRST_TILE_LIT{"FirstTileLit"};
/// The solution: button 0 once, 1 three times, 2 twice, 3 four times.
const char* const SOLUTION = "0111223333";

/// The real TouchTiles5 scene, played until its buttons stand.
class CountingButtonsTest : public ::testing::Test {
protected:
    CountingButtonsTest() : session("counting_buttons") {}

    void SetUp() override {
        session.Load("TouchTiles5");
        level = session.Find<TouchTiles5Manager>();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 10));
        builtAt = session.now();
        ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 1));
    }

    game::Button& ButtonAt(size_t k) const { return *level->Buttons().at(k).Get(); }
    /// A press handed straight to the level, as the button would hand it on.
    void Press(size_t k, TouchPhase phase = TouchPhase::Began) {
        game::Button& button = ButtonAt(k);
        button.OnTouched.Raise(button, 0, phase, *button.pixels.front().Get());
    }
    void Presses(const std::string& buttons) {
        for (char c : buttons) Press(static_cast<size_t>(c - '0'));
    }
    /// The lit buttons as digits, "04" for buttons 0 and 4.
    std::string Lit() const {
        std::string lit;
        for (size_t k = 0; k < level->Buttons().size(); ++k)
            if (ButtonAt(k).ArePixelsOn()) lit += static_cast<char>('0' + k);
        return lit;
    }

    level_play::LevelSession session;
    TouchTiles5Manager* level = nullptr;
    double builtAt = 0;
};

TEST_F(CountingButtonsTest, BuildsFiveSilentButtonsAsAnLWithTheLastOneLit) {
    EXPECT_NEAR(builtAt, 1.0, 2 * level_play::FRAME);
    ASSERT_EQ(level->Buttons().size(), 5u);
    const char* labels[] = {"", "1", "3", "2", "4"};
    const game::PixelScript& ground = *session.Ground().GetPixels().front().Get();
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE("button " + std::to_string(k));
        game::Button& button = ButtonAt(k);
        EXPECT_EQ(button.id, std::to_string(k));
        ASSERT_NE(button.GetText(), nullptr);
        EXPECT_EQ(button.GetText()->text, labels[k]);
        ASSERT_EQ(button.pixels.size(), 9u);
        const auto corner = TouchTiles5Manager::BUTTON_CORNERS[k];
        EXPECT_EQ(button.pixels.front()->x, corner[0]);
        EXPECT_EQ(button.pixels.front()->y, corner[1]);
        EXPECT_EQ(button.pixels.back()->x, corner[0] + 2);
        EXPECT_EQ(button.pixels.back()->y, corner[1] + 2);
        EXPECT_FALSE(button.sfxOn.IsSet()) << "the level makes the sounds";
        // A label always in the colour its button is not.
        const bool lit = k == 4;
        EXPECT_EQ(button.ArePixelsOn(), lit);
        const engine::Color opaqueOn{ground.onColor.r, ground.onColor.g, ground.onColor.b, 1};
        EXPECT_EQ(button.GetText()->color, lit ? ground.offColor : opaqueOn);
    }
    EXPECT_EQ(level->models.size(), 4u);
    EXPECT_FALSE(level->AllButtonsLit());
}

struct RuleCase {
    const char* presses;  // button ids in order; also the case's name
    const char* lit;      // buttons shown lit afterwards
    int resets;           // level_reset sounds
    int clicks;           // button_press sounds
    int lights;           // light_on sounds
    bool firstTileLit;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << '"' << c.presses << '"'; }

class CountingButtonsRules : public CountingButtonsTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(CountingButtonsRules, PressesCountInOrderAndAWrongOneResets) {
    const RuleCase& c = GetParam();
    Presses(c.presses);
    EXPECT_EQ(Lit(), c.lit);
    EXPECT_EQ(session.sound->Count("level_reset"), c.resets);
    EXPECT_EQ(session.sound->Count("button_press"), c.clicks);
    EXPECT_EQ(session.sound->Count("light_on"), c.lights);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), c.firstTileLit ? 1 : 0);
    EXPECT_FALSE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountingButtonsRules,
    ::testing::Values(
        // Button 0 needs one press: it lights at once.
        RuleCase{"0", "04", 0, 0, 1, true},
        // Out of order, before button 0 is done: a wrong first press raises nothing.
        RuleCase{"1", "4", 1, 0, 0, false},
        // The last button resets whenever it is pressed.
        RuleCase{"4", "4", 1, 0, 0, false},
        RuleCase{"01114", "4", 1, 2, 2, true},
        // One press too many on a finished button.
        RuleCase{"00", "4", 1, 0, 1, true},
        RuleCase{"01111", "4", 1, 2, 2, true},
        // Back to a finished earlier button: one too many for it.
        RuleCase{"01110", "4", 1, 2, 2, true},
        // Counting on: presses short of the count click, the last one lights.
        RuleCase{"01", "04", 0, 1, 1, true},
        RuleCase{"0111", "014", 0, 2, 2, true},
        RuleCase{"011122333", "0124", 0, 6, 3, true},
        // Skipping a button.
        RuleCase{"01113", "4", 1, 2, 2, true},
        // After a reset the counts start from nothing.
        RuleCase{"000", "04", 1, 0, 2, true}),
    [](const auto& info) { return std::string("presses_") + info.param.presses; });

TEST_F(CountingButtonsTest, TheLastRightPressWinsOnceAndLaterPressesAreIgnored) {
    const std::string solution = SOLUTION;
    Presses(solution.substr(0, solution.size() - 1));
    EXPECT_EQ(Lit(), "0124");
    EXPECT_FALSE(level->IsComplete());
    Press(3);
    EXPECT_EQ(Lit(), "01234");
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
    // The reset button, and a finished button once too often, would reset before the win.
    Press(4);
    Press(0);
    EXPECT_EQ(Lit(), "01234");
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

TEST_F(CountingButtonsTest, OnlyTheBeginningOfAPressCounts) {
    for (TouchPhase phase : {TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Ended, TouchPhase::Canceled}) {
        Press(0, phase);
        Press(4, phase);
    }
    EXPECT_EQ(Lit(), "4");
    EXPECT_EQ(level->models[0].currentTouches, 0);
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"FirstTileLit"}), 0);
}

TEST_F(CountingButtonsTest, TheSolverReadsTheCountsOffTheLabels) {
    std::string read;
    for (size_t k : counting_buttons::ReadPresses(*level)) read += static_cast<char>('0' + k);
    EXPECT_EQ(read, SOLUTION);
}

TEST_F(CountingButtonsTest, TheButtonsGoOneEveryTwentiethOfASecondDarkAndFlatAtOnce) {
    Presses(SOLUTION);
    ASSERT_TRUE(level->IsComplete());
    const double wonAt = session.now();
    std::vector<std::vector<engine::Ref<game::PixelScript>>> pixels;
    std::vector<engine::Ref<engine::TextMesh>> labels;
    for (size_t k = 0; k < 5; ++k) {
        pixels.push_back(ButtonAt(k).pixels);
        labels.emplace_back(ButtonAt(k).GetText());
    }
    std::vector<double> goneAt(5, -1);
    ASSERT_TRUE(session.RunUntil(
        [&] {
            for (size_t k = 0; k < 5; ++k)
                if (goneAt[k] < 0 && std::none_of(pixels[k].begin(), pixels[k].end(), [](const auto& p) {
                        return p->IsOn() || p->isTouchable;
                    }))
                    goneAt[k] = session.now() - wonAt;
            return goneAt.back() >= 0;
        },
        3));
    level_play::ExpectPaced(goneAt, {0.05, 0.1, 0.15, 0.2, 0.25});
    // The last label is still shrinking; half a second on, every button and label is gone.
    EXPECT_TRUE(labels.back());
    session.engine().RunFor(0.55);
    for (const auto& label : labels) EXPECT_FALSE(label);
    EXPECT_TRUE(level->Buttons().empty());
}

struct HeldPresses {
    const char* name;
    double holdSeconds;  // how long each press stays down
    double gapSeconds;   // from a lift to the next press
};
void PrintTo(const HeldPresses& h, std::ostream* out) { *out << h.name; }

class CountingButtonsHeld : public CountingButtonsTest, public ::testing::WithParamInterface<HeldPresses> {};

// A player who keeps a finger down a little: every press counts as long as presses come more
// than the buttons' guard apart, however long each is held.
TEST_P(CountingButtonsHeld, EveryPressCountsAndTheLevelIsWon) {
    const HeldPresses& h = GetParam();
    const auto presses = counting_buttons::ReadPresses(*level);
    for (size_t k : presses) {
        const auto cell = counting_buttons::ButtonCell(k);
        session.PressCell(cell[0], cell[1]);
        session.engine().RunFor(h.holdSeconds);
        session.Release();
        session.engine().RunFor(h.gapSeconds);
    }
    EXPECT_EQ(session.log.sink().Count("Button touch: Began"), static_cast<int>(presses.size()));
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    EXPECT_EQ(session.sound->Count("light_on"), 4);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

INSTANTIATE_TEST_SUITE_P(Rhythms, CountingButtonsHeld,
                         ::testing::Values(HeldPresses{"HeldAQuarterSecondAt2_6ASecond", 0.25, 0.135},
                                           HeldPresses{"HeldJustPastTheGuard", 0.22, 0.05},
                                           HeldPresses{"HeldHalfASecondWithATenthBetween", 0.5, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CountingButtonsTest, PlaysThroughByTouchesAloneAfterAWrongPress) {
    // The lit button first, as a curious player would: everything resets.
    counting_buttons::Press(session, 4);
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 0);
    const auto presses = counting_buttons::ReadPresses(*level);
    for (size_t i = 0; i < presses.size(); ++i) {
        ASSERT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0) << "won early, at tap " << i;
        counting_buttons::Press(session, presses[i]);
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.log.sink().Count("Button touch: Began"), 1 + static_cast<int>(presses.size()));
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    EXPECT_EQ(session.sound->Count("light_on"), 4);
    EXPECT_EQ(session.sound->Count("button_press"), static_cast<int>(presses.size()) - 4);

    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "TouchTiles5"));
}

}  // namespace
