/*
 * Runs the two lights-on scenes in a live engine and checks their boards, the switching rule,
 * triggers, reset and tear-down. Open must come first in a test, since it loads the scene, finds
 * the manager and waits until the board can be used. Most rule tests then raise touch events
 * directly on tiles and the reset button, so no engine time passes between touches, while the
 * play-throughs tap the screen. The live board is read into a Board value and compared with a
 * second Board that applies the same touches as a model.
 */
#include <gtest/gtest.h>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/levels/lights_on/lights_on_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/lights_on_solver.h"

using game::LightsOnManager;
using game::TouchPhase;
using game::TriggerType;
using lights_on::Board;
using lights_on::Cell;

namespace {

// The argument list that picks this one custom trigger out of the LevelCustom triggers when they
// are counted.
const std::vector<std::string> FIRST_TILE_LIT{"FirstTileLit"};

/// One of the real lights-on scenes, played until its board and reset button stand.
class LightsOnTest : public ::testing::Test {
protected:
    LightsOnTest() : session("lights_on") {}

    void Open(const std::string& scene) {
        session.Load(scene);
        level = session.Find<LightsOnManager>();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 10));
        // Taken between the two waits, so it dates the building of the level and leaves out the
        // time the board needs to become ready.
        builtAt = session.now();
        ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 1));
    }

    game::Touchable& Tile(Cell c) {
        game::Touchable* tile = level->GetTouchableAt(c.x, c.y);
        // The function returns a reference and has no way to report a missing tile, so a wrong
        // cell in a test throws, with its coordinates in the message.
        if (!tile) throw std::runtime_error("no tile at " + std::to_string(c.x) + "," + std::to_string(c.y));
        return *tile;
    }
    /// A touch handed straight to the level, as the tile would hand it on.
    void Touch(Cell c, TouchPhase phase = TouchPhase::Began) {
        game::Touchable& tile = Tile(c);
        // Raising the event skips the screen position and the physics ray, so these tests check
        // the level's answer to a touch and not whether a finger would reach the tile. The tile
        // needs at least one pixel, because the first one is passed along.
        tile.OnTouched.Raise(tile, 0, phase, *tile.pixels.front().Get());
    }
    void PressReset(TouchPhase phase = TouchPhase::Began) {
        game::Button& reset = ResetButton();
        reset.OnTouched.Raise(reset, 0, phase, *reset.pixels.front().Get());
    }
    // at(0) throws if the level has no button, where plain indexing would be undefined.
    game::Button& ResetButton() const { return *level->Buttons().at(0).Get(); }
    // Shown reads the tiles as they are now. Start is worked out from the level's definitions, so
    // it still gives the opening pattern after touches have changed the board.
    Board Shown() const { return Board::Of(*level); }
    Board Start() const { return Board::FromLayout(level->touchableDefinitions); }

    level_play::LevelSession session;
    LightsOnManager* level = nullptr;
    double builtAt = 0;
};

// ---- the two boards ----

struct BoardCase {
    const char* scene;
    std::vector<Cell> tiles;  // creation order: x outer, y inner
    std::vector<Cell> litAtStart;
};

// GoogleTest finds this overload through the argument's namespace and prints the scene name
// instead of the raw bytes of the struct.
void PrintTo(const BoardCase& c, std::ostream* out) { *out << c.scene; }

class LightsOnBoards : public LightsOnTest, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(LightsOnBoards, BuildsItsBoardAndResetButtonSevenSecondsIn) {
    const BoardCase& c = GetParam();
    Open(c.scene);
    // The level can be seen as built only at a frame boundary, hence a tolerance of two frames
    // around seven seconds.
    EXPECT_NEAR(builtAt, 7.0, 2 * level_play::FRAME);
    EXPECT_EQ(level->GetWidth(), 3);
    EXPECT_EQ(level->GetHeight(), 3);

