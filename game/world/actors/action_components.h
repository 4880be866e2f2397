#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers the camera rigs, the ball and physics actors, the custom ground and the blaster
/// pieces (and the blaster check scene's board) for scene files.
void RegisterActionComponents(engine::ComponentRegistry& registry);

}  // namespace game
