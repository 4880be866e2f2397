/*
 * Notes the game time at creation and destroys the object once `seconds` have passed.
 */
#include "game/world/actors/markers.h"

#include "engine/core/engine.h"

namespace game {

void DestroyAfterSeconds::Awake() { madeAt = engine().time().time; }

void DestroyAfterSeconds::Update() {
    if (engine().time().time > madeAt + seconds) engine().Destroy(&gameObject());
}

}  // namespace game
