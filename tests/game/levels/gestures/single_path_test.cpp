/*
 * Checks two puzzles in which a marker walks an eight-column grid and lights its tiles, from the
 * reading of one swipe up to scenes played by input alone. A fixture template loads a scene into
 * its session, waits for the board and keeps a pointer to the level; a derived fixture for either
 * scene adds its input, swipes for the first and button taps for the second. Rule tests compare
 * the marker, lit tiles, reset sounds and win triggers with expected values. Some tests skip the
 * input and pass a solver's path straight to Move.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/gestures/single_path_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/single_path_solver.h"

using game::SinglePath2Manager;
using game::SinglePathLevel;
using game::SinglePathManager;
using game::TriggerType;
using Cell = SinglePathLevel::Cell;

namespace {

// ---- swipe directions on their own ----

struct SwipeCase {
    const char* name;
    engine::Vector2 delta;  // screen pixels, y up
    Cell step;
};

// The signs of the delta pick the step: lower right is +x, upper right -y, upper left -x and lower
// left +y. A swipe exactly along a screen axis has to fall to one side, and goes to the quarter
// anticlockwise of it, so {40, 0} counts as upper right and {0, -40} as lower right. Half a pixel
// changes the answer: {40, -0.5} is RIGHT where {40, 0} is UP.
TEST(SinglePathSwipes, TheBoardIsReadOnItsDiagonals) {
    const SwipeCase cases[] = {
        {"straight right", {40, 0}, SinglePathLevel::UP},
        {"straight down", {0, -40}, SinglePathLevel::RIGHT},
        {"straight left", {-40, 0}, SinglePathLevel::DOWN},
        {"straight up", {0, 40}, SinglePathLevel::LEFT},
        {"lower right", {30, -30}, SinglePathLevel::RIGHT},
        {"lower left", {-30, -30}, SinglePathLevel::DOWN},
        {"upper right", {30, 30}, SinglePathLevel::UP},
        {"upper left", {-30, 30}, SinglePathLevel::LEFT},
        {"just below right", {40, -0.5f}, SinglePathLevel::RIGHT},
        {"just above left", {-40, 0.5f}, SinglePathLevel::LEFT},
    };
    for (const SwipeCase& c : cases) {
        const Cell step = SinglePathManager::StepOfSwipe(c.delta);
        // The rows share one test, so the message names the row; EXPECT lets the remaining rows
        // run after a mismatch.
        EXPECT_EQ(step, c.step) << c.name << ": got (" << step.x << ", " << step.y << ")";
    }
}

// Replays the solver's path on a plain model, so that later tests walking a solved path say
// something about the level and not about the solver. A step lights exactly one dark tile, so a
// full path has as many steps as the grid has dark tiles.
TEST(SinglePathSolver, FindsAPathThroughEveryDarkTileOfBothGrids) {
    // The braced list holds its own two layouts, which therefore outlive the temporary managers
    // they are taken from. No scene is loaded here.
    for (const auto& layout : {SinglePathManager().tileConfig, SinglePath2Manager().tileConfig}) {
        single_path::Model m = single_path::Model::Start(layout);
        const int dark = m.DarkCount();
        const auto path = single_path::Solve(layout);
        ASSERT_EQ(static_cast<int>(path.size()), dark);
        for (Cell s : path) {
            const Cell to{m.at.x + s.x, m.at.y + s.y};
            // Stops at the first tile that is not open, before its coordinates are used as
            // indices. The model stores rows first, hence lit[y][x].
            ASSERT_TRUE(m.IsOpen(to));
            m.lit[static_cast<size_t>(to.y)][static_cast<size_t>(to.x)] = true;
            m.at = to;
        }
        EXPECT_EQ(m.DarkCount(), 0);
    }
}

// ---- the real scenes ----

template <class Level>
class SinglePathScene : public ::testing::Test {
protected:
    SinglePathScene() : session("single_path") {}

    // The asserts return from Open alone, but a fatal failure inside SetUp also makes googletest
    // skip the test body, so no test runs with a null level or an unfinished board.
    void Open(const std::string& scene) {
        session.Load(scene);
        level = session.Find<Level>();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 5));
    }
    /// Lit tiles as a picture, row by row: 'X' lit, '.' dark.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        // Needs a whole grid, since the result of TileAt is used without a null check: take
        // pictures before the tear-down starts. String y is row y, so tile (2, 6) is the character
        // at [6][2].
        for (int y = 0; y < level->Rows(); ++y) {
            std::string row;
            for (int x = 0; x < SinglePathLevel::COLUMNS; ++x) row += level->TileAt({x, y})->ArePixelsOn() ? 'X' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    // Builds the same kind of picture from the configured layout, where a value above zero means
    // lit. Callers get a fresh copy and may edit it into the picture they expect.
    std::vector<std::string> StartPicture() const {
        std::vector<std::string> rows;
        for (const auto& r : level->tileConfig) {
            std::string row;
            for (int v : r) row += v > 0 ? 'X' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    // Counts resets by their sound. Calling ResetGrid directly does not add to it; a reset caused
    // by a move does.
    int Resets() { return session.sound->Count("level_reset"); }

    // googletest builds a new fixture for each test, so sound and trigger counts start afresh with
    // this session.
    level_play::LevelSession session;
    Level* level = nullptr;
};

class SinglePath1Test : public SinglePathScene<SinglePathManager> {
protected:
    void SetUp() override { Open("SinglePath1"); }
    // Only the difference between the two ends matters for the step, so the swipe can start at the
    // screen's centre whatever tile is drawn there.
    void SwipeBy(engine::Vector2 delta) {
        const engine::Vector2 from = session.ScreenCentre();
        session.Swipe(from, from + delta);
    }
};

class SinglePath2Test : public SinglePathScene<SinglePath2Manager> {
protected:
    void SetUp() override { Open("SinglePath2"); }
    // Goes through the ground cell of the button that stands for the step, so the button's own
    // touch handling is exercised and not just Move.
    void Tap(Cell step) {
        const auto cell = single_path::ButtonCell(step);
        session.TapCell(cell[0], cell[1]);
    }
};

TEST_F(SinglePath1Test, BuildsAnEightByEightGridWithItsStartPatternAndTheMarkerOnItsStart) {
    ASSERT_EQ(level->Lamps().size(), 64u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const game::Collidable* tile = level->TileAt({x, y});
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->id, "x" + std::to_string(x) + "y" + std::to_string(y));
            ASSERT_EQ(tile->pixels.size(), 4u);
            for (const auto& pixel : tile->pixels) {
                // A tile covers two by two ground pixels, and the integer division maps both back
                // to it: tile 3 owns pixels 6 and 7, and 7 / 2 is 3.
                EXPECT_EQ(pixel->x / 2, x);
                EXPECT_EQ(pixel->y / 2, y);
            }
        }
    EXPECT_EQ(Picture(), StartPicture());
    // 19 of 64 lit leaves 45 dark tiles, which is also the number of steps in a winning path.
    EXPECT_EQ(level->LitCount(), 19);
    EXPECT_EQ(level->currentPos, (Cell{1, 6}));
    EXPECT_TRUE(level->IsLevelBuilt());
    EXPECT_TRUE(level->Buttons().empty());
}

// One run of swipes from the start position, with the cell the marker must end on and the number
// of reset sounds that must have been heard by then.
struct SwipeRuleCase {
    const char* name;
    std::vector<engine::Vector2> swipes;
    Cell at;
    int resets;
};
// googletest finds this by argument-dependent lookup and prints the case's name on a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const SwipeRuleCase& c, std::ostream* out) { *out << c.name; }

class SinglePath1Swipes : public SinglePath1Test, public ::testing::WithParamInterface<SwipeRuleCase> {};

TEST_P(SinglePath1Swipes, SwipesMoveTheMarker) {
    const SwipeRuleCase& c = GetParam();
    for (engine::Vector2 swipe : c.swipes) SwipeBy(swipe);
    EXPECT_EQ(level->currentPos, c.at) << "at (" << level->currentPos.x << ", " << level->currentPos.y << ")";
    EXPECT_EQ(Resets(), c.resets);
    EXPECT_FALSE(level->IsComplete());
}

// The 9 and 10 pixel cases pin the shortest swipe from both sides: 9 leaves the marker at (1, 6),
// 10 moves it. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SinglePath1Swipes,
    ::testing::Values(
        // From (1, 6): lower right is +x.
        SwipeRuleCase{"LowerRightStepsRight", {{30, -30}}, {2, 6}, 0},
        SwipeRuleCase{"NinePixelsIsNoSwipe", {{9, 0}}, {1, 6}, 0},
        SwipeRuleCase{"TenPixelsIs", {{0, -10}}, {2, 6}, 0},
        // Straight right is -y, onto (1, 5), dark.
        SwipeRuleCase{"StraightRightStepsUp", {{40, 0}}, {1, 5}, 0},
        // Back onto the tile just left: it is lit, so the grid starts over.
        SwipeRuleCase{"SteppingBackStartsOver", {{30, -30}, {-30, 30}}, {1, 6}, 1},
        // Onto a tile lit from the start: (2, 5).
        SwipeRuleCase{"SteppingOnALitTileStartsOver", {{30, -30}, {30, 30}}, {1, 6}, 1},
        // Off the left edge from (0, 6): nothing at all.
        SwipeRuleCase{"OffTheGridDoesNothing", {{-30, 30}, {-30, 30}}, {0, 6}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

/// Where the middle of tile (x, y) is drawn on the screen now.
engine::Vector2 TileOnScreen(level_play::LevelSession& session, const SinglePathLevel& level, Cell cell) {
    // The cell must exist, because the tile is dereferenced unchecked.
    const game::Collidable& tile = *level.TileAt(cell);
    const engine::Camera& camera = *engine::Camera::Main(session.engine());
    engine::Vector3 sum{0, 0, 0};
    // Projects each pixel first and averages afterwards, which gives the middle as seen through
    // the camera. The z of the sum is dropped at the end.
    for (const auto& pixel : tile.pixels) sum = sum + camera.WorldToScreenPoint(pixel->transform().position());
    const float n = static_cast<float>(tile.pixels.size());
    return {sum.x / n, sum.y / n};
}

std::string Named(Cell c) { return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"; }

// A swipe along a row or a column as the board is drawn walks along it: from the start (1, 6) each
// way is dark, so each swipe from the start tile to its neighbour on the screen lands there.
class SinglePath1DrawnSwipes : public SinglePath1Test, public ::testing::WithParamInterface<Cell> {};

TEST_P(SinglePath1DrawnSwipes, ASwipeAlongADrawnRowOrColumnMovesAlongIt) {
    // A copy of the start, because currentPos changes with the swipe; the target is worked out
    // from it in the same declaration, so the order of the three matters.
    const Cell start = level->currentPos, step = GetParam(), to{start.x + step.x, start.y + step.y};
    // Runs from tile middle to tile middle, so it also needs neighbouring tiles to be drawn far
    // enough apart to count as a swipe.
    session.Swipe(TileOnScreen(session, *level, start), TileOnScreen(session, *level, to));
    EXPECT_EQ(level->currentPos, to) << "swiped towards " << Named(to) << ", went to " << Named(level->currentPos);
    EXPECT_TRUE(level->TileAt(to)->ArePixelsOn());
    EXPECT_EQ(Resets(), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, SinglePath1DrawnSwipes,
                         ::testing::Values(SinglePathLevel::RIGHT, SinglePathLevel::LEFT, SinglePathLevel::UP, SinglePathLevel::DOWN),
                         [](const auto& info) {
                             const Cell c = info.param;
                             // Exactly one coordinate of a step is non-zero, so x is tested first
                             // and y decides the rest. Rows count downwards, which makes a
                             // negative y Up.
                             return std::string(c.x > 0 ? "Right" : c.x < 0 ? "Left" : c.y < 0 ? "Up" : "Down");
                         });

// Everywhere on the board, not only at the start: the way from each tile to each neighbour, as
// drawn, is read as the step onto that neighbour.
TEST_F(SinglePath1Test, EveryDrawnNeighbourIsTheStepItsDirectionReads) {
    // Asks StepOfSwipe directly, so the marker stays put and lit tiles do not matter. The grid has
    // 112 neighbouring pairs, 56 across and 56 down, each read both ways: 224 checks.
    for (int y = 0; y < level->Rows(); ++y)
        for (int x = 0; x < SinglePathLevel::COLUMNS; ++x)
            for (Cell step : {SinglePathLevel::RIGHT, SinglePathLevel::LEFT, SinglePathLevel::UP, SinglePathLevel::DOWN}) {
                const Cell from{x, y}, to{x + step.x, y + step.y};
                // TileAt gives null outside the grid, for instance for (-1, 0) when stepping left
                // from (0, 0).
                if (!level->TileAt(to)) continue;
                const engine::Vector2 drawn = TileOnScreen(session, *level, to) - TileOnScreen(session, *level, from);
                EXPECT_EQ(SinglePathManager::StepOfSwipe(drawn), step) << Named(from) << " to " << Named(to);
            }
}

// The tip that the board leans is on the screen, whole, by the time the first swipe counts.
TEST(SinglePath1Tip, TheTipIsReadBeforeTheFirstMoveCounts) {
    // Uses a session of its own because the fixture would already have waited for the board. The
    // text is read as soon as the level reports itself built.
    level_play::LevelSession session("single_path_tip");
    session.Load("SinglePath1");
    auto* level = session.Find<SinglePathManager>();
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 20));
    EXPECT_NE(level->typeText->ShownText().find("slant"), std::string::npos) << "shown: " << level->typeText->ShownText();
}

TEST_F(SinglePath1Test, AStepLightsTheTileAndAResetRestoresTheStartPattern) {
    SwipeBy({30, -30});
    // Edits the start picture rather than listing a whole grid: the step from (1, 6) goes to (2,
    // 6), which is row 6, column 2.
    auto expected = StartPicture();
    expected[6][2] = 'X';
    EXPECT_EQ(Picture(), expected);
    EXPECT_EQ(session.sound->Count("light_on"), 1);
    // Leads back onto the start tile (1, 6), which is lit, so the step causes a reset.
    SwipeBy({-30, 30});
    EXPECT_EQ(Picture(), StartPicture());
}

TEST_F(SinglePath1Test, ATileStillBlendingTowardsLitCountsAsLit) {
    SwipeBy({0, -30});  // onto (2, 6)
    // Relights the start pattern, which leaves its tiles in the middle of their blend. The marker
    // is then put beside (2, 5) by hand, as no frame may pass that would let the blend finish.
    level->ResetGrid();
    level->currentPos = {2, 6};
    // (2, 5) was lit again a moment ago and is still turning on.
    ASSERT_EQ(level->TileAt({2, 5})->pixels.front()->state, game::PixelState::TurningOn);
    level->Move(SinglePathLevel::UP);
    EXPECT_EQ(level->currentPos, (Cell{1, 6}));
    // The one reset comes from the move; the direct ResetGrid call above makes no reset sound.
    EXPECT_EQ(Resets(), 1);
}

TEST_F(SinglePath1Test, ASwipeWhoseStartWasNeverSeenMakesNoMove) {
    // A finger that went down before the grid took moves, lifted far away afterwards.
    level_play::LevelSession fresh("single_path_unseen");
    fresh.Load("SinglePath1");
    auto* early = fresh.Find<SinglePathManager>();
    // Taken from the fresh session but reused below for the fixture's session, so both must have
    // the same screen size.
    const engine::Vector2 from = fresh.ScreenCentre();
    fresh.PressAt(from);
    ASSERT_TRUE(fresh.RunUntil([&] { return early->IsLevelBuilt(); }, 5));
    // Lower right by 60 pixels would be a step onto the dark tile (2, 6), so a swipe counted by
    // mistake would show in both the position and the lit count.
    fresh.DragTo(from + engine::Vector2{60, -60});
    fresh.Release();
    EXPECT_EQ(early->currentPos, (Cell{1, 6}));
    EXPECT_EQ(early->LitCount(), 19);

    // A touch the platform cancelled ends its swipe: the lift of a later, unseen start moves nothing.
    session.PressAt(from);
    session.DragTo(from + engine::Vector2{60, -60});
    session.Cancel();
    // Gives the level two frames in which a leftover swipe could still take effect.
    session.engine().Step(2);
    EXPECT_EQ(level->currentPos, (Cell{1, 6}));
}

TEST_F(SinglePath1Test, TheLastDarkTileWinsOnceAndLaterSwipesAreIgnored) {
    const auto path = single_path::Solve(level->tileConfig);
    // Stops one step short of the end. Writing i + 1 < size() avoids size() - 1, which would wrap
    // round on an empty path.
    for (size_t i = 0; i + 1 < path.size(); ++i) level->Move(path[i]);
    EXPECT_FALSE(level->IsComplete());
    // 19 lit at the start plus 44 of the 45 steps.
    EXPECT_EQ(level->LitCount(), 63);
    level->Move(path.back());
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    const Cell at = level->currentPos;
    SwipeBy({-30, 30});
    SwipeBy({30, -30});
    // The grid is now fully lit, so a swipe that still counted and stayed on the grid would reset
    // it and send the marker back. An unchanged position and no reset sound rule that out.
    EXPECT_EQ(level->currentPos, at);
    EXPECT_EQ(Resets(), 0);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

TEST_F(SinglePath1Test, TheTearDownTakesTheGridTileByTileRowByRow) {
    for (Cell s : single_path::Solve(level->tileConfig)) level->Move(s);
    ASSERT_TRUE(level->IsComplete());
    // The pixels are fetched while the tiles stand, because a removed tile can no longer be asked
    // for them.
    std::vector<engine::Ref<game::PixelScript>> first = level->TileAt({0, 0})->pixels;
    std::vector<engine::Ref<game::PixelScript>> last = level->TileAt({7, 7})->pixels;
    // The script answers the win with "DestroyLevel"; 64 tiles 0.025 s apart.
    ASSERT_TRUE(session.RunUntil([&] { return level->Lamps().size() < 64; }, 3));
    const double firstGoneAt = session.now();
    EXPECT_FALSE(first.front()->isTouchable || first.front()->IsOn());
    EXPECT_TRUE(last.front()->IsOn());
    ASSERT_TRUE(session.RunUntil([&] { return level->Lamps().empty(); }, 3));
    // 64 removals have 63 gaps between them, 63 * 0.025 = 1.575 s from the first to the last.
    // Waits end on frame boundaries, so the tolerance allows about a frame for each tile.
    EXPECT_NEAR(session.now() - firstGoneAt, 63 * SinglePathManager::REMOVE_DELAY_SECONDS, 64 * level_play::FRAME);
    EXPECT_FALSE(last.front()->IsOn());
}

TEST_F(SinglePath2Test, BuildsAnEightBySixGridAndFourSilentButtonsUnderIt) {
    ASSERT_EQ(level->Lamps().size(), 48u);
    EXPECT_EQ(Picture(), StartPicture());
    EXPECT_EQ(level->currentPos, (Cell{4, 1}));
    ASSERT_EQ(level->Buttons().size(), 4u);
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        game::Button& button = *level->Buttons()[static_cast<size_t>(i)].Get();
        EXPECT_EQ(button.id, names[i]);
        EXPECT_EQ(button.GetText()->text, names[i]);
        EXPECT_EQ(button.pixels.size(), 16u);
        EXPECT_EQ(button.pixels.front()->x, 4 * i);
        EXPECT_EQ(button.pixels.front()->y, 12);
        // No press sound is set on the buttons, which is why the button cases below expect a
        // button_press count of zero.
        EXPECT_FALSE(button.sfxOn.IsSet()) << names[i];
    }
}

// The presses are given as steps, not letters: A is UP, B is RIGHT, C is DOWN and D is LEFT.
struct ButtonRuleCase {
    const char* name;
    std::vector<Cell> presses;
    Cell at;
    int resets;
};
void PrintTo(const ButtonRuleCase& c, std::ostream* out) { *out << c.name; }

class SinglePath2Buttons : public SinglePath2Test, public ::testing::WithParamInterface<ButtonRuleCase> {};

TEST_P(SinglePath2Buttons, ButtonsMoveTheMarker) {
    const ButtonRuleCase& c = GetParam();
    for (Cell step : c.presses) Tap(step);
    EXPECT_EQ(level->currentPos, c.at) << "at (" << level->currentPos.x << ", " << level->currentPos.y << ")";
    EXPECT_EQ(Resets(), c.resets);
    EXPECT_EQ(session.sound->Count("button_press"), 0);
}

// The last case is where the two levels differ. UP goes from (4, 1) to (4, 0), the second UP
// leaves the grid, and the marker returns to (4, 1) with one reset sound; in the first level the
// same mistake is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, SinglePath2Buttons,
    ::testing::Values(
        // From (4, 1): A up onto (4, 0), C down onto (4, 2).
        ButtonRuleCase{"AStepsUp", {SinglePathLevel::UP}, {4, 0}, 0},
        ButtonRuleCase{"CStepsDown", {SinglePathLevel::DOWN}, {4, 2}, 0},
        // B right onto (5, 1), lit from the start.
        ButtonRuleCase{"BOntoALitTileStartsOver", {SinglePathLevel::RIGHT}, {4, 1}, 1},
        ButtonRuleCase{"DOntoALitTileStartsOver", {SinglePathLevel::LEFT}, {4, 1}, 1},
        // Off the top edge from (4, 0): the second grid starts over.
        ButtonRuleCase{"OffTheGridStartsOver", {SinglePathLevel::UP, SinglePathLevel::UP}, {4, 1}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SinglePath2Test, TheTearDownTakesTheButtonsFirstThenTheGrid) {
    for (Cell s : single_path::Solve(level->tileConfig)) level->Move(s);
    ASSERT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(session.RunUntil([&] { return level->Buttons().empty(); }, 3));
    // Checked in the frame the last button goes, when all 8 * 6 tiles must still be standing.
    EXPECT_EQ(level->Lamps().size(), 48u);
    ASSERT_TRUE(session.RunUntil([&] { return level->Lamps().empty(); }, 3));
}

// ---- played through ----

struct PlayCase {
    // Also chooses the input: SinglePath1 is swiped, the other scene is played by its buttons.
    const char* scene;
    bool stumblesFirst;  // a wrong step (back onto a lit tile, or off the edge) before the path
};
void PrintTo(const PlayCase& c, std::ostream* out) { *out << c.scene << (c.stumblesFirst ? " stumbling" : ""); }

class SinglePathPlaythrough : public ::testing::TestWithParam<PlayCase> {};

TEST_P(SinglePathPlaythrough, IsWalkedToTheNextSceneByInputAlone) {
    const PlayCase& c = GetParam();
    level_play::LevelSession session("single_path_play");
    session.Load(c.scene);
    // Wrapped in a string so that the text is compared; two bare char pointers would compare
    // addresses.
    const bool swipes = std::string(c.scene) == "SinglePath1";
    // Copied out of the level, so solving does not depend on the level object afterwards.
    const std::vector<std::array<int, 8>> layout =
        swipes ? level_play::WaitForBoard<SinglePathManager>(session).tileConfig
               : level_play::WaitForBoard<SinglePath2Manager>(session).tileConfig;
    auto play = [&](const std::vector<Cell>& steps) {
        swipes ? single_path::PlaySwipes(session, steps) : single_path::PlayButtons(session, steps);
    };
    if (c.stumblesFirst) {
        // First level: a step and back; second: off the top edge.
        play(swipes ? std::vector<Cell>{SinglePathLevel::RIGHT, SinglePathLevel::LEFT}
                    : std::vector<Cell>{SinglePathLevel::UP, SinglePathLevel::UP});
        // Proves that the stumble really caused a reset. The marker is then back on its start,
        // which is why the path solved from the untouched layout still fits.
        EXPECT_EQ(session.sound->Count("level_reset"), 1);
    }
    play(single_path::Solve(layout));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, c.scene));
}

INSTANTIATE_TEST_SUITE_P(Levels, SinglePathPlaythrough,
                         ::testing::Values(PlayCase{"SinglePath1", false}, PlayCase{"SinglePath1", true},
                                           PlayCase{"SinglePath2", false}, PlayCase{"SinglePath2", true}),
                         [](const auto& info) {
                             return std::string(info.param.scene) + (info.param.stumblesFirst ? "Stumbling" : "");
                         });

}  // namespace
