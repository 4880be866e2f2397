#pragma once
// Spinning plates: four tall towers stand on a diagonal of the ground.
// Holding a finger on a tower pushes it down; pushed all the way it locks,
// lights up and stays down for 7 seconds, then goes dark and slowly rises.
// Letting go early makes it rise too. All four lit at once wins, so the
// player keeps pushing towers down faster than they come back up. Several
// fingers may hold several towers; one finger is enough for a player who sinks
// the next tower most of the way before locking the current one, so the scene
// order does not mark the level as needing several fingers.

#include <vector>

#include "engine/core/fields.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/pixel_tower.h"

namespace game {

class SpinningPlatesManager : public AbstractLevelManager {
public:
    /// A tower's full height and the height at which it locks (its pixels' height scale).
    static constexpr float START_Y_SCALE = 5;
    static constexpr float TARGET_Y_SCALE = 0.25f;
    static constexpr float DECREASE_IN_SCALE_PER_SECOND = 2;
    static constexpr float INCREASE_IN_SCALE_PER_SECOND = 0.75f;
    /// Seconds a locked tower stays down and lit.
    static constexpr float SECONDS_TILL_UNLOCK = 7;
    /// Width and depth of a tower's pixels.
    static constexpr float DEFAULT_FLAT_SCALE = 0.5f;
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 1;
    /// Seconds between the towers going at the end.
    static constexpr float REMOVE_DELAY_SECONDS = 0.05f;
    static constexpr int TOWER_COUNT = 4;

    enum class TowerScaleState { Max = 0, Decreasing = 1, Increasing = 2, Min = 3 };
    struct TowerState {
        TowerScaleState scaleState = TowerScaleState::Max;
        /// Game time of the last change.
        double scaleStateChangedAt = 0;
    };

    /// One per tower, in the order the towers were made.
    std::vector<TowerState> towerStates;

    /// The ground cell of tower `index`'s top-left pixel: (2, 14), (6, 10), (10, 6), (14, 2).
    static CellRect TowerCells(int index);
    /// The tower `index` (nullptr off the list or once removed).
    Touchable* Tower(int index) const;
    /// Its height now (the height scale of its first pixel).
    float HeightOf(int index) const;
    /// Sets every pixel of the tower to DEFAULT_FLAT_SCALE wide and deep and `height` (clamped
    /// to TARGET_Y_SCALE .. START_Y_SCALE) tall, standing on the floor.
    void ScaleTowerTo(int index, float height);

    /// A press sends a tower down, a lift lets it rise; locked towers ignore both.
    void OnTouch(Touchable& tower, int touchId, TouchPhase phase, PixelScript& pixel) override;

protected:
    engine::Routine ShowLevel() override;
    /// Every frame from the one after the build until the win, after the frame's touches: each
    /// tower sinks, rises, locks or comes unlocked as its state says.
    engine::Routine Play() override;
    engine::Routine DestroyLevel() override;

private:
    void ChangeScaleState(int index, TowerScaleState state);
    /// One frame of tower `index`, `step` seconds long.
    void Move(int index, float step);
    /// The towers' pixels, standing on the floor, in the order made.
    std::vector<PixelTower> towers;
};

}  // namespace game
