#pragma once
// The purple one answered by touches: each question stage by a tap on the
// asked colour (or, for a naughty first answer, on green), the last stage by
// holding red and blue with two fingers at once.

#include <stdexcept>
#include <string>

#include "game/levels/story/the_purple_one_manager.h"
#include "tests/support/level_session.h"

namespace the_purple_one {

using Level = game::ThePurpleOneManager;
using Colors = Level::ButtonColors;

/// A ground cell in the middle of the button of `color`.
inline std::pair<int, int> CellOf(Colors color) {
    switch (color) {
        case Colors::Red: return {3, 3};
        case Colors::Green: return {12, 3};
        case Colors::Blue: return {3, 12};
    }
    return {0, 0};
}

/// Waits for a stage's buttons to stand and grow in; the stage's name.
inline std::string WaitForStage(level_play::LevelSession& session, Level& level, double maxSeconds = 30) {
    if (!session.RunUntil([&] { return !level.stage.empty() && level.Buttons().size() == 3; }, maxSeconds))
        throw std::runtime_error("no stage of the purple one came; log:\n" + session.LogTail());
    level_play::WaitForGrowth(session, level);
    return level.stage;
}

inline Level& WaitForLevel(level_play::LevelSession& session) {
    Level* level = nullptr;
    if (!session.RunUntil([&] { return (level = session.Find<Level>()) != nullptr; }, 10))
        throw std::runtime_error("the purple one is not there");
    return *level;
}

inline void Tap(level_play::LevelSession& session, Colors color) {
    const auto [x, y] = CellOf(color);
    session.TapCell(x, y);
}

/// Red held by one finger, blue by another, then both lift.
inline void HoldRedAndBlue(level_play::LevelSession& session) {
    const auto red = CellOf(Colors::Red), blue = CellOf(Colors::Blue);
    session.PressCell(red.first, red.second, 0);
    session.engine().RunFor(0.1);
    session.PressCell(blue.first, blue.second, 1);
    session.engine().RunFor(0.3);
    session.Release(1);
    session.Release(0);
}

/// Every question answered as asked, except the first one when `naughty`; then the purple one.
inline void Play(level_play::LevelSession& session, bool naughty) {
    Level& level = WaitForLevel(session);
    for (int answers = 0; !level.IsSolved(); ++answers) {
        if (answers > 6) throw std::runtime_error("the purple one never asks for purple");
        const std::string stage = WaitForStage(session, level);
        if (stage.rfind(Level::LAST_STAGE_PREFIX, 0) == 0) {
            HoldRedAndBlue(session);
            continue;
        }
        const Colors asked = stage == Level::BUTTON_SET_2_PASSED.text ? Colors::Green : Colors::Red;
        Tap(session, naughty && answers == 0 ? Colors::Green : asked);
    }
}

}  // namespace the_purple_one
