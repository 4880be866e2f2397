#pragma once
// The single path levels: a grid of square tiles, some lit from the start,
// and a marker on a start tile. Each move steps the marker one tile up, down,
// left or right and lights the tile it lands on; stepping onto a lit tile
// puts the whole grid back as it started. Every tile lit wins, so the player
// must find the path that visits each dark tile exactly once.
// SinglePathManager (8 x 8) is played with swipes and ignores moves off the
// grid; SinglePath2Manager (8 columns, 6 rows) with buttons A to D, and a
// move off its grid starts it over too.

#include <array>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

/// What both grids share: the layout, the marker, the moves and the reset.
class SinglePathLevel : public AbstractLevelManager {
public:
    /// The values of a layout.
    enum TileType { NOT_LIT = 0, LIT = 1, LIT_AND_SPAWN = 9 };
    static constexpr int COLUMNS = 8;
    /// Seconds the build waits for the opening lines, and before the grid first shows its pattern.
    static constexpr float SHOW_DELAY_SECONDS = 1;
    static constexpr float SETTLE_SECONDS = 0.1f;

    /// A tile's place (x column, y row) or a step.
    struct Cell {
        int x = 0;
        int y = 0;
        bool operator==(const Cell&) const = default;
    };
    /// One step each way.
    static constexpr Cell UP{0, -1}, DOWN{0, 1}, LEFT{-1, 0}, RIGHT{1, 0};

    /// The marker's tile.
    Cell currentPos;
    /// The layout, row by row: tileConfig[y][x].
    std::vector<std::array<int, COLUMNS>> tileConfig;

    /// The tile at (x, y), or nullptr off the grid (or before the build).
    Collidable* TileAt(Cell cell) const;
    int Rows() const { return static_cast<int>(tileConfig.size()); }
    /// Lights the tiles the layout starts lit, darkens the rest and puts the marker on its start.
    void ResetGrid();
    /// Steps the marker by `step` (see the header comment).
    void Move(Cell step);

protected:
    SinglePathLevel(std::vector<std::array<int, COLUMNS>> layout, float removeDelaySeconds);

    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;
    /// What a level adds under the grid (its buttons), once the tiles are made.
    virtual void AddControls() {}
    /// A move that would leave the grid.
    virtual void OffGrid() = 0;
    /// Plays the reset sound and starts the grid over.
    void StartOver();

private:
    float removeDelaySeconds;
};

/// The first grid, 8 x 8, played with swipes anywhere on the screen.
class SinglePathManager final : public SinglePathLevel {
public:
    /// Shortest swipe that counts, in screen pixels.
    static constexpr float SWIPE_MIN_DISTANCE = 10;
    /// Seconds between the tiles going at the end.
    static constexpr float REMOVE_DELAY_SECONDS = 0.025f;

    SinglePathManager();

    /// The step of a swipe by `delta` screen pixels (y up): the board is read on its diagonals, so
    /// lower right steps +x, lower left +y, upper right -y and upper left -x.
    static Cell StepOfSwipe(engine::Vector2 delta);

protected:
    /// A swipe that begins once the grid takes moves steps the marker (a short one does nothing).
    void OnSwipe(engine::Vector2 from, engine::Vector2 to) override;
    /// Off the grid nothing happens.
    void OffGrid() override {}
};

/// The second grid, 8 columns x 6 rows, with buttons A (up), B (right), C (down) and D (left) under it.
class SinglePath2Manager final : public SinglePathLevel {
public:
    enum ButtonType { A = 0, B = 1, C = 2, D = 3 };
    static constexpr int BUTTON_START_X = 0;
    /// A button spans columns from ... from + BUTTON_SIZE.
    static constexpr int BUTTON_SIZE = 3;
    static constexpr int BUTTON_GAP = 1;
    static constexpr int BUTTON_FROM_Y = 12;
    static constexpr int BUTTON_TO_Y = 15;
    static constexpr float REMOVE_DELAY_SECONDS = 0.03f;

    SinglePath2Manager();
    /// The grid as it starts, row by row (the screenshot staging shows it too).
    static const std::vector<std::array<int, COLUMNS>>& Layout();

    /// The name (id and label) of button `type`: "A" ... "D".
    static std::string ButtonName(ButtonType type);
    /// The step of the button named `id`; (0, 0) for any other id.
    static Cell StepOfButton(const std::string& id);
    /// A press of a button moves the marker.
    void OnTap(Touchable& button) override;

protected:
    void AddControls() override;
    /// Off the grid is a wrong step too: the grid starts over.
    void OffGrid() override { StartOver(); }
    engine::Routine DestroyLevel() override;
};

}  // namespace game
