#pragma once
// The fill meters levels: a column of ground pixels is a meter that fills up
// from its row nearest the player (the bottom of the screen).
//
// FillMeters1Manager: three meters side by side, a button under each. Holding
// a button makes its meter bounce between empty and full, each meter at its
// own speed; let go while it reads full and it stays full with its button lit,
// let go at any other moment and it empties. All three kept full wins. A button
// only counts once its meter was let go full: holding every button at once
// lights them all but wins nothing, so the level is one of timing, not of
// fingers, and one finger is enough.
//
// FillMeters2Manager: one wide meter drains all the time; each press on the
// one button gives a surge of filling that swells for half a second and fades
// over the next (letting go cuts it short). The meter reading full wins.
//
// Both read a meter as full when it was full at any moment of the last frame's
// step, the turn at the top included, so a slow frame that jumps over the full
// band does not cost the player a release on time. A finger the platform
// takes away (Canceled) lets go of its button like a lift.

#include <array>

#include "engine/core/fields.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

/// What both levels share: how a meter shows a fill, when it reads full, the tear-down.
class FillMetersLevel : public AbstractLevelManager {
public:
    /// Seconds the tear-down waits before the board goes.
    static constexpr float DESTROY_DELAY_SECONDS = 2;

    /// Rows lit for a fill of `percent` (0 .. 100) on a meter `height` rows tall:
    /// trunc(percent x (height + 1) / 100), so 100 lights every row yet does not read full.
    static int LitRows(float percent, int height);
    /// True when exactly `height` rows are lit: 90 <= percent < 100 for 9 rows.
    static bool ReadsFull(float percent, int height);
    /// The smallest fill that reads full on a meter `height` rows tall.
    static float FullFrom(int height);
    /// True when a fill moving from `from` to `to` in one step read full at some moment of it.
    static bool PassedFull(float from, float to, int height);
    /// `percent` itself when it reads full, else the nearest fill that does.
    static float NearestFull(float percent, int height);
    /// Lights the meter's rows from the bottom up for `percent`, darkens the rest.
    static void Show(Collidable& meter, float percent);
    /// True for a touch phase that lets go of a button.
    static bool LetsGo(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

protected:
    engine::Routine DestroyLevel() override;
};

class FillMeters1Manager final : public FillMetersLevel {
public:
    /// Fill speed of meter 0, and what each further meter adds, in percent per second.
    static constexpr float BASE_SPEED = 50;
    static constexpr float SPEED_INCREASE_PER_METER = 75;
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 7;
    static constexpr int METER_COUNT = 3;

    struct MeterModel {
        /// Its button is held and the meter moves.
        bool isActive = false;
        float currentFillPercentage = 0;
        float deltaPercentagePerSecond = 0;
        /// +1 filling, -1 emptying.
        int directionMultiplier = 1;
        /// Let go while full and not pressed since: its button counts towards the win.
        bool isKeptFull = false;
        /// The fill at the start of the last step and at its end (equal when it did not move).
        float stepFrom = 0;
        float stepTo = 0;
    };

    std::array<MeterModel, METER_COUNT> meterModels{};

    /// Button `i`'s cells: columns 4 + 4i .. 5 + 4i, rows 14 .. 15; its meter's: the same columns, rows 1 .. 9.
    static CellRect ButtonCells(int i);
    static CellRect MeterCells(int i);
    /// Button or meter `i`, or nullptr before the build and once removed.
    Touchable* ButtonOf(int i) const;
    Collidable* MeterOf(int i) const;

    /// A press sets its meter moving and lights the button; letting go keeps it full or empties it.
    void OnTouch(Touchable& button, int touchId, TouchPhase phase, PixelScript& pixel) override;

protected:
    engine::Routine ShowLevel() override;
    /// Every frame from the one after the build, after the frame's touches: the held meters move.
    engine::Routine Play() override;

private:
    void LetGo(int index);
    /// One frame of meter `index`, `step` seconds long.
    void Move(int index, float step);
};

class FillMeters2Manager final : public FillMetersLevel {
public:
    /// Drain, and the surge's fill speed at its peak and at its ends, in percent per second.
    static constexpr float BASE_DECREASE_SPEED = 20;
    static constexpr float MAX_INCREASE_SPEED = 100;
    static constexpr float MIN_INCREASE_SPEED = 0;
    /// Seconds from a press to the surge's peak, and to its end.
    static constexpr float SECONDS_UNTIL_INCREASE_MIDWAY = 0.5f;
    static constexpr float SECONDS_UNTIL_INCREASE_DRAINED = 1;
    /// The button's and the meter's cells.
    static constexpr CellRect BUTTON_CELLS{7, 13, 8, 14};
    static constexpr CellRect METER_CELLS{1, 1, 13, 10};

    enum class MeterModelState { Ready = 0, Active = 1, Ended = 2, Off = 3 };
    struct MeterModel {
        /// A press arrived since the last frame's step: a surge at speed 0 has only just begun.
        bool isFirstUpdate = false;
        /// Game time of the last press.
        double activeSince = 0;
        MeterModelState state = MeterModelState::Ready;
        float currentFillPercentage = 0;
        float increasePerSecond = 0;
        float decreasePerSecond = BASE_DECREASE_SPEED;
        /// The fill at the start and the end of the last step.
        float stepFrom = 0;
        float stepTo = 0;
    };

    MeterModel meterModel;

    /// The surge's fill speed `t` seconds after a press: up to the peak over half a second, down over the next.
    static float SurgeSpeed(double t);
    Touchable* ButtonOf() const;
    Collidable* Meter() const;

    /// A press starts a surge, letting go ends it; nothing once the meter was read full.
    void OnTouch(Touchable& button, int touchId, TouchPhase phase, PixelScript& pixel) override;

protected:
    engine::Routine ShowLevel() override;
    /// Every frame from the one after the build until the meter reads full, after the frame's
    /// touches: the meter drains and surges.
    engine::Routine Play() override;

private:
    /// One frame of the meter, `step` seconds long.
    void Move(float step);
    /// Wins when the meter read full during the last step.
    void TryFinish();
};

}  // namespace game
