#pragma once
// The two buttons level: five lamp rows stand as a flight of steps, and two
// buttons move a light over them. B walks the light from row to row (row 0,
// the highest, first), darkening the row it leaves unless that row is
// pinned; A pins the lit row and sends the light back to the start. All five
// rows lit at once wins. The character's lines are the level script's.

#include <vector>

#include "engine/core/fields.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class TwoButtons1Manager : public AbstractLevelManager {
public:
    /// World units between the heights of neighbouring lamp rows.
    static constexpr float STEP_HEIGHT = 0.25f;
    static constexpr int NUM_STEPS = 5;
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 5;
    /// Seconds between the rows going dark at the end.
    static constexpr float DESTROY_ROW_DELAY_SECONDS = 0.25f;
    /// The buttons' ids and labels.
    static constexpr const char* BUTTON_A = "A";
    static constexpr const char* BUTTON_B = "B";

    /// Rows pinned by A, in the order they were pinned, without repeats.
    std::vector<int> litRows;
    /// The row B lit last that is not pinned yet; -1 for none.
    int currentRow = -1;

    /// A press of A pins, a press of B moves the light.
    void OnTap(Touchable& button) override;

protected:
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    void PressA();
    void PressB();
    Collidable* Row(int row) const;
};

}  // namespace game
