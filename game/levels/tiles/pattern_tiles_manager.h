#pragma once
// The pattern tiles level: sixteen buttons in a 4 by 4 grid that take no
// touches. Every second another set of them is marked "X", six sets in a
// fixed cycle. A tap anywhere on the screen switches every marked button: dark
// ones light, lit ones go dark. All sixteen lit at once wins, so the player
// taps at the right moments of the cycle.

#include <array>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class TouchTiles6Manager final : public AbstractLevelManager {
public:
    static constexpr const char* X = "X";
    static constexpr double SECONDS_BETWEEN_PATTERNS = 1.0;
    static constexpr float SHOW_DELAY_SECONDS = 1;
    static constexpr float BUTTON_REMOVE_DELAY_SECONDS = 0.05f;
    static constexpr int SIDE = 4;
    static constexpr int BUTTON_COUNT = SIDE * SIDE;
    /// A pattern marks cell [column][row]; button 4 * column + row belongs to it.
    using Pattern = std::array<std::array<bool, SIDE>, SIDE>;
    /// In cycle order.
    static const std::array<Pattern, 6> PATTERNS;

    /// Index into PATTERNS of the pattern shown; -1 before the first.
    int currentPatternIndex = -1;
    /// The label colour of a dark button, and of a lit one.
    engine::Color pixelOnColor{1, 1, 1, 1};
    engine::Color pixelOffColor{0, 0, 0, 1};

    /// Whether pattern `patternIndex` marks button `button` (0..15).
    static bool Marks(int patternIndex, int button);
    /// The next pattern of the cycle goes up on the labels.
    void SwitchPattern();
    /// Every button the shown pattern marks switches at once, with one light-on sound.
    void InvertTilesWithX();

protected:
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;
    /// From the frame after the build, the next pattern every second until the win.
    engine::Routine Play() override;
    /// A tap anywhere switches what the pattern shown marks; all sixteen lit wins.
    void OnScreenTap(engine::Vector2 at) override;

private:
    /// The button's label shows the pattern in its contrasting colour.
    void ShowLabel(Button& button, int index);
};

}  // namespace game
