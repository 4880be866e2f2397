/*
 * Makes the tile puzzle controllers known to the component registry, each under a string equal to
 * its class name. One call to RegisterTileLevels does it all, and a new tile level needs its own
 * line there.
 */
#include "game/levels/tiles/tile_levels.h"

#include "game/level_base/level_registry.h"
#include "game/levels/tiles/follow_tiles_manager.h"
#include "game/levels/tiles/moving_finger_tiles_manager.h"
#include "game/levels/tiles/pattern_tiles_manager.h"
#include "game/levels/tiles/ring_levels_manager.h"
#include "game/levels/tiles/screen_rows_manager.h"
#include "game/levels/tiles/touch_tiles5_manager.h"
#include "game/levels/tiles/touch_tiles_manager.h"
#include "game/levels/tiles/two_buttons1_manager.h"

namespace game {

// The shared bases RingsManager and TouchTilesManager are not registered, only the levels built on
// them. Class names do not always match their headers: TouchTiles6Manager comes from the pattern
// tiles header, PyramidManager and SlowTapManager from the ring levels one.
void RegisterTileLevels(engine::ComponentRegistry& registry) {
    LevelRegistry::Register<TwoButtons1Manager>(registry, "TwoButtons1Manager");
    LevelRegistry::Register<TouchTiles1Manager>(registry, "TouchTiles1Manager");
    LevelRegistry::Register<TouchTiles2Manager>(registry, "TouchTiles2Manager");
    LevelRegistry::Register<TouchTiles3Manager>(registry, "TouchTiles3Manager");
    LevelRegistry::Register<TouchTiles4Manager>(registry, "TouchTiles4Manager");
    LevelRegistry::Register<TouchTiles5Manager>(registry, "TouchTiles5Manager");
    LevelRegistry::Register<TouchTiles6Manager>(registry, "TouchTiles6Manager");
    LevelRegistry::Register<TouchTiles7Manager>(registry, "TouchTiles7Manager");
    LevelRegistry::Register<FollowTilesManager>(registry, "FollowTilesManager");
    LevelRegistry::Register<ScreenRowsManager>(registry, "ScreenRowsManager");
    LevelRegistry::Register<PyramidManager>(registry, "PyramidManager");
    LevelRegistry::Register<SlowTapManager>(registry, "SlowTapManager");
}

}  // namespace game
