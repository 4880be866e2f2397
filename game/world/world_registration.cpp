/*
 * Ties each world component class to the string name that scene files use for it. A changed string
 * no longer matches scenes written with the old one.
 */
#include "game/world/world_registration.h"

#include "game/world/collidable.h"
#include "game/world/ground_manager.h"
#include "game/world/ground_test_board.h"
#include "game/world/touchable.h"

namespace game {

void RegisterWorldComponents(engine::ComponentRegistry& registry) {
    registry.Register<Touchable>("Touchable");
    registry.Register<Button>("Button");
    registry.Register<Collidable>("Collidable");
    registry.Register<GroundManager>("GroundManager");
    registry.Register<GroundTestBoard>("GroundTestBoard");
}

}  // namespace game
