#pragma once
// The rotation level played by input alone: one finger goes round the barrel
// on the screen, a few degrees a frame, the way a player winds it.

#include <cmath>
#include <stdexcept>

#include "engine/core/math.h"
#include "game/levels/gestures/rotation_manager.h"
#include "tests/support/level_session.h"

namespace rotation {

/// Degrees of arc the finger covers each frame, and how far from the barrel's middle it goes round.
inline constexpr float STEP_DEGREES = 8;
inline constexpr float RADIUS = 220;

/// The point at `degrees` (counter-clockwise from the right, y up) on a circle round the barrel.
inline engine::Vector2 OnCircle(const game::RotationManager& level, float degrees, float radius = RADIUS) {
    const float a = degrees * engine::DEG2RAD;
    return {level.barrelPosition.x + radius * std::cos(a), level.barrelPosition.y + radius * std::sin(a)};
}

/// A finger comes down at `startDegrees` on the circle, goes `arcDegrees` round (negative:
/// clockwise) and, with `lift`, lifts there. Returns the angle where it stopped.
inline float Wind(level_play::LevelSession& session, const game::RotationManager& level, float arcDegrees,
                  float startDegrees = 0, bool lift = true, float radius = RADIUS) {
    session.PressAt(OnCircle(level, startDegrees, radius));
    const int steps = static_cast<int>(std::ceil(std::fabs(arcDegrees) / STEP_DEGREES));
    float at = startDegrees;
    for (int i = 1; i <= steps; ++i) {
        at = startDegrees + arcDegrees * static_cast<float>(i) / static_cast<float>(steps);
        session.DragTo(OnCircle(level, at, radius), 1);
    }
    if (lift) session.Release();
    return at;
}

/// Winds the barrel counter-clockwise until every row is lit, then lifts.
inline void Play(level_play::LevelSession& session, const game::RotationManager& level) {
    session.PressAt(OnCircle(level, 0));
    float at = 0;
    while (!level.IsComplete()) {
        if (at > 2 * game::RotationManager::MAX_DEGREES) throw std::runtime_error("the barrel never filled the counter");
        at += STEP_DEGREES;
        session.DragTo(OnCircle(level, at), 1);
    }
    session.Release();
}

}  // namespace rotation
