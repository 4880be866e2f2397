#pragma once
// Plays a ball touch tiles level as a player would: one finger on the screen,
// placed beside the ball in the direction it should be pushed (the ball is
// pushed towards the finger as the screen shows it). A small pilot reads the
// ball and the tiles, finds a way over the floor to the nearest dark tile
// (walking cell to cell, so it never cuts across a hole), and steers: it
// pushes along the difference between the velocity it wants and the one the
// ball has, slowing down as it nears each cell, and lifts the finger when the
// ball already goes as it should. A lost ball is waited for and play goes on.

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/levels/action/ball_touch_tiles_manager.h"
#include "game/world/actors/ball_movement.h"
#include "tests/support/level_session.h"

namespace ball_levels {

using Level = game::BallTouchTilesManager;

/// Fastest the pilot lets the ball roll, world units per second.
inline constexpr float MAX_SPEED = 2.2f;
/// Wanted speed per unit of distance to the next cell (slows the ball as it arrives).
inline constexpr float SPEED_PER_DISTANCE = 1.6f;
/// Velocity errors below this are left alone (the finger lifts).
inline constexpr float SLACK = 0.08f;
/// Screen pixels between the ball and the finger.
inline constexpr float FINGER_REACH = 140;

/// One ground cell of the level's floor.
struct Cell {
    int x = 0, y = 0;
    engine::Vector3 world;
    size_t tile = 0;  // index into the level's collidables
};

/// The floor as the tiles lay it out (any level whose floor is its lamps).
inline std::vector<Cell> FloorOf(const game::AbstractLevelManager& level) {
    std::vector<Cell> cells;
    for (size_t i = 0; i < level.Lamps().size(); ++i)
        if (const game::Collidable* tile = level.Lamps()[i].Get())
            for (const auto& pixel : tile->pixels)
                if (const game::PixelScript* p = pixel.Get()) cells.push_back({p->x, p->y, p->transform().position(), i});
    return cells;
}

inline float FlatDistance(engine::Vector3 a, engine::Vector3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

/// The finger: down beside the ball, moved every frame, lifted when not needed.
class Finger {
public:
    explicit Finger(level_play::LevelSession& session) : session(session) {}

    /// Places (or keeps) the finger so that the ball is pushed along `worldDirection` (on the ground).
    void PushAlong(engine::Vector3 ballPosition, engine::Vector3 worldDirection) {
        engine::Camera* camera = engine::Camera::Main(session.engine());
        if (!camera) throw std::runtime_error("no main camera");
        const engine::Vector3 forward = game::BallMovement::FlatForward(*camera).Normalized();
        const engine::Vector3 right = engine::Quaternion::Euler(0, 90, 0) * forward;
        const engine::Vector2 d =
            engine::Vector2{engine::Vector3::Dot(worldDirection, right), engine::Vector3::Dot(worldDirection, forward)}
                .Normalized();
        const engine::Vector3 s = camera->WorldToScreenPoint(ballPosition);
        const engine::Vector2 ball{s.x, s.y};
        // Keep the finger on the screen, in the same direction from the ball.
        const engine::Vector2 size = camera->ScreenSize();
        float reach = FINGER_REACH;
        for (int i = 0; i < 8; ++i) {
            const engine::Vector2 p = ball + d * reach;
            if (p.x >= 2 && p.y >= 2 && p.x <= size.x - 2 && p.y <= size.y - 2) break;
            reach *= 0.6f;
        }
        const engine::Vector2 at = ball + d * reach;
        if (!down)
            session.input.TouchDown(0, at);
        else
            session.input.TouchMove(0, at);
        down = true;
        last = at;
    }
    void Lift() {
        if (down) session.input.TouchUp(0, last);
        down = false;
    }
    bool IsDown() const { return down; }

private:
    level_play::LevelSession& session;
    bool down = false;
    engine::Vector2 last;
};

/// Cells from the one nearest the ball to the nearest cell of a dark tile, neighbour by neighbour.
inline std::vector<const Cell*> WayToDarkTile(const game::AbstractLevelManager& level, const std::vector<Cell>& floor,
                                              engine::Vector3 ball) {
    std::map<std::pair<int, int>, const Cell*> at;
    for (const Cell& c : floor) at[{c.x, c.y}] = &c;
    const Cell* start = nullptr;
    for (const Cell& c : floor)
        if (!start || FlatDistance(c.world, ball) < FlatDistance(start->world, ball)) start = &c;
    if (!start) return {};
    std::map<const Cell*, const Cell*> cameFrom{{start, nullptr}};
    std::deque<const Cell*> open{start};
    while (!open.empty()) {
        const Cell* c = open.front();
        open.pop_front();
        const game::Collidable* tile = level.Lamps()[c->tile].Get();
        if (tile && !tile->ArePixelsOn()) {
            std::vector<const Cell*> way;
            for (const Cell* w = c; w; w = cameFrom[w]) way.push_back(w);
            std::reverse(way.begin(), way.end());
            return way;
        }
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            auto next = at.find({c->x + dx, c->y + dy});
            if (next == at.end() || cameFrom.count(next->second)) continue;
            cameFrom[next->second] = c;
            open.push_back(next->second);
        }
    }
    return {};
}

/// Steers the ball until the level is won; throws when `maxSeconds` of game time pass first.
inline void Play(level_play::LevelSession& session, Level& level, double maxSeconds = 240) {
    const engine::Ref<Level> alive(&level);
    Finger finger(session);
    const double until = session.now() + maxSeconds;
    while (alive && !level.IsComplete()) {
        if (session.now() > until) {
            finger.Lift();
            throw std::runtime_error("the ball level was not won in time; " + std::to_string(level.LitCount()) +
                                     " of " + std::to_string(level.Lamps().size()) + " tiles lit");
        }
        engine::GameObject* ball = level.ball.Get();
        auto* body = ball ? ball->GetComponent<engine::Rigidbody>() : nullptr;
        const engine::Vector3 p = ball ? ball->transform().position() : engine::Vector3{};
        // No ball, or one falling: wait for the next.
        if (!body || p.y < 0.3f || p.y > 0.8f) {
            finger.Lift();
            session.engine().Step(1);
            continue;
        }
        const std::vector<Cell> floor = FloorOf(level);
        const std::vector<const Cell*> way = WayToDarkTile(level, floor, p);
        if (way.empty()) {
            finger.Lift();
            session.engine().Step(1);
            continue;
        }
        const Cell* next = way.size() > 1 ? way[1] : way[0];
        engine::Vector3 to = next->world - p;
        to.y = 0;
        const float distance = to.Magnitude();
        const engine::Vector3 wanted = to.Normalized() * std::min(MAX_SPEED, SPEED_PER_DISTANCE * distance);
        engine::Vector3 v = body->velocity();
        v.y = 0;
        const engine::Vector3 error = wanted - v;
        if (error.Magnitude() < SLACK)
            finger.Lift();
        else
            finger.PushAlong(p, error);
        session.engine().Step(1);
    }
    finger.Lift();
    session.engine().Step(1);
}

/// Runs until the level has built its tiles and put its first ball down, then a little longer.
template <class T>
T& WaitForBallLevel(level_play::LevelSession& session, double maxSeconds = 30) {
    T* level = nullptr;
    const bool built = session.RunUntil(
        [&] {
            level = session.Find<T>();
            return level && level->IsLevelBuilt() && level->ball;
        },
        maxSeconds);
    if (!built) throw std::runtime_error("the ball level of " + session.engine().activeSceneName() + " was not built");
    // The tiles grow for 0.5 s and the ball drops onto them.
    session.engine().RunFor(1.5);
    return *level;
}

}  // namespace ball_levels
