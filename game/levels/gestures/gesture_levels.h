#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers the gesture, meter and timing level controllers (CountdownToZeroManager, ...) with their words.
void RegisterGestureLevels(engine::ComponentRegistry& registry);

}  // namespace game
