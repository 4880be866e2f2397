#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers the tile puzzle level controllers (TwoButtons1Manager, ...) with their words.
void RegisterTileLevels(engine::ComponentRegistry& registry);

}  // namespace game
