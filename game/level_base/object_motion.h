#pragma once
// Moving and turning an object along a blend curve, for levels that animate
// scene objects (the race swings its text screen aside). The routines run on
// whichever component starts them and end early if the object goes.

#include "engine/core/curve.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

/// Routine: moves the object's local position to `position` along `curve` over `durationSeconds`;
/// with no time, at once.
engine::Routine MoveTo(engine::Ref<engine::GameObject> object, engine::Vector3 position, engine::AnimationCurve curve,
                       float durationSeconds);
/// Routine: turns the object's world rotation to Euler angles `angle` (degrees, blended per
/// component as plain numbers: 350 to 10 runs back through 180) along `curve` over `durationSeconds`.
engine::Routine RotateTo(engine::Ref<engine::GameObject> object, engine::Vector3 angle, engine::AnimationCurve curve,
                         float durationSeconds);

}  // namespace game
