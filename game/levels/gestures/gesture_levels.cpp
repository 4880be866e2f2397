/*
 * Enters ten level controllers into the engine's component registry, each under a string that
 * matches its class name. It holds no state and runs no level logic.
 */
#include "game/levels/gestures/gesture_levels.h"

#include "game/level_base/level_registry.h"
#include "game/levels/gestures/countdown_to_zero_manager.h"
#include "game/levels/gestures/fill_meters_manager.h"
#include "game/levels/gestures/number_match_timer_manager.h"
#include "game/levels/gestures/pan_to_edge_manager.h"
#include "game/levels/gestures/rotation_manager.h"
#include "game/levels/gestures/single_path_manager.h"
#include "game/levels/gestures/spinning_plates_manager.h"
#include "game/levels/gestures/tall_tower_manager.h"

namespace game {

void RegisterGestureLevels(engine::ComponentRegistry& registry) {
    // The name is a separate string literal, so renaming a class does not change the name it is
    // registered under; the two have to be kept in step by hand.
    LevelRegistry::Register<CountdownToZeroManager>(registry, "CountdownToZeroManager");
    LevelRegistry::Register<SinglePathManager>(registry, "SinglePathManager");
    LevelRegistry::Register<SinglePath2Manager>(registry, "SinglePath2Manager");
    LevelRegistry::Register<NumberMatchTimerManager>(registry, "NumberMatchTimerManager");
    LevelRegistry::Register<SpinningPlatesManager>(registry, "SpinningPlatesManager");
    LevelRegistry::Register<TallTowerManager>(registry, "TallTowerManager");
    LevelRegistry::Register<RotationManager>(registry, "RotationManager");
    LevelRegistry::Register<PanToEdgeManager>(registry, "PanToEdgeManager");
    // Both fill meters levels come from one header; their shared base FillMetersLevel is not
    // registered itself.
    LevelRegistry::Register<FillMeters1Manager>(registry, "FillMeters1Manager");
    LevelRegistry::Register<FillMeters2Manager>(registry, "FillMeters2Manager");
}

}  // namespace game
