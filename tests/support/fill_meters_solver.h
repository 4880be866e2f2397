#pragma once
// The fill meters levels played by input alone, as a player would: holds on
// the buttons, let go while the meter shows full.

#include <stdexcept>
#include <string>

#include "game/levels/gestures/fill_meters_manager.h"
#include "tests/support/level_session.h"

namespace fill_meters {

/// The first level's button `i` (its top-left cell) and the second level's button.
inline game::CellRect Button1(int i) { return game::FillMeters1Manager::ButtonCells(i); }
inline constexpr game::CellRect BUTTON2 = game::FillMeters2Manager::BUTTON_CELLS;

/// What the player sees of meter `i`: every row lit, and not at the very top.
inline bool ShowsFull(const game::FillMeters1Manager& level, int i) {
    const game::Collidable* meter = level.MeterOf(i);
    return meter && game::FillMetersLevel::ReadsFull(level.meterModels[static_cast<size_t>(i)].currentFillPercentage,
                                                     meter->Height());
}

/// Holds button `i` until its meter shows full, then lets go.
inline void FillOne(level_play::LevelSession& session, const game::FillMeters1Manager& level, int i, int finger = 0) {
    const game::CellRect cells = Button1(i);
    session.PressCell(cells.fromX, cells.fromY, finger);
    if (!session.RunUntil([&] { return ShowsFull(level, i); }, 5))
        throw std::runtime_error("meter " + std::to_string(i) + " never showed full");
    session.Release(finger);
    session.engine().RunFor(level_play::SECONDS_BETWEEN_TAPS);
}

/// One finger, one meter after another.
inline void Play1(level_play::LevelSession& session, const game::FillMeters1Manager& level) {
    for (int i = 0; i < game::FillMeters1Manager::METER_COUNT; ++i) FillOne(session, level, i);
}

/// Presses held `holdSeconds` each on the one button, until the meter is full (at most `presses`).
inline void Pump(level_play::LevelSession& session, const game::FillMeters2Manager& level, double holdSeconds = 1.0,
                 int presses = 12) {
    for (int i = 0; i < presses && !level.IsComplete(); ++i)
        session.HoldCell(BUTTON2.fromX, BUTTON2.fromY, holdSeconds);
}

inline void Play2(level_play::LevelSession& session, const game::FillMeters2Manager& level) {
    Pump(session, level);
    if (!level.IsComplete()) throw std::runtime_error("the meter never read full");
}

}  // namespace fill_meters
