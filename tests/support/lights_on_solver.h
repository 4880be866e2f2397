#pragma once
// The lights-on boards as a small model (which cells have a tile, which are
// lit) and a solver: every set of single touches that lights the whole board,
// found by trying them all (a 3 by 3 board has at most 512). Touch order does
// not matter and touching a tile twice undoes it, so a set is a full answer.
// Play() touches the real level's tiles through the ground.

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/levels/lights_on/lights_on_manager.h"
#include "tests/support/level_session.h"

namespace lights_on {

using Level = game::LightsOnManager;
using Cell = Level::TouchablePosition;
inline constexpr int W = Level::WIDTH;
inline constexpr int H = Level::HEIGHT;

struct Board {
    std::array<std::array<bool, H>, W> hasTile{};
    std::array<std::array<bool, H>, W> lit{};

    /// The board a layout starts (and resets) with.
    static Board FromLayout(const Level::Layout& layout) {
        Board b;
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y) {
                b.hasTile[x][y] = layout[x][y] != Level::NO_TILE;
                b.lit[x][y] = layout[x][y] == Level::STARTS_LIT;
            }
        return b;
    }
    /// What a real level's tiles show now.
    static Board Of(const Level& level) {
        Board b = FromLayout(level.touchableDefinitions);
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y)
                if (const game::Touchable* tile = level.GetTouchableAt(x, y)) b.lit[x][y] = tile->ArePixelsOn();
        return b;
    }

    /// A touch of the tile at `c`: it and its neighbours with tiles switch.
    void Touch(Cell c) {
        if (!hasTile[c.x][c.y]) throw std::invalid_argument("no tile there");
        for (const Cell n : {c, Cell{c.x - 1, c.y}, Cell{c.x + 1, c.y}, Cell{c.x, c.y - 1}, Cell{c.x, c.y + 1}})
            if (n.x >= 0 && n.x < W && n.y >= 0 && n.y < H && hasTile[n.x][n.y]) lit[n.x][n.y] = !lit[n.x][n.y];
    }
    bool AllLit() const {
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y)
                if (hasTile[x][y] && !lit[x][y]) return false;
        return true;
    }
    std::vector<Cell> Tiles() const {
        std::vector<Cell> cells;
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y)
                if (hasTile[x][y]) cells.push_back({x, y});
        return cells;
    }
    bool operator==(const Board&) const = default;
};

/// Every set of tiles that, each touched once, lights the whole board; fewest touches first.
inline std::vector<std::vector<Cell>> Solutions(const Board& start) {
    const std::vector<Cell> tiles = start.Tiles();
    std::vector<std::vector<Cell>> found;
    for (unsigned mask = 0; mask < (1u << tiles.size()); ++mask) {
        Board b = start;
        std::vector<Cell> touches;
        for (size_t i = 0; i < tiles.size(); ++i)
            if (mask & (1u << i)) {
                b.Touch(tiles[i]);
                touches.push_back(tiles[i]);
            }
        if (b.AllLit()) found.push_back(touches);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    return found;
}

/// The fewest touches that light the board. Throws when nothing does.
inline std::vector<Cell> Solve(const Board& start) {
    auto all = Solutions(start);
    if (all.empty()) throw std::logic_error("this lights-on board cannot be lit");
    return all.front();
}

/// A ground cell of the tile at board cell `c` (its tiles are 2 by 2 ground cells).
inline std::array<int, 2> GroundCell(Cell c) {
    const auto r = Level::TouchableRect(c.x, c.y);
    return {r.fromX, r.fromY};
}
/// A ground cell of the reset button (4..11, 13..14).
inline constexpr std::array<int, 2> RESET_CELL{7, 13};

/// Touches the real level's tiles in the order given.
inline void Play(level_play::LevelSession& session, const std::vector<Cell>& touches) {
    for (const Cell c : touches) {
        const auto g = GroundCell(c);
        session.TapCell(g[0], g[1]);
    }
}

}  // namespace lights_on
