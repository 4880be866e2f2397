/*
 * Turns touches on ground buttons into the fill of pixel meters and decides when a fill counts as
 * full. The static helpers hold one display rule that serves both for drawing and for winning, so
 * what the player sees and what the game accepts agree. Play calls Move once a frame, and Move
 * records the fill before and after its step. The release or win test reads that pair, which is
 * how it finds a full band the step jumped over. With three meters the win is checked after each
 * handled touch, with one meter in TryFinish.
 */
#include "game/levels/gestures/fill_meters_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"

namespace game {

// ---- the meter ----

int FillMetersLevel::LitRows(float percent, int height) {
    // Dividing by height + 1 bands gives the all-lit display a band of its own instead of the
    // single value 100. For 9 rows, 89 lights 8 and 95 lights 9, while 100 yields 10, which is why
    // 100 itself fails ReadsFull.
    return static_cast<int>(std::trunc(percent * static_cast<float>(height + 1) / 100));
}

bool FillMetersLevel::ReadsFull(float percent, int height) { return LitRows(percent, height) == height; }

// Starts from the computed edge, 90 for 9 rows, and corrects rounding one float at a time: down
// while the value below still reads full, then up until the value itself does. PassedFull and
// NearestFull rely on this edge agreeing exactly with ReadsFull.
float FillMetersLevel::FullFrom(int height) {
    // The band's lower edge as the display rule itself reads it, to the last bit.
    float from = 100.0f * static_cast<float>(height) / static_cast<float>(height + 1);
    while (ReadsFull(std::nextafter(from, 0.0f), height)) from = std::nextafter(from, 0.0f);
    while (!ReadsFull(from, height) && from < 100) from = std::nextafter(from, 100.0f);
    return from;
}

bool FillMetersLevel::PassedFull(float from, float to, int height) {
    // The direction of the step does not matter. With 9 rows, 80 to 100 passes, 80 to 89 never
    // reaches the band, and resting at 100 fails because the lower end is not below 100.
    return std::max(from, to) >= FullFrom(height) && std::min(from, to) < 100;
}

float FillMetersLevel::NearestFull(float percent, int height) {
    if (ReadsFull(percent, height)) return percent;
    // On 9 rows 85 becomes 90, and 100 becomes the largest float below 100, since 100 itself does
    // not read full.
    return std::clamp(percent, FullFrom(height), std::nextafter(100.0f, 0.0f));
}

void FillMetersLevel::Show(Collidable& meter, float percent) {
    if (meter.pixels.empty()) return;
    // May be one more than the height, at 100, which simply lights every row. With rows 1 .. 9 and
    // 3 lit, bottom is 9 and rows 9, 8 and 7 turn on.
    const int lit = LitRows(percent, meter.Height());
    int bottom = 0;
    for (const auto& pixel : meter.pixels)
        if (pixel) bottom = std::max(bottom, pixel->y);
    // Rows count down the screen, so the bottom row is the largest.
    for (const auto& pixel : meter.pixels)
        if (pixel) pixel->state = bottom - pixel->y < lit ? PixelState::TurningOn : PixelState::TurningOff;
}

engine::Routine FillMetersLevel::DestroyLevel() {
    co_await engine::WaitForSeconds{DESTROY_DELAY_SECONDS};
    // Buttons and meters together, all shrinking away at once.
    co_await RemoveAll(0);
}

// ---- three meters, three buttons ----

CellRect FillMeters1Manager::ButtonCells(int i) { return {4 + 4 * i, 14, 5 + 4 * i, 15}; }
CellRect FillMeters1Manager::MeterCells(int i) { return {4 + 4 * i, 1, 5 + 4 * i, 9}; }

// Buttons and meters share the ids 0 .. 2 but live in separate lists, so the same number finds a
// button here and its meter in MeterOf.
Touchable* FillMeters1Manager::ButtonOf(int i) const {
    for (const auto& tile : Tiles())
        if (tile && tile->id == std::to_string(i)) return tile.Get();
    return nullptr;
}

Collidable* FillMeters1Manager::MeterOf(int i) const {
    for (const auto& lamp : Lamps())
        if (lamp && lamp->id == std::to_string(i)) return lamp.Get();
    return nullptr;
}

engine::Routine FillMeters1Manager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    for (int i = 0; i < METER_COUNT; ++i) {
        meterModels[static_cast<size_t>(i)] = {};
        // Gives 50, 125 and 200 percent per second for meters 0, 1 and 2. The reset above must
        // come first, or it would wipe the speed.
        meterModels[static_cast<size_t>(i)].deltaPercentagePerSecond = BASE_SPEED + SPEED_INCREASE_PER_METER * static_cast<float>(i);
    }
    // The level plays its own sounds: a click on each press, the light-on for a meter kept full.
    for (int i = 0; i < METER_COUNT; ++i)
        AddTile({.id = std::to_string(i), .cells = ButtonCells(i), .colors = GREY_AND_WHITE, .sound = engine::SoundClip{}});
    for (int i = 0; i < METER_COUNT; ++i)
        AddLamp({.id = std::to_string(i), .cells = MeterCells(i), .colors = GREY_AND_WHITE, .sound = engine::SoundClip{}});
}

