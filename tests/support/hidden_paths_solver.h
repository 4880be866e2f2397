#pragma once
// Plays the ball level with hidden paths as a player would, with the ball
// pilot of the other ball levels (one finger beside the ball, pushing it from
// cell to cell over tiles that stand): light what can be reached, press the
// cheat button when it comes, light path 1 and the platform, wait on the
// first pixel of path 2 for its wave, ride the wave up to the end area, and
// light the rest, path 2 included, once it stays.

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "game/levels/action/ball_touch_tiles4_manager.h"
#include "game/screen/object_animations.h"
#include "tests/support/ball_levels_solver.h"
#include "tests/support/level_session.h"

namespace hidden_paths {

using Level = game::BallTouchTiles4Manager;

/// Speed of the ride up path 2, world units per second: faster than the wave runs out under it.
inline constexpr float RIDE_SPEED = 3.5f;

/// Every pixel of the tile stands at its full size and none is scaling.
inline bool IsStanding(const game::Collidable& tile) {
    return std::all_of(tile.pixels.begin(), tile.pixels.end(), [](const engine::Ref<game::PixelScript>& pixel) {
        const auto* scale = pixel ? pixel->GetComponent<game::ScaleAnimation>() : nullptr;
        return scale && !scale->isScalingTo && pixel->transform().localScale() == scale->onScale;
    });
}

inline bool IsOnPath2(const Level& level, const game::Collidable* tile) {
    return std::any_of(level.setPathPart2.begin(), level.setPathPart2.end(),
                       [&](const engine::Ref<game::Collidable>& t) { return t.Raw() == tile; });
}

/// The cells the ball may roll on now: standing tiles, path 2 only once it stays.
inline std::vector<ball_levels::Cell> StandingFloor(const Level& level) {
    std::vector<ball_levels::Cell> floor = ball_levels::FloorOf(level);
    std::erase_if(floor, [&](const ball_levels::Cell& c) {
        const game::Collidable* tile = level.Lamps()[c.tile].Get();
        return !tile || !IsStanding(*tile) || (!level.isEndActive && IsOnPath2(level, tile));
    });
    return floor;
}

/// The ball in play resting on the course, or nullptr (none, or falling).
inline engine::Rigidbody* BallBody(Level& level) {
    engine::GameObject* ball = level.ball.Get();
    auto* body = ball ? ball->GetComponent<engine::Rigidbody>() : nullptr;
    const float y = ball ? ball->transform().position().y : 0;
    return body && y > 0.3f && y < 0.8f ? body : nullptr;
}

/// One frame of pushing the ball towards `to` at up to `maxSpeed`; true when it is there and slow.
inline bool PushTowards(level_play::LevelSession& session, ball_levels::Finger& finger, engine::Rigidbody& body,
                        engine::Vector3 to, float maxSpeed) {
    const engine::Vector3 p = body.gameObject().transform().position();
    engine::Vector3 d = to - p;
    d.y = 0;
    const float distance = d.Magnitude();
    engine::Vector3 v = body.velocity();
    v.y = 0;
    if (distance < 0.15f && v.Magnitude() < 0.2f) {
        finger.Lift();
        session.engine().Step(1);
        return true;
    }
    const engine::Vector3 wanted =
        distance > 1e-4f ? d.Normalized() * std::min(maxSpeed, ball_levels::SPEED_PER_DISTANCE * distance) : engine::Vector3{};
    const engine::Vector3 error = wanted - v;
    if (error.Magnitude() < ball_levels::SLACK)
        finger.Lift();
    else
        finger.PushAlong(p, error);
    session.engine().Step(1);
    return false;
}

/// Lights every dark tile the ball can reach over standing floor; returns when none is left in reach
/// or `stop` holds. Throws after `maxSeconds`.
inline void LightWhatCanBeReached(level_play::LevelSession& session, Level& level, ball_levels::Finger& finger,
                                  const std::function<bool()>& stop, double maxSeconds = 120) {
    const engine::Ref<Level> alive(&level);
    const double until = session.now() + maxSeconds;
    while (alive && !level.IsComplete() && !stop()) {
        if (session.now() > until) throw std::runtime_error("the ball could not light the tiles in reach in time");
        engine::Rigidbody* body = BallBody(level);
        if (!body) {
            finger.Lift();
            session.engine().Step(1);
            continue;
        }
        const std::vector<ball_levels::Cell> floor = StandingFloor(level);
        const auto way = ball_levels::WayToDarkTile(level, floor, body->gameObject().transform().position());
        if (way.empty()) return;
        const ball_levels::Cell* next = way.size() > 1 ? way[1] : way[0];
        PushTowards(session, finger, *body, next->world, ball_levels::MAX_SPEED);
    }
}

/// Rolls the ball to ground pixel `marker` over standing floor, cell by cell, and lets it settle there.
inline void RollTo(level_play::LevelSession& session, Level& level, ball_levels::Finger& finger,
                   const engine::GameObject& marker, double maxSeconds = 60) {
    const double until = session.now() + maxSeconds;
    for (;;) {
        if (session.now() > until) throw std::runtime_error("the ball did not reach " + marker.name());
        engine::Rigidbody* body = BallBody(level);
        if (!body) {
            finger.Lift();
            session.engine().Step(1);
            continue;
        }
        const engine::Vector3 p = body->gameObject().transform().position();
        const std::vector<ball_levels::Cell> floor = StandingFloor(level);
        const ball_levels::Cell* goal = nullptr;
        for (const auto& c : floor)
            if (std::abs(c.world.x - marker.transform().position().x) < 0.1f &&
                std::abs(c.world.z - marker.transform().position().z) < 0.1f)
                goal = &c;
        if (!goal) throw std::runtime_error(marker.name() + " is not on the standing floor");
        // The first step of a breadth-first way to the goal.
        std::vector<const ball_levels::Cell*> way;
        {
            const ball_levels::Cell* start = nullptr;
            for (const auto& c : floor)
                if (!start || ball_levels::FlatDistance(c.world, p) < ball_levels::FlatDistance(start->world, p)) start = &c;
            std::map<const ball_levels::Cell*, const ball_levels::Cell*> from{{start, nullptr}};
            std::deque<const ball_levels::Cell*> open{start};
            while (!open.empty()) {
                const ball_levels::Cell* c = open.front();
                open.pop_front();
                if (c == goal) break;
                for (const auto& n : floor)
                    if (std::abs(n.x - c->x) + std::abs(n.y - c->y) == 1 && !from.count(&n)) {
                        from[&n] = c;
                        open.push_back(&n);
                    }
            }
            if (!from.count(goal)) throw std::runtime_error("no way to " + marker.name());
            for (const ball_levels::Cell* w = goal; w; w = from[w]) way.push_back(w);
            std::reverse(way.begin(), way.end());
        }
        const ball_levels::Cell* next = way.size() > 1 ? way[1] : way[0];
        if (PushTowards(session, finger, *body, next->world, ball_levels::MAX_SPEED) && next == goal) return;
    }
}

/// The screen point of the cheat button.
inline engine::Vector2 CheatButtonOnScreen(level_play::LevelSession& session, const Level& level) {
    engine::Camera* camera = engine::Camera::Main(session.engine());
    const engine::Vector3 s = camera->WorldToScreenPoint(level.cheatButton->transform().position());
    return {s.x, s.y};
}

/// Waits for the cheat button and taps it.
inline void PressCheat(level_play::LevelSession& session, Level& level) {
    if (!session.RunUntil([&] { return level.IsCheatOffered(); }, 30)) throw std::runtime_error("no cheat button came");
    session.engine().RunFor(1.1);  // it grows in
    session.PressAt(CheatButtonOnScreen(session, level));
    session.Release();
    // Path 1 comes a tile every half second.
    if (!session.RunUntil(
            [&] {
                return std::all_of(level.setPathPart1.begin(), level.setPathPart1.end(),
                                   [](const auto& t) { return t && IsStanding(*t); });
            },
            10))
        throw std::runtime_error("path 1 did not show");
}

/// Waits on the first pixel of path 2 until its first tile has just grown, then rides up to the end.
/// With `tooEarly`, sets off while the path is hidden instead (and is lost). True when the end is reached.
inline bool RidePath2(level_play::LevelSession& session, Level& level, ball_levels::Finger& finger, bool tooEarly) {
    finger.Lift();
    game::Collidable& first = *level.setPathPart2.front();
    if (tooEarly) {
        // Off the moment its first tile begins to hide: the ball gets there when it has gone.
        if (!session.RunUntil([&] { return IsStanding(first); }, 10) || !session.RunUntil([&] { return !IsStanding(first); }, 10))
            throw std::runtime_error("path 2 does not blink");
    } else {
        // Gone, then standing again: the start of a cycle, the wave running ahead.
        if (!session.RunUntil([&] { return !IsStanding(first); }, 10) || !session.RunUntil([&] { return IsStanding(first); }, 10))
            throw std::runtime_error("path 2 does not blink");
    }
    const engine::Vector3 end = level.startEndAt->transform().position();
    const double until = session.now() + 8;
    while (!level.isEndActive && session.now() < until) {
        engine::Rigidbody* body = BallBody(level);
        if (!body) {
            finger.Lift();
            return false;  // lost: it comes back at the start of path 2
        }
        PushTowards(session, finger, *body, end, RIDE_SPEED);
    }
    return level.isEndActive;
}

/// Plays the level to its win. With `losesOnce`, the first ride up path 2 sets off too early.
inline void Play(level_play::LevelSession& session, Level& level, bool losesOnce = false) {
    const engine::Ref<Level> alive(&level);
    ball_levels::Finger finger(session);
    auto never = [] { return false; };
    LightWhatCanBeReached(session, level, finger, [&] { return level.IsCheatOffered(); });
    finger.Lift();
    PressCheat(session, level);
    LightWhatCanBeReached(session, level, finger, never);
    bool early = losesOnce;
    for (int tries = 0; !level.isEndActive; ++tries) {
        if (tries > 6) throw std::runtime_error("the ball never made it up path 2");
        RollTo(session, level, finger, *level.startPart2At);
        if (!level.isPathPart2Active) throw std::runtime_error("path 2 did not start blinking");
        const bool made = RidePath2(session, level, finger, early);
        early = false;
        if (!made) session.RunUntil([&] { return BallBody(level) != nullptr; }, 5);
    }
    // Path 2 stays now; light it and the end area.
    level_play::WaitForGrowth(session, level);
    LightWhatCanBeReached(session, level, finger, never);
    finger.Lift();
    session.engine().Step(1);
    if (alive && !level.IsComplete())
        throw std::runtime_error("the course was not won; " + std::to_string(level.LitCount()) + " of " +
                                 std::to_string(level.Lamps().size()) + " tiles lit");
}

inline void PlayScene(level_play::LevelSession& session) {
    Play(session, ball_levels::WaitForBallLevel<Level>(session));
}

}  // namespace hidden_paths
