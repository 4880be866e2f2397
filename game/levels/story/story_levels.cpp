#include "game/levels/story/story_levels.h"

#include "game/level_base/level_registry.h"
#include "game/levels/story/title_manager.h"

namespace game {

void RegisterStoryLevels(engine::ComponentRegistry& registry) {
    LevelRegistry::Register<TitleLevelManager>(registry, "TitleLevelManager");
}

}  // namespace game
