#pragma once
// Ways through the touch tiles levels by taps on the ground, reading only
// what a player sees: which tiles are lit and which lamp burns.
// - TapEachOnce: the first two levels (a tile lights itself, or its mirror).
// - PlayLamps: the third; taps only while the activate lamp burns.
// - PlayPairs: the fourth; taps a dark tile, sees which one lit, taps that.

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/levels/tiles/touch_tiles_manager.h"
#include "tests/support/level_session.h"

namespace touch_tiles {

using TileRefs = std::vector<engine::Ref<game::Touchable>>;

/// A ground cell in the middle of the tile.
inline std::array<int, 2> CellOf(const game::Touchable& tile) {
    if (tile.pixels.empty()) throw std::logic_error("tile " + tile.id + " has no pixels");
    const game::PixelScript& pixel = *tile.pixels[tile.pixels.size() / 2].Get();
    return {pixel.x, pixel.y};
}

/// One tap on the tile through the ground, as a finger would.
inline void Tap(level_play::LevelSession& session, const game::Touchable& tile) {
    const auto cell = CellOf(tile);
    session.TapCell(cell[0], cell[1]);
}

/// Taps every tile once, in the order made.
inline void TapEachOnce(level_play::LevelSession& session, const game::TouchTilesManager& level) {
    const TileRefs tiles = level.Tiles();
    for (const auto& tile : tiles)
        if (tile) Tap(session, *tile);
}

/// Whether the lamp shows lit.
inline bool Shows(const engine::Ref<game::PixelScript>& lamp) {
    return lamp && lamp->state == game::PixelState::On;
}

/// Runs until the activate lamp has just come on (it was seen dark first); throws after 5 s.
inline void WaitForFreshGo(level_play::LevelSession& session, const game::TouchTiles3Manager& level) {
    if (!session.RunUntil([&] { return !Shows(level.activateLight); }, 5) ||
        !session.RunUntil([&] { return Shows(level.activateLight); }, 5))
        throw std::runtime_error("the activate lamp does not come on");
}

/// Taps each dark tile of the real game while the activate lamp burns: two taps a turn.
inline void PlayLamps(level_play::LevelSession& session, const game::TouchTiles3Manager& level) {
    const TileRefs tiles = level.Tiles();
    std::vector<engine::Ref<game::Touchable>> dark;
    for (const auto& tile : tiles)
        if (tile && !tile->ArePixelsOn()) dark.push_back(tile);
    for (size_t i = 0; i < dark.size(); ++i) {
        if (i % 2 == 0) WaitForFreshGo(session, level);
        if (dark[i]) Tap(session, *dark[i]);
    }
}

/// Taps a dark tile, finds the one tile that lit instead, and taps it; pair by pair until all are lit.
inline void PlayPairs(level_play::LevelSession& session, const game::TouchTilesManager& level) {
    const TileRefs tiles = level.Tiles();
    auto lit = [&] {
        std::vector<bool> shown;
        for (const auto& tile : tiles) shown.push_back(tile && tile->ArePixelsOn());
        return shown;
    };
    for (const auto& tile : tiles) {
        if (!tile || tile->ArePixelsOn()) continue;
        const std::vector<bool> before = lit();
        Tap(session, *tile);
        const std::vector<bool> after = lit();
        const game::Touchable* partner = nullptr;
        for (size_t i = 0; i < tiles.size(); ++i)
            if (after[i] && !before[i]) {
                if (partner) throw std::runtime_error("more than one tile lit at a touch of " + tile->id);
                partner = tiles[i].Get();
            }
        if (!partner) throw std::runtime_error("no tile lit at a touch of " + tile->id);
        Tap(session, *partner);
    }
}

}  // namespace touch_tiles
