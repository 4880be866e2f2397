#include "game/levels/tiles/screen_rows_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "game/core/touch_adapter.h"

namespace game {

int ScreenRowsManager::BandOf(float y, float height) {
    if (height <= 0) return 0;
    const float band = std::clamp((height - y) / height * static_cast<float>(ROWS), 0.0f, static_cast<float>(ROWS - 1));
    return static_cast<int>(band);
}

engine::Routine ScreenRowsManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    for (int i = 0; i < ROWS; ++i) {
        const int y = START_Y + i * (HEIGHT_Y + GAP_Y);
        AddLamp({.id = std::to_string(i), .cells = {START_X, y, END_X, y + HEIGHT_Y - 1}});
    }
}

void ScreenRowsManager::Update() {
    AbstractLevelManager::Update();
    // Once won the rows are on their way out: a tap reads nothing.
    if (IsComplete() || Lamps().size() != ROWS) return;
    const TouchAdapter touch = GetTouchAdapter(*this);
    if (!touch.isTouched() || touch.phase != TouchPhase::Began) return;
    // Touches come in game-view pixels, so the bands are sevenths of the view, not of the window
    // around a letterboxed one.
    const int band = BandOf(touch.screenPosition.y, static_cast<float>(engine().input().screenHeight()));
    if (Collidable* row = Lamps()[static_cast<size_t>(band)].Get(); row && !row->ArePixelsOn()) row->TurnOnNow();
    if (AllLit()) Complete();
}

engine::Routine ScreenRowsManager::DestroyLevel() { return RemoveAll(ROW_REMOVE_DELAY_SECONDS, 0); }

}  // namespace game
