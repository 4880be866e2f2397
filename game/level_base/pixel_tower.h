#pragma once
// A tile's ground pixels stood up as a tower that sinks and grows (the
// spinning plates' towers, the tall tower). Each pixel keeps the height at
// which it lay on the floor when the tower was taken, so a tower of any height
// stands on the ground rather than reaching half its height into it.

#include <vector>

#include "engine/core/object.h"
#include "game/screen/pixel_script.h"

namespace game {

class PixelTower {
public:
    /// A ground pixel's own height scale: a tower this high lies flat on the floor.
    static constexpr float FLOOR_HEIGHT = 0.25f;

    PixelTower() = default;
    /// Takes the pixels where they lie now.
    explicit PixelTower(const std::vector<engine::Ref<PixelScript>>& pixels);

    /// Sets every pixel `flat` wide and deep and `height` tall, standing on the floor.
    void ScaleTo(float height, float flat);
    /// The height scale of the first pixel; 0 without pixels.
    float Height() const;
    /// Puts every pixel back where it lay on the floor (its scale stays).
    void Lay();

private:
    struct Stood {
        engine::Ref<PixelScript> pixel;
        float floorY = 0;
    };
    std::vector<Stood> pixels;
};

}  // namespace game
