#pragma once
// The follow tiles level, a whack-a-mole: nine buttons in a 3 by 3 grid.
// Every so often one of the buttons not yet fixed lights up; touching it
// while it is lit fixes it (it stays lit). Touching a dark button, or a lit
// one marked "X" (a bad tile, offered once five are fixed), darkens every
// button and starts over. The pace quickens as more are fixed; all nine fixed
// wins. Only a new touch counts, on a phone as with a mouse: a finger resting
// or sliding onto a tile does nothing.

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class FollowTilesManager final : public AbstractLevelManager {
public:
    static constexpr const char* BAD_TILE_TEXT = "X";
    static constexpr int ONLY_SHOW_BAD_AFTER_X_FIXED = 5;
    static constexpr int PERCENT_CHANCE_OF_BAD = 30;
    static constexpr double DELAY_START = 2.0;
    static constexpr double DELAY_END = 0.7;
    static constexpr float SHOW_DELAY_SECONDS = 1;
    static constexpr float BUTTON_REMOVE_DELAY_SECONDS = 0.05f;

    /// The buttons fixed so far, in the order fixed.
    std::vector<engine::Ref<Button>> fixedButtons;
    /// The highlighted button, or none.
    engine::Ref<Button> currentButton;
    /// The highlighted button is a bad tile.
    bool isCurrentBad = false;
    /// Game time the last button was highlighted; 0 before the first.
    double lastSetCurrentTileAt = 0;

    /// Seconds between two highlighted buttons with `fixed` of the nine fixed.
    static double DelayFor(int fixed, int count);
    bool IsFixed(const Touchable& button) const;
    /// Highlights a random button that is not fixed; maybe a bad one.
    void SetNextButton();
    /// The highlighted button goes dark unless fixed, and loses its label.
    void DeselectCurrentButton();
    /// Every button dark, nothing fixed.
    void Reset();
    void OnTap(Touchable& button) override;

protected:
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;
    /// From the frame after the build until the win: the next button lights once its time has come.
    engine::Routine Play() override;

private:
    void Fix(Button& button);
    /// The button deselected last, while its light still fades: the player still sees it lit.
    engine::Ref<Button> fadingButton;
    bool isFadingBad = false;
    double fadeEndsAt = 0;
};

}  // namespace game
