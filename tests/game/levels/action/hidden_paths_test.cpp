// The ball level with hidden paths on its real scene: path 1 only after the
// cheat button (which counts once, while offered), path 2 blinking in a wave
// from the platform until the ball reaches the end area, after which it stays
// whatever the blinking was doing; a lost ball comes back where its phase
// began; only the ball lights tiles and shows messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/text_layout.h"
#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/action/ball_touch_tiles4_manager.h"
#include "game/screen/object_animations.h"
#include "tests/support/hidden_paths_solver.h"
#include "tests/support/level_session.h"

namespace {

using game::BallTouchTiles4Manager;
using game::Collidable;
using game::TriggerType;
using hidden_paths::IsStanding;

/// The course, built, its first ball down.
struct Course {
    /// With `untilBuilt`, until the level has finished building (the cheat button has grown in);
    /// else until the first ball is down.
    explicit Course(bool untilBuilt = true) : session("hidden_paths") {
        session.Load("BallTouchTiles4");
        if (untilBuilt) {
            level = &ball_levels::WaitForBallLevel<BallTouchTiles4Manager>(session);
            return;
        }
        // A constructor cannot use the ASSERT macros, so a timeout here is recorded and
        // construction goes on.
        EXPECT_TRUE(session.RunUntil(
            [&] {
                level = session.Find<BallTouchTiles4Manager>();
                return level && level->ball;
            },
            5));
        session.engine().RunFor(1);
    }

    engine::GameObject& Ball() { return *level->ball.Get(); }
    /// The tile whose first pixel is `pixel`.
    Collidable& TileAt(const engine::GameObject& pixel) {
        // Goes from the pixel to the tile that owns it. The object passed in must carry a
        // PixelScript whose owner is a Collidable, as neither step is checked.
        return *dynamic_cast<Collidable*>(pixel.GetComponent<game::PixelScript>()->collidable.Get());
    }
    // Calls the level's handler directly with a chosen toucher, so a test can tell ball and bot
    // apart without moving either.
    void Hit(Collidable& tile, engine::GameObject& by) { level->OnLampHit(tile, *tile.pixels.front(), by); }
    float ScaleOf(const Collidable& tile) { return tile.pixels.front()->transform().localScale().x; }
    // The size the tile's animation grows to, read from its first pixel, so tests need no fixed
    // number for it.
    float FullScale(const Collidable& tile) {
        return tile.pixels.front()->GetComponent<game::ScaleAnimation>()->onScale.x;
    }
    int Cheats() { return session.TriggerCount(TriggerType::LevelCustom, {"CheatPressed"}); }
    // Press and release with no engine time between them.
    void TapCheat() {
        session.PressAt(hidden_paths::CheatButtonOnScreen(session, *level));
        session.Release();
    }
    /// Drops the ball into the zone and runs until a new one is down.
    void LoseBall() {
        // This reference turns false once the old ball is destroyed, which is how the wait below
        // tells the new ball from the lost one.
        const engine::Ref<engine::GameObject> lost(&Ball());
        lost->transform().SetPosition({0, -6, -3.5f});
        ASSERT_TRUE(session.RunUntil([&] { return !lost && level->ball; }, 3)) << session.LogTail();
    }

