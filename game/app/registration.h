#pragma once

#include "engine/core/engine.h"
#include "engine/core/fields.h"

namespace game {

/// Registers every component type that scene files may name: the engine's and the game's.
void RegisterAllComponents(engine::ComponentRegistry& registry);

/// Registers every component and installs the services the game needs (physics).
/// Tests set up their engine with this too, so they run what the game runs.
void SetUpGame(engine::Engine& engine);

}  // namespace game