engine::Routine FillMeters1Manager::Play() {
    for (;;) {
        co_await engine::NextFrame{};
        for (int i = 0; i < METER_COUNT; ++i) Move(i, static_cast<float>(engine().time().deltaTime));
    }
}

void FillMeters1Manager::Move(int i, float step) {
    Collidable* meter = MeterOf(i);
    if (!meter) return;
    MeterModel& m = meterModels[static_cast<size_t>(i)];
    m.stepFrom = m.currentFillPercentage;
    if (m.isActive) {
        m.currentFillPercentage += step * m.deltaPercentagePerSecond * static_cast<float>(m.directionMultiplier);
        // For example 95 + 20 gives 115: the step then starts at min(95, 85) = 85 and ends at 100,
        // so a release in this frame still counts as full.
        if (m.currentFillPercentage > 100) {
            // Turned at the top: what it went past the top it would have come back down, so
            // the step reaches down that far for the release test, though the fill rests at 100.
            m.stepFrom = std::min(m.stepFrom, 200 - m.currentFillPercentage);
            m.directionMultiplier = -1;
            m.currentFillPercentage = 100;
        } else if (m.currentFillPercentage < 0) {
            // Letting go does not reset the direction. A meter emptied on its way down dips below
            // 0 on the next press's first step and is turned upwards here.
            m.directionMultiplier = 1;
            m.currentFillPercentage = 0;
        }
    }
    m.stepTo = m.currentFillPercentage;
    Show(*meter, m.currentFillPercentage);
}

void FillMeters1Manager::OnTouch(Touchable& button, int, TouchPhase phase, PixelScript&) {
    int index = -1;
    for (int i = 0; i < METER_COUNT; ++i)
        if (ButtonOf(i) == &button) index = i;
    if (index < 0) return;
    MeterModel& m = meterModels[static_cast<size_t>(index)];
    if (LetsGo(phase)) {
        LetGo(index);
    } else {
        if (phase == TouchPhase::Began) Audio().PlaySfx(Audio().sfxButtonPress);
        // Drops the step left from earlier movement, so a release before the next Move is judged
        // by the resting fill alone. A button already held keeps its step, because LetGo still
        // needs it.
        if (!m.isActive) m.stepFrom = m.stepTo = m.currentFillPercentage;
        m.isActive = true;
        // Pressing a kept meter again takes it out of the win until it is let go full once more.
        m.isKeptFull = false;
        SetTouchableLightState(button, true);
    }
    // A held button is lit but does not count: only meters let go full do.
    if (std::all_of(meterModels.begin(), meterModels.end(), [](const MeterModel& mm) { return mm.isKeptFull; }))
        Complete();
}

// Ends the hold and settles the meter at full or at 0. The last step counts only if the meter was
// moving, so a repeated release sees just the resting fill; a kept meter rests inside the band and
// therefore stays kept.
void FillMeters1Manager::LetGo(int index) {
    MeterModel& m = meterModels[static_cast<size_t>(index)];
    Collidable* meter = MeterOf(index);
    Touchable* button = ButtonOf(index);
    if (!meter || !button) return;
    const int height = meter->Height();
    const bool wasMoving = m.isActive;
    m.isActive = false;
    const bool full = ReadsFull(m.currentFillPercentage, height) ||
                      (wasMoving && PassedFull(m.stepFrom, m.stepTo, height));
    m.stepFrom = m.stepTo = m.currentFillPercentage;
    if (full) {
        // Kept where the player saw it full, even if the step carried it past the band.
        m.currentFillPercentage = m.stepFrom = m.stepTo = NearestFull(m.currentFillPercentage, height);
        m.isKeptFull = true;
        SetTouchableLightState(*button, true);
        Audio().PlaySfx(Audio().sfxLightOn);
    } else {
        m.currentFillPercentage = m.stepFrom = m.stepTo = 0;
        m.isKeptFull = false;
        SetTouchableLightState(*button, false);
    }
    Show(*meter, m.currentFillPercentage);
}

// ---- one meter, surges ----

