/*
 * Hands each level controller of this folder to LevelRegistry under a string equal to its class
 * name. The calls are independent of one another, and the component registry is only passed
 * through.
 */
#include "game/levels/story/story_levels.h"

#include "game/level_base/level_registry.h"
#include "game/levels/story/character_jumble_manager.h"
#include "game/levels/story/end_poem_manager.h"
#include "game/levels/story/social_dialog_manager.h"
#include "game/levels/story/the_purple_one_manager.h"
#include "game/levels/story/title_manager.h"
#include "game/levels/story/two_words_manager.h"

namespace game {

// The names are typed by hand: renaming a class leaves its registered name as it was, and a new
// controller needs a line here.
void RegisterStoryLevels(engine::ComponentRegistry& registry) {
    LevelRegistry::Register<TitleLevelManager>(registry, "TitleLevelManager");
    LevelRegistry::Register<SocialDialog1Manager>(registry, "SocialDialog1Manager");
    LevelRegistry::Register<SocialDialog2Manager>(registry, "SocialDialog2Manager");
    LevelRegistry::Register<CharacterJumbleManager>(registry, "CharacterJumbleManager");
    LevelRegistry::Register<TwoWordsManager>(registry, "TwoWordsManager");
    LevelRegistry::Register<SecretLevelManager>(registry, "SecretLevelManager");
    LevelRegistry::Register<ThePurpleOneManager>(registry, "ThePurpleOneManager");
    LevelRegistry::Register<EndPoemManager>(registry, "EndPoemManager");
}

}  // namespace game