    ASSERT_EQ(level->Tiles().size(), c.tiles.size());
    for (size_t i = 0; i < c.tiles.size(); ++i) {
        const Cell cell = c.tiles[i];
        SCOPED_TRACE("tile " + std::to_string(cell.x) + "," + std::to_string(cell.y));
        game::Touchable& tile = *level->Tiles()[i].Get();
        // The list of tiles and the lookup by cell must lead to the same object, not just to equal
        // ones, so addresses are compared.
        EXPECT_EQ(&tile, level->GetTouchableAt(cell.x, cell.y));
        EXPECT_EQ(tile.id, std::to_string(cell.x) + "," + std::to_string(cell.y));
        EXPECT_EQ(LightsOnManager::GetTouchablePosition(tile), cell);
        // A 2 by 2 block of ground cells from (4x + 2, 4y + 1).
        ASSERT_EQ(tile.pixels.size(), 4u);
        // For tile (1, 2) the first pixel is at (6, 9) and the last at (7, 10), which are opposite
        // corners of its block.
        EXPECT_EQ(tile.pixels[0]->x, 4 * cell.x + 2);
        EXPECT_EQ(tile.pixels[0]->y, 4 * cell.y + 1);
        EXPECT_EQ(tile.pixels[3]->x, 4 * cell.x + 3);
        EXPECT_EQ(tile.pixels[3]->y, 4 * cell.y + 2);
        for (const auto& pixel : tile.pixels) {
            EXPECT_EQ(pixel->offColor, (engine::Color{0.3f, 0.3f, 0.3f, 1}));
            EXPECT_EQ(pixel->onColor, (engine::Color{1, 1, 1, 1}));
        }
        const bool startsLit =
            std::find(c.litAtStart.begin(), c.litAtStart.end(), cell) != c.litAtStart.end();
        EXPECT_EQ(tile.ArePixelsOn(), startsLit);
    }
    // Cells without a tile, and cells off the board, have none.
    int empty = 0;
    for (int x = -1; x <= 3; ++x)
        for (int y = -1; y <= 3; ++y) empty += level->GetTouchableAt(x, y) == nullptr;
    // The loops probe 5 by 5 cells, one ring wider than the board. With 5 tiles 20 probes find
    // nothing, with 9 tiles 16.
    EXPECT_EQ(empty, 25 - static_cast<int>(c.tiles.size()));

    game::Button& reset = ResetButton();
    EXPECT_EQ(reset.id, "resetButton");
    ASSERT_NE(reset.GetText(), nullptr);
    EXPECT_EQ(reset.GetText()->text, "reset");
    EXPECT_FLOAT_EQ(reset.GetText()->fontSize, 9 * reset.fontSizeScale);
    EXPECT_EQ(reset.pixels.size(), 16u);
    EXPECT_EQ(reset.pixels.front()->x, 4);
    EXPECT_EQ(reset.pixels.front()->y, 13);
    EXPECT_EQ(reset.sfxOn.name, "level_reset");
    EXPECT_FALSE(level->IsComplete());
    // The first scene starts with four lit tiles, so this also shows that tiles lit by the layout
    // do not count as the first tile lit.
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 0);
}

// The first scene is a plus of five tiles with only its centre dark, the second a full square that
// starts all dark. The last argument names each test after its scene, and such names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Boards, LightsOnBoards,
                         ::testing::Values(BoardCase{"LightsOn1",
                                                     {{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}},
                                                     {{0, 1}, {1, 0}, {1, 2}, {2, 1}}},
                                           BoardCase{"LightsOn2",
                                                     {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2},
                                                      {2, 0}, {2, 1}, {2, 2}},
                                                     {}}),
                         [](const auto& info) { return std::string(info.param.scene); });

// ---- the rule ----

TEST_F(LightsOnTest, ATouchSwitchesTheTileAndItsNeighboursOnTheBoard) {
    Open("LightsOn2");
    struct Case {
        Cell touched;
        int switched;
    };
    // Corners have two neighbours, edges three, the centre four.
    for (const Case c : {Case{{0, 0}, 3}, Case{{2, 2}, 3}, Case{{1, 0}, 4}, Case{{0, 1}, 4}, Case{{1, 1}, 5}}) {
        SCOPED_TRACE("touch " + std::to_string(c.touched.x) + "," + std::to_string(c.touched.y));
        // Puts the board back to all dark, so each case stands alone and the number of lit tiles
        // afterwards equals the number switched. Touching (0, 0) lights itself, (1, 0) and (0, 1),
        // which makes 3.
        PressReset();
        Board expected = Start();
        expected.Touch(c.touched);
        // The sound record keeps growing through the cases, so only the difference across one
        // touch is checked.
        const int sounds = session.sound->Count("button_press");
        Touch(c.touched);
        EXPECT_EQ(Shown(), expected);
        int lit = 0;
        for (const Cell t : Start().Tiles()) lit += Shown().lit[t.x][t.y];
        EXPECT_EQ(lit, c.switched);
        EXPECT_EQ(session.sound->Count("button_press") - sounds, 1);
        // The same touch again switches every one of them back.
        Touch(c.touched);
        EXPECT_EQ(Shown(), Start());
    }
}

