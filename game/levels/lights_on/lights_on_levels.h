#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers the lights-on level controllers (LightsOn1Manager, LightsOn2Manager) with their words.
void RegisterLightsOnLevels(engine::ComponentRegistry& registry);

}  // namespace game
