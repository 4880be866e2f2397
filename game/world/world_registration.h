#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers the touchable, button, collidable and ground component types (and the ground check
/// scene's board) for scene files.
void RegisterWorldComponents(engine::ComponentRegistry& registry);

}  // namespace game
