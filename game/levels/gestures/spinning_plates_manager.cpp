#include "game/levels/gestures/spinning_plates_manager.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace game {

namespace {
// The diagonal from the near left to the far right, one cell nearer and to the right of the
// ground's own: standing on row 1 and column 13 the far tower reached up into the text screen's
// corner; from (14, 2) it rises beside it.
constexpr int TOWER_X[SpinningPlatesManager::TOWER_COUNT] = {2, 6, 10, 14};
constexpr int TOWER_Y[SpinningPlatesManager::TOWER_COUNT] = {14, 10, 6, 2};
}  // namespace

// Both corners are included: index 1 gives columns 5 to 6 and rows 9 to 10. The index is not
// checked, so it must be 0 to 3.
CellRect SpinningPlatesManager::TowerCells(int index) {
    return {TOWER_X[index], TOWER_Y[index], TOWER_X[index] + 1, TOWER_Y[index] + 1};
}

Touchable* SpinningPlatesManager::Tower(int index) const {
    if (index < 0 || index >= static_cast<int>(Tiles().size())) return nullptr;
    return Tiles()[static_cast<size_t>(index)].Get();
}

float SpinningPlatesManager::HeightOf(int index) const {
    return Tower(index) ? towers[static_cast<size_t>(index)].Height() : 0;
}

void SpinningPlatesManager::ScaleTowerTo(int index, float height) {
    if (!Tower(index)) return;
    towers[static_cast<size_t>(index)].ScaleTo(std::clamp(height, TARGET_Y_SCALE, START_Y_SCALE), DEFAULT_FLAT_SCALE);
}

// The time is stamped on every change, but it is read for Min, where Update counts the lock from
// it.
void SpinningPlatesManager::ChangeScaleState(int index, TowerScaleState state) {
    TowerState& tower = towerStates[static_cast<size_t>(index)];
    tower.scaleState = state;
    tower.scaleStateChangedAt = engine().time().time;
}

engine::Routine SpinningPlatesManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    towerStates.clear();
    towers.clear();
    for (int i = 0; i < TOWER_COUNT; ++i) {
        Touchable* tower = AddTile({.id = std::to_string(i), .cells = TowerCells(i), .colors = GREY_AND_WHITE, .isScaledManually = true});
        towerStates.push_back({TowerScaleState::Max, 0});
        towers.emplace_back(tower->pixels);
        ScaleTowerTo(i, START_Y_SCALE);
    }
}

engine::Routine SpinningPlatesManager::DestroyLevel() {
    for (int i = 0; i < TOWER_COUNT; ++i) {
        co_await engine::WaitForSeconds{REMOVE_DELAY_SECONDS};
        // Through the ground's removal: a finger still on the tower reaches nothing once it has gone.
        Touchable* tower = Tower(0);
        if (!tower) continue;
        towers[static_cast<size_t>(i)].Lay();
        Remove(*tower, 0);
    }
}

void SpinningPlatesManager::OnTouch(Touchable& touched, int, TouchPhase phase, PixelScript&) {
    int index = -1;
    for (int i = 0; i < TOWER_COUNT; ++i)
        if (Tower(i) == &touched) index = i;
    if (index < 0) return;
    const bool locked = towerStates[static_cast<size_t>(index)].scaleState == TowerScaleState::Min;
    if (phase == TouchPhase::Began) {
        engine::Log::Info("towerIndex " + std::to_string(index), "level");
        if (!locked) ChangeScaleState(index, TowerScaleState::Decreasing);
    } else if (phase == TouchPhase::Ended) {
        // Lifting from a tower already at full height also lands here; the next Update clamps it
        // to 5 and returns it to Max.
        if (!locked) ChangeScaleState(index, TowerScaleState::Increasing);
    }
    // The win is looked for on touches only: the last tower must lock while a finger is still
    // down, or a touch must follow.
    if (AllLit()) Complete();
}

engine::Routine SpinningPlatesManager::Play() {
    co_await engine::NextFrame{};
    while (!IsComplete()) {
        for (int i = 0; i < TOWER_COUNT; ++i) Move(i, static_cast<float>(engine().time().deltaTime));
        co_await engine::NextFrame{};
    }
}

void SpinningPlatesManager::Move(int i, float step) {
    Touchable* tower = Tower(i);
    if (!tower) return;
    TowerState& state = towerStates[static_cast<size_t>(i)];
    switch (state.scaleState) {
        case TowerScaleState::Min:
            if (engine().time().time > state.scaleStateChangedAt + SECONDS_TILL_UNLOCK) {
                ChangeScaleState(i, TowerScaleState::Increasing);
                StartRoutine(tower->TurnOn(false, 0));
            }
            break;
        case TowerScaleState::Decreasing:
        case TowerScaleState::Increasing: {
            const bool sinking = state.scaleState == TowerScaleState::Decreasing;
            const float rate = sinking ? -DECREASE_IN_SCALE_PER_SECOND : INCREASE_IN_SCALE_PER_SECOND;
            const float height = std::clamp(HeightOf(i) + step * rate, TARGET_Y_SCALE, START_Y_SCALE);
            ScaleTowerTo(i, height);
            if (height <= TARGET_Y_SCALE) {
                ChangeScaleState(i, TowerScaleState::Min);
                StartRoutine(tower->TurnOn(true, 0));
            } else if (height >= START_Y_SCALE) {
                ChangeScaleState(i, TowerScaleState::Max);
            }
            break;
        }
        case TowerScaleState::Max: break;
    }
}

}  // namespace game
