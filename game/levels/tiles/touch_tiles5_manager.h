#pragma once
// The counting buttons level: five buttons laid out as an L. Each button but
// the last must be pressed an exact number of times, in order; the number on
// a button is the count that the button before it needs (the first button is
// blank). The last button starts lit, and pressing it starts everything over.
// A press out of order, or one press too many, darkens the buttons again with
// the reset sound. All five lit wins.

#include <array>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class TouchTiles5Manager final : public AbstractLevelManager {
public:
    /// The presses that buttons 0, 1, 2 and 3 need; button 4 needs none: pressing it resets.
    static constexpr std::array<int, 4> REQUIRED_TOUCHES_COLLECTION{1, 3, 2, 4};
    /// The top-left cell of each button (3 by 3 cells), in id order: along the bottom, then up.
    static constexpr std::array<std::array<int, 2>, 5> BUTTON_CORNERS{{{1, 11}, {6, 11}, {11, 11}, {11, 6}, {11, 1}}};
    static constexpr int BUTTON_SIDE = 3;
    /// Seconds the build waits after "ShowLevel".
    static constexpr float SHOW_DELAY_SECONDS = 1;
    /// Seconds between buttons going at the tear-down.
    static constexpr float BUTTON_REMOVE_DELAY_SECONDS = 0.05f;
    static constexpr LevelWord FIRST_TILE_LIT{"FirstTileLit"};

    struct ButtonModel {
        int requiredTouches = 0;
        /// Presses counted since the last reset.
        int currentTouches = 0;
        bool IsFinished() const { return currentTouches == requiredTouches; }
    };

    /// One per entry of REQUIRED_TOUCHES_COLLECTION, in order.
    std::vector<ButtonModel> models;
    /// The label colour of a dark button: the ground's lit colour, opaque.
    engine::Color pixelOnColor{1, 1, 1, 1};
    /// The label colour of a lit button: the ground's dark colour.
    engine::Color pixelOffColor{0, 0, 0, 1};

    static LevelWords Words() { return {.raises = {FIRST_TILE_LIT}}; }

    /// The label of button k: the presses the button before it needs; button 0's is empty.
    static std::string LabelOf(size_t k);
    /// A press counts, lights a finished button, or (when wrong) resets.
    void OnTap(Touchable& button) override;
    /// Buttons 0 to 3 dark with light labels and their counts cleared; button 4 lit with a dark label.
    void Reset();
    /// Lights (or darkens) a button and gives its label the contrasting colour.
    void SetButtonState(Button& button, bool isOn);

protected:
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    void WrongPress();
};

}  // namespace game
