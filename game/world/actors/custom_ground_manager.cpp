/*
 * Numbers the pixels placed under its object, then hides, raises and shrinks them, together or
 * bound to a new collidable. Awake collects the list that the lookup and the bulk switches walk,
 * and Start hides every pixel, so the ground begins empty. Size changes go through ScaleToOn and
 * ScaleToOff, which run the object's own ScaleAnimation as a routine of this component.
 */
#include "game/world/actors/custom_ground_manager.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/screen/object_animations.h"
#include "game/world/ground_manager.h"

namespace game {

namespace {

constexpr float GROW_SECONDS = 0.5f;

}  // namespace

void CustomGroundManager::Awake() {
    pixels.clear();
    // A cell size of zero would divide by zero and a negative one would mirror the numbering, so 1
    // is used instead.
    const float cell = cellSize > 0 ? cellSize : 1;
    for (PixelScript* pixel : gameObject().GetComponentsInChildren<PixelScript>()) {
        const engine::Vector3 local = transform().InverseTransformPoint(pixel->transform().position());
        // Rounding forgives small misplacements: with cellSize 0.5, a pixel at local (1.52, 0, -1)
        // gets x = 3 (from 3.04) and y = 2.
        pixel->x = static_cast<int>(std::lround(local.x / cell));
        pixel->y = static_cast<int>(std::lround(-local.z / cell));
        pixel->index = static_cast<int>(pixels.size());
        pixels.emplace_back(pixel);
    }
    // The total is known only after the whole list is collected, hence a second pass.
    for (const auto& ref : pixels) ref->totalPixels = static_cast<int>(pixels.size());
}

void CustomGroundManager::Start() { TurnPixelsOff(); }

PixelScript* CustomGroundManager::GetPixel(int x, int y) const {
    // When two pixels round to the same cell, the one listed first is returned.
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get(); pixel && pixel->x == x && pixel->y == y) return pixel;
    return nullptr;
}

void CustomGroundManager::TurnPixelOff(PixelScript& pixel) {
    pixel.isTouchable = false;
    pixel.DisableCollider();
    ScaleToOff(pixel.gameObject(), 0);
}

void CustomGroundManager::TurnPixelsOff() {
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get()) TurnPixelOff(*pixel);
}

void CustomGroundManager::TurnPixelsOn() {
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get()) {
            pixel->isTouchable = false;
            // The argument is the trigger flag, as in CreateCollidable: false makes the pixel
            // solid.
            pixel->EnableCollider(false);
            ScaleToOn(pixel->gameObject(), GROW_SECONDS);
        }
}

void CustomGroundManager::ScaleToOn(engine::GameObject& object, float duration) {
    auto* scale = object.GetComponent<ScaleAnimation>();
    if (!scale) {
        // Without the animation the object keeps its size; the error is logged and the caller
        // carries on.
        engine::Log::Error(object.name() + " has no ScaleAnimation; the custom ground cannot grow it", "actors");
        return;
    }
    StartRoutine(scale->Animate(scale->onScale, duration));
}

void CustomGroundManager::ScaleToOff(engine::GameObject& object, float duration) {
    auto* scale = object.GetComponent<ScaleAnimation>();
    if (!scale) {
        engine::Log::Error(object.name() + " has no ScaleAnimation; the custom ground cannot shrink it", "actors");
        return;
    }
    StartRoutine(scale->Animate(engine::Vector3::Zero(), duration));
}

CollidableOptions CustomGroundManager::FinaliseCollidableOptions(const CollidableOptions& collidableOptions) const {
    CollidableOptions finalised = collidableOptions;
    // Only the template gets its default here; CreateCollidable settles the other unset options
    // where it uses them.
    if (!finalised.tileTemplate) finalised.tileTemplate = collidableTemplate;
    return finalised;
}

Collidable* CustomGroundManager::CreateCollidable(const std::string& collidableId, PixelScript& pixel,
                                                  const CollidableOptions& options) {
    const std::string what = "CreateCollidable \"" + collidableId + "\"";
    const CollidableOptions finalised = FinaliseCollidableOptions(options);
    // Tested before anything is made, so this throw has nothing to undo.
    if (!finalised.tileTemplate)
        throw GroundError(what + ": no template to make it from (the custom ground's collidableTemplate is not set)");
    const engine::Vector3 at = pixel.transform().position();
    engine::GameObject* made = engine().Instantiate(finalised.tileTemplate, {at.x, 0, at.z});
    if (!made) throw GroundError(what + ": the template \"" + finalised.tileTemplate.name + "\" could not be made");
    auto* tile = made->GetComponent<Collidable>();
    if (!tile) {
        // The new object is removed before the throw. The pixel is still unchanged too, because it
        // is bound only after the last check.
        engine().Destroy(made);
        throw GroundError(what + ": the template \"" + finalised.tileTemplate.name + "\" has no Collidable");
    }
    tile->id = collidableId;
    tile->pixels.clear();
    // A colour left unset in the options keeps the pixel's own.
    if (finalised.offColor) pixel.offColor = *finalised.offColor;
    if (finalised.onColor) pixel.onColor = *finalised.onColor;
    pixel.collidable = tile;
    pixel.EnableCollider(finalised.isTrigger.value_or(false));
    pixel.ChangeColor();
    tile->pixels.emplace_back(&pixel);
    // With isScaledManually the pixel keeps its present scale, zero after Start, and the caller
    // has to grow it.
    if (!finalised.isScaledManually.value_or(false)) ScaleToOn(pixel.gameObject(), GROW_SECONDS);
    return tile;
}

void CustomGroundManager::DestroyCollidable(Collidable& collidable) {
    // The tile object, its pixel list and the pixels' colliders stay as they are.
    for (const auto& ref : collidable.pixels)
        if (PixelScript* pixel = ref.Get()) ScaleToOff(pixel->gameObject(), GROW_SECONDS);
}

}  // namespace game
