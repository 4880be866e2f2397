/*
 * Plays the tile puzzle levels through simulated touches and mouse input, and checks boards,
 * sounds, log lines and triggers against the expected ones. A test opens a scene through the
 * fixture, which steps the session until the level reports itself built, then presses, drags or
 * waits and reads the level's public state. The session's clock moves as frames are stepped, so
 * timing checks compare session times and allow a few frames of slack. Tests that win a level
 * usually end with ExpectPlayedTo. Pure rules such as pattern marks, delays and row bands are
 * tested without a scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/core/level_phase_manager.h"
#include "game/levels/tiles/follow_tiles_manager.h"
#include "game/levels/tiles/moving_finger_tiles_manager.h"
#include "game/levels/tiles/pattern_tiles_manager.h"
#include "game/levels/tiles/ring_levels_manager.h"
#include "game/levels/tiles/screen_rows_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/tile_puzzles_solver.h"

using game::TriggerType;
using level_play::FRAME;

namespace {

/// One of the real tile puzzle scenes, run until its board stands.
class TilePuzzleTest : public ::testing::Test {
protected:
    TilePuzzleTest() : session("tile_puzzles") {}

    // Loads the scene, finds the level in it and steps frames until it is built. It must return a
    // reference, so it cannot use the ASSERT macros, which need a void function; a missing level
    // throws instead, and a wait that times out is recorded as a failure while the test goes on.
    // Pass false for waitForGrowth when the test measures time from the build, since waiting for
    // the board would use up part of that time.
    template <class Level>
    Level& Open(const std::string& scene, bool waitForGrowth = true) {
        session.Load(scene);
        Level* level = session.Find<Level>();
        if (!level) throw std::runtime_error(scene + " has no such level");
        EXPECT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 20));
        builtAt = session.now();
        if (waitForGrowth) {
            EXPECT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 1));
        }
        return *level;
    }


    /// Steps until the next frame is the first one past `due` (a wait ends there).
    void RunToFrameBefore(double due) {
        while (session.now() + FRAME <= due) session.engine().Step(1);
    }

    // Takes the pixel at index size / 2, so 30 of 60 pixels or 2 of 4, and converts its cell to a
    // screen position. The tile must have at least one pixel.
    engine::Vector2 MiddleOf(const game::Touchable& tile) const {
        const game::PixelScript& p = *tile.pixels[tile.pixels.size() / 2].Get();
        return session.CellOnScreen(p.x, p.y);
    }

    level_play::LevelSession session;
    // Session time at which Open saw the level built, taken before the wait for growth. The
    // pyramid's schedule is counted from it.
    double builtAt = 0;
};

// ---- pattern tiles ----

using game::TouchTiles6Manager;

// Asks the level's own rule about each button index, so the expected sets follow the pattern table
// rather than a second copy of it.
std::set<int> MarkedBy(int pattern) {
    std::set<int> marked;
    for (int b = 0; b < TouchTiles6Manager::BUTTON_COUNT; ++b)
        if (TouchTiles6Manager::Marks(pattern, b)) marked.insert(b);
    return marked;
}

// Returns the indices of the buttons whose pixels are on, in a form that compares directly with
// MarkedBy.
std::set<int> LitButtons(const TouchTiles6Manager& level) {
    std::set<int> lit;
    const auto& buttons = level.Buttons();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->ArePixelsOn()) lit.insert(static_cast<int>(i));
    return lit;
}

TEST(PatternTilesCycle, OnlyPatternsZeroTwoAndFiveCoverEveryButtonExactlyOnce) {
    EXPECT_EQ(MarkedBy(0), (std::set<int>{0, 1, 2, 3, 4, 8, 12}));
    EXPECT_EQ(MarkedBy(3), (std::set<int>{7, 11, 14, 15}));
    const int patterns = static_cast<int>(TouchTiles6Manager::PATTERNS.size());
    // Each value of set is a bit mask that chooses patterns: bit p stands for pattern p. The loop
    // starts at 1 because the empty choice covers nothing. For a choice, times counts how many of
    // its patterns mark each button, and a solution needs exactly 1 everywhere, since a button
    // marked twice would be switched on and off again.
    for (int set = 1; set < (1 << patterns); ++set) {
        std::vector<int> times(TouchTiles6Manager::BUTTON_COUNT, 0);
        for (int p = 0; p < patterns; ++p)
            if (set & (1 << p))
                for (int b : MarkedBy(p)) ++times[static_cast<size_t>(b)];
        const bool once = std::all_of(times.begin(), times.end(), [](int t) { return t == 1; });
        // 0b100101 has bits 0, 2 and 5 set. Comparing in both directions proves that this choice
        // works and that no other one does.
        EXPECT_EQ(once, set == 0b100101) << "pattern set " << set;
    }
}

TEST_F(TilePuzzleTest, PatternTapsSwitchTheMarkedButtonsBothWaysWithOneSoundEach) {
    auto& level = Open<TouchTiles6Manager>("TouchTiles6");
    ASSERT_TRUE(session.RunUntil([&] { return level.currentPatternIndex == 0; }, 8));
    tile_puzzles::TapAt(session, session.ScreenCentre());
    EXPECT_EQ(LitButtons(level), MarkedBy(0));
    EXPECT_EQ(level.Buttons()[0]->GetText()->text, "X");
    // The second tap undoes the first only while the same pattern is showing, so the test stops
    // here if the cycle has already moved on.
    ASSERT_EQ(level.currentPatternIndex, 0);
    tile_puzzles::TapAt(session, session.ScreenCentre());
    EXPECT_TRUE(LitButtons(level).empty());
    EXPECT_EQ(session.sound->Count("light_on"), 2);
    // A finger held over several patterns switches once, at its beginning.
    ASSERT_TRUE(session.RunUntil([&] { return level.currentPatternIndex == 1; }, 3));
    // The board is dark at this point, so holding for 2.5 seconds must leave just pattern 1 lit.
    // Had the hold switched again under a later pattern, the lit set would differ and the sound
    // count would go beyond 3.
    session.PressAt(session.ScreenCentre());
    session.engine().RunFor(2.5);
    session.Release();
    EXPECT_EQ(LitButtons(level), MarkedBy(1));
    EXPECT_EQ(session.sound->Count("light_on"), 3);
}

TEST_F(TilePuzzleTest, PatternTapInTheFrameTheMarksChangeAppliesToTheMarksShown) {
    auto& level = Open<TouchTiles6Manager>("TouchTiles6");
    ASSERT_TRUE(session.RunUntil([&] { return level.currentPatternIndex == 1; }, 8));
    const double switchedAt = session.now();  // the labels show pattern 1 from this frame
    // Stops on the last frame before the switch is due, so the frame stepped by the press below is
    // the one that changes the pattern. The assertion that follows confirms that the switch has
    // not come early.
    RunToFrameBefore(switchedAt + TouchTiles6Manager::SECONDS_BETWEEN_PATTERNS);
    ASSERT_EQ(level.currentPatternIndex, 1);
    session.PressAt(session.ScreenCentre());  // this frame also switches to pattern 2
    EXPECT_EQ(level.currentPatternIndex, 2);
    // The index already reads 2, yet the buttons of pattern 1 are lit: the tap is judged by the
    // marks the player saw when pressing.
    EXPECT_EQ(LitButtons(level), MarkedBy(1));
    session.Release();
}

TEST_F(TilePuzzleTest, PatternButtonsNeitherSinkNorClick) {
    auto& level = Open<TouchTiles6Manager>("TouchTiles6");
    game::Button& button = *level.Buttons()[5].Get();
    // The height is read before the press and compared while the finger is still down, because a
    // button that sinks would be lowest then.
    const float y = button.pixels.front()->transform().position().y;
    session.PressAt(MiddleOf(button));
    session.engine().RunFor(0.3);
    EXPECT_FLOAT_EQ(button.pixels.front()->transform().position().y, y);
    session.Release();
    EXPECT_EQ(session.log.sink().Count("Button touch: Began"), 0);
    EXPECT_EQ(session.sound->Count("button_press"), 0);
}

class PatternWays : public TilePuzzleTest, public ::testing::WithParamInterface<std::vector<int>> {};

// Each tap waits for its pattern to come round, however many others pass first. Taps 0, 2, 5
// switch each button once and win. In 1, 0, 2, 5, 1 the first tap leaves the buttons of pattern 1
// in the wrong state until the last tap switches them back, so the win must come at that last tap
// and not before.
TEST_P(PatternWays, TapsInTheRightPatternsWinAndLaterTapsChangeNothing) {
    auto& level = Open<TouchTiles6Manager>("TouchTiles6");
    const std::vector<int>& taps = GetParam();
    for (size_t i = 0; i < taps.size(); ++i) {
        ASSERT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0) << "won early, before tap " << i;
        ASSERT_TRUE(session.RunUntil([&] { return level.currentPatternIndex == taps[i]; }, 8));
        tile_puzzles::TapAt(session, session.ScreenCentre());
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    const int sounds = session.sound->Count("light_on");
    tile_puzzles::TapAt(session, session.ScreenCentre());
    // An unchanged sound count shows that a tap after the win no longer switches anything.
    EXPECT_EQ(session.sound->Count("light_on"), sounds);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "TouchTiles6"));
}

INSTANTIATE_TEST_SUITE_P(Ways, PatternWays,
                         ::testing::Values(std::vector<int>{0, 2, 5},
                                           // A wrong tap first: undone by the same pattern later.
                                           std::vector<int>{1, 0, 2, 5, 1}));

// ---- moving finger tiles ----

using game::TouchTiles7Manager;

// True when every pixel of every tile is on. One dark pixel is enough for false, so a false result
// does not prove that the whole board is hidden. An empty board also gives false, because the
// loops alone would pass it without having looked at a tile. Being shown is separate from being
// lit, which LitCount reports.
bool TilesShow(const TouchTiles7Manager& level) {
    for (const auto& tile : level.Tiles())
        for (const auto& pixel : tile->pixels)
            if (!pixel->IsOn()) return false;
    return !level.Tiles().empty();
}

TEST_F(TilePuzzleTest, MovingFingerShowsTheTilesButNeverLightsThem) {
    auto& level = Open<TouchTiles7Manager>("TouchTiles7");
    EXPECT_FALSE(TilesShow(level));
    // Down on a tile, and moving over it.
    const engine::Vector2 at = MiddleOf(*level.Tiles()[0].Get());
    session.PressAt(at);
    // The offset runs through 0, 4, 8, 12, 16 and back to 0, so the finger changes position on
    // each step after the first while staying close to the tile's middle.
    for (int i = 0; i < 80; ++i) session.DragTo({at.x + static_cast<float>(i % 5) * 4, at.y}, 1);
    EXPECT_TRUE(TilesShow(level));
    EXPECT_EQ(level.LitCount(), 0);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"FirstTileLit"}), 0);
    // Held still: at the next look the tiles go.
    session.engine().RunFor(1.2);
    EXPECT_FALSE(TilesShow(level));
    EXPECT_TRUE(session.log.sink().ContainsPart("NOT MOVED SO HIDING"));
    // Hiding the tiles does not release the finger's hold: it is still down and still registered
    // under id 0.
    EXPECT_EQ(level.touchIdOfMovingFinger, 0);
    session.Release();
}

// The ways in which a registered finger can leave: lifted normally, cancelled, or gone with no
// event at all.
enum class Gone { Lifted, Canceled, Vanished };

class MovingFingerGone : public TilePuzzleTest, public ::testing::WithParamInterface<Gone> {};

TEST_P(MovingFingerGone, ReleasesItsHoldSoTheNextFingerShowsTheTiles) {
    auto& level = Open<TouchTiles7Manager>("TouchTiles7");
    session.PressAt(session.ScreenCentre());
    ASSERT_EQ(level.touchIdOfMovingFinger, 0);
    switch (GetParam()) {
        case Gone::Lifted: session.Release(); break;
        case Gone::Canceled: session.Cancel(); break;
        case Gone::Vanished:
            // The platform lost the finger without a word: the registered one is in no frame.
            session.Release();
            // The real finger is released first, then an id that no touch carries is written in by
            // hand. During the next step the level has to notice that this id is absent from the
            // frame and drop it.
            level.touchIdOfMovingFinger = 7;
            session.engine().Step(1);
            break;
    }
    EXPECT_FALSE(level.touchIdOfMovingFinger.has_value());
    ASSERT_TRUE(level_play::WaitForGrowth(session, level));
    EXPECT_FALSE(TilesShow(level));
    // A new finger can register only if the old hold is gone; a stale id would keep the place
    // taken.
    session.PressAt(session.ScreenCentre(), 1);
    EXPECT_TRUE(level.touchIdOfMovingFinger.has_value());
    session.Release(1);
}

INSTANTIATE_TEST_SUITE_P(Ways, MovingFingerGone, ::testing::Values(Gone::Lifted, Gone::Canceled, Gone::Vanished),
                         [](const auto& info) {
                             return std::string(info.param == Gone::Lifted     ? "Lifted"
                                                : info.param == Gone::Canceled ? "Canceled"
                                                                               : "Vanished");
                         });

// The scene is loaded by hand because Open would return only after the build, and here the finger
// has to be down before the tiles exist.
TEST_F(TilePuzzleTest, MovingFingerAlreadyDownWhenTheTilesAreBuiltIsTheMovingFinger) {
    session.Load("TouchTiles7");
    auto* level = session.Find<TouchTiles7Manager>();
    ASSERT_NE(level, nullptr);
    session.PressAt(session.ScreenCentre());
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 20));
    EXPECT_EQ(level->touchIdOfMovingFinger, 0);
    // It keeps moving; a second finger lights a tile, the first one's own touches never do.
    int step = 0;
    tile_puzzles::KeepMoving(session, 0.8, step);
    const engine::Vector2 at = MiddleOf(*level->Tiles()[2].Get());
    // The second finger is fed straight to the input while KeepMoving steps the frames, so finger
    // 0 goes on moving in the same frames. One frame passes between down and up, which lets the
    // level see the press before the lift.
    session.input.TouchDown(1, at);
    tile_puzzles::KeepMoving(session, FRAME, step);
    session.input.TouchUp(1, at);
    tile_puzzles::KeepMoving(session, 0.1, step);
    // One lit tile means that finger 1 alone did it: finger 0 has been moving over the board all
    // along and has lit nothing.
    EXPECT_EQ(level->LitCount(), 1);
    EXPECT_TRUE(level->Tiles()[2]->ArePixelsOn());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"FirstTileLit"}), 1);
}

TEST_F(TilePuzzleTest, MovingFingerIsPlayedWithTwoFingersToTheNextScene) {
    auto& level = Open<TouchTiles7Manager>("TouchTiles7");
    tile_puzzles::PlayMovingFinger(session, level);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"FirstTileLit"}), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "TouchTiles7"));
}

TEST_F(TilePuzzleTest, MovingFingerIsPlayedWithATwoButtonMouse) {
    // The left button held and wiggled shows the tiles; the right one, pressed over a tile, lights it.
    auto& level = Open<TouchTiles7Manager>("TouchTiles7");
    const engine::Vector2 c = session.ScreenCentre();
    session.input.MouseDown(0, c);
    session.engine().Step(1);
    // Moves the mouse by 0, 3, 6, 9, 12 and 15 to the right of the given point and back to 0, one
    // position a frame, so that the held left button counts as moving.
    auto wiggle = [&](engine::Vector2 around, int frames) {
        for (int i = 0; i < frames; ++i) {
            session.input.MouseMove({around.x + static_cast<float>(i % 6) * 3, around.y});
            session.engine().Step(1);
        }
    };
    wiggle(c, 50);
    // A copy of the list, so the loop does not depend on the level's own list once the last tile
    // has completed the level.
    const auto tiles = level.Tiles();
    for (const auto& tile : tiles) {
        const engine::Vector2 at = MiddleOf(*tile);
        wiggle(at, 24);
        // After 24 frames of wiggling the pointer is 15 off the middle, since 23 % 6 is 5 and 5 *
        // 3 is 15. It is put back so that the right button goes down on the tile itself.
        session.input.MouseMove(at);
        session.input.MouseDown(1, at);
        session.engine().Step(1);
        session.input.MouseUp(1, at);
        wiggle(at, 20);
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    session.input.MouseUp(0, c);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "TouchTiles7"));
}

// ---- follow tiles ----

using game::FollowTilesManager;

// The delay falls in equal steps of 1.3 / 9, about 0.144 seconds per fixed tile of nine: 2.0 with
// none fixed, about 1.856 with one, about 0.844 with eight and 0.7 with all nine.
TEST(FollowTilesPace, TheDelayShrinksFromTwoSecondsToSevenTenths) {
    const std::pair<int, double> cases[] = {{0, 2.0}, {1, 2.0 - 1.3 / 9}, {8, 2.0 - 8 * 1.3 / 9}, {9, 0.7}};
    for (const auto& [fixed, delay] : cases) EXPECT_NEAR(FollowTilesManager::DelayFor(fixed, 9), delay, 1e-9) << fixed;
}

// Keeps the opened level in a member so that the helpers can reach it; OpenFollow must therefore
// run before WaitForLitTile or LitCount.
class FollowTilesTest : public TilePuzzleTest {
protected:
    FollowTilesManager& OpenFollow() { return *(level = &Open<FollowTilesManager>("FollowTiles")); }
    /// Runs until a tile is lit that is not an X; it is returned.
    game::Button& WaitForLitTile() {
        EXPECT_TRUE(session.RunUntil(
            [&] { return level->currentButton && level->currentButton->ArePixelsOn() && !level->isCurrentBad; }, 10));
        return *level->currentButton.Get();
    }
    int LitCount() const {
        int lit = 0;
        for (const auto& b : level->Buttons()) lit += b->ArePixelsOn() ? 1 : 0;
        return lit;
    }
    void Tap(const game::Button& b) {
        const game::PixelScript& p = *b.pixels[b.pixels.size() / 2].Get();
        session.TapCell(p.x, p.y);
    }
    FollowTilesManager* level = nullptr;
};

TEST_F(FollowTilesTest, CatchingTheLitTileFixesItAndADarkOneStartsOver) {
    OpenFollow();
    game::Button& first = WaitForLitTile();
    // Read before the tap, because the next delay is counted from the moment this tile lit and not
    // from the moment it was caught. With one tile fixed, the next should light about 1.856
    // seconds after this time.
    const double litAt = level->lastSetCurrentTileAt;
    Tap(first);
    ASSERT_EQ(level->fixedButtons.size(), 1u);
    EXPECT_TRUE(first.ArePixelsOn());
    EXPECT_FALSE(level->currentButton);
    // The next one lights when the delay counted from the first one's lighting runs out.
    ASSERT_TRUE(session.RunUntil([&] { return static_cast<bool>(level->currentButton); }, 3));
    EXPECT_NEAR(session.now() - litAt, FollowTilesManager::DelayFor(1, 9), 2 * FRAME);
    // A dark tile: everything dark, nothing fixed.
    for (const auto& b : level->Buttons())
        if (!b->ArePixelsOn()) {
            // One tap is enough, and the loop ends at once because the tap changes the lit states
            // it is searching through.
            Tap(*b);
            break;
        }
    EXPECT_TRUE(level->fixedButtons.empty());
    session.engine().RunFor(0.3);
    EXPECT_EQ(LitCount(), 0);
}

TEST_F(FollowTilesTest, TheXTileStartsOverAndIsOfferedOnlyOnceFiveAreFixed) {
    OpenFollow();
    // Fewer than five fixed: never an X.
    for (int i = 0; i < 300; ++i) {
        // Deselecting and choosing again by hand runs through 300 turns without stepping a frame,
        // so the rule is tested without waiting out the delays.
        level->DeselectCurrentButton();
        level->SetNextButton();
        ASSERT_FALSE(level->isCurrentBad);
    }
    // Five buttons are entered as fixed directly, which reaches the threshold for X tiles without
    // playing five catches.
    for (size_t i = 0; i < 5; ++i) level->fixedButtons.emplace_back(level->Buttons()[i].Get());
    int bad = 0;
    for (int i = 0; i < 300; ++i) {
        level->DeselectCurrentButton();
        level->SetNextButton();
        bad += level->isCurrentBad ? 1 : 0;
    }
    // The choice varies from turn to turn, so the bounds are wide: more than 40 and fewer than 140
    // of 300, roughly 13 to 47 percent. They show that X tiles do turn up but stay the smaller
    // share.
    EXPECT_GT(bad, 40);
    EXPECT_LT(bad, 140);
    // An X caught: everything starts over.
    while (!level->isCurrentBad) {
        level->DeselectCurrentButton();
        level->SetNextButton();
    }
    EXPECT_EQ(level->currentButton->GetText()->text, "X");
    Tap(*level->currentButton.Get());
    EXPECT_TRUE(level->fixedButtons.empty());
}

// Ways for a touch to arrive on the lit tile without beginning there: a finger sliding on, a mouse
// dragged on with its button held, and a finger cancelled once it is there.
enum class NotNew { SlideOn, MouseSlideOn, CancelOn };

class FollowTilesNotNew : public FollowTilesTest, public ::testing::WithParamInterface<NotNew> {};

TEST_P(FollowTilesNotNew, ATouchThatDidNotBeginOnTheLitTileNeitherFixesNorStartsOver) {
    OpenFollow();
    game::Button& fixed = WaitForLitTile();
    Tap(fixed);
    ASSERT_EQ(level->fixedButtons.size(), 1u);
    game::Button& lit = WaitForLitTile();
    // The slide starts on a tile that is already fixed, because a press on a dark one would itself
    // start the level over and hide the result being tested.
    const engine::Vector2 from = MiddleOf(fixed), to = MiddleOf(lit);
    switch (GetParam()) {
        case NotNew::SlideOn:
            session.PressAt(from);
            session.DragTo(to, 3);
            session.engine().RunFor(0.3);
            session.Release();
            break;
        case NotNew::MouseSlideOn:
            session.input.MouseDown(0, from);
            session.engine().Step(1);
            for (int i = 1; i <= 3; ++i) {
                // Moves a third of the way on each pass, so at i = 3 the pointer is exactly on the
                // lit tile.
                session.input.MouseMove({from.x + (to.x - from.x) * static_cast<float>(i) / 3, from.y + (to.y - from.y) * static_cast<float>(i) / 3});
                session.engine().Step(1);
            }
            session.engine().RunFor(0.3);
            session.input.MouseUp(0, to);
            session.engine().Step(1);
            break;
        case NotNew::CancelOn:
            session.PressAt(from);
            session.DragTo(to, 3);
            session.Cancel();
            break;
    }
    // One distinguishes both wrong outcomes: two would mean that the slide caught the tile, zero
    // that it started the level over.
    EXPECT_EQ(level->fixedButtons.size(), 1u);
    EXPECT_TRUE(fixed.ArePixelsOn());
}

INSTANTIATE_TEST_SUITE_P(Ways, FollowTilesNotNew, ::testing::Values(NotNew::SlideOn, NotNew::MouseSlideOn, NotNew::CancelOn),
                         [](const auto& info) {
                             return std::string(info.param == NotNew::SlideOn        ? "SlideOn"
                                                : info.param == NotNew::MouseSlideOn ? "MouseSlideOn"
                                                                                     : "CancelOn");
                         });

TEST_F(FollowTilesTest, ATileStillFadingAfterItsTurnCountsAsCaught) {
    OpenFollow();
    game::Button* old = nullptr;
    // Until the turn passes from one tile to another (the same one may be picked again).
    for (int tries = 0; tries < 20 && !old; ++tries) {
        game::Button& lit = WaitForLitTile();
        const double litAt = level->lastSetCurrentTileAt;
        // A later lighting time shows that a new turn has begun, even when the same button was
        // picked again. The comparison below then tells whether the turn really passed to another
        // tile; if not, the loop tries again, up to 20 times.
        ASSERT_TRUE(session.RunUntil([&] { return level->lastSetCurrentTileAt > litAt; }, 3));
        if (level->currentButton.Get() != &lit) old = &lit;
    }
    ASSERT_NE(old, nullptr);
    ASSERT_FALSE(old->ArePixelsOn());  // deselected this frame, its light fading
    Tap(*old);
    // The tile already reports itself as off, so a check of its pixels alone would treat this tap
    // as a miss and empty the list. A count of one shows that it was accepted as a catch.
    EXPECT_EQ(level->fixedButtons.size(), 1u);
    session.engine().RunFor(0.5);
    EXPECT_TRUE(old->ArePixelsOn());
}

/// Counts what reaches a tile after the level let go of it.
struct TouchCounter {
    int count = 0;
    void On(game::Touchable&, int, game::TouchPhase, game::PixelScript&) { ++count; }
};

TEST_F(FollowTilesTest, IsPlayedToTheNextSceneAndAFingerHeldThroughTheTearDownReachesNothing) {
    OpenFollow();
    // A miss first: a dark tile, which starts over.
    for (const auto& b : level->Buttons())
        if (!b->ArePixelsOn()) {
            Tap(*b);
            break;
        }
    tile_puzzles::PlayFollow(session, *level);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // Every button listened to from here on; a finger comes down on the last one and stays.
    const auto buttons = level->Buttons();
    TouchCounter counter;
    // The binding holds the address of the local counter, so the handlers have to be removed
    // before the counter goes out of scope, as is done near the end of the test.
    for (const auto& b : buttons) b->OnTouched.Add(game::Touched::Bind<&TouchCounter::On>(&counter));
    session.PressAt(MiddleOf(*buttons.back()));
    const int pressed = counter.count;
    ASSERT_TRUE(session.RunUntil([&] { return level->Buttons().empty(); }, 15));
    // Touches may still be counted while the board is coming down, hence the comparison with
    // pressed allows growth. From this point on the number has to stay fixed, even when the finger
    // is dragged to where the first button stood.
    const int removed = counter.count;
    session.DragTo(MiddleOf(*buttons.front()), 6);
    session.Release();
    EXPECT_EQ(counter.count, removed);
    EXPECT_GE(removed, pressed);
    for (const auto& b : buttons)
        if (b) b->OnTouched.Remove(game::Touched::Bind<&TouchCounter::On>(&counter));
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "FollowTiles"));
}

// ---- screen rows ----

using game::ScreenRowsManager;

// A height belongs to the nearest row, so the border lies halfway between neighbours. Between 700
// and 660 it is 680: 681 gives row 0 and 679 gives row 1. Between 625 and 592 it is 608.5: 609
// gives row 2 and 608 gives row 3. Heights beyond the end rows, even negative ones, go to the end
// row, and an empty list gives -1.
TEST(ScreenRowsBands, EachRowOwnsTheScreenAtItsOwnHeight) {
    // Rows as a perspective camera draws them: the far row 0 at the top, closer together.
    const std::vector<float> rows = {700, 660, 625, 592, 561, 532, 505};
    const std::pair<float, int> cases[] = {
        {1280, 0}, {700, 0}, {681, 0}, {679, 1}, {660, 1}, {625, 2}, {609, 2}, {608, 3},
        {561, 4}, {505, 6}, {300, 6}, {0, 6}, {-5, 6},
    };
    for (const auto& [y, row] : cases) EXPECT_EQ(ScreenRowsManager::RowAt(y, rows), row) << y;
    // Whichever way up the rows are drawn.
    const std::vector<float> upsideDown(rows.rbegin(), rows.rend());
    EXPECT_EQ(ScreenRowsManager::RowAt(1280, upsideDown), 6);
    EXPECT_EQ(ScreenRowsManager::RowAt(0, upsideDown), 0);
    EXPECT_EQ(ScreenRowsManager::RowAt(100, {}), -1);
}

struct ViewCase {
    int width, height;
};

class ScreenRowsViews : public TilePuzzleTest, public ::testing::WithParamInterface<ViewCase> {
protected:
    // The screen size is set before the scene is loaded, so the level is built and its rows are
    // projected at the size under test.
    ScreenRowsManager& OpenRows() {
        session.engine().input().SetScreenSize(GetParam().width, GetParam().height);
        return Open<ScreenRowsManager>("ScreenRows");
    }
    static std::set<int> LitRows(const ScreenRowsManager& level) {
        std::set<int> lit;
        for (size_t i = 0; i < level.Lamps().size(); ++i)
            if (level.Lamps()[i]->ArePixelsOn()) lit.insert(static_cast<int>(i));
        return lit;
    }
};

// The hint says to tap the screen beside the rows: a tap level with a drawn row, off the board
// near either edge, lights that row and no other; each lit row once, and the seventh wins.
TEST_P(ScreenRowsViews, ATapBesideEachDrawnRowLightsThatRowAndWins) {
    session.engine().input().SetScreenSize(GetParam().width, GetParam().height);
    session.Load("ScreenRows");
    auto* level = session.Find<ScreenRowsManager>();
    // Before the rows exist a tap reads nothing.
    tile_puzzles::TapAt(session, session.ScreenCentre());
    ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 20));
    EXPECT_EQ(level->LitCount(), 0);
    // A held finger counts once.
    session.PressAt(tile_puzzles::BesideRow(session, *level, 2));
    session.engine().RunFor(0.5);
    session.Release();
    EXPECT_EQ(LitRows(*level), (std::set<int>{2}));
    const auto rows = level->Lamps();
    std::set<int> lit = {2};
    for (int row = 0; row < ScreenRowsManager::ROWS; ++row) {
        if (row == 2) continue;
        ASSERT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
        // Odd rows are tapped on the right and even ones on the left, so both sides are covered in
        // one game. Row 2 is skipped since the held finger has already lit it.
        const bool right = row % 2 == 1;
        session.PressAt(tile_puzzles::BesideRow(session, *level, row, right));
        session.Release();
        lit.insert(row);
        EXPECT_EQ(LitRows(*level), lit) << "beside row " << row << (right ? " on the right" : " on the left");
        session.engine().RunFor(level_play::SECONDS_BETWEEN_TAPS);
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // One sound per row also proves that the early tap and the long hold added none of their own.
    EXPECT_EQ(session.sound->Count("light_on"), ScreenRowsManager::ROWS);
    // Taps during the tear-down read no removed row.
    for (int i = 0; i < 6; ++i) tile_puzzles::TapAt(session, session.ScreenCentre());
    EXPECT_EQ(session.sound->Count("light_on"), ScreenRowsManager::ROWS);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "ScreenRows"));
}

// The top row's slice runs up to the top of the screen (the face counts, as the character says) and
// the bottom row's down to the bottom edge; a tap between two rows lights the nearer.
TEST_P(ScreenRowsViews, TheEndRowsReachTheScreensEdgesAndATapBetweenRowsLightsTheNearer) {
    auto& level = OpenRows();
    const float h = static_cast<float>(GetParam().height);
    const engine::Vector2 top = tile_puzzles::RowOnScreen(session, level, 0),
                          bottom = tile_puzzles::RowOnScreen(session, level, ScreenRowsManager::ROWS - 1);
    // Screen y grows upwards here. The taps below rely on that: h - 1 is the top edge and 1 is the
    // bottom.
    ASSERT_GT(top.y, bottom.y) << "the first row is drawn at the top";
    tile_puzzles::TapAt(session, {top.x, h - 1});
    EXPECT_EQ(LitRows(level), (std::set<int>{0}));
    tile_puzzles::TapAt(session, {bottom.x, 1});
    EXPECT_EQ(LitRows(level), (std::set<int>{0, ScreenRowsManager::ROWS - 1}));
    const float y3 = tile_puzzles::RowOnScreen(session, level, 3).y, y4 = tile_puzzles::RowOnScreen(session, level, 4).y;
    // Four tenths of the way from row 3 to row 4 is still nearer to row 3, and six tenths is
    // nearer to row 4. With rows at 592 and 561 the border is 576.5, and the two taps fall at
    // 579.6 and 573.4.
    tile_puzzles::TapAt(session, {top.x, y3 + (y4 - y3) * 0.4f});
    EXPECT_EQ(LitRows(level), (std::set<int>{0, 3, ScreenRowsManager::ROWS - 1}));
    tile_puzzles::TapAt(session, {top.x, y3 + (y4 - y3) * 0.6f});
    EXPECT_EQ(LitRows(level), (std::set<int>{0, 3, 4, ScreenRowsManager::ROWS - 1}));
}

// Two tall screens of the same proportions but different sizes, and a square one, so the row
// positions cannot depend on a single resolution or shape.
INSTANTIATE_TEST_SUITE_P(Views, ScreenRowsViews, ::testing::Values(ViewCase{720, 1280}, ViewCase{1080, 1920}, ViewCase{600, 600}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// ---- the rings ----

using game::PyramidManager;
using game::SlowTapManager;

TEST_F(TilePuzzleTest, PyramidStandsInStepsAndLightsItselfOnTime) {
    auto& level = Open<PyramidManager>("Pyramid", false);
    const auto& rings = level.Lamps();
    ASSERT_EQ(rings.size(), 8u);
    EXPECT_EQ(rings[0]->pixels.size(), 60u);
    EXPECT_EQ(rings[7]->pixels.size(), 4u);
    // Seven steps lie between the outermost and the innermost ring, so a rise of 5.25 is 0.75 a
    // step on average.
    EXPECT_NEAR(rings[7]->pixels[0]->transform().position().y - rings[0]->pixels[0]->transform().position().y, 5.25, 1e-4);
    std::vector<double> times, due;
    int lit = 0;
    while (lit < 8 && session.now() < builtAt + 30) {
        session.engine().Step(1);
        // Adds one time whenever the count has grown. Two rings lighting in the same frame would
        // leave times shorter than the eight due moments.
        if (level.GetLitUpCount() > lit) {
            lit = level.GetLitUpCount();
            times.push_back(session.now());
        }
    }
    // The first ring is due 4 seconds after the build and the others follow 2.5 seconds apart, so
    // the eighth comes at 21.5, well inside the 30 second limit of the loop.
    for (int i = 0; i < 8; ++i) due.push_back(builtAt + 4.0 + 2.5 * i);
    level_play::ExpectPaced(times, due);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "Pyramid"));
}

TEST_F(TilePuzzleTest, PyramidAnyTouchEvenAStillFingerDarkensItAndRestartsTheWait) {
    auto& level = Open<PyramidManager>("Pyramid", false);
    ASSERT_TRUE(session.RunUntil([&] { return level.GetLitUpCount() == 2; }, 10));
    session.PressAt(session.ScreenCentre());
    EXPECT_EQ(level.GetLitUpCount(), 0);
    // Six seconds is longer than the 4 second wait, so a board that is still dark shows that the
    // wait does not run while a finger rests on it. It starts when the finger lifts.
    session.engine().RunFor(6);
    EXPECT_EQ(level.GetLitUpCount(), 0);
    session.Release();
    const double liftedAt = session.now();
    ASSERT_TRUE(session.RunUntil([&] { return level.GetLitUpCount() == 1; }, 6));
    EXPECT_NEAR(session.now() - liftedAt, 4.0, 3 * FRAME);
}

TEST_F(TilePuzzleTest, SlowTapLightsARingATapAndWakesAtATapTooSoon) {
    auto& level = Open<SlowTapManager>("SlowTap", false);
    // The first tap always lights the outer ring, however soon.
    session.PressAt(session.ScreenCentre());
    session.Release();
    EXPECT_EQ(level.GetLitUpCount(), 1);
    // Exactly a second later is slow enough.
    RunToFrameBefore(level.lastLightUpAt + SlowTapManager::MIN_SECONDS_SINCE_LAST_LIT - FRAME);
    session.PressAt(session.ScreenCentre());
    session.Release();
    EXPECT_EQ(level.GetLitUpCount(), 2);
    // Half a second later wakes Wompy: all dark, the reset sound, "WakeUp".
    session.engine().RunFor(0.5);
    session.PressAt(session.ScreenCentre());
    session.Release();
    EXPECT_TRUE(level.isAwake);
    EXPECT_EQ(level.GetLitUpCount(), 0);
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"WakeUp"}), 1);
    // Awake, taps do nothing at all; the script sends Wompy back to sleep.
    tile_puzzles::TapAt(session, session.ScreenCentre());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"WakeUp"}), 1);
    EXPECT_EQ(level.GetLitUpCount(), 0);
    ASSERT_TRUE(session.RunUntil([&] { return !level.isAwake; }, 12));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"GoneToSleep"}), 1);
    // Falling asleep sooner than the doze-off time shows that the script caused it and not the
    // level's own timer.
    EXPECT_LT(session.now() - level.wokeUpAt, SlowTapManager::DOZE_OFF_AFTER_SECONDS) << session.LogTail(60);
    // Runs past the moment when the timer would have fired, to prove that it does not report
    // GoneToSleep a second time.
    session.engine().RunFor(SlowTapManager::DOZE_OFF_AFTER_SECONDS);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"GoneToSleep"}), 1);
    tile_puzzles::PlaySlowTaps(session, level);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "SlowTap"));
}

TEST_F(TilePuzzleTest, SlowTapDozesOffByItselfWhenTheScriptNeverSendsItToSleep) {
    auto& level = Open<SlowTapManager>("SlowTap", false);
    tile_puzzles::TapAt(session, session.ScreenCentre());
    // The first tap lights a ring and this one follows too soon after it, which wakes the level.
    session.PressAt(session.ScreenCentre());
    session.Release();
    ASSERT_TRUE(level.isAwake);
    // The script falls silent: no "GoBackToSleep" will come.
    game::AppManager::Instance->levelPhaseManager->isActive = false;
    ASSERT_TRUE(session.RunUntil([&] { return !level.isAwake; }, 12));
    // With the script silent, the level's own timer is what remains, so the sleep has to come at
    // the doze-off time, within two frames.
    EXPECT_NEAR(session.now() - level.wokeUpAt, SlowTapManager::DOZE_OFF_AFTER_SECONDS, 2 * FRAME);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"GoneToSleep"}), 1);
    tile_puzzles::TapAt(session, session.ScreenCentre());
    // The first tap after dozing off lights a ring again, so the level is back at its starting
    // state and does not count the tap as too soon.
    EXPECT_EQ(level.GetLitUpCount(), 1);
}

}  // namespace
