#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers the app root's component types under their class names, for scene files.
void RegisterCoreComponents(engine::ComponentRegistry& registry);

}  // namespace game
