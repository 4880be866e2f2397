#pragma once
// The ground check scene (WorldTest): a few tiles and buttons on a bare
// ground, each one toggling its own light when a finger or the mouse comes
// down on it. No level script, no app root: it shows the ground, the factory
// and the touch route on their own, in a window or offscreen.

#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/world/ground_manager.h"

namespace game {

class GroundTestBoard : public engine::Component {
public:
    engine::Ref<GroundManager> groundManager;

    static void Reflect(engine::FieldList<GroundTestBoard>& f) {
        f("groundManager", &GroundTestBoard::groundManager);
    }

    /// The tiles and buttons made so far, in creation order; valid while the scene lives.
    const std::vector<engine::Ref<Touchable>>& tiles() const { return made; }
    /// True once every tile and button has been made.
    bool isBuilt() const { return built; }

protected:
    void Start() override;

private:
    engine::Routine Build();
    void TileTouched(Touchable& touchable, int touchId, TouchPhase touchPhase, PixelScript& pixel);

    std::vector<engine::Ref<Touchable>> made;
    bool built = false;
};

}  // namespace game
