/*
 * Ties each lights-on controller class, the light face one included, to the string name it is
 * registered under, handing all three to the level registry in one call.
 */
#include "game/levels/lights_on/lights_on_levels.h"

#include "game/level_base/level_registry.h"
#include "game/levels/lights_on/light_face_manager.h"
#include "game/levels/lights_on/lights_on_manager.h"

namespace game {

void RegisterLightsOnLevels(engine::ComponentRegistry& registry) {
    LevelRegistry::Register<LightsOn1Manager>(registry, "LightsOn1Manager");
    LevelRegistry::Register<LightsOn2Manager>(registry, "LightsOn2Manager");
    LevelRegistry::Register<LightFaceManager>(registry, "LightFaceManager");
}

}  // namespace game
