#pragma once
// The ring levels: the ground is built into eight concentric square rings
// that light one by one from the outside in; all eight lit wins.
// - Pyramid: the rings stand as a stepped pyramid and light by themselves
//   while nobody touches the screen; any touch darkens them all and the wait
//   starts over.
// - Slow tap: the rings lie at uneven heights and each tap lights the next
//   one, but a tap sooner than a second after the last ring lit wakes Wompy:
//   all go dark, and taps are ignored until Wompy is asleep again (sent back
//   by the script, or by itself after a while).

#include "engine/core/fields.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class RingsManager : public AbstractLevelManager {
public:
    static constexpr int RINGS = 8;
    static constexpr float RING_REMOVE_DELAY_SECONDS = 0.05f;

    /// Game time of the last lighting or reset.
    double lastLightUpAt = 0;

    /// Rings lit, counted from the outside in up to the first dark one.
    int GetLitUpCount() const;
    /// Every ring dark; the wait starts again now.
    void Reset();

protected:
    /// Makes the eight rings, outermost first, dark.
    void MakeRings();
    /// Lights ring `n` (the next one) with the light-on sound; the eighth wins.
    void LightNext(int n);
    engine::Routine DestroyLevel() override;
    double Now() const;
};

class PyramidManager final : public RingsManager {
public:
    static constexpr float STEP_HEIGHT = 0.75f;
    static constexpr double LIGHT_UP_SUBSEQUENT_DELAY = 2.5;
    static constexpr double LIGHT_UP_START_DELAY = 4.0;
    static constexpr float SHOW_DELAY_SECONDS = 6;

protected:
    engine::Routine ShowLevel() override;
    /// The next ring lights once the screen has been left alone long enough, until all are lit.
    engine::Routine Play() override;
    /// Hands off the screen: even a finger resting still counts as a touch.
    void OnScreenTouch(const TouchAdapter&) override { Reset(); }
};

class SlowTapManager final : public RingsManager {
public:
    static constexpr float MAX_HEIGHT = 0.5f;
    static constexpr double MIN_SECONDS_SINCE_LAST_LIT = 1.0;
    static constexpr float SHOW_DELAY_SECONDS = 3;
    /// Seconds from "GoBackToSleep" to asleep.
    static constexpr float FALL_ASLEEP_SECONDS = 1.5f;
    /// Seconds awake after which Wompy drops off by itself when the script never said so.
    static constexpr double DOZE_OFF_AFTER_SECONDS = 10;
    static constexpr LevelWord WAKE_UP{"WakeUp"};
    static constexpr LevelWord GONE_TO_SLEEP{"GoneToSleep"};
    static constexpr const char* GO_BACK_TO_SLEEP = "GoBackToSleep";

    /// Wompy is awake: taps are ignored.
    bool isAwake = true;
    /// Game time Wompy last woke up.
    double wokeUpAt = 0;

    static LevelWords Words() {
        return {.raises = {WAKE_UP, GONE_TO_SLEEP}, .answers = {Answer<&SlowTapManager::GoBackToSleep>(GO_BACK_TO_SLEEP)}};
    }

    /// The reset sound, every ring dark, "WakeUp" raised; Wompy dozes off by itself in a while.
    void WakeUp();

protected:
    engine::Routine ShowLevel() override;
    /// A tap lights the next ring, or wakes Wompy when it comes too soon after the last.
    void OnScreenTap(engine::Vector2 at) override;

private:
    /// The script's "GoBackToSleep": asleep in a moment, if Wompy is still awake then.
    void GoBackToSleep();
    engine::Routine FallAsleepSoon();
    /// Awake too long with nobody sending it back to sleep, Wompy drops off by itself.
    engine::Routine DozeOff();
    void FallAsleep();
    engine::RoutineHandle goingBackToSleep;
};

}  // namespace game
