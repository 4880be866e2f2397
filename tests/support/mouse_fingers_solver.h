#pragma once
// The levels for two fingers played with one mouse, the one way the README
// and the levels tell: the right button held is a finger that follows the
// pointer, and the left button, clicked meanwhile, is the other finger.

#include <stdexcept>

#include "game/levels/story/the_purple_one_manager.h"
#include "game/levels/tiles/moving_finger_tiles_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/the_purple_one_solver.h"

namespace mouse_fingers {

/// The pointer comes over the window before anything else: the game knows it is a mouse.
inline void Hover(level_play::LevelSession& s) { s.input.MouseMove(s.ScreenCentre()); }

/// The pointer wiggles about `around` for `frames` frames, one small step a frame.
inline void Wiggle(level_play::LevelSession& s, engine::Vector2 around, int frames, int& step) {
    for (int i = 0; i < frames; ++i, ++step) {
        const float dx = static_cast<float>((step % 6) - 3) * 3;
        s.input.MouseMove({around.x + dx, around.y});
        s.engine().Step(1);
    }
}

/// The middle of a tile on the screen.
inline engine::Vector2 MiddleOf(level_play::LevelSession& s, const game::Touchable& tile) {
    const game::PixelScript& middle = *tile.pixels[tile.pixels.size() / 2].Get();
    return s.CellOnScreen(middle.x, middle.y);
}

/// The moving finger tiles: the right button held and wiggled shows the tiles; the left button
/// clicks each one while the pointer keeps wiggling over it.
inline void PlayMovingFinger(level_play::LevelSession& s, const game::TouchTiles7Manager& level) {
    if (!s.RunUntil([&] { return level.IsLevelBuilt(); }, 20)) throw std::runtime_error("no tiles came");
    int step = 0;
    const engine::Vector2 c = s.ScreenCentre();
    s.input.MouseDown(1, c);
    s.engine().Step(1);
    Wiggle(s, c, 50, step);
    const auto tiles = level.Tiles();
    for (const auto& tile : tiles) {
        if (!tile) continue;
        const engine::Vector2 at = MiddleOf(s, *tile);
        Wiggle(s, at, 24, step);
        s.input.MouseDown(0, at);
        s.engine().Step(1);
        s.input.MouseUp(0, at);
        Wiggle(s, at, 20, step);
    }
    s.input.MouseUp(1, c);
    s.engine().Step(1);
}

/// A left click on ground cell (x, y), and time for the next.
inline void Click(level_play::LevelSession& s, int x, int y) {
    const engine::Vector2 at = s.CellOnScreen(x, y);
    s.input.MouseDown(0, at);
    s.engine().Step(1);
    s.input.MouseUp(0, at);
    s.engine().Step(1);
    s.engine().RunFor(level_play::SECONDS_BETWEEN_TAPS);
}

/// The purple one: each question by a left click on the asked colour; the last stage by the right
/// button held down on red, the pointer taken over to blue, and a left click there.
inline void PlayThePurpleOne(level_play::LevelSession& s) {
    using Level = game::ThePurpleOneManager;
    using Colors = Level::ButtonColors;
    Level& level = the_purple_one::WaitForLevel(s);
    for (int answers = 0; !level.IsSolved(); ++answers) {
        if (answers > 6) throw std::runtime_error("the purple one never asks for purple");
        const std::string stage = the_purple_one::WaitForStage(s, level);
        if (stage.rfind(Level::LAST_STAGE_PREFIX, 0) != 0) {
            const auto [x, y] = the_purple_one::CellOf(stage == Level::BUTTON_SET_2_PASSED.text ? Colors::Green : Colors::Red);
            Click(s, x, y);
            continue;
        }
        const auto red = the_purple_one::CellOf(Colors::Red), blue = the_purple_one::CellOf(Colors::Blue);
        const engine::Vector2 from = s.CellOnScreen(red.first, red.second), to = s.CellOnScreen(blue.first, blue.second);
        s.input.MouseDown(1, from);
        s.engine().RunFor(0.3);
        for (int i = 1; i <= 12; ++i) {
            const float t = static_cast<float>(i) / 12;
            s.input.MouseMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            s.engine().Step(1);
        }
        s.input.MouseDown(0, to);
        s.engine().RunFor(0.3);
        s.input.MouseUp(0, to);
        s.engine().Step(1);
        s.input.MouseUp(1, to);
        s.engine().Step(1);
    }
}

}  // namespace mouse_fingers
