#include "game/levels/tiles/tile_levels.h"

#include "game/level_base/level_registry.h"
#include "game/levels/tiles/two_buttons1_manager.h"

namespace game {

void RegisterTileLevels(engine::ComponentRegistry& registry) {
    LevelRegistry::Register<TwoButtons1Manager>(registry, "TwoButtons1Manager");
}

}  // namespace game
