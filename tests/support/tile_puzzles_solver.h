#pragma once
// Ways through the tile puzzles that take their touches from the screen as a
// whole (pattern tiles, moving finger tiles, screen rows, the rings) and the
// whack-a-mole, reading only what a player sees.

#include <stdexcept>
#include <string>

#include "game/levels/tiles/follow_tiles_manager.h"
#include "game/levels/tiles/moving_finger_tiles_manager.h"
#include "game/levels/tiles/pattern_tiles_manager.h"
#include "game/levels/tiles/ring_levels_manager.h"
#include "game/levels/tiles/screen_rows_manager.h"
#include "tests/support/level_session.h"

namespace tile_puzzles {

/// A quick tap on a screen point: down one frame, up the next, then a pause.
inline void TapAt(level_play::LevelSession& s, engine::Vector2 at, int finger = 0) {
    s.PressAt(at, finger);
    s.Release(finger);
    s.engine().RunFor(level_play::SECONDS_BETWEEN_TAPS);
}

/// Waits for each of the marks that cover the board between them (patterns 0, 2 and 5) and taps once in each.
inline void PlayPatterns(level_play::LevelSession& s, const game::TouchTiles6Manager& level) {
    for (int pattern : {0, 2, 5}) {
        if (!s.RunUntil([&] { return level.currentPatternIndex == pattern; }, 8))
            throw std::runtime_error("pattern " + std::to_string(pattern) + " never shows");
        TapAt(s, s.ScreenCentre());
    }
}

/// Where the middle of lamp row `row` is drawn on the screen now.
inline engine::Vector2 RowOnScreen(level_play::LevelSession& s, const game::ScreenRowsManager& level, int row) {
    const game::Collidable& lamp = *level.Lamps().at(static_cast<size_t>(row)).Get();
    const game::PixelScript& middle = *lamp.pixels[lamp.pixels.size() / 2].Get();
    return s.CellOnScreen(middle.x, middle.y);
}

/// A point level with drawn row `row`, off the board near the left (or right) edge of the screen.
inline engine::Vector2 BesideRow(level_play::LevelSession& s, const game::ScreenRowsManager& level, int row, bool right = false) {
    const float w = static_cast<float>(s.engine().input().screenWidth());
    return {right ? w * 0.96f : w * 0.04f, RowOnScreen(s, level, row).y};
}

/// One tap beside each row, as the hint says, the first row first.
inline void PlayRows(level_play::LevelSession& s, const game::ScreenRowsManager& level) {
    for (int row = 0; row < game::ScreenRowsManager::ROWS; ++row) TapAt(s, BesideRow(s, level, row, row % 2 == 1));
}

/// Hands off the screen until the pyramid has lit itself.
inline void PlayPyramid(level_play::LevelSession& s, const game::PyramidManager& level) {
    if (!s.RunUntil([&] { return level.IsComplete(); }, 40)) throw std::runtime_error("the pyramid never lit");
}

/// One slow tap a ring: each more than a second after the last ring lit.
inline void PlaySlowTaps(level_play::LevelSession& s, const game::SlowTapManager& level) {
    for (int ring = 0; ring < game::RingsManager::RINGS && !level.IsComplete(); ++ring) {
        TapAt(s, s.ScreenCentre());
        s.engine().RunFor(1.0);
    }
}

/// The first finger circles around the middle of the screen, one step a frame, for `seconds`.
inline void KeepMoving(level_play::LevelSession& s, double seconds, int& step) {
    const engine::Vector2 c = s.ScreenCentre();
    const int frames = static_cast<int>(seconds / level_play::FRAME);
    for (int i = 0; i < frames; ++i, ++step) {
        const float dx = static_cast<float>((step % 8) - 4) * 6, dy = static_cast<float>(((step / 8) % 2) * 10);
        s.input.TouchMove(0, {c.x + dx, c.y + dy});
        s.engine().Step(1);
    }
}

/// One finger keeps moving to show the tiles; a second finger taps each while they stand.
inline void PlayMovingFinger(level_play::LevelSession& s, const game::TouchTiles7Manager& level) {
    int step = 0;
    s.input.TouchDown(0, s.ScreenCentre());
    s.engine().Step(1);
    KeepMoving(s, 0.8, step);
    const auto tiles = level.Tiles();
    for (const auto& tile : tiles) {
        const game::PixelScript& middle = *tile->pixels[tile->pixels.size() / 2].Get();
        const engine::Vector2 at = s.CellOnScreen(middle.x, middle.y);
        s.input.TouchDown(1, at);
        KeepMoving(s, level_play::FRAME, step);
        s.input.TouchUp(1, at);
        KeepMoving(s, 0.3, step);
    }
    s.input.TouchUp(0, s.ScreenCentre());
    s.engine().Step(1);
}

/// Taps the lit tile each time one lights, unless it is marked X.
inline void PlayFollow(level_play::LevelSession& s, const game::FollowTilesManager& level) {
    while (!level.IsComplete()) {
        if (!s.RunUntil([&] { return level.IsComplete() || (level.currentButton && level.currentButton->ArePixelsOn() && !level.isCurrentBad); }, 10))
            throw std::runtime_error("no tile to catch");
        if (level.IsComplete()) break;
        const game::Button& b = *level.currentButton.Get();
        const game::PixelScript& middle = *b.pixels[b.pixels.size() / 2].Get();
        s.TapCell(middle.x, middle.y);
    }
}

}  // namespace tile_puzzles
