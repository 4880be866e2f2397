#pragma once
// Tiles of the ground that report when a body runs into them, and that
// levels light and darken as a unit (rows, steps, paths). A collidable never
// lights itself: the level's subscriber decides what a hit means.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/event_manager.h"
#include "game/screen/pixel_script.h"

namespace game {

class Collidable;

/// Subscriber of Collidable::OnCollided: (tile, the pixel hit, the other object).
using Collided = EventHandler<Collidable&, PixelScript&, engine::GameObject&>;

/// What a level may ask of the ground's collidable factory. Unset fields take the
/// factory's defaults; the factory works on a copy.
struct CollidableOptions {
    /// What the tile is made from; empty takes the ground's collidableTemplate.
    engine::Prefab tileTemplate;
    /// Replaces each pixel's dark colour; unset keeps the pixel's own.
    std::optional<engine::Color> offColor;
    /// Replaces each pixel's lit colour; unset keeps the pixel's own.
    std::optional<engine::Color> onColor;
    /// True makes every pixel a sensor that bodies pass through; unset or false keeps them solid.
    std::optional<bool> isTrigger;
    /// True leaves the pixels at their scale for the level to grow; unset or false grows them over 0.5 s.
    std::optional<bool> isScaledManually;
    /// True takes only the rectangle's border cells.
    std::optional<bool> isOutline;
    /// The tile's sound (an empty clip is silence); unset takes the light-on sound.
    std::optional<engine::SoundClip> sound;
};

class Collidable : public PixelCollisionTarget {
public:
    /// Raised for every reported contact, subscribers in the order they subscribed.
    Event<Collided> OnCollided;
    /// The name the level gave the tile.
    std::string id;
    /// The tile's ground pixels, in the order the factory took them.
    std::vector<engine::Ref<PixelScript>> pixels;
    /// A free label levels use to sort tiles into groups; the tile never reads it.
    std::string tag;
    /// The sound of TurnOn(true, ...); unless one was chosen, the light-on sound when the tile starts.
    engine::SoundClip sfxOn;

    static void Reflect(engine::FieldList<Collidable>& f) { f("id", &Collidable::id)("tag", &Collidable::tag); }

    /// Chooses the tile's sound for good (an empty clip is silence): starting leaves it alone.
    void ChooseSound(engine::SoundClip clip) {
        sfxOn = std::move(clip);
        hasChosenSound = true;
    }
    /// Whether ChooseSound was called.
    bool HasChosenSound() const { return hasChosenSound; }
    /// A body touched (or entered) one of the tile's pixels: raises OnCollided when anyone listens.
    void Collide(PixelScript& pixel, engine::GameObject& collidedWith) override;

    /// Columns spanned by the tile's pixels (grid cells). Throws std::logic_error for a tile without pixels.
    int Width() const;
    /// Rows spanned by the tile's pixels (grid cells). Throws std::logic_error for a tile without pixels.
    int Height() const;
    /// True when no pixel is Off or TurningOff.
    bool ArePixelsOn() const;
    /// Routine: after `withInitialDelay` seconds, plays sfxOn (when lighting) and sets every pixel
    /// TurningOn or TurningOff. Safe to run as a routine of another component.
    engine::Routine TurnOn(bool isOn, float withInitialDelay);
    /// Starts TurnOn(true, 0) as a routine of the tile.
    engine::RoutineHandle TurnOnNow();
    /// Starts TurnOn(false, 0) as a routine of the tile.
    engine::RoutineHandle TurnOffNow();
    /// Routine: after `withInitialDelay` seconds, scales the pixels one after another, in list
    /// order, to their on scale (or to nothing), each over `duration` seconds.
    engine::Routine ScaleOn(bool isOn, float duration, float withInitialDelay);

protected:
    void Start() override;

private:
    bool hasChosenSound = false;
    int Span(int PixelScript::*coordinate, const char* what) const;
};

}  // namespace game
