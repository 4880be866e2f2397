/*
 * Runs two levels on the same ring lamps and the same time mark, lastLightUpAt, which both
 * lighting and Reset move forward. The pyramid waits on that mark in Play and lights rings by
 * itself, while the slow tap level compares it with the moment of each tap. Both pass
 * GetLitUpCount to LightNext, which also detects the win. The slow tap level adds isAwake as a
 * gate on taps, with two routines that can each end in FallAsleep.
 */
#include "game/levels/tiles/ring_levels_manager.h"

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"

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
    // Ring 0 spans cells 0 to 15 and ring 7 only 7 to 8. The order of adding matters, as lighting
    // goes by index.
    for (int i = 0; i < RINGS; ++i)
        AddLamp({.id = std::to_string(i), .cells = {i, i, 15 - i, 15 - i}, .colors = GREY_AND_WHITE, .isOutline = true});
}

// Stopping at the first dark ring makes the count double as the index of the next ring to light.
int RingsManager::GetLitUpCount() const {
    int n = 0;
    for (const auto& ring : Lamps()) {
        if (!ring || !ring->ArePixelsOn()) break;
        ++n;
    }
    return n;
}

double RingsManager::Now() const { return engine().time().time; }

void RingsManager::Reset() {
    for (const auto& ring : Lamps())
        if (ring) ring->TurnOffNow();
    lastLightUpAt = Now();
}

void RingsManager::LightNext(int n) {
    if (n < static_cast<int>(Lamps().size()))
        if (Collidable* ring = Lamps()[static_cast<size_t>(n)].Get()) ring->TurnOnNow();
    lastLightUpAt = Now();
    if (AllLit()) Complete();
}

engine::Routine RingsManager::DestroyLevel() { return RemoveAll(RING_REMOVE_DELAY_SECONDS, 0); }

// ---- the pyramid ----

engine::Routine PyramidManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    MakeRings();
    const auto& rings = Lamps();
    // Height grows with the index, so ring 7 is raised by 7 * 0.75 = 5.25.
    for (size_t i = 0; i < rings.size(); ++i)
        for (const auto& pixel : rings[i]->pixels)
            if (pixel) RaisePixel(*pixel, pixel->transform().position().y + static_cast<float>(i) * STEP_HEIGHT);
    lastLightUpAt = Now();
}

engine::Routine PyramidManager::Play() {
    // The screen's touches of each frame come first: a touch resets the wait before it can run out.
    co_await engine::NextFrame{};
    while (!IsComplete()) {
        engine::WaitUntil untouchedLongEnough{[this] {
            // The mark and the count are read afresh at each check, so a Reset during the wait
            // moves its start and brings back the longer delay. Left alone from the start, the
            // board takes at least 4 + 7 * 2.5 = 21.5 seconds.
            return Now() > lastLightUpAt + (GetLitUpCount() == 0 ? LIGHT_UP_START_DELAY : LIGHT_UP_SUBSEQUENT_DELAY);
        }};
        co_await untouchedLongEnough;
        LightNext(GetLitUpCount());
    }
}

// ---- the slow tap ----

engine::Routine SlowTapManager::ShowLevel() {
    // Keeps taps out until the rings are built and raised.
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
    lastLightUpAt = Now();
}

void SlowTapManager::OnScreenTap(engine::Vector2) {
    if (isAwake) return;
    const int n = GetLitUpCount();
    // The first ring has no minimum wait. After a ring lit at 20.0, a tap at 20.9 wakes and one at
    // 21.0 lights the next.
    if (n > 0 && Now() < lastLightUpAt + MIN_SECONDS_SINCE_LAST_LIT) return WakeUp();
    LightNext(n);
}

void SlowTapManager::WakeUp() {
    Audio().PlaySfx(Audio().sfxResetLevel);
    isAwake = true;
    wokeUpAt = Now();
    Reset();
    Raise(WAKE_UP);
    StartRoutine(DozeOff(), "dozing off");
}

engine::Routine SlowTapManager::DozeOff() {
    // The script's way back to sleep, once asked for, takes the place of dozing off.
    engine::WaitUntil dozed{[this] {
        // A pending return to sleep blocks only the timeout; falling asleep or winning still ends
        // this wait.
        return !isAwake || IsComplete() || (!goingBackToSleep && Now() > wokeUpAt + DOZE_OFF_AFTER_SECONDS);
    }};
    co_await dozed;
    if (isAwake && !IsComplete()) FallAsleep();
}

// The handle is kept because DozeOff tests it to hold back its own timeout.
void SlowTapManager::GoBackToSleep() { goingBackToSleep = StartRoutine(FallAsleepSoon(), "going back to sleep"); }

engine::Routine SlowTapManager::FallAsleepSoon() {
    co_await engine::WaitForSeconds{FALL_ASLEEP_SECONDS};
    // Wompy may have dropped off by itself meanwhile: "GoneToSleep" once a wake-up.
    if (isAwake) FallAsleep();
}

void SlowTapManager::FallAsleep() {
    isAwake = false;
    Raise(GONE_TO_SLEEP);
}

}  // namespace game
