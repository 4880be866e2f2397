#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers every component type that scene files may name: the engine's and the game's.
void RegisterAllComponents(engine::ComponentRegistry& registry);

}  // namespace game
