#pragma once
// Spinning plates played by input alone, watching the towers light up.
// One finger is enough with a trick: sink the second tower nearly to the
// bottom first, lock the first, and the second then needs only a short push,
// which leaves time for the last two inside the first one's seven seconds.
// Two fingers make it easy: the towers go down in pairs.

#include <array>
#include <stdexcept>

#include "game/levels/gestures/spinning_plates_manager.h"
#include "tests/support/level_session.h"

namespace spinning_plates {

/// A ground cell of tower `index` (its top-left one).
inline std::array<int, 2> TowerCell(int index) {
    const game::CellRect cells = game::SpinningPlatesManager::TowerCells(index);
    return {cells.fromX, cells.fromY};
}

/// Seconds a full tower takes to lock under a finger, with a few frames to spare.
inline constexpr double HOLD_TO_LOCK_SECONDS =
    (game::SpinningPlatesManager::START_Y_SCALE - game::SpinningPlatesManager::TARGET_Y_SCALE) /
        game::SpinningPlatesManager::DECREASE_IN_SCALE_PER_SECOND +
    0.1;

/// What the player sees of a tower: lit or not.
inline bool IsLit(const game::SpinningPlatesManager& level, int index) {
    const game::Touchable* tower = level.Tower(index);
    return tower && tower->ArePixelsOn();
}

/// A finger holds tower `index` until it lights, then lifts.
inline void HoldUntilLit(level_play::LevelSession& session, const game::SpinningPlatesManager& level, int index,
                         int finger = 0) {
    const auto cell = TowerCell(index);
    session.PressCell(cell[0], cell[1], finger);
    if (!session.RunUntil([&] { return IsLit(level, index); }, 6))
        throw std::runtime_error("tower " + std::to_string(index) + " never lit under the finger");
    session.Release(finger);
}

/// One finger: the second tower sunk nearly down first, then all four locked one after another.
inline void Play(level_play::LevelSession& session, const game::SpinningPlatesManager& level) {
    const auto second = TowerCell(1);
    session.PressCell(second[0], second[1]);
    session.engine().RunFor(HOLD_TO_LOCK_SECONDS - 0.3);
    session.Release();
    for (int i = 0; i < game::SpinningPlatesManager::TOWER_COUNT; ++i) HoldUntilLit(session, level, i);
}

/// Two fingers hold towers `a` and `b` for `seconds` (long enough to lock them), then lift.
inline void HoldPair(level_play::LevelSession& session, int a, int b, double seconds = HOLD_TO_LOCK_SECONDS) {
    const auto cellA = TowerCell(a), cellB = TowerCell(b);
    session.PressCell(cellA[0], cellA[1], 0);
    session.PressCell(cellB[0], cellB[1], 1);
    session.engine().RunFor(seconds);
    session.Release(0);
    session.Release(1);
    session.engine().RunFor(level_play::SECONDS_BETWEEN_TAPS);
}

/// Two fingers: the towers locked in pairs.
inline void PlayWithTwoFingers(level_play::LevelSession& session) {
    HoldPair(session, 0, 1);
    HoldPair(session, 2, 3);
}

}  // namespace spinning_plates