TEST_F(LightsOnTest, ATileStillTurningOnCountsAsLitAndIsSwitchedOff) {
    Open("LightsOn2");
    Touch({0, 0});
    game::Touchable& corner = Tile({0, 0});
    // No frame has run since the touch, so the pixel is still on its way. The second touch arrives
    // in that same state and must turn it round, not light it again.
    ASSERT_EQ(corner.pixels.front()->state, game::PixelState::TurningOn);
    EXPECT_TRUE(corner.ArePixelsOn());
    Touch({0, 0});
    EXPECT_EQ(corner.pixels.front()->state, game::PixelState::TurningOff);
    EXPECT_FALSE(corner.ArePixelsOn());
}

TEST_F(LightsOnTest, OnlyTheBeginningOfATouchCounts) {
    Open("LightsOn1");
    // The centre would switch all five tiles, so any phase that wrongly counted would change the
    // board plainly.
    for (TouchPhase phase : {TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Ended, TouchPhase::Canceled})
        Touch({1, 1}, phase);
    EXPECT_EQ(Shown(), Start());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 0);
    EXPECT_EQ(session.sound->Count("button_press"), 0);
}

TEST_F(LightsOnTest, TheSecondBoardHasOneSolutionTheCornersAndTheCentre) {
    Open("LightsOn2");
    const std::vector<Cell> tiles = Start().Tiles();
    const std::set<std::pair<int, int>> answer{{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}};
    // Every set of single touches, on the real board.
    int wins = 0;
    // Bit i of the mask stands for tiles[i], so 0 to 511 covers every subset of the nine tiles.
    // Subsets are enough: a second touch on a tile undoes the first, and the order of touches does
    // not change the result.
    for (unsigned mask = 0; mask < 512; ++mask) {
        level->ResetLevel();
        std::set<std::pair<int, int>> touched;
        for (size_t i = 0; i < tiles.size(); ++i)
            if (mask & (1u << i)) {
                // The switching step is called without the touch event, and the win is then asked
                // for once per set, when all its touches are done.
                level->ToggleTouchableLightAndAdjacent(Tile(tiles[i]));
                touched.insert({tiles[i].x, tiles[i].y});
            }
        const bool won = level->CheckLevelComplete();
        // Checks both directions: the answer must win and each of the other 511 sets must not,
        // including the empty one.
        EXPECT_EQ(won, touched == answer) << "touch set " << mask;
        wins += won;
    }
    EXPECT_EQ(wins, 1);
    // The solver knows it too.
    const auto solutions = lights_on::Solutions(Start());
    ASSERT_EQ(solutions.size(), 1u);
    std::set<std::pair<int, int>> solved;
    for (const Cell c : solutions[0]) solved.insert({c.x, c.y});
    EXPECT_EQ(solved, answer);
}

TEST_F(LightsOnTest, TheFirstBoardIsWonByTouchingEachTileOnceInAnyOrder) {
    Open("LightsOn1");
    std::vector<Cell> order = Start().Tiles();
    // next_permutation stops after the last order in sorting sequence, so it visits all of them
    // only when it starts from the sorted one. Both calls must use the same comparison.
    std::sort(order.begin(), order.end(), [](Cell a, Cell b) { return std::pair{a.x, a.y} < std::pair{b.x, b.y}; });
    int orders = 0;
    do {
        level->ResetLevel();
        for (size_t i = 0; i < order.size(); ++i) {
            // Runs before each touch, so a win after 0 to 4 touches is caught. After all five,
            // each arm has been switched twice, by itself and by the centre, and is lit again,
            // while the dark centre has been switched five times and ends lit.
            EXPECT_FALSE(level->CheckLevelComplete()) << "won after " << i << " touches";
            level->ToggleTouchableLightAndAdjacent(Tile(order[i]));
        }
        EXPECT_TRUE(level->CheckLevelComplete());
        ++orders;
    } while (std::next_permutation(order.begin(), order.end(), [](Cell a, Cell b) {
        return std::pair{a.x, a.y} < std::pair{b.x, b.y};
    }));
    // 5! = 120, which confirms that no order was left out.
    EXPECT_EQ(orders, 120);
    EXPECT_EQ(lights_on::Solve(Start()).size(), 5u);
}

// ---- triggers, log and reset ----

