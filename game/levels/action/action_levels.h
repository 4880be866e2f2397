#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers the ball and action level controllers (BallTouchTiles1Manager, ...) with their words.
void RegisterActionLevels(engine::ComponentRegistry& registry);

}  // namespace game
