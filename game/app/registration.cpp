/*
 * Prepares an engine for the game by filling its component registry and making sure it has a
 * physics world. SetUpGame is the entry point and runs the registration first; a group of
 * components that is not registered through here stays unknown to the registry.
 */
#include "game/app/registration.h"

#include "engine/audio/audio_source.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/capture/capture_levels.h"
#include "game/core/core_components.h"
#include "game/levels/action/action_levels.h"
#include "game/levels/gestures/gesture_levels.h"
#include "game/levels/lights_on/lights_on_levels.h"
#include "game/levels/story/story_levels.h"
#include "game/levels/tiles/tile_levels.h"
#include "game/screen/screen_registration.h"
#include "game/world/actors/action_components.h"
#include "game/world/world_registration.h"

namespace game {

void RegisterAllComponents(engine::ComponentRegistry& registry) {
    engine::RegisterRenderComponents(registry);
    engine::RegisterAudioComponents(registry);
    engine::RegisterPhysicsComponents(registry);
    RegisterCoreComponents(registry);
    RegisterScreenComponents(registry);
    RegisterWorldComponents(registry);
    RegisterActionComponents(registry);
    RegisterTileLevels(registry);
    RegisterLightsOnLevels(registry);
    RegisterStoryLevels(registry);
    RegisterActionLevels(registry);
    RegisterGestureLevels(registry);
    RegisterCaptureComponents(registry);
}

void SetUpGame(engine::Engine& engine) {
    RegisterAllComponents(engine.registry());
    // An engine that already has a PhysicsWorld keeps it, so there is no second one beside it. The
    // engine takes ownership of a new one.
    if (!engine.GetSystem<engine::PhysicsWorld>()) engine.AddSystem(std::make_unique<engine::PhysicsWorld>(engine));
}

}  // namespace game