    level_play::LevelSession session;
    BallTouchTiles4Manager* level = nullptr;
};

TEST(HiddenPathsTest, PathOneStaysHiddenUntilTheCheatAndTheCheatCountsOnceWhileOffered) {
    // Stops at the first ball, while the cheat is not yet on offer.
    Course c(false);
    for (const auto& tile : c.level->setPathPart1) EXPECT_EQ(c.ScaleOf(*tile), 0);
    // Before it is offered a press counts for nothing, even on a button standing there.
    engine::GameObject& button = *c.level->cheatButton;
    // At full size the button can really be pressed, so only the missing offer can make the tap
    // count for nothing.
    button.transform().SetLocalScale(button.GetComponent<game::ScaleAnimation>()->onScale);
    c.TapCheat();
    EXPECT_EQ(c.Cheats(), 0);
    // Hidden again, as it was before the test enlarged it, so the level can bring it in itself.
    button.transform().SetLocalScale(engine::Vector3::Zero());
    ASSERT_TRUE(c.session.RunUntil([&] { return c.level->IsCheatOffered(); }, 12));
    for (const auto& tile : c.level->setPathPart1) EXPECT_EQ(c.ScaleOf(*tile), 0) << "nothing shows path 1 by itself";
    EXPECT_FALSE(c.level->AllLit());
    // Gives the button time to grow before it is pressed.
    c.session.engine().RunFor(1.1);

    // The press: the sound, the word, and path 1 a tile every 0.5 s in the order made.
    const int clicks = c.session.sound->Count("button_press");
    c.TapCheat();
    EXPECT_EQ(c.Cheats(), 1);
    EXPECT_EQ(c.session.sound->Count("button_press") - clicks, 1);
    // Taken right after the tap, as the zero point for the times at which the tiles appear.
    const double pressedAt = c.session.now();
    // A second press while it shrinks counts no more.
    c.session.engine().RunFor(0.2);
    c.TapCheat();
    EXPECT_EQ(c.Cheats(), 1);
    // Zero means not seen yet, so each tile keeps only the first moment it had any size.
    std::vector<double> shown(c.level->setPathPart1.size(), 0);
    ASSERT_TRUE(c.session.RunUntil(
        [&] {
            // A tile is noticed one frame after it began to grow, so that frame is taken off
            // again.
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i] == 0 && c.ScaleOf(*c.level->setPathPart1[i]) > 0) shown[i] = c.session.now() - level_play::FRAME;
            return std::all_of(shown.begin(), shown.end(), [](double t) { return t > 0; });
        },
        5));
    // Tile 0 is due 0.5 s after the press, tile 1 after 1.0 s and tile 2 after 1.5 s, each within
    // three frames.
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i] - pressedAt, 0.5 * (i + 1), 3 * level_play::FRAME) << i;
    c.session.engine().RunFor(1);
    for (const auto& tile : c.level->setPathPart1) EXPECT_TRUE(IsStanding(*tile));
}

TEST(HiddenPathsTest, OnlyTheBallLightsTilesAndShowsMessages) {
    Course c;
    // One tile serves for all three effects: touching it lights it, shows message 1 and starts
    // path 2 blinking.
    Collidable& tile = c.TileAt(*c.level->startPart2At);
    engine::GameObject& message = *c.level->messages[1];
    engine::GameObject& bot = *c.level->bots[0];
    ASSERT_TRUE(bot.activeSelf()) << "the reset brings the bots onto their platforms";
    // The bot goes first, while everything is still off, so any effect it had would be visible.
    c.Hit(tile, bot);
    c.session.engine().RunFor(0.6);
    EXPECT_FALSE(tile.ArePixelsOn());
    EXPECT_EQ(message.transform().localScale().x, 0);
    EXPECT_FALSE(c.level->isPathPart2Active) << "a bot starts no blinking";

    c.Hit(tile, c.Ball());
    c.session.engine().RunFor(0.6);
    EXPECT_TRUE(tile.ArePixelsOn());
    const engine::Vector3 full = message.GetComponent<game::ScaleAnimation>()->onScale;
    EXPECT_EQ(message.transform().localScale(), full);
    EXPECT_TRUE(c.level->isPathPart2Active);
    // A repeated touch must leave the message at full size, neither hiding it nor growing it
    // again.
    c.Hit(tile, c.Ball());
    c.session.engine().RunFor(0.6);
    EXPECT_EQ(message.transform().localScale(), full);
}

