#pragma once
// A ground of freely placed pixels: every PixelScript among the object's
// children, in the order the scene lists them, rather than a full pixel
// screen. Levels make one-pixel collidable tiles on it. It routes no touches.
//
// A pixel's cell is where the scene put it, in cells of `cellSize` from this
// object: x along its local x, y along its local -z (rows run towards the
// camera, as on the full ground), rounded. Put the object on the top-left
// cell and the ids ("x3y5") name the same places as on the full ground.

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/screen/pixel_script.h"
#include "game/world/collidable.h"

namespace game {

class CustomGroundManager : public engine::Component {
public:
    /// What a collidable is made from by default: carries a Collidable.
    engine::Prefab collidableTemplate;
    /// World units between neighbouring cells, for numbering the pixels.
    float cellSize = 1;

    static void Reflect(engine::FieldList<CustomGroundManager>& f) {
        f("collidableTemplate", &CustomGroundManager::collidableTemplate)("cellSize", &CustomGroundManager::cellSize);
    }

    /// Binds one pixel to a new collidable placed above it at height 0. Throws GroundError when the
    /// template cannot be made or has no Collidable; nothing is made then.
    Collidable* CreateCollidable(const std::string& collidableId, PixelScript& pixel,
                                 const CollidableOptions& options = {});
    /// Shrinks a collidable's pixels away over 0.5 s; nothing else changes.
    void DestroyCollidable(Collidable& collidable);

    /// Switches every pixel off: untouchable, no collider, scale zero at once.
    void TurnPixelsOff();
    /// Switches one pixel off: untouchable, no collider, scale zero at once.
    void TurnPixelOff(PixelScript& pixel);
    /// Raises every pixel, solid and untouchable, over 0.5 s.
    void TurnPixelsOn();
    /// Grows an object to its on scale over `duration` seconds, as a routine of the ground.
    void ScaleToOn(engine::GameObject& object, float duration);
    /// Shrinks an object to (0, 0, 0) over `duration` seconds, as a routine of the ground.
    void ScaleToOff(engine::GameObject& object, float duration);

    /// The ground's pixels in scene order (collected when the ground is created).
    const std::vector<engine::Ref<PixelScript>>& GetPixels() const { return pixels; }
    /// The pixel of cell (x, y), or nullptr.
    PixelScript* GetPixel(int x, int y) const;

protected:
    void Awake() override;
    void Start() override;

private:
    CollidableOptions FinaliseCollidableOptions(const CollidableOptions& collidableOptions) const;

    std::vector<engine::Ref<PixelScript>> pixels;
};

}  // namespace game
