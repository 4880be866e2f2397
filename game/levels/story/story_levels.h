#pragma once

#include "engine/core/fields.h"

namespace game {

/// Registers the menu and story level controllers (TitleLevelManager, ...) with their words.
void RegisterStoryLevels(engine::ComponentRegistry& registry);

}  // namespace game