TEST_F(LightsOnTest, TheFirstTouchRaisesFirstTileLitEvenWhenItDarkensTheBoard) {
    Open("LightsOn1");
    // The centre first: it lights, and all four arms go dark.
    Touch({1, 1});
    EXPECT_TRUE(Shown().lit[1][1]);
    EXPECT_FALSE(Shown().lit[0][1] || Shown().lit[1][0] || Shown().lit[2][1] || Shown().lit[1][2]);
    // One tile came on while four went off, and the trigger still fires. It depends on the first
    // touch, not on how many tiles end up lit.
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
    Touch({0, 1});
    Touch({0, 1});
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
}

TEST_F(LightsOnTest, TheWinIsRaisedOnceAndResetRestoresTheStartSilently) {
    Open("LightsOn1");
    // The solution is worked out once, before the first touch, so the changes the loop makes to
    // the board do not alter the list being walked.
    for (const Cell c : lights_on::Solve(Shown())) Touch(c);
    EXPECT_TRUE(level->IsComplete());
    EXPECT_TRUE(Shown().AllLit());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);

    PressReset(TouchPhase::Ended);
    EXPECT_TRUE(Shown().AllLit()) << "only the beginning of a touch resets";
    PressReset();
    EXPECT_EQ(Shown(), Start());
    // Completion is kept apart from the pattern: reset brings back unlit tiles, yet the level
    // stays complete. That is why the second solution below raises no new win.
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
    // Touches after the win still switch tiles but raise nothing.
    for (const Cell c : lights_on::Solve(Shown())) Touch(c);
    EXPECT_TRUE(Shown().AllLit());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
}

TEST_F(LightsOnTest, ResetBeforeTheWinPutsBackTheStartingPattern) {
    Open("LightsOn2");
    Touch({1, 0});
    Touch({2, 2});
    ASSERT_NE(Shown(), Start());
    PressReset();
    EXPECT_EQ(Shown(), Start());
    EXPECT_FALSE(level->IsComplete());
    // Two touches and a reset have happened, and the trigger has still been raised only once.
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
}

TEST_F(LightsOnTest, TheFirstBoardNamesTheFirstDarkTileInTheLog) {
    Open("LightsOn1");
    // The starting pattern: every tile lit but the centre.
    session.log.sink().Clear();
    // The check returns its verdict and, in this scene, also logs the tile that made it fail.
    EXPECT_FALSE(level->CheckLevelComplete());
    EXPECT_TRUE(session.log.sink().Contains("1,1is not on"));
    // Scanning by column, the first dark tile is reported, and only it.
    Touch({0, 1});  // (0,1) and (1,1) switch: (0,1) dark, centre lit
    // The earlier check logged the centre as dark, and that line would spoil the test below that
    // the centre is not named.
    session.log.sink().Clear();
    EXPECT_FALSE(level->CheckLevelComplete());
    EXPECT_TRUE(session.log.sink().Contains("0,1is not on"));
    EXPECT_FALSE(session.log.sink().ContainsPart("1,1is not on"));
}

TEST_F(LightsOnTest, TheSecondBoardKeepsQuietAboutDarkTiles) {
    Open("LightsOn2");
    session.log.sink().Clear();
    EXPECT_FALSE(level->CheckLevelComplete());
    // The check fails here just as in the first scene, where a dark tile is named, so only the
    // logging differs between the two.
    EXPECT_FALSE(session.log.sink().ContainsPart("is not on"));
}

// ---- tear-down ----

struct TearDownCase {
    const char* scene;
    std::vector<double> tileGoneAfter;  // seconds after the win, in creation order
    double resetGoneAfter;
};

void PrintTo(const TearDownCase& c, std::ostream* out) { *out << c.scene; }

class LightsOnTearDown : public LightsOnTest, public ::testing::WithParamInterface<TearDownCase> {};