float FillMeters2Manager::SurgeSpeed(double t) {
    // The speed is a triangle over time: 50 at 0.25 s, 100 at 0.5 s, 50 at 0.75 s and 0 from 1 s
    // on, where the min stops it from going negative. A whole surge adds about 50 percent while
    // the drain takes 20.
    const double peak = SECONDS_UNTIL_INCREASE_MIDWAY;
    const double fall = SECONDS_UNTIL_INCREASE_DRAINED - SECONDS_UNTIL_INCREASE_MIDWAY;
    const double range = MAX_INCREASE_SPEED - MIN_INCREASE_SPEED;
    if (t < peak) return static_cast<float>(MIN_INCREASE_SPEED + range * t / peak);
    return static_cast<float>(MAX_INCREASE_SPEED - std::min(range * (t - peak) / fall, range));
}

Touchable* FillMeters2Manager::ButtonOf() const { return Tiles().empty() ? nullptr : Tiles().front().Get(); }
Collidable* FillMeters2Manager::Meter() const { return Lamps().empty() ? nullptr : Lamps().front().Get(); }

engine::Routine FillMeters2Manager::ShowLevel() {
    co_await engine::WaitForSeconds{0};
    meterModel = {};
    AddTile({.id = "", .cells = BUTTON_CELLS, .colors = GREY_AND_WHITE, .sound = engine::SoundClip{}});
    AddLamp({.id = "", .cells = METER_CELLS, .colors = GREY_AND_WHITE, .sound = engine::SoundClip{}});
}

engine::Routine FillMeters2Manager::Play() {
    co_await engine::NextFrame{};
    while (meterModel.state != MeterModelState::Off) {
        Move(static_cast<float>(engine().time().deltaTime));
        co_await engine::NextFrame{};
    }
}

void FillMeters2Manager::Move(float step) {
    Collidable* meter = Meter();
    MeterModel& m = meterModel;
    if (!meter || m.state == MeterModelState::Off) return;
    float increase = 0;
    if (m.state == MeterModelState::Active) {
        m.increasePerSecond = SurgeSpeed(engine().time().time - m.activeSince);
        // Speed 0 occurs at both ends of a surge. The first-update flag tells them apart,
        // otherwise a press handled in this same frame would end before it filled anything.
        if (m.increasePerSecond <= MIN_INCREASE_SPEED && !m.isFirstUpdate) {
            m.state = MeterModelState::Ended;
            m.activeSince = 0;
        }
        m.isFirstUpdate = false;
        increase = m.increasePerSecond * step;
    }
    m.stepFrom = m.currentFillPercentage;
    // Surge and drain are netted before clamping, so an empty meter rises only once the surge is
    // faster than the drain of 20.
    m.currentFillPercentage = std::clamp(m.currentFillPercentage + increase - m.decreasePerSecond * step, 0.0f, 100.0f);
    m.stepTo = m.currentFillPercentage;
    Show(*meter, m.currentFillPercentage);
    TryFinish();
}

void FillMeters2Manager::OnTouch(Touchable& button, int, TouchPhase phase, PixelScript&) {
    MeterModel& m = meterModel;
    if (m.state == MeterModelState::Off) return;
    if (LetsGo(phase)) {
        // Without the Active state Move adds no increase, so the meter only drains until the next
        // press.
        m.state = MeterModelState::Ended;
        SetTouchableLightState(button, false);
        TryFinish();
        return;
    }
    if (phase == TouchPhase::Began) {
        Audio().PlaySfx(Audio().sfxButtonPress);
        m.state = MeterModelState::Active;
        // A press during a surge restarts it from speed 0 instead of adding a second one.
        m.activeSince = engine().time().time;
        // Only a press begins a surge: a finger held on reaches the button every frame.
        m.isFirstUpdate = true;
    }
    SetTouchableLightState(button, true);
}

void FillMeters2Manager::TryFinish() {
    MeterModel& m = meterModel;
    Collidable* meter = Meter();
    Touchable* button = ButtonOf();
    if (!meter || !button || m.state == MeterModelState::Off) return;
    if (!PassedFull(m.stepFrom, m.stepTo, meter->Height())) return;
    // A fill clamped at 100 is pulled just below it, so the meter rests at a value that reads
    // full.
    m.currentFillPercentage = m.stepFrom = m.stepTo = NearestFull(m.currentFillPercentage, meter->Height());
    Show(*meter, m.currentFillPercentage);
    Audio().PlaySfx(Audio().sfxLightOn);
    // Off is final: Move, OnTouch and this method all return on it, and Play's loop ends, so the
    // win is reported once.
    m.state = MeterModelState::Off;
    SetTouchableLightState(*button, true);
    Complete();
}

}  // namespace game
