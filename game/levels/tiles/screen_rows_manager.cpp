#include "game/levels/tiles/screen_rows_manager.h"

#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "game/screen/pixel_script.h"

namespace game {

int ScreenRowsManager::RowAt(float y, std::span<const float> rowYs) {
    int nearest = -1;
    for (size_t i = 0; i < rowYs.size(); ++i)
        if (nearest < 0 || std::abs(rowYs[i] - y) < std::abs(rowYs[static_cast<size_t>(nearest)] - y)) nearest = static_cast<int>(i);
    return nearest;
}

engine::Routine ScreenRowsManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    for (int i = 0; i < ROWS; ++i) {
        const int y = START_Y + i * (HEIGHT_Y + GAP_Y);
        AddLamp({.id = std::to_string(i), .cells = {START_X, y, END_X, y + HEIGHT_Y - 1}, .colors = GREY_AND_WHITE});
    }
}

void ScreenRowsManager::OnScreenTap(engine::Vector2 at) {
    const engine::Camera* camera = engine::Camera::Main(engine());
    if (!camera || Lamps().size() != ROWS) return;
    // A row owns the screen at the height it is drawn, from edge to edge: the camera leans over the
    // board, so the rows crowd into the lower middle and equal slices of the screen would miss most
    // of them. The first row's slice runs up to the top, the last one's down to the bottom.
    std::array<float, ROWS> drawnAt{};
    for (size_t i = 0; i < drawnAt.size(); ++i) {
        const Collidable* row = Lamps()[i].Get();
        if (!row || row->pixels.empty() || !row->pixels[row->pixels.size() / 2]) return;
        drawnAt[i] = camera->WorldToScreenPoint(row->pixels[row->pixels.size() / 2]->transform().position()).y;
    }
    const int nearest = RowAt(at.y, drawnAt);
    if (Collidable* row = Lamps()[static_cast<size_t>(nearest)].Get(); row && !row->ArePixelsOn()) row->TurnOnNow();
    if (AllLit()) Complete();
}

engine::Routine ScreenRowsManager::DestroyLevel() { return RemoveAll(ROW_REMOVE_DELAY_SECONDS, 0); }

}  // namespace game