TEST_P(LightsOnTearDown, TheBoardGoesAtItsOwnPace) {
    const TearDownCase& c = GetParam();
    Open(c.scene);
    for (const Cell cell : lights_on::Solve(Shown())) Touch(cell);
    ASSERT_TRUE(level->IsComplete());
    // The touches above take no engine time, so the present moment is the moment of the win.
    const double wonAt = session.now();
    // The script answers the win with "DestroyLevel"; a tile is going once its pixels are untouchable.
    auto going = [](const std::vector<engine::Ref<game::PixelScript>>& pixels) {
        return std::none_of(pixels.begin(), pixels.end(), [](const auto& p) { return p->isTouchable; });
    };
    // Each piece's pixels, taken now: a removed tile lets go of them.
    using Pixels = std::vector<engine::Ref<game::PixelScript>>;
    std::vector<Pixels> tilePixels;
    for (const auto& tile : level->Tiles()) tilePixels.push_back(tile->pixels);
    const Pixels resetPixels = ResetButton().pixels;
    // -1 marks a piece not yet seen going. It also keeps the first time found from being
    // overwritten on later frames.
    std::vector<double> goneAt(c.tileGoneAfter.size(), -1);
    double resetGoneAt = -1;
    ASSERT_TRUE(session.RunUntil(
        [&] {
            for (size_t i = 0; i < goneAt.size(); ++i)
                if (goneAt[i] < 0 && going(tilePixels[i])) goneAt[i] = session.now() - wonAt;
            // The tiles are looked at before the reset button on each pass. In the first scene the
            // last tile and the button both go at 2.5 s, and the other order could end the run
            // before that tile is recorded.
            if (resetGoneAt < 0 && going(resetPixels)) resetGoneAt = session.now() - wonAt;
            return resetGoneAt >= 0;
        },
        5));
    // Each wait ends at the first frame past its time, so every wait may run up to a frame long.
    std::vector<double> actual = goneAt, due = c.tileGoneAfter;
    actual.push_back(resetGoneAt);
    due.push_back(c.resetGoneAfter);
    level_play::ExpectPaced(actual, due);
    // A piece counts as going once it cannot be touched, which may be before it has disappeared,
    // so the engine runs on for a moment before the pixels and the list of tiles are checked.
    session.engine().RunFor(0.55);
    for (const auto& pixels : tilePixels)
        for (const auto& pixel : pixels) EXPECT_FALSE(pixel->IsOn());
    EXPECT_TRUE(level->Tiles().empty());
}

// The round brackets in the second case matter: they make nine entries of 2.0, while braces would
// make a list of just the two numbers 9 and 2.0.
INSTANTIATE_TEST_SUITE_P(Paces, LightsOnTearDown,
                         ::testing::Values(
                             // One tile every 0.1 s after 2 s, then the reset button with the last.
                             TearDownCase{"LightsOn1", {2.1, 2.2, 2.3, 2.4, 2.5}, 2.5},
                             // All at once after 2 s.
                             TearDownCase{"LightsOn2", std::vector<double>(9, 2.0), 2.0}),
                         [](const auto& info) { return std::string(info.param.scene); });

// ---- play-throughs ----

TEST_F(LightsOnTest, TheFirstLevelPlaysThroughToTheSecondByTouchesAlone) {
    Open("LightsOn1");
    // A wrong touch first, undone by the reset button, as a player would.
    lights_on::Play(session, {{1, 1}});
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
    // The button is reached by a tap on its cell here, so its place on the screen is tested along
    // with its effect.
    session.TapCell(lights_on::RESET_CELL[0], lights_on::RESET_CELL[1]);
    EXPECT_EQ(Shown(), Start());
    EXPECT_EQ(session.sound->Count("level_reset"), 1);

    const std::vector<Cell> touches = lights_on::Solve(Shown());
    Board expected = Shown();
    for (size_t i = 0; i < touches.size(); ++i) {
        // Looked at before each touch, so a win that comes before the last one is reported with
        // its position.
        ASSERT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0) << "won early, at touch " << i;
        lights_on::Play(session, {touches[i]});
        // The model takes the same single touch as the real board, which lets a mismatch point to
        // the exact touch where the two parted.
        expected.Touch(touches[i]);
        ASSERT_EQ(Shown(), expected) << "after touch " << i;
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // The extra one is the wrong touch made before the reset. With five solving touches the total
    // is 6, and the reset has its own sound.
    EXPECT_EQ(session.sound->Count("button_press"), 1 + static_cast<int>(touches.size()));

    // The next scene is active once this call has returned, so everything about the first board is
    // checked before it.
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "LightsOn1"));
    EXPECT_EQ(session.engine().activeSceneName(), "LightsOn2");
}

TEST_F(LightsOnTest, TheSecondLevelPlaysThroughToTheNextSceneByTouchesAlone) {
    Open("LightsOn2");
    const std::vector<Cell> touches = lights_on::Solve(Shown());
    // Five touches is the size of the board's only solution, the four corners and the centre.
    ASSERT_EQ(touches.size(), 5u);
    lights_on::Play(session, touches);
    EXPECT_TRUE(Shown().AllLit());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);

    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "LightsOn2"));
}

}  // namespace
