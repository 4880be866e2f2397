/*
 * Ties each core component type to the name that scene files use for it.
 */
#include "game/core/core_components.h"

#include "game/core/analytics_manager.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/core/level_phase_manager.h"
#include "game/core/trigger_manager.h"

namespace game {

// The strings are separate from the C++ names: renaming a class does not change its string, while
// changing a string also means changing the scenes that use it. AnalyticsManager is registered
// although AppManager keeps no pointer to it.
void RegisterCoreComponents(engine::ComponentRegistry& registry) {
    registry.Register<AppManager>("AppManager");
    registry.Register<EventManager>("EventManager");
    registry.Register<TriggerManager>("TriggerManager");
    registry.Register<LevelPhaseManager>("LevelPhaseManager");
    registry.Register<LevelConfigManager>("LevelConfigManager");
    registry.Register<GameDataManager>("GameDataManager");
    registry.Register<AudioManager>("AudioManager");
    registry.Register<AnalyticsManager>("AnalyticsManager");
}

}  // namespace game
