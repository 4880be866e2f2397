/*
 * Stands a set of pixels up as a tower and lays them down again, working from the floor height
 * recorded for each pixel at construction. Pixels that have gone since are skipped.
 */
#include "game/level_base/pixel_tower.h"

namespace game {

PixelTower::PixelTower(const std::vector<engine::Ref<PixelScript>>& from) {
    for (const auto& pixel : from)
        if (pixel) pixels.push_back({pixel, pixel->transform().position().y});
}

void PixelTower::ScaleTo(float height, float flat) {
    for (const Stood& stood : pixels) {
        PixelScript* pixel = stood.pixel.Get();
        if (!pixel) continue;
        engine::Transform& t = pixel->transform();
        // The ground lies on its side: a pixel's local z is the world's up.
        t.SetLocalScale({flat, flat, height});
        const engine::Vector3 at = t.position();
        // Scaling grows a pixel both ways from its centre, so the centre rises by half the added
        // height: 1.25 tall lifts it 0.5, and FLOOR_HEIGHT lifts it 0.
        t.SetPosition({at.x, stood.floorY + (height - FLOOR_HEIGHT) / 2, at.z});
    }
}

float PixelTower::Height() const {
    const PixelScript* pixel = pixels.empty() ? nullptr : pixels.front().pixel.Get();
    return pixel ? pixel->transform().localScale().z : 0;
}

void PixelTower::Lay() {
    for (const Stood& stood : pixels)
        if (PixelScript* pixel = stood.pixel.Get()) {
            const engine::Vector3 at = pixel->transform().position();
            pixel->transform().SetPosition({at.x, stood.floorY, at.z});
        }
}

}  // namespace game
