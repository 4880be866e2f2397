#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers the screen, pixel, typing, animation and backdrop component types for scene files.
void RegisterScreenComponents(engine::ComponentRegistry& registry);

}  // namespace game
