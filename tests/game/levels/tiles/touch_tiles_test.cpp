/*
 * Plays the four touch tile scenes frame by frame and checks which tiles light, which sounds and
 * triggers come, and how the board is built and taken down. Most tests open a scene, wait until
 * its board is ready, and then hand touches straight to the tiles; others put a finger on the
 * screen and step the engine, so that the input path is covered too. The fixture's `level` is null
 * until a scene is opened, and the tile helpers read through it, so opening comes first. The lamp
 * and pair levels have fixtures of their own, which cast the same pointer to their level's type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/tiles/touch_tiles_manager.h"
#include "game/screen/type_text.h"
#include "tests/support/level_session.h"
#include "tests/support/touch_tiles_solver.h"

using game::PixelState;
using game::Touchable;
using game::TouchPhase;
using game::TouchTilesManager;
using game::TriggerType;

namespace {

// Passed to TriggerCount beside TriggerType::LevelCustom wherever a test counts the trigger of the
// first lit tile.
const std::vector<std::string> FIRST_TILE_LIT{"FirstTileLit"};
using Pixels = std::vector<engine::Ref<game::PixelScript>>;

/// One of the real touch tiles scenes, played until its board stands.
class TouchTilesTest : public ::testing::Test {
protected:
    TouchTilesTest() : session("touch_tiles") {}

    // Loads a scene and returns its level once touches can be made. The first wait is long because
    // the third level is built only after its rehearsal, about 11.45 s in. A missing level throws,
    // since gtest's ASSERT macros cannot be used in a function that returns a value.
    template <class Level>
    Level& Open(const std::string& scene) {
        session.Load(scene);
        Level* found = session.Find<Level>();
        if (!found) throw std::runtime_error(scene + " has no such level");
        level = found;
        EXPECT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 20));
        // Taken between the two waits, so it is the time the level was built and not the later
        // time at which the board was ready.
        builtAt = session.now();
        EXPECT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 1));
        return *found;
    }

    // The index follows the order in which the tiles were made, and at() throws when it is out of
    // range. The reference holds only while the level keeps the tile: the tear-down destroys it.
    Touchable& Tile(size_t i) const { return *level->Tiles().at(i).Get(); }
    // Looks a tile up by its id and throws on an unknown one instead of dereferencing null.
    // Tile(0) still picks the index overload, because int to size_t is a standard conversion and
    // beats the one to std::string; a literal such as "x6y6" can only come here.
    Touchable& Tile(const std::string& id) const {
        Touchable* tile = level->TileById(id);
        if (!tile) throw std::runtime_error("no tile " + id);
        return *tile;
    }
    /// A touch handed straight to the level, as the tile would hand it on.
    void Touch(Touchable& tile, TouchPhase phase = TouchPhase::Began) {
        // Raises the event directly, with no finger and no frame in between, so a test can check
        // the board on the very next line and can make several touches at one moment of game time.
        tile.OnTouched.Raise(tile, 0, phase, *tile.pixels.front().Get());
    }
    /// Which tiles show lit, in the order made.
    std::vector<bool> Lit() const {
        std::vector<bool> lit;
        for (const auto& tile : level->Tiles()) lit.push_back(tile->ArePixelsOn());
        return lit;
    }
    int LitCount() const {
        const auto lit = Lit();
        return static_cast<int>(std::count(lit.begin(), lit.end(), true));
    }
    // Copies the pixel references, tile by tile in the order made. The copy outlives the tiles, so
    // tests can go on watching the pixels after Tiles() has become empty.
    std::vector<Pixels> PixelsOfTiles() const {
        std::vector<Pixels> all;
        for (const auto& tile : level->Tiles()) all.push_back(tile->pixels);
        return all;
    }


    level_play::LevelSession session;
    // Null until a scene is opened, and kept as the base type; the Level() helpers of the derived
    // fixtures cast it back.
    TouchTilesManager* level = nullptr;
    double builtAt = 0;
};

// ---- layouts ----

TEST(TouchTilesLayout, NineAndSixteenTilesAreMadeColumnByColumn) {
    // One layout with its expected size and a few sampled tiles; the samples pin down the order
    // without listing the whole board.
    struct Case {
        TouchTilesManager::Layout layout;
        size_t count;
        int side;
        std::vector<std::pair<size_t, std::string>> idAt;  // index, id
        std::vector<std::pair<size_t, game::CellRect>> cellsAt;
    };
    // Nine tiles start at cells 1, 6 and 11, sixteen at 1, 5, 9 and 13, and y runs fastest. Index
    // 5 of nine is 1 * 3 + 2, so column 1, row 2: x 6 to 8, y 11 to 13. Index 4 of sixteen is
    // column 1, row 0: x 5 to 6, y 1 to 2.
    const Case cases[] = {
        {TouchTilesManager::Layout::NineTiles,
         9,
         3,
         {{0, "x1y1"}, {1, "x1y6"}, {2, "x1y11"}, {3, "x6y1"}, {8, "x11y11"}},
         {{0, {1, 1, 3, 3}}, {5, {6, 11, 8, 13}}, {8, {11, 11, 13, 13}}}},
        {TouchTilesManager::Layout::SixteenTiles,
         16,
         2,
         {{0, "0"}, {1, "1"}, {4, "4"}, {15, "15"}},
         {{0, {1, 1, 2, 2}}, {1, {1, 5, 2, 6}}, {4, {5, 1, 6, 2}}, {15, {13, 13, 14, 14}}}},
    };
    for (const Case& c : cases) {
        const auto defs = TouchTilesManager::LayoutTiles(c.layout);
        ASSERT_EQ(defs.size(), c.count);
        std::set<std::string> ids;
        for (const auto& def : defs) {
            ids.insert(def.id);
            // Both ends of a rectangle belong to it, hence the + 1: cells 6 to 8 are three wide.
            EXPECT_EQ(def.cells.toX - def.cells.fromX + 1, c.side);
            EXPECT_EQ(def.cells.toY - def.cells.fromY + 1, c.side);
            EXPECT_EQ(def.colors.off, (engine::Color{0.3f, 0.3f, 0.3f, 1}));
            EXPECT_EQ(def.colors.on, (engine::Color{1, 1, 1, 1}));
        }
        // The set drops duplicates, so its size matches the count only if no id was used twice.
        EXPECT_EQ(ids.size(), c.count) << "ids are unique";
        for (const auto& [i, id] : c.idAt) EXPECT_EQ(defs[i].id, id);
        for (const auto& [i, r] : c.cellsAt) {
            EXPECT_EQ(defs[i].cells.fromX, r.fromX) << i;
            EXPECT_EQ(defs[i].cells.fromY, r.fromY) << i;
            EXPECT_EQ(defs[i].cells.toX, r.toX) << i;
            EXPECT_EQ(defs[i].cells.toY, r.toY) << i;
        }
    }
}

// With four tiles to a column, tile number n mirrors to 15 - n. Tile 7 is column 1, row 3; its
// mirror is column 2, row 0, which is 2 * 4 + 0 = 8.
TEST(TouchTilesLayout, TheMirrorOfATileIsItsOppositeThroughTheMiddle) {
    using game::TouchTiles2Manager;
    // The bad ids sit at the edges of what could be taken for a number: 16 is one past the last
    // tile, and "1 " would pass a parse that stops at the first character that is not a digit.
    const std::pair<std::string, std::string> cases[] = {
        {"0", "15"}, {"15", "0"}, {"5", "10"}, {"10", "5"}, {"3", "12"}, {"7", "8"},
        // Not a tile number: no mirror.
        {"16", ""}, {"-1", ""}, {"x1y1", ""}, {"", ""}, {"1 ", ""}};
    for (const auto& [id, mirror] : cases) EXPECT_EQ(TouchTiles2Manager::MirrorId(id), mirror) << '"' << id << '"';
    // Column c, row r mirrors to column 3 - c, row 3 - r.
    const auto defs = TouchTilesManager::LayoutTiles(TouchTilesManager::Layout::SixteenTiles);
    for (const auto& def : defs) {
        // The id can serve as an index because in this layout a tile's id is its place in the
        // list.
        const auto& m = defs.at(static_cast<size_t>(std::stoi(TouchTiles2Manager::MirrorId(def.id))));
        // The board spans cells 1 to 14, so cell x mirrors to 15 - x and a right edge becomes a
        // left edge. Tile 4 covers x 5 to 6; its mirror, tile 11, starts at 15 - 6 = 9.
        EXPECT_EQ(m.cells.fromX, 15 - def.cells.toX);
        EXPECT_EQ(m.cells.fromY, 15 - def.cells.toY);
    }
}

struct BoardCase {
    const char* scene;
    size_t tiles;
    double builtAt;  // seconds after the scene opened
    double within;   // each wait ends at the first frame past its time
};

// gtest finds this by argument-dependent lookup and names the scene in its messages instead of
// dumping the struct's bytes.
void PrintTo(const BoardCase& c, std::ostream* out) { *out << c.scene; }

class TouchTilesBoards : public TouchTilesTest, public ::testing::WithParamInterface<BoardCase> {};

// Goes through the steps of Open by hand, so that a failed one stops the test and the build time
// is checked against its own allowance.
TEST_P(TouchTilesBoards, BuildsItsDarkTilesOnTheGround) {
    const BoardCase& c = GetParam();
    session.Load(c.scene);
    level = session.Find<TouchTilesManager>();
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 20));
    // Has to come before the wait for the board to be ready, which would move the clock on.
    EXPECT_NEAR(session.now(), c.builtAt, c.within);
    ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 1));
    ASSERT_EQ(level->Tiles().size(), c.tiles);
    for (const auto& tile : level->Tiles()) {
        EXPECT_FALSE(tile->ArePixelsOn()) << tile->id;
        for (const auto& pixel : tile->pixels) {
            // A dark tile is not a switched-off one: its pixels are on and touchable but show the
            // off colour. That is why IsOn holds for the pixel while ArePixelsOn is false for the
            // tile.
            EXPECT_TRUE(pixel->isTouchable && pixel->IsOn());
            EXPECT_EQ(pixel->CurrentColor(), (engine::Color{0.3f, 0.3f, 0.3f, 1}));
        }
    }
    EXPECT_FALSE(level->IsComplete());
}

// The third scene's time adds up to 11.45 s, with nine steps of 0.05 s making the 0.45. Each wait
// in that chain can overrun by up to a frame and the overruns add up, so it gets 13 frames of
// slack where the others get 2.
INSTANTIATE_TEST_SUITE_P(Boards, TouchTilesBoards,
                         ::testing::Values(BoardCase{"TouchTiles1", 9, 1.0, 2 * level_play::FRAME},
                                           BoardCase{"TouchTiles2", 16, 1.0, 2 * level_play::FRAME},
                                           // Rehearsal 5 s, its tiles away at 0.05 s each, 5 s of nothing.
                                           BoardCase{"TouchTiles3", 9, 1.0 + 5 + 0.45 + 5, 13 * level_play::FRAME},
                                           BoardCase{"TouchTiles4", 16, 1.0, 2 * level_play::FRAME}),
                         [](const auto& info) { return std::string(info.param.scene); });

// ---- level 1: a tile lights itself ----

TEST_F(TouchTilesTest, TheFirstTouchLightsItsTileAndRaisesFirstTileLitOnce) {
    Open<game::TouchTiles1Manager>("TouchTiles1");
    Touch(Tile("x6y6"));
    EXPECT_TRUE(Tile("x6y6").ArePixelsOn());
    EXPECT_EQ(LitCount(), 1);
    EXPECT_EQ(session.sound->Count("light_on"), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
    // A lit tile touched again: nothing changes, nothing sounds, nothing is raised.
    Touch(Tile("x6y6"));
    EXPECT_EQ(LitCount(), 1);
    EXPECT_EQ(session.sound->Count("light_on"), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
    // This tile was still dark, yet it must not raise the trigger again: the trigger belongs to
    // the first tile of the level, not to each tile's first touch.
    Touch(Tile("x1y1"));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
}

// A touch phase, and whether it lights a dark tile in the first level.
struct PhaseCase {
    TouchPhase phase;
    bool presses;
};

void PrintTo(const PhaseCase& c, std::ostream* out) { *out << engine::TouchPhaseName(c.phase); }

class TouchTilesPhases : public TouchTilesTest, public ::testing::WithParamInterface<PhaseCase> {};

// This level takes Moved and Stationary as presses as well as Began, so a finger already down can
// light a tile. The pair level differs: there only Began counts.
TEST_P(TouchTilesPhases, AHeldFingerPressesAndALiftOrACancelDoesNot) {
    const PhaseCase& c = GetParam();
    Open<game::TouchTiles1Manager>("TouchTiles1");
    Touch(Tile("x11y1"), c.phase);
    EXPECT_EQ(Tile("x11y1").ArePixelsOn(), c.presses);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), c.presses ? 1 : 0);
}

// The phase's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Phases, TouchTilesPhases,
                         ::testing::Values(PhaseCase{TouchPhase::Began, true}, PhaseCase{TouchPhase::Moved, true},
                                           PhaseCase{TouchPhase::Stationary, true},
                                           PhaseCase{TouchPhase::Ended, false},
                                           PhaseCase{TouchPhase::Canceled, false}),
                         [](const auto& info) { return std::string(engine::TouchPhaseName(info.param.phase)); });

TEST_F(TouchTilesTest, NineDifferentTilesWinOnceAndLaterTouchesAreIgnored) {
    Open<game::TouchTiles1Manager>("TouchTiles1");
    for (size_t i = 0; i < 9; ++i) {
        // Checked before each touch, so a win that comes too early reports how many tiles had been
        // touched by then.
        EXPECT_FALSE(level->IsComplete()) << "won after " << i << " tiles";
        Touch(Tile(i));
    }
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.sound->Count("light_on"), 9);
    // Darken one by hand: a touch after the win does not light it again, nor raise anything.
    level->SetTouchableLightState(Tile(0), false);
    Touch(Tile(0));
    EXPECT_FALSE(Tile(0).ArePixelsOn());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

// ---- level 2: a tile lights its mirror ----

TEST_F(TouchTilesTest, ATouchLightsTheMirroredTileAndNotItself) {
    Open<game::TouchTiles2Manager>("TouchTiles2");
    // The three pairs share no tile, so no touched tile was lit by an earlier touch and each must
    // still be dark after its own. Tile 12 lights 15 - 12 = 3.
    const std::pair<const char*, const char*> cases[] = {{"0", "15"}, {"5", "10"}, {"12", "3"}};
    int lit = 0;
    for (const auto& [touched, mirror] : cases) {
        SCOPED_TRACE(std::string("touch ") + touched);
        Touch(Tile(touched));
        EXPECT_FALSE(Tile(touched).ArePixelsOn());
        EXPECT_TRUE(Tile(mirror).ArePixelsOn());
        EXPECT_EQ(LitCount(), ++lit);
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
    // Its mirror already lit: nothing changes and nothing sounds.
    const int sounds = session.sound->Count("light_on");
    // Tile 0 itself is still dark here; what makes the touch do nothing is that its mirror, tile
    // 15, is lit.
    Touch(Tile("0"));
    EXPECT_EQ(LitCount(), lit);
    EXPECT_EQ(session.sound->Count("light_on"), sounds);
}

// No two tiles share a mirror, so each touch lights one more tile: the first, on tile 0, lights
// 15, and the sixteenth, on tile 15, lights 0 and wins.
TEST_F(TouchTilesTest, SixteenTouchesOnSixteenTilesWinTheMirrorLevel) {
    Open<game::TouchTiles2Manager>("TouchTiles2");
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_FALSE(level->IsComplete()) << "won after " << i << " tiles";
        Touch(Tile(i));
    }
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

// ---- level 3: the lamps ----

class TouchTilesLamps : public TouchTilesTest {
protected:
    // The cast is unchecked, so the scene opened must be the third level's.
    game::TouchTiles3Manager& Level() { return *static_cast<game::TouchTiles3Manager*>(level); }
    /// Opens the scene and stops when the rehearsal's tiles have grown.
    void OpenRehearsal() {
        // Open would be too late here: it waits for IsLevelBuilt, which in this level turns true
        // only after the rehearsal has been played and cleared away.
        session.Load("TouchTiles3");
        level = session.Find<game::TouchTiles3Manager>();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(session.RunUntil([&] { return level->Tiles().size() == 9; }, 5));
        ASSERT_TRUE(level_play::WaitForGrowth(session, *level));
    }
    // Reads what the lamp shows, not the level's isActivateLightOn flag, so that a test can
    // compare the picture with the rule.
    bool ActivateShows() const { return touch_tiles::Shows(static_cast<game::TouchTiles3Manager*>(level)->activateLight); }
    bool DeactivateShows() const {
        return touch_tiles::Shows(static_cast<game::TouchTiles3Manager*>(level)->deactivateLight);
    }
    /// Runs until the deactivate lamp has just come on.
    void WaitForStop() {
        // Waits first for the lamp to be dark, then for it to come on. With the second wait alone,
        // a lamp already burning would end it at once, perhaps a moment before the swap; this way
        // the caller has nearly a full second.
        ASSERT_TRUE(session.RunUntil([&] { return !DeactivateShows(); }, 3));
        ASSERT_TRUE(session.RunUntil([&] { return DeactivateShows(); }, 3));
    }
};

TEST_F(TouchTilesLamps, TheRehearsalLightsTilesButCannotBeWonThenItsTilesGo) {
    OpenRehearsal();
    EXPECT_FALSE(level->IsLevelBuilt()) << "the real game has not begun";
    // Nine lit tiles would win the real game, so lighting them all shows that the rehearsal cannot
    // be won.
    for (size_t i = 0; i < 9; ++i) Touch(Tile(i));
    EXPECT_EQ(LitCount(), 9);
    EXPECT_FALSE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    // The lamps stay dark through the rehearsal.
    EXPECT_FALSE(ActivateShows());
    EXPECT_FALSE(DeactivateShows());

    const std::vector<Pixels> rehearsal = PixelsOfTiles();
    std::vector<engine::Vector3> colliders;
    // Collects the collider sizes in one flat list, tile by tile and pixel by pixel. The last loop
    // of this test walks the rebuilt tiles in the same order, so its running index meets the same
    // pixel again.
    for (const auto& pixels : rehearsal)
        for (const auto& pixel : pixels) colliders.push_back(pixel->GetComponent<engine::BoxCollider>()->size);
    ASSERT_TRUE(session.RunUntil([&] { return level->Tiles().empty(); }, 6));
    for (const auto& pixels : rehearsal)
        for (const auto& pixel : pixels) EXPECT_FALSE(pixel->IsOn() || pixel->isTouchable);

    // The real game comes back on the same pixels, dark although they were lit.
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 6));
    ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 1));
    // Compares references, so the rebuilt tiles must stand on the very same pixels in the same
    // order, not merely on similar ones.
    EXPECT_EQ(PixelsOfTiles(), rehearsal);
    EXPECT_EQ(LitCount(), 0);
    // Made twice on the same pixels, the tiles are no easier to hit than the first time.
    size_t i = 0;
    for (const auto& pixels : PixelsOfTiles())
        for (const auto& pixel : pixels) EXPECT_EQ(pixel->GetComponent<engine::BoxCollider>()->size, colliders[i++]);
}

TEST_F(TouchTilesLamps, TheLampsSwapEverySecondAndShowTheirStateAtOnce) {
    OpenRehearsal();
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 12));
    const double begun = session.now();
    // The very frame the real game begins, the activate lamp burns, fully lit.
    EXPECT_TRUE(Level().isActivateLightOn);
    EXPECT_TRUE(ActivateShows());
    EXPECT_FALSE(DeactivateShows());
    // Comparing with the full on and off colours rules out a fade: in this frame a lamp on its way
    // between them would fail.
    EXPECT_EQ(Level().activateLight->CurrentColor(), Level().activateLight->onColor);
    EXPECT_EQ(Level().deactivateLight->CurrentColor(), Level().deactivateLight->offColor);
    // Beside the text screen, not on it (a line that wraps would run into them): the deactivate lamp
    // on its left, the activate lamp on its right.
    for (const auto& pixel : level->textScreen->GetAllPixels()) {
        EXPECT_NE(Level().activateLight.Get(), pixel.Get());
        EXPECT_NE(Level().deactivateLight.Get(), pixel.Get());
    }
    const float screenLeft = level->textScreen->GetPixel(0, 1)->transform().position().x;
    const float screenRight = level->textScreen->GetPixel(15, 1)->transform().position().x;
    EXPECT_LT(Level().deactivateLight->transform().position().x, screenLeft - 0.8f);
    EXPECT_GT(Level().activateLight->transform().position().x, screenRight + 0.8f);

    // Times of the changes seen on screen, counted from the start of the real game. `shown` starts
    // as true because the activate lamp was just found burning, so the first entry is the first
    // real swap.
    std::vector<double> swaps;
    bool shown = true;
    session.RunUntil(
        [&] {
            // What shows is always the rule in force.
            EXPECT_EQ(ActivateShows(), Level().isActivateLightOn);
            EXPECT_EQ(DeactivateShows(), !Level().isActivateLightOn);
            // Looks for a change of what is shown, so a swap is noted once, in the first frame
            // that shows it.
            if (ActivateShows() != shown) {
                shown = ActivateShows();
                swaps.push_back(session.now() - begun);
            }
            return swaps.size() == 4;
        },
        6);
    // Each swap comes at the first frame later than a second after the last.
    ASSERT_EQ(swaps.size(), 4u);
    // Every interval overruns its second by about a frame, and the overruns add up: the fourth
    // swap, k = 3, is due at 4 s plus 4 frames, give or take 2 frames.
    for (size_t k = 0; k < swaps.size(); ++k)
        EXPECT_NEAR(swaps[k], (k + 1) * (1.0 + level_play::FRAME), 2 * level_play::FRAME) << "swap " << k;
}

TEST_F(TouchTilesLamps, ATouchWhileTheWrongLampBurnsDarkensEveryTileWithTheResetSound) {
    OpenRehearsal();
    ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 12));
    // The board may become ready under either lamp, so the test waits for the activate lamp before
    // it lights anything.
    ASSERT_TRUE(session.RunUntil([&] { return ActivateShows(); }, 2));
    Touch(Tile(0));
    Touch(Tile(4));
    EXPECT_EQ(LitCount(), 2);
    WaitForStop();
    // A lift or a cancel while it burns is no touch.
    Touch(Tile(7), TouchPhase::Ended);
    Touch(Tile(7), TouchPhase::Canceled);
    EXPECT_EQ(LitCount(), 2);
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    // Even a touch on a dark tile.
    Touch(Tile(8));
    EXPECT_EQ(LitCount(), 0);
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    // A held finger's next press, while it still burns, resets again.
    Touch(Tile(8), TouchPhase::Stationary);
    // The board was already dark, and Stationary is not a new touch, yet the sound comes again: a
    // press under the wrong lamp counts as wrong whatever there is to put out.
    EXPECT_EQ(session.sound->Count("level_reset"), 2);
    EXPECT_FALSE(level->IsComplete());
}

TEST_F(TouchTilesLamps, TheWinStopsTheLampsAndLaterTouchesAreIgnored) {
    OpenRehearsal();
    ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 12));
    ASSERT_TRUE(session.RunUntil([&] { return ActivateShows(); }, 2));
    // All nine touches fall between two frames, so the lamps cannot swap halfway through.
    for (size_t i = 0; i < 9; ++i) Touch(Tile(i));
    ASSERT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // Touches during the win lines: not even the wrong lamp's reset.
    Touch(Tile(3));
    EXPECT_EQ(LitCount(), 9);
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    session.engine().RunFor(0.3);  // the tear-down has begun
    // The lamps rest as the win left them, the activate lamp burning, through the win lines.
    int framesOtherwise = 0;
    session.RunUntil(
        [&] {
            // The condition returns false throughout, which makes RunUntil run its full 2.5 s.
            // That is more than two lamp periods, so lamps that still swapped would be caught
            // showing the wrong state.
            if (!ActivateShows() || DeactivateShows()) ++framesOtherwise;
            return false;
        },
        2.5);
    EXPECT_EQ(framesOtherwise, 0);
}

TEST_F(TouchTilesLamps, AFingerHeldOnARehearsalTileReachesNoTileOnceItIsGone) {
    OpenRehearsal();
    // `held` must not be used once the tiles have gone, because the tile is destroyed. The pixels
    // are copied for the later checks, and the Ref turns false when its tile no longer exists.
    Touchable& held = Tile(4);
    const Pixels heldPixels = held.pixels;
    const engine::Ref<Touchable> heldRef(&held);
    const auto at = session.CellOnScreen(touch_tiles::CellOf(held)[0], touch_tiles::CellOf(held)[1]);
    // A real finger is needed here: the test is about the touch that pixels remember, which a
    // directly raised event would not exercise.
    session.input.TouchDown(0, at);
    session.engine().Step(2);
    ASSERT_TRUE(held.ArePixelsOn());
    // Held through the tiles' going.
    ASSERT_TRUE(session.RunUntil([&] { return level->Tiles().empty(); }, 6));
    EXPECT_FALSE(heldRef) << "a removed tile is gone";
    for (const auto& pixel : heldPixels) {
        // Both links must be cut, the finger's id on the pixel and the pixel's tie to its tile;
        // otherwise the resting finger could still reach a tile that is gone.
        EXPECT_FALSE(pixel->touchedId.has_value());
        EXPECT_FALSE(pixel->touchable);
    }
    // The finger stays down for another second and is lifted only then, so neither holding on nor
    // letting go may light anything.
    const int sounds = session.sound->Count("light_on");
    session.engine().RunFor(1);
    session.input.TouchUp(0, at);
    session.engine().Step(2);
    EXPECT_EQ(session.sound->Count("light_on"), sounds);
    EXPECT_FALSE(level->IsComplete());
    // The real game's tiles come up dark and untouched.
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 6));
    EXPECT_EQ(LitCount(), 0);
}

// The lamps' rule is read before it can cost anything: when the real game's first touch can count,
// the rule is on the text screen, whole, whatever the frame rate; and the vanishing tiles are
// remarked on while they go, not seconds later.
class TouchTilesLampsRule : public TouchTilesLamps, public ::testing::WithParamInterface<double> {};

TEST_P(TouchTilesLampsRule, TheRuleIsOnTheScreenWhenTheRealGameBegins) {
    // The parameter is the length of a frame in seconds. It is set before the scene loads, so that
    // the whole run up to the real game goes at that rate.
    session.engine().SetFrameStep(GetParam());
    session.Load("TouchTiles3");
    level = session.Find<game::TouchTiles3Manager>();
    ASSERT_NE(level, nullptr);
    const game::TypeText& text = *Level().typeText.Get();
    double goneAt = -1, remarkAt = -1;
    while (!level->IsLevelBuilt() && session.now() < 20) {
        session.engine().Step(1);
        // The tile list is also empty before the rehearsal's tiles are made, so an early empty
        // list is passed over. By 3 s they stand, and they go only after their five seconds, so
        // the next empty list is the one meant.
        if (goneAt < 0 && Level().Tiles().empty() && session.now() > 3) goneAt = session.now();
        if (remarkAt < 0 && text.ShownText().find("Hang on") != std::string::npos) remarkAt = session.now();
    }
    ASSERT_TRUE(level->IsLevelBuilt());
    EXPECT_NE(text.ShownText().find("Green lamp: go. Red lamp: no."), std::string::npos) << "shown: " << text.ShownText();
    ASSERT_GT(goneAt, 0);
    EXPECT_LT(remarkAt - goneAt, 1.0) << "the tiles went at " << goneAt << ", the remark at " << remarkAt;
    session.engine().SetFrameStep(level_play::FRAME);
}

// Adding 0.5 before the cast rounds to the nearest whole number; cutting off alone would turn a
// quotient of 29.999 into "29fps".
INSTANTIATE_TEST_SUITE_P(FrameRates, TouchTilesLampsRule, ::testing::Values(level_play::FRAME, 1.0 / 30, 1.0 / 20),
                         [](const auto& info) { return std::to_string(static_cast<int>(1 / info.param + 0.5)) + "fps"; });

// ---- level 4: pairs ----

class TouchTilesPairs : public TouchTilesTest {
protected:
    game::TouchTiles4Manager& Level() { return *static_cast<game::TouchTiles4Manager*>(level); }
    // Dereferences the level's answer, so the tile must belong to one of the pairs.
    Touchable& Partner(Touchable& tile) { return *Level().GetPairedTouchable(tile); }
    /// A tile that is neither `a` nor `b`.
    Touchable& Other(const Touchable& a, const Touchable& b) {
        // Takes the first match in the order made. It can find none only on a board without a
        // third tile.
        for (const auto& tile : level->Tiles())
            if (tile.Get() != &a && tile.Get() != &b) return *tile;
        throw std::logic_error("no other tile");
    }
};

TEST_F(TouchTilesPairs, EightPairsHoldEveryTileOnce) {
    Open<game::TouchTiles4Manager>("TouchTiles4");
    ASSERT_EQ(Level().touchableIdPairs.size(), 8u);
    // A multiset keeps duplicates: an id used twice would still leave 16 entries but show a count
    // of 2, and the id it pushed out a count of 0.
    std::multiset<std::string> ids;
    for (const auto& pair : Level().touchableIdPairs) ids.insert(pair.begin(), pair.end());
    EXPECT_EQ(ids.size(), 16u);
    for (const auto& tile : level->Tiles()) {
        EXPECT_EQ(ids.count(tile->id), 1u) << tile->id;
        // Pairing must work both ways: the partner's partner is the tile itself, and no tile is
        // its own partner.
        EXPECT_EQ(&Partner(Partner(*tile)), tile.Get());
        EXPECT_NE(&Partner(*tile), tile.Get());
    }
    // An empty string means that no particular tile is awaited and any dark tile may begin a pair.
    EXPECT_TRUE(Level().nextTouchableIdMustBe.empty());
}

TEST_F(TouchTilesPairs, ADarkTileLightsItsPartnerAndThePartnerLightsIt) {
    Open<game::TouchTiles4Manager>("TouchTiles4");
    Touchable& a = Tile(0);
    Touchable& b = Partner(a);
    Touch(a);
    EXPECT_FALSE(a.ArePixelsOn());
    EXPECT_TRUE(b.ArePixelsOn());
    // The first touch leaves the partner lit and awaited. Touching that partner, though it is
    // already lit, is then the right move: it lights the first tile and clears the awaited id.
    EXPECT_EQ(Level().nextTouchableIdMustBe, b.id);
    Touch(b);
    EXPECT_TRUE(a.ArePixelsOn());
    EXPECT_TRUE(b.ArePixelsOn());
    EXPECT_TRUE(Level().nextTouchableIdMustBe.empty());
    EXPECT_EQ(LitCount(), 2);
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    EXPECT_EQ(session.sound->Count("light_on"), 2);
}

TEST_F(TouchTilesPairs, WrongTouchesDarkenEverythingAndKeepThePairs) {
    Open<game::TouchTiles4Manager>("TouchTiles4");
    // A copy, to show that a reset darkens the board without dealing new pairs.
    const auto pairs = Level().touchableIdPairs;
    struct Case {
        const char* name;
        // Sets the board up, then makes the wrong touch.
        std::function<void()> play;
    };
    // The cases share one scene and run in this order. Each ends in a reset, which leaves the dark
    // board with nothing awaited that the next one starts from.
    const Case cases[] = {
        {"another tile instead of the awaited one",
         [&] {
             Touchable& a = Tile(0);
             Touch(a);
             Touch(Other(a, Partner(a)));
         }},
        {"a lit tile when nothing is awaited",
         [&] {
             // The first two touches complete a pair, so both its tiles are lit and nothing is
             // awaited; the third touch then falls on a lit tile and is wrong.
             Touchable& a = Tile(1);
             Touch(a);
             Touch(Partner(a));
             Touch(a);
         }},
        {"the first tile again instead of its partner",
         [&] {
             Touchable& a = Tile(2);
             Touch(a);
             Touch(a);
         }},
    };
    int resets = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.play();
        EXPECT_EQ(LitCount(), 0);
        EXPECT_TRUE(Level().nextTouchableIdMustBe.empty());
        // Each case adds exactly one reset, so the moves that set up its board must not have
        // caused any.
        EXPECT_EQ(session.sound->Count("level_reset"), ++resets);
        EXPECT_EQ(Level().touchableIdPairs, pairs);
    }
}

TEST_F(TouchTilesPairs, OnlyANewTouchCounts) {
    Open<game::TouchTiles4Manager>("TouchTiles4");
    for (TouchPhase phase : {TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Ended, TouchPhase::Canceled})
        Touch(Tile(3), phase);
    EXPECT_EQ(LitCount(), 0);
    EXPECT_TRUE(Level().nextTouchableIdMustBe.empty());
    // A held finger on the lit partner does not count as the touch awaited, nor as a wrong one.
    Touch(Tile(3));
    Touch(Partner(Tile(3)), TouchPhase::Stationary);
    EXPECT_EQ(LitCount(), 1);
    EXPECT_EQ(Level().nextTouchableIdMustBe, Partner(Tile(3)).id);
}

TEST_F(TouchTilesPairs, AllEightPairsWinOnceAndLaterTouchesAreIgnored) {
    Open<game::TouchTiles4Manager>("TouchTiles4");
    for (const auto& pair : Level().touchableIdPairs) {
        EXPECT_FALSE(level->IsComplete());
        // Touching the first id lights the second tile and awaits it; touching the second lights
        // the first. Eight pairs of two touches light all 16 tiles without a reset.
        Touch(Tile(pair[0]));
        Touch(Tile(pair[1]));
    }
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // A lit tile touched after the win would reset before it; now nothing happens.
    Touch(Tile(0));
    EXPECT_EQ(LitCount(), 16);
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
}

// ---- tear-down ----

struct TearDownCase {
    const char* scene;
    size_t tiles;
};

void PrintTo(const TearDownCase& c, std::ostream* out) { *out << c.scene; }

class TouchTilesTearDown : public TouchTilesTest, public ::testing::WithParamInterface<TearDownCase> {};

TEST_P(TouchTilesTearDown, TilesGoOneEveryTwentiethOfASecondAndAHeldFingerReachesNone) {
    const TearDownCase& c = GetParam();
    Open<TouchTilesManager>(c.scene);
    // Copied before the win, because the tear-down empties the level's list while these pixels are
    // still being watched.
    const std::vector<Pixels> tilePixels = PixelsOfTiles();
    // Every touch but the winning one, straight to the level; the winning one is a finger
    // that comes down and rests on its tile through the tear-down.
    Touchable* last = &Tile(c.tiles - 1);
    // The pair level accepts its tiles only partner by partner, so the touches follow the pairs
    // and the winning tile is the second of the last pair. The other level lights the touched tile
    // itself, so there the order made will do.
    if (auto* pairs = dynamic_cast<game::TouchTiles4Manager*>(level)) {
        const auto ids = pairs->touchableIdPairs;
        for (const auto& pair : ids) {
            Touch(Tile(pair[0]));
            // Comparing addresses finds the last pair because `pair` is a reference into `ids`; as
            // a copy it would match no element and the winning touch would be made too early.
            if (&pair != &ids.back()) Touch(Tile(pair[1]));
        }
        last = &Tile(ids.back()[1]);
    } else {
        for (size_t i = 0; i + 1 < c.tiles; ++i) Touch(Tile(i));
    }
    const auto cell = touch_tiles::CellOf(*last);
    const auto at = session.CellOnScreen(cell[0], cell[1]);
    session.input.TouchDown(0, at);
    session.engine().Step(1);
    ASSERT_TRUE(level->IsComplete()) << "the finger makes the winning touch";
    Pixels heldPixels;
    // Keeps the pixels that have recorded the finger, since these are the ones that must let go of
    // it; the assertion below makes sure there is at least one.
    for (const auto& pixel : last->pixels)
        if (pixel->touchedId) heldPixels.push_back(pixel);
    ASSERT_FALSE(heldPixels.empty());
    const double wonAt = session.now();
    std::vector<double> goneAt(c.tiles, -1);
    ASSERT_TRUE(session.RunUntil(
        [&] {
            // -1 marks a tile not yet gone. A tile counts as gone in the first frame in which none
            // of its pixels is on or touchable, so light and touch must both have ended.
            for (size_t i = 0; i < c.tiles; ++i)
                if (goneAt[i] < 0 && std::none_of(tilePixels[i].begin(), tilePixels[i].end(), [](const auto& p) {
                        return p->IsOn() || p->isTouchable;
                    }))
                    goneAt[i] = session.now() - wonAt;
            return goneAt.back() >= 0;
        },
        5));
    std::vector<double> due;
    // Tiles go in the order made, 0.05 s apart: the first is due at 0.05 s, the ninth at 0.45 s,
    // the sixteenth at 0.8 s after the win.
    for (size_t i = 0; i < c.tiles; ++i) due.push_back(0.05 * static_cast<double>(i + 1));
    level_play::ExpectPaced(goneAt, due);
    for (const auto& pixel : heldPixels) EXPECT_FALSE(pixel->touchedId.has_value());
    const int sounds = session.sound->Count("light_on");
    session.input.TouchUp(0, at);
    session.engine().Step(2);
    EXPECT_EQ(session.sound->Count("light_on"), sounds);
    EXPECT_TRUE(level->Tiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Paces, TouchTilesTearDown,
                         ::testing::Values(TearDownCase{"TouchTiles1", 9}, TearDownCase{"TouchTiles4", 16}),
                         [](const auto& info) { return std::string(info.param.scene); });

// ---- play-throughs ----

TEST_F(TouchTilesTest, TheFirstTwoLevelsPlayThroughByTouchesAlone) {
    for (const char* scene : {"TouchTiles1", "TouchTiles2"}) {
        SCOPED_TRACE(scene);
        // Both scenes run in the same session, so the first one's log lines are cleared before the
        // second is judged.
        session.log.sink().Clear();
        Open<TouchTilesManager>(scene);
        // One tap per tile wins both levels: in the first each tile lights itself, in the second
        // its mirror, and no two tiles share one.
        touch_tiles::TapEachOnce(session, *level);
        EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
        EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, FIRST_TILE_LIT), 1);
        ASSERT_TRUE(level_play::ExpectPlayedTo(session, scene));
    }
}

TEST_F(TouchTilesLamps, PlaysThroughByTouchesAloneAfterAMistimedTap) {
    // Open returns only after the rehearsal, so these taps fall in the real game.
    Open<game::TouchTiles3Manager>("TouchTiles3");
    // Two lit in time, then a tap while the wrong lamp burns puts them out.
    touch_tiles::WaitForFreshGo(session, Level());
    // Unlike Touch, these taps go through the session, which is why the lamp should have only just
    // come on when the first is made.
    touch_tiles::Tap(session, Tile(0));
    touch_tiles::Tap(session, Tile(1));
    ASSERT_EQ(LitCount(), 2);
    WaitForStop();
    touch_tiles::Tap(session, Tile(2));
    EXPECT_EQ(LitCount(), 0);
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    // Starts from the dark board that the mistimed tap left and has to win without another: the
    // reset count checked below stays at 1.
    touch_tiles::PlayLamps(session, Level());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "TouchTiles3"));
}

TEST_F(TouchTilesPairs, PlaysThroughByTouchesAloneAfterAWrongPartner) {
    Open<game::TouchTiles4Manager>("TouchTiles4");
    Touchable& a = Tile(5);
    touch_tiles::Tap(session, a);
    // Neither the tile just tapped nor its partner, so it breaks the awaited pair and puts the
    // partner out again.
    touch_tiles::Tap(session, Other(a, Partner(a)));
    EXPECT_EQ(LitCount(), 0);
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    // The wrong tap left nothing lit and nothing awaited, so all eight pairs are played from the
    // beginning.
    touch_tiles::PlayPairs(session, *level);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "TouchTiles4"));
}

}  // namespace
