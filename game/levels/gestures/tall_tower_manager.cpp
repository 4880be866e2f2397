#include "game/levels/gestures/tall_tower_manager.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "game/core/touch_adapter.h"

namespace game {

namespace {
constexpr const char* TOWER_ID = "0";
// Around the tower: right, left, nearer, further, then the corners.
constexpr CellRect RING[TallTowerManager::RING_COUNT] = {
    {9, 9, 10, 10}, {5, 9, 6, 10}, {7, 11, 8, 12}, {7, 7, 8, 8},
    {9, 11, 10, 12}, {5, 7, 6, 8}, {9, 7, 10, 8}, {5, 11, 6, 12},
};
}  // namespace

CellRect TallTowerManager::RingCells(int index) { return RING[index]; }

Collidable* TallTowerManager::Tower() const {
    for (const auto& lamp : Lamps())
        if (lamp && lamp->id == TOWER_ID) return lamp.Get();
    return nullptr;
}

std::vector<Collidable*> TallTowerManager::Ring() const {
    std::vector<Collidable*> ring;
    for (const auto& lamp : Lamps())
        if (lamp && lamp->id != TOWER_ID) ring.push_back(lamp.Get());
    return ring;
}

float TallTowerManager::Height() const { return Tower() ? height : 0; }

void TallTowerManager::ScaleTowerTo(float to) {
    if (!Tower()) return;
    height = std::clamp(to, TARGET_Y_SCALE, START_Y_SCALE);
    towerPixels.ScaleTo(ShownHeight(height), DEFAULT_FLAT_SCALE);
}

engine::Routine TallTowerManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    screenPixelsForFullYScale =
        static_cast<float>(engine().input().screenHeight()) * SCREEN_HEIGHT_PERCENT_FOR_FULL_Y_SCALE / 100;
    // The tower keeps the ground's own colours; the ring is made of its lit colour, so it always shines.
    const PixelScript* corner = Ground()->GetPixel(FROM_X, FROM_Y);
    const engine::Color groundOn = corner ? corner->onColor : TILE_ON_COLOR;
    towerPixels = PixelTower(AddLamp({.id = TOWER_ID, .cells = {FROM_X, FROM_Y, TO_X, TO_Y}, .isScaledManually = true})->pixels);
    ScaleTowerTo(START_Y_SCALE);
    for (int i = 0; i < RING_COUNT; ++i)
        AddLamp({.id = std::to_string(i + 1), .cells = RING[i], .colors = {groundOn, groundOn}});
}

engine::Routine TallTowerManager::DestroyLevel() {
    // The loop runs over a copy because it removes tiles as it goes. After the wait the tile is
    // fetched again, since it may have gone in the meantime.
    for (const auto& tile : std::vector(Lamps())) {
        if (!tile || tile->id == TOWER_ID) continue;
        co_await engine::WaitForSeconds{REMOVE_DELAY_SECONDS};
        if (Collidable* still = tile.Get()) Remove(*still);
    }
    if (Collidable* tower = Tower()) Remove(*tower);
}

void TallTowerManager::Start() {
    AbstractLevelManager::Start();
    StartRoutine(FollowTheFinger(), "following the finger");
}

engine::Routine TallTowerManager::FollowTheFinger() {
    while (!IsComplete()) {
        Drag(GetTouchAdapter(*this));
        co_await engine::NextFrame{};
    }
}

void TallTowerManager::Drag(const TouchAdapter& touch) {
    if (!touch.isTouched()) {
        lastTouchY.reset();
        dragFinger.reset();
        return;
    }
    // The touch read is the first finger down, or the mouse: when that finger lifts, another
    // one takes over, and is measured from its own place, never from where the other one was.
    const engine::Input& input = engine().input();
    const int finger = input.touchCount() > 0 ? input.GetTouch(0).fingerId : MOUSE_FINGER;
    if (finger != dragFinger) lastTouchY.reset();
    dragFinger = finger;
    const float y = touch.screenPosition.y;
    // A move needs a frame before it to be measured from, and a tower to push.
    if (touch.phase == TouchPhase::Moved && lastTouchY && Tower()) {
        ScaleTowerTo((y - *lastTouchY) / screenPixelsForFullYScale * Y_SCALE_DIFF + Height());
        if (Height() == TARGET_Y_SCALE) {
            Tower()->TurnOnNow();
            Complete();
            return;
        }
    }
    lastTouchY = y;
}

}  // namespace game
