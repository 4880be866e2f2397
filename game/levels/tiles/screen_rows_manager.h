#pragma once
// The screen rows level: seven lamp rows lie across the ground and take no
// touches. The game's view is cut into seven horizontal bands, one a row at the
// height the row is drawn, and a tap anywhere in a band, beside the board or on
// it, lights the row that belongs to it. All seven lit wins.

#include <span>

#include "engine/core/fields.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class ScreenRowsManager final : public AbstractLevelManager {
public:
    static constexpr int ROWS = 7;
    static constexpr int START_X = 3;
    static constexpr int END_X = 12;
    static constexpr int START_Y = 1;
    static constexpr int HEIGHT_Y = 1;
    static constexpr int GAP_Y = 1;
    static constexpr float SHOW_DELAY_SECONDS = 1;
    static constexpr float ROW_REMOVE_DELAY_SECONDS = 0.05f;

    /// The row whose drawn height, of `rowYs` (game-view pixels, one a row), is nearest `y`;
    /// -1 without rows.
    static int RowAt(float y, std::span<const float> rowYs);

protected:
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;
    /// A tap lights the row that owns the screen at its height.
    void OnScreenTap(engine::Vector2 at) override;
};

}  // namespace game
