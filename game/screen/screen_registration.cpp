/*
 * Ties the type names used in scene files to the component classes of the screen code, one
 * Register call for each name. It keeps no state of its own and only fills the registry it is
 * given.
 */
#include "game/screen/screen_registration.h"

#include "game/screen/backdrop.h"
#include "game/screen/object_animations.h"
#include "game/screen/pixel_animations.h"
#include "game/screen/pixel_script.h"
#include "game/screen/screen_file_manager.h"
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"

namespace game {

void RegisterScreenComponents(engine::ComponentRegistry& registry) {
    // The string, not the C++ class name, is the key. A class can be renamed without touching it,
    // but a changed key no longer matches scene files that use the old one.
    registry.Register<ScreenFileManager>("ScreenFileManager");
    registry.Register<PixelScript>("PixelScript");
    registry.Register<PixelAnchorScript>("PixelAnchorScript");
    registry.Register<PixelRowScript>("PixelRowScript");
    registry.Register<ScreenScript>("ScreenScript");
    registry.Register<PixelScreenLayout>("PixelScreenLayout");
    registry.Register<TypeText>("TypeText");
    registry.Register<PixelAppearAnimation>("PixelAppearAnimation");
    registry.Register<PixelWipeAnimation>("PixelWipeAnimation");
    registry.Register<ScaleAnimation>("ScaleAnimation");
    registry.Register<TextFadeAnimation>("TextFadeAnimation");
    registry.Register<BackdropLights>("BackdropLights");
    registry.Register<BackdropMenu>("BackdropMenu");
    registry.Register<BackdropLevelLabel>("BackdropLevelLabel");
    registry.Register<DirectionalLight>("DirectionalLight");
}

}  // namespace game
