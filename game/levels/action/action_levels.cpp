/*
 * Enters the ball and action controllers under their type names, both as engine components and in
 * the level table with the words they declare. Registering a name again replaces its table entry,
 * so this may run once for each engine in a process.
 */
#include "game/levels/action/action_levels.h"

#include "game/level_base/level_registry.h"
#include "game/levels/action/ball_touch_tiles4_manager.h"
#include "game/levels/action/ball_touch_tiles_manager.h"
#include "game/levels/action/blaster_manager.h"
#include "game/levels/action/gravity_tiles_manager.h"
#include "game/levels/action/hello_mr_quarn_manager.h"
#include "game/levels/action/possible_levels_manager.h"
#include "game/levels/action/race1_manager.h"

namespace game {

void RegisterActionLevels(engine::ComponentRegistry& registry) {
    // Each controller's header has to be included above, because Register calls the type's static
    // Words(). The string is the key that LevelRegistry::Find compares exactly, so it must match
    // what callers look up.
    LevelRegistry::Register<BallTouchTiles1Manager>(registry, "BallTouchTiles1Manager");
    LevelRegistry::Register<BallTouchTiles2Manager>(registry, "BallTouchTiles2Manager");
    LevelRegistry::Register<BallTouchTiles3Manager>(registry, "BallTouchTiles3Manager");
    LevelRegistry::Register<BallTouchTiles4Manager>(registry, "BallTouchTiles4Manager");
    LevelRegistry::Register<Blaster1Manager>(registry, "Blaster1Manager");
    LevelRegistry::Register<Blaster2Manager>(registry, "Blaster2Manager");
    LevelRegistry::Register<HelloMrQuarnManager>(registry, "HelloMrQuarnManager");
    LevelRegistry::Register<PossibleLevelManager>(registry, "PossibleLevelManager");
    LevelRegistry::Register<ImpossibleLevelManager>(registry, "ImpossibleLevelManager");
    LevelRegistry::Register<Race1Manager>(registry, "Race1Manager");
    LevelRegistry::Register<GravityTilesManager>(registry, "GravityTilesManager");
}

}  // namespace game