TEST(HiddenPathsTest, ALostBallComesBackWhereItsPhaseBegan) {
    Course c;
    struct Case {
        // The phase is set through the level's two flags instead of being played to; with both
        // false the ball is still on path 1.
        const char* phase;
        bool part2, end;
        engine::GameObject* (*marker)(BallTouchTiles4Manager&);
    };
    const std::vector<Case> cases = {
        {"path 1", false, false, [](BallTouchTiles4Manager& l) { return l.startAt.Get(); }},
        {"path 2", true, false, [](BallTouchTiles4Manager& l) { return l.startPart2At.Get(); }},
        {"the end", false, true, [](BallTouchTiles4Manager& l) { return l.startEndAt.Get(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.phase);
        // Both flags are written in every round, so nothing carries over from the case before.
        c.level->isPathPart2Active = k.part2;
        c.level->isEndActive = k.end;
        const int resets = c.session.sound->Count("level_reset");
        c.LoseBall();
        EXPECT_EQ(c.session.sound->Count("level_reset") - resets, 1);
        const engine::Vector3 at = c.Ball().transform().position(), want = k.marker(*c.level)->transform().position();
        // Only x and z are compared, so the height at which the new ball rests does not matter.
        EXPECT_NEAR(at.x, want.x, 0.05);
        EXPECT_NEAR(at.z, want.z, 0.05);
        for (const auto& pixel : c.level->tilesToReset) EXPECT_FALSE(c.TileAt(pixel->gameObject()).ArePixelsOn());
        // Lets the new ball settle in before the next case drops it.
        c.session.engine().RunFor(1.6);
    }
}

TEST(HiddenPathsTest, PathTwoBlinksInAWaveTwoSecondsShownAndTwoHidden) {
    Course c;
    c.Hit(c.TileAt(*c.level->startPart2At), c.Ball());
    const double startedAt = c.session.now();
    // When each tile starts to grow, and tile 0's whole first cycle.
    std::vector<double> grows(c.level->setPathPart2.size(), 0);
    // Three moments of tile 0, filled in order: it starts to shrink, it is gone, it starts to grow
    // again. Each is looked for only after the one before it was found.
    double hidesAt = 0, goneAt = 0, backAt = 0;
    Collidable& first = *c.level->setPathPart2.front();
    ASSERT_TRUE(c.session.RunUntil(
        [&] {
            const double now = c.session.now() - level_play::FRAME;
            for (size_t i = 0; i < grows.size(); ++i)
                if (grows[i] == 0 && c.ScaleOf(*c.level->setPathPart2[i]) > 0) grows[i] = now;
            const float s = c.ScaleOf(first), full = c.FullScale(first);
            // While growing, the tile is below full size too. Growth takes 0.5 s, so waiting for
            // more than 1 s leaves only the shrinking to match.
            if (hidesAt == 0 && grows[0] > 0 && s < full && now - grows[0] > 1) hidesAt = now;
            if (hidesAt > 0 && goneAt == 0 && s == 0) goneAt = now;
            if (goneAt > 0 && backAt == 0 && s > 0) backAt = now;
            return backAt > 0;
        },
        10));
    // The wave moves on one tile every 0.2 s, so tile 3 starts 0.6 s after the touch.
    for (size_t i = 0; i < grows.size(); ++i)
        EXPECT_NEAR(grows[i] - startedAt, 0.2 * i, 3 * level_play::FRAME) << i;
    // Half a second of growing plus 2 s shown: tile 0 starts to shrink at about 2.5 s, is gone at
    // 3.0 s and returns at 5.0 s.
    EXPECT_NEAR(hidesAt - grows[0], 0.5 + 2, 3 * level_play::FRAME);
    EXPECT_NEAR(goneAt - hidesAt, 0.5, 3 * level_play::FRAME);
    EXPECT_NEAR(backAt - goneAt, 2, 3 * level_play::FRAME);
}

// The end phase may begin at any moment of the blinking; path 2 then stands for good.
TEST(HiddenPathsTest, OnceTheEndIsReachedPathTwoStaysWhateverTheBlinkingWasDoing) {
    struct Case {
        const char* moment;
        double secondsAfterPart2;
    };
    // Chosen from the cycle of tile 0. At 0.3 s only tiles 0 and 1 have started; at 2.3 s tile 0
    // is 0.2 s short of shrinking; at 2.75 s tiles 0 and 1 are shrinking; at 3.6 s tile 0 has been
    // gone since 3.0 s.
    const std::vector<Case> cases = {
        {"while the wave starts", 0.3},
        {"while shown, before hiding", 2.3},
        {"while the first tiles shrink", 2.75},
        {"while hidden", 3.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        // A new scene for each moment, because reaching the end cannot be undone within one.
        Course fresh;
        fresh.Hit(fresh.TileAt(*fresh.level->startPart2At), fresh.Ball());
        fresh.session.engine().RunFor(c.secondsAfterPart2);
        fresh.Hit(fresh.TileAt(*fresh.level->startEndAt), fresh.Ball());
        EXPECT_TRUE(fresh.level->isEndActive);
        // The end phase replaces the path 2 phase, so the two flags are not set together.
        EXPECT_FALSE(fresh.level->isPathPart2Active);
        // Just over the 0.5 s a tile needs to grow, so one caught hidden or shrinking has time to
        // stand again.
        fresh.session.engine().RunFor(0.6);
        // Back at the platform: nothing starts the blinking again.
        fresh.Hit(fresh.TileAt(*fresh.level->startPart2At), fresh.Ball());
        // One blink cycle lasts 5 s. Looking at 0, 3 and 6 s covers more than a whole cycle at
        // different points of it, so blinking that went on would be caught.
        for (int check = 0; check < 3; ++check) {
            for (const auto& tile : fresh.level->setPathPart2) EXPECT_TRUE(IsStanding(*tile)) << "check " << check;
            fresh.session.engine().RunFor(3);
        }
    }
}

// ---- what the player sees ----

/// A rectangle of the screen, in pixels.
struct ScreenRect {
    float left = 1e9f, bottom = 1e9f, right = -1e9f, top = -1e9f;
    void Add(engine::Vector3 p) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        bottom = std::min(bottom, p.y), top = std::max(top, p.y);
    }
    bool Overlaps(const ScreenRect& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
};

/// Where a text object's letters are drawn on the screen now.
ScreenRect TextOnScreen(level_play::LevelSession& session, const engine::GameObject& object) {
    const auto& mesh = *object.GetComponent<engine::TextMesh>();
    const engine::FontSet* fonts = engine::FontLibrary::Of(session.engine()).Fonts();
    const engine::TextLayout layout = engine::LayoutTextMesh(mesh, *fonts);
    const engine::Camera& camera = *engine::Camera::Main(session.engine());
    ScreenRect rect;
    for (const auto& q : layout.quads)
        for (float x : {q.x, q.x + q.width})
            for (float y : {q.y, q.y + q.height})
                rect.Add(camera.WorldToScreenPoint(object.transform().TransformPoint({x, y, 0})));
    return rect;
}

/// Where a tile's pixels, whole cubes, are drawn on the screen now.
ScreenRect TileOnScreen(level_play::LevelSession& session, const Collidable& tile) {
    const engine::Camera& camera = *engine::Camera::Main(session.engine());
    ScreenRect rect;
    for (const auto& pixel : tile.pixels)
        for (float x : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f}) rect.Add(camera.WorldToScreenPoint(pixel->transform().TransformPoint({x, y, z})));
    return rect;
}

// The cheat button grows in beside the bots, not into them: both stay on their pedestals.
TEST(HiddenPathsTest, TheCheatButtonGrowsInBesideTheBotsAndMovesNeither) {
    Course c(false);
    std::vector<engine::Vector3> before;
    for (const auto& bot : c.level->bots) before.push_back(bot->transform().position());
    ASSERT_TRUE(c.session.RunUntil([&] { return c.level->IsCheatOffered(); }, 12));
    c.session.engine().RunFor(2);
    for (size_t i = 0; i < before.size(); ++i) {
        engine::Vector3 moved = c.level->bots[i]->transform().position() - before[i];
        moved.y = 0;
        EXPECT_LT(moved.Magnitude(), 0.02f) << c.level->bots[i]->name() << " was pushed";
    }
}

// Once the course is won, with every tile lit, each message stands clear of the tiles as they are
// drawn: none is written across a path or over lit (white) tiles, where its letters cannot be read.
TEST(HiddenPathsTest, TheMessagesStandClearOfTheTilesAsSeen) {
    level_play::LevelSession session("hidden_paths_messages");
    session.Load("BallTouchTiles4");
    auto& level = ball_levels::WaitForBallLevel<BallTouchTiles4Manager>(session);
    ASSERT_NO_THROW(hidden_paths::Play(session, level)) << session.LogTail();
    for (const auto& message : level.messages) {
        // The tear-down has just begun to shrink them.
        ASSERT_GT(message->transform().localScale().x, 0.8f * message->GetComponent<game::ScaleAnimation>()->onScale.x) << message->name();
        const ScreenRect text = TextOnScreen(session, *message);
        for (const auto& tile : level.Lamps()) {
            ASSERT_TRUE(tile && tile->ArePixelsOn());
            EXPECT_FALSE(text.Overlaps(TileOnScreen(session, *tile)))
                << message->GetComponent<engine::TextMesh>()->text << " is written over tile " << tile->id;
        }
    }
}

// ---- played through ----

struct PlayCase {
    const char* name;
    bool losesOnce;
};

class HiddenPathsPlaythrough : public ::testing::TestWithParam<PlayCase> {};

TEST_P(HiddenPathsPlaythrough, IsPlayedToTheNextSceneByTouchesAlone) {
    const PlayCase& c = GetParam();
    level_play::LevelSession session("hidden_paths_play");
    session.Load("BallTouchTiles4");
    auto& level = ball_levels::WaitForBallLevel<BallTouchTiles4Manager>(session);
    const int resetsBefore = session.sound->Count("level_reset");
    ASSERT_NO_THROW(hidden_paths::Play(session, level, c.losesOnce)) << session.LogTail();
    if (c.losesOnce) {
        EXPECT_GE(session.sound->Count("level_reset") - resetsBefore, 1);
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"CheatPressed"}), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "BallTouchTiles4"));
}

// The last argument turns each case's name into the test's name, so names may hold only letters
// and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Ways, HiddenPathsPlaythrough,
                         ::testing::Values(PlayCase{"Straight", false}, PlayCase{"AfterAFallFromPathTwo", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
