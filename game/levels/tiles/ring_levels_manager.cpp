#include "game/levels/tiles/ring_levels_manager.h"

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"
#include "game/core/touch_adapter.h"

namespace game {

namespace {
void RaisePixel(PixelScript& pixel, float y) {
    engine::Vector3 at = pixel.transform().position();
    at.y = y;
    pixel.transform().SetPosition(at);
}
}  // namespace

// ---- the rings ----

void RingsManager::MakeRings() {
    for (int i = 0; i < RINGS; ++i)
        AddLamp({.id = std::to_string(i), .cells = {i, i, 15 - i, 15 - i}, .colors = GREY_AND_WHITE, .isOutline = true});
}

int RingsManager::GetLitUpCount() const {
    int n = 0;
    for (const auto& ring : Lamps()) {
        if (!ring || !ring->ArePixelsOn()) break;
        ++n;
    }
    return n;
}

void RingsManager::Reset() {
    for (const auto& ring : Lamps())
        if (ring) ring->TurnOffNow();
    lastLightUpAt = engine().time().time;
}

void RingsManager::LightNext(int n) {
    if (n < static_cast<int>(Lamps().size()))
        if (Collidable* ring = Lamps()[static_cast<size_t>(n)].Get()) ring->TurnOnNow();
    lastLightUpAt = engine().time().time;
    if (AllLit()) Complete();
}

engine::Routine RingsManager::DestroyLevel() { return RemoveAll(RING_REMOVE_DELAY_SECONDS, 0); }

// ---- the pyramid ----

engine::Routine PyramidManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    MakeRings();
    const auto& rings = Lamps();
    for (size_t i = 0; i < rings.size(); ++i)
        for (const auto& pixel : rings[i]->pixels)
            if (pixel) RaisePixel(*pixel, pixel->transform().position().y + static_cast<float>(i) * STEP_HEIGHT);
    lastLightUpAt = engine().time().time;
}

void PyramidManager::Update() {
    RingsManager::Update();
    if (IsComplete() || !HasStarted()) return;
    // Hands off the screen: even a finger resting still counts as a touch.
    if (GetTouchAdapter(*this).isTouched()) return Reset();
    const int n = GetLitUpCount();
    const double delay = n == 0 ? LIGHT_UP_START_DELAY : LIGHT_UP_SUBSEQUENT_DELAY;
    if (engine().time().time > lastLightUpAt + delay) LightNext(n);
}

// ---- the slow tap ----

engine::Routine SlowTapManager::ShowLevel() {
    isAwake = true;
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    MakeRings();
    for (const auto& ring : Lamps())
        for (const auto& pixel : ring->pixels)
            if (pixel) {
                const float y = pixel->transform().position().y;
                RaisePixel(*pixel, engine().random().Range(y, MAX_HEIGHT));
            }
    isAwake = false;
    lastLightUpAt = engine().time().time;
}

void SlowTapManager::Update() {
    RingsManager::Update();
    if (IsComplete() || !HasStarted()) return;
    if (isAwake) {
        if (!isFallingAsleep && engine().time().time > wokeUpAt + DOZE_OFF_AFTER_SECONDS) FallAsleep();
        return;
    }
    const TouchAdapter touch = GetTouchAdapter(*this);
    if (!touch.isTouched() || touch.phase != TouchPhase::Began) return;
    const int n = GetLitUpCount();
    if (n > 0 && engine().time().time < lastLightUpAt + MIN_SECONDS_SINCE_LAST_LIT) return WakeUp();
    LightNext(n);
}

void SlowTapManager::WakeUp() {
    Audio().PlaySfx(Audio().sfxResetLevel);
    isAwake = true;
    wokeUpAt = engine().time().time;
    Reset();
    Raise(WAKE_UP);
}

engine::Routine SlowTapManager::GoBackToSleep() {
    isFallingAsleep = true;
    co_await engine::WaitForSeconds{FALL_ASLEEP_SECONDS};
    // Wompy may have dropped off by itself meanwhile: "GoneToSleep" once a wake-up.
    if (isAwake) FallAsleep();
    isFallingAsleep = false;
}

void SlowTapManager::FallAsleep() {
    isAwake = false;
    Raise(GONE_TO_SLEEP);
}

}  // namespace game
