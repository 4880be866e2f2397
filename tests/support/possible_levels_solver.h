#pragma once
// Plays the possible and the impossible level as a player would, one finger.
//
// Possible: the ball is steered from dark tile to dark tile (the ball levels'
// pilot), paying the bots no mind; they catch it, and once the cheat button
// has grown out the finger lifts, taps the button and goes back to steering,
// the bots now driving off to light tiles of their own.
//
// Impossible: lighting tiles wins nothing, so the finger pushes the ball off
// the side of the board until the quit button comes, then taps it.

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/levels/action/possible_levels_manager.h"
#include "tests/support/ball_levels_solver.h"
#include "tests/support/level_session.h"

namespace possible_levels {

/// Runs until the board and its first ball are there and the ball has come down onto the tiles.
template <class Level>
Level& WaitForBoard(level_play::LevelSession& session, double maxSeconds = 30) {
    Level* level = nullptr;
    const bool built = session.RunUntil(
        [&] {
            level = session.Find<Level>();
            return level && level->IsLevelBuilt() && level->ball;
        },
        maxSeconds);
    if (!built) throw std::runtime_error("the board of " + session.engine().activeSceneName() + " was not built");
    session.engine().RunFor(1.5);
    return *level;
}

/// Where the level's button is on the screen.
inline engine::Vector2 ButtonOnScreen(level_play::LevelSession& session, const game::BallAndBotsManager& level) {
    const game::ScaleAnimation* button = level.OfferedButton();
    engine::Camera* camera = engine::Camera::Main(session.engine());
    if (!button || !camera) throw std::runtime_error("no button or camera");
    const engine::Vector3 s = camera->WorldToScreenPoint(button->transform().position());
    return {s.x, s.y};
}

/// Whether the button is offered and has grown to its full size.
inline bool ButtonIsOut(const game::BallAndBotsManager& level) {
    const game::ScaleAnimation* button = level.OfferedButton();
    return level.IsButtonOffered() && button && !button->isScalingTo &&
           std::abs(button->transform().localScale().x - button->onScale.x) < 1e-3f;
}

/// A tap on the button: down on it for a frame, up on it.
inline void TapButton(level_play::LevelSession& session, const game::BallAndBotsManager& level) {
    session.PressAt(ButtonOnScreen(session, level));
    session.engine().Step(1);
    session.Release();
    session.engine().RunFor(level_play::SECONDS_BETWEEN_TAPS);
}

/// The ball in play resting on the board, or nullptr.
inline engine::Rigidbody* BallOnBoard(const game::BallAndBotsManager& level) {
    engine::GameObject* ball = level.ball.Get();
    auto* body = ball ? ball->GetComponent<engine::Rigidbody>() : nullptr;
    const float y = ball ? ball->transform().position().y : 0;
    return body && y > 0.3f && y < 0.8f ? body : nullptr;
}

/// One frame of steering towards the nearest dark tile (or lifting the finger when there is nothing to do).
inline void SteerToDarkTile(level_play::LevelSession& session, const game::BallAndBotsManager& level,
                            ball_levels::Finger& finger) {
    engine::Rigidbody* body = BallOnBoard(level);
    const engine::Vector3 p = body ? body->gameObject().transform().position() : engine::Vector3{};
    const auto floor = body ? ball_levels::FloorOf(level) : std::vector<ball_levels::Cell>{};
    const auto way = body ? ball_levels::WayToDarkTile(level, floor, p) : std::vector<const ball_levels::Cell*>{};
    if (way.empty()) {
        finger.Lift();
        session.engine().Step(1);
        return;
    }
    const ball_levels::Cell* next = way.size() > 1 ? way[1] : way[0];
    engine::Vector3 to = next->world - p;
    to.y = 0;
    const engine::Vector3 wanted =
        to.Normalized() * std::min(ball_levels::MAX_SPEED, ball_levels::SPEED_PER_DISTANCE * to.Magnitude());
    engine::Vector3 v = body->velocity();
    v.y = 0;
    const engine::Vector3 error = wanted - v;
    if (error.Magnitude() < ball_levels::SLACK)
        finger.Lift();
    else
        finger.PushAlong(p, error);
    session.engine().Step(1);
}

/// Possible level: steers until the level is won, tapping the cheat button once it is out
/// (unless `takeCheat` is false). Throws when `maxSeconds` of game time pass first.
inline void PlayPossible(level_play::LevelSession& session, game::PossibleLevelManager& level, bool takeCheat = true,
                         double maxSeconds = 300) {
    const engine::Ref<game::PossibleLevelManager> alive(&level);
    ball_levels::Finger finger(session);
    const double until = session.now() + maxSeconds;
    while (alive && !level.IsComplete()) {
        if (session.now() > until) {
            finger.Lift();
            throw std::runtime_error("the possible level was not won in time; " + std::to_string(level.LitCount()) +
                                     " of 64 tiles lit, " + std::to_string(level.numFails) + " tries lost");
        }
        if (takeCheat && ButtonIsOut(level)) {
            finger.Lift();
            session.engine().Step(1);
            TapButton(session, level);
            continue;
        }
        SteerToDarkTile(session, level, finger);
    }
    finger.Lift();
    session.engine().Step(1);
}

/// Impossible level: pushes the ball off the board's left side, ball after ball, until the quit
/// button is out, then taps it. Throws when `maxSeconds` of game time pass first.
inline void PlayImpossible(level_play::LevelSession& session, game::ImpossibleLevelManager& level,
                           double maxSeconds = 120) {
    const engine::Ref<game::ImpossibleLevelManager> alive(&level);
    ball_levels::Finger finger(session);
    const double until = session.now() + maxSeconds;
    while (alive && !level.IsComplete()) {
        if (session.now() > until) {
            finger.Lift();
            throw std::runtime_error("the quit button did not come out in time");
        }
        if (ButtonIsOut(level)) {
            finger.Lift();
            session.engine().Step(1);
            TapButton(session, level);
            continue;
        }
        if (engine::Rigidbody* body = BallOnBoard(level))
            finger.PushAlong(body->gameObject().transform().position(), {-1, 0, 0});
        else
            finger.Lift();
        session.engine().Step(1);
    }
    finger.Lift();
    session.engine().Step(1);
}

}  // namespace possible_levels
