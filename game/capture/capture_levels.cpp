/*
 * Registers the capture components by name: the picture saver goes straight into the component
 * registry, while the two scene managers go through LevelRegistry, like levels.
 */
#include "game/capture/capture_levels.h"

#include "game/capture/screenshot_capture.h"
#include "game/capture/screenshots_manager.h"
#include "game/capture/trailer1_manager.h"
#include "game/level_base/level_registry.h"

namespace game {

void RegisterCaptureComponents(engine::ComponentRegistry& registry) {
    registry.Register<ScreenshotCapture>("ScreenshotCapture");
    LevelRegistry::Register<ScreenshotsManager>(registry, "ScreenshotsManager");
    LevelRegistry::Register<Trailer1Manager>(registry, "Trailer1Manager");
}

}  // namespace game
