#pragma once
// The two buttons level as a small model (which row the light is on, which
// rows are pinned) and a solver that finds the shortest presses from any
// state to all five rows lit. Play() presses them on the real level through
// the ground, the way a finger would.

#include <algorithm>
#include <array>
#include <map>
#include <queue>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/levels/tiles/two_buttons1_manager.h"
#include "tests/support/level_session.h"

namespace two_buttons {

inline constexpr int ROWS = game::TwoButtons1Manager::NUM_STEPS;

/// What the level knows: the light's row (-1 for none) and the pinned rows.
struct Model {
    int currentRow = -1;
    std::vector<int> litRows;
    bool isComplete = false;

    bool IsPinned(int row) const { return std::find(litRows.begin(), litRows.end(), row) != litRows.end(); }
    /// Rows that show lit: the pinned ones and the light's.
    bool IsLit(int row) const { return IsPinned(row) || row == currentRow; }
    bool AllLit() const {
        for (int row = 0; row < ROWS; ++row)
            if (!IsLit(row)) return false;
        return true;
    }
    /// One press of 'A' or 'B', by the level's rules.
    void Press(char button) {
        if (isComplete) return;
        if (button == 'A') {
            if (currentRow == -1) return;
            if (!IsPinned(currentRow)) litRows.push_back(currentRow);
            currentRow = -1;
        } else if (button == 'B') {
            currentRow = (currentRow + 1) % ROWS;
        } else {
            throw std::invalid_argument(std::string("no button ") + button);
        }
        isComplete = AllLit();
    }
    /// The model of a real level's state.
    static Model Of(const game::TwoButtons1Manager& level) {
        return {level.currentRow, level.litRows, level.IsComplete()};
    }
};

/// The shortest press sequence ("BA...") that lights every row from `start`; empty when already won.
inline std::string Solve(const Model& start) {
    // States differ only in the light's row and the set of pinned rows (order does not matter).
    auto key = [](const Model& m) {
        int mask = 0;
        for (int row : m.litRows) mask |= 1 << row;
        return std::pair{m.currentRow, mask};
    };
    if (start.isComplete || start.AllLit()) return "";
    std::map<std::pair<int, int>, std::string> seen{{key(start), ""}};
    std::queue<Model> open;
    open.push(start);
    while (!open.empty()) {
        const Model m = open.front();
        open.pop();
        const std::string path = seen[key(m)];
        for (char button : {'B', 'A'}) {
            Model next = m;
            next.Press(button);
            if (seen.count(key(next))) continue;
            seen[key(next)] = path + button;
            if (next.isComplete) return path + button;
            open.push(next);
        }
    }
    throw std::logic_error("the two buttons level cannot be won from this state");
}

/// A ground cell in the middle of each button: A covers (4..6, 13..15), B (9..11, 13..15).
inline std::array<int, 2> ButtonCell(char button) { return button == 'A' ? std::array{5, 14} : std::array{10, 14}; }

/// Taps the buttons of the real level in the order given.
inline void Play(level_play::LevelSession& session, const std::string& presses) {
    for (char button : presses) {
        const auto cell = ButtonCell(button);
        session.TapCell(cell[0], cell[1]);
    }
}

}  // namespace two_buttons
