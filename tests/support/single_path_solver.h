#pragma once
// The single path levels as a small model (which tiles are lit, where the
// marker is) and a solver that finds a path through every dark tile, trying
// first the tiles with the fewest ways on (so dead ends show early). Play()
// walks the real level: swipes on the first grid, button taps on the second.

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

#include "game/levels/gestures/single_path_manager.h"
#include "tests/support/level_session.h"

namespace single_path {

using Cell = game::SinglePathLevel::Cell;
inline constexpr int COLUMNS = game::SinglePathLevel::COLUMNS;

/// The four steps, in the order the solver tries equal choices.
inline constexpr std::array<Cell, 4> STEPS{game::SinglePathLevel::RIGHT, game::SinglePathLevel::DOWN,
                                           game::SinglePathLevel::LEFT, game::SinglePathLevel::UP};

/// What the level shows: lit tiles and the marker.
struct Model {
    std::vector<std::array<int, COLUMNS>> layout;
    std::vector<std::vector<bool>> lit;
    Cell at;

    static Model Start(const std::vector<std::array<int, COLUMNS>>& layout) {
        Model m{layout, {}, {}};
        for (size_t y = 0; y < layout.size(); ++y) {
            m.lit.emplace_back();
            for (int x = 0; x < COLUMNS; ++x) {
                m.lit[y].push_back(layout[y][static_cast<size_t>(x)] > 0);
                if (layout[y][static_cast<size_t>(x)] == game::SinglePathLevel::LIT_AND_SPAWN) m.at = {x, static_cast<int>(y)};
            }
        }
        return m;
    }
    int Rows() const { return static_cast<int>(layout.size()); }
    bool Inside(Cell c) const { return c.x >= 0 && c.x < COLUMNS && c.y >= 0 && c.y < Rows(); }
    bool IsLit(Cell c) const { return lit[static_cast<size_t>(c.y)][static_cast<size_t>(c.x)]; }
    bool IsOpen(Cell c) const { return Inside(c) && !IsLit(c); }
    int DarkCount() const {
        int dark = 0;
        for (const auto& row : lit)
            for (bool on : row) dark += on ? 0 : 1;
        return dark;
    }
};

/// Steps that light every dark tile from the layout's start without touching a lit one.
inline std::vector<Cell> Solve(const std::vector<std::array<int, COLUMNS>>& layout) {
    Model m = Model::Start(layout);
    std::vector<Cell> path;
    auto exits = [&](Cell c) {
        int n = 0;
        for (Cell s : STEPS) n += m.IsOpen({c.x + s.x, c.y + s.y}) ? 1 : 0;
        return n;
    };
    std::function<bool(int)> walk = [&](int left) {
        if (left == 0) return true;
        std::vector<Cell> choices;
        for (Cell s : STEPS)
            if (m.IsOpen({m.at.x + s.x, m.at.y + s.y})) choices.push_back(s);
        std::stable_sort(choices.begin(), choices.end(), [&](Cell a, Cell b) {
            return exits({m.at.x + a.x, m.at.y + a.y}) < exits({m.at.x + b.x, m.at.y + b.y});
        });
        for (Cell s : choices) {
            const Cell from = m.at, to{from.x + s.x, from.y + s.y};
            m.lit[static_cast<size_t>(to.y)][static_cast<size_t>(to.x)] = true;
            m.at = to;
            path.push_back(s);
            if (walk(left - 1)) return true;
            path.pop_back();
            m.at = from;
            m.lit[static_cast<size_t>(to.y)][static_cast<size_t>(to.x)] = false;
        }
        return false;
    };
    if (!walk(m.DarkCount())) throw std::logic_error("the single path layout has no path through every dark tile");
    return path;
}

/// The screen direction (y up) of a swipe that makes `step`: the board is read on its diagonals.
inline engine::Vector2 SwipeOf(Cell step, float length = 60) {
    if (step == game::SinglePathLevel::RIGHT) return {length, -length};
    if (step == game::SinglePathLevel::DOWN) return {-length, -length};
    if (step == game::SinglePathLevel::UP) return {length, length};
    return {-length, length};
}

/// Swipes the steps on the first level, each from the middle of the screen.
inline void PlaySwipes(level_play::LevelSession& session, const std::vector<Cell>& steps) {
    for (Cell step : steps) {
        const engine::Vector2 from = session.ScreenCentre();
        session.Swipe(from, from + SwipeOf(step));
    }
}

/// A ground cell in the middle of the button that makes `step` on the second level.
inline std::array<int, 2> ButtonCell(Cell step) {
    using L = game::SinglePath2Manager;
    L::ButtonType type = step == L::UP ? L::A : step == L::RIGHT ? L::B : step == L::DOWN ? L::C : L::D;
    const int fromX = L::BUTTON_START_X + type * (L::BUTTON_SIZE + L::BUTTON_GAP);
    return {fromX + 1, L::BUTTON_FROM_Y + 1};
}

/// Taps the buttons of the second level for the steps.
inline void PlayButtons(level_play::LevelSession& session, const std::vector<Cell>& steps) {
    for (Cell step : steps) {
        const auto cell = ButtonCell(step);
        session.TapCell(cell[0], cell[1]);
    }
}

}  // namespace single_path
