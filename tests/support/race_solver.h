#pragma once
// Plays the race as a player would: taps anywhere on the screen, fast, from
// "Go!" until the player's lane is all lit. The losing way first watches the
// bots win one race without a tap, then wins the next.

#include <stdexcept>

#include "game/levels/action/race1_manager.h"
#include "game/world/actors/walkers.h"
#include "tests/support/level_session.h"

namespace race {

using Level = game::Race1Manager;
using Player = Level::PlayerType;

/// Whether a lane is all lit: the race is decided.
inline bool AnyLaneLit(const Level& level) {
    for (Player p : {Player::Human, Player::Bot1, Player::Bot2})
        if (level.IsLaneLit(p)) return true;
    return false;
}

/// Whether the race is on, as the player sees it: "Go!" has come, the player's cube has its finish
/// to run to, and no lane is all lit yet.
inline bool IsOn(const Level& level) {
    const engine::GameObject* cube = level.players[static_cast<size_t>(Player::Human)].Get();
    const auto* tapped = cube ? cube->GetComponent<game::CubeRepeatTapToMove>() : nullptr;
    return tapped && tapped->target && !AnyLaneLit(level);
}

/// Runs until the lanes and cubes are there and the countdown runs.
inline Level& WaitForRace(level_play::LevelSession& session, double maxSeconds = 30) {
    Level* level = nullptr;
    const bool built = session.RunUntil(
        [&] {
            level = session.Find<Level>();
            return level && level->IsLevelBuilt();
        },
        maxSeconds);
    if (!built) throw std::runtime_error("the race was not built");
    return *level;
}

/// One quick tap in the middle of the screen: a frame down, a frame up, two frames before the next.
inline void QuickTap(level_play::LevelSession& session) {
    const engine::Vector2 at = session.ScreenCentre();
    session.input.TouchDown(0, at);
    session.engine().Step(1);
    session.input.TouchUp(0, at);
    session.engine().Step(3);
}

/// Taps through every race from "Go!" until the player wins; throws after `maxSeconds`.
inline void TapToWin(level_play::LevelSession& session, Level& level, double maxSeconds = 60) {
    const engine::Ref<Level> alive(&level);
    const double until = session.now() + maxSeconds;
    while (alive && !level.IsComplete()) {
        if (session.now() > until) throw std::runtime_error("the race was not won in time");
        if (IsOn(level))
            QuickTap(session);
        else
            session.engine().Step(1);
    }
}

/// Leaves the first race to the bots, then wins the next by tapping.
inline void LoseThenWin(level_play::LevelSession& session, Level& level) {
    const bool lost = session.RunUntil([&] { return level.IsLaneLit(Player::Bot1) || level.IsLaneLit(Player::Bot2); }, 40);
    if (!lost || level.IsComplete()) throw std::runtime_error("the bots did not win");
    TapToWin(session, level);
}

}  // namespace race
