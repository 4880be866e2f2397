/*
 * Reports hits on a tile and changes its pixels as a group. Collide only passes the contact to
 * subscribers; lighting goes through TurnOn, which sets all pixel states in one go, and growing
 * through ScaleOn, which waits for each pixel's animation in turn. Pixels that no longer exist are
 * skipped, and both routines check after a wait that the tile is still there before they use its
 * members.
 */
#include "game/world/collidable.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"
#include "game/screen/object_animations.h"

namespace game {

void Collidable::Start() {
    AudioManager* audio = AudioManager::Instance;
    // A sound chosen before the start is kept; with no audio manager the clip is empty, and TurnOn
    // plays nothing.
    if (!hasChosenSound) sfxOn = audio ? audio->sfxLightOn : engine::SoundClip{};
}

void Collidable::Collide(PixelScript& pixel, engine::GameObject& collidedWith) {
    if (OnCollided.Count() == 0) return;
    OnCollided.Raise(*this, pixel, collidedWith);
}

int Collidable::Span(int PixelScript::*coordinate, const char* what) const {
    // The reversed extremes let the first live pixel replace both; low stays above high only if
    // none was found. Columns 3 and 5 give 5 - 3 + 1 = 3, so gaps count too.
    int low = INT_MAX, high = INT_MIN;
    for (const auto& ref : pixels)
        if (const PixelScript* pixel = ref.Get()) {
            low = std::min(low, pixel->*coordinate);
            high = std::max(high, pixel->*coordinate);
        }
    if (low > high) throw std::logic_error("Collidable \"" + id + "\" has no pixels, so it has no " + what);
    return high - low + 1;
}

int Collidable::Width() const { return Span(&PixelScript::x, "width"); }

int Collidable::Height() const { return Span(&PixelScript::y, "height"); }

bool Collidable::ArePixelsOn() const {
    // Destroyed pixels do not count as dark, so a tile with none left reports true.
    return std::none_of(pixels.begin(), pixels.end(), [](const engine::Ref<PixelScript>& ref) {
        const PixelScript* pixel = ref.Get();
        return pixel && (pixel->state == PixelState::Off || pixel->state == PixelState::TurningOff);
    });
}

engine::Routine Collidable::TurnOn(bool isOn, float withInitialDelay) {
    // Levels may run this as their own routine: the tile can be gone when the wait ends.
    const engine::Ref<Collidable> self(this);
    if (withInitialDelay > 0) {
        co_await engine::WaitForSeconds{withInitialDelay};
        if (!self) co_return;
    }
    if (isOn && sfxOn.IsSet())
        if (AudioManager* audio = AudioManager::Instance) audio->PlaySfx(sfxOn);
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get()) pixel->state = isOn ? PixelState::TurningOn : PixelState::TurningOff;
}

engine::RoutineHandle Collidable::TurnOnNow() { return StartRoutine(TurnOn(true, 0)); }

engine::RoutineHandle Collidable::TurnOffNow() { return StartRoutine(TurnOn(false, 0)); }

engine::Routine Collidable::ScaleOn(bool isOn, float duration, float withInitialDelay) {
    const engine::Ref<Collidable> self(this);
    if (withInitialDelay > 0) {
        co_await engine::WaitForSeconds{withInitialDelay};
        if (!self) co_return;
    }
    // One pixel after another, a running line; the copy keeps the walk safe if a
    // level rebuilds the list meanwhile.
    const std::vector<engine::Ref<PixelScript>> line = pixels;
    for (const auto& ref : line) {
        PixelScript* pixel = ref.Get();
        auto* scale = pixel ? pixel->GetComponent<ScaleAnimation>() : nullptr;
        // A pixel without a ScaleAnimation is passed over and adds no time to the run.
        if (!scale) continue;
        // Waiting here makes the pixels follow one another: four of them at 0.5 s each take about
        // 2 s in all.
        co_await StartRoutine(scale->Animate(isOn ? scale->onScale : engine::Vector3::Zero(), duration));
        if (!self) co_return;
    }
}

}  // namespace game
