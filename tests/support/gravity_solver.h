#pragma once
// Plays the gravity level as a player would, with one finger anywhere on the
// screen: held while the ball drifts out of the ring the four tiles lie on,
// lifted while it falls in, so the ball keeps circling the sun through the
// tiles. The losing way first lets the ball fly into the fence once.

#include <cmath>
#include <stdexcept>

#include "engine/physics/physics.h"
#include "game/levels/action/gravity_tiles_manager.h"
#include "tests/support/level_session.h"

namespace gravity {

using Level = game::GravityTilesManager;

/// The ring the tiles lie on, around the sun, and how far ahead the finger looks.
inline constexpr float RING_RADIUS = 6.5f;
inline constexpr float LOOK_AHEAD_SECONDS = 0.4f;

inline Level& WaitForBoard(level_play::LevelSession& session, double maxSeconds = 30) {
    Level* level = nullptr;
    const bool built = session.RunUntil(
        [&] {
            level = session.Find<Level>();
            return level && level->IsLevelBuilt() && !level->IsTargetAway();
        },
        maxSeconds);
    if (!built) throw std::runtime_error("the gravity level was not built");
    return *level;
}

/// The finger on the screen or off it, changed only when it must.
class Finger {
public:
    explicit Finger(level_play::LevelSession& session) : session(session) {}
    void Hold(bool down) {
        if (down == isDown) return;
        if (down)
            session.input.TouchDown(0, session.ScreenCentre());
        else
            session.input.TouchUp(0, session.ScreenCentre());
        isDown = down;
    }

private:
    level_play::LevelSession& session;
    bool isDown = false;
};

/// Whether the finger should pull now: the ball will be outside the ring soon.
inline bool ShouldPull(const Level& level) {
    const game::GravityTarget* target = level.gravityTarget.Get();
    const game::GravitySource* source = level.gravitySource.Get();
    auto* body = target ? target->GetComponent<engine::Rigidbody>() : nullptr;
    if (!body || !source) return false;
    engine::Vector3 d = target->transform().position() - source->transform().position();
    d.y = 0;
    const float r = d.Magnitude();
    const float radialSpeed = engine::Vector3::Dot(body->velocity(), d.Normalized());
    return r + radialSpeed * LOOK_AHEAD_SECONDS > RING_RADIUS;
}

/// Circles the ball through the tiles until the level is won; throws after `maxSeconds`.
inline void Play(level_play::LevelSession& session, Level& level, double maxSeconds = 120) {
    const engine::Ref<Level> alive(&level);
    Finger finger(session);
    const double until = session.now() + maxSeconds;
    while (alive && !level.IsComplete()) {
        if (session.now() > until) {
            finger.Hold(false);
            throw std::runtime_error("the gravity level was not won in time; " + std::to_string(level.LitCount()) +
                                     " of 4 tiles lit");
        }
        finger.Hold(!level.IsTargetAway() && ShouldPull(level));
        session.engine().Step(1);
    }
    finger.Hold(false);
    session.engine().Step(1);
}

/// Lets the ball fly off into the fence once, waits for the new launch, then plays to the win.
inline void LoseOnceThenPlay(level_play::LevelSession& session, Level& level) {
    if (!session.RunUntil([&] { return level.IsTargetAway(); }, 20)) throw std::runtime_error("the ball never hit the fence");
    if (!session.RunUntil([&] { return !level.IsTargetAway(); }, 3)) throw std::runtime_error("the ball was not launched again");
    Play(session, level);
}

}  // namespace gravity
