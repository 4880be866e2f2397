#pragma once
// The lights-on levels: a small board of square tiles on the ground, where
// touching a tile switches it and its four direct neighbours between lit and
// dark, and the level is won when every tile is lit. A reset button puts the
// board back to its starting pattern. LightsOn1Manager and LightsOn2Manager
// are one design; they differ in the starting board, in whether a failed win
// check names the dark tile in the log, and in how fast the board goes away.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class LightsOnManager : public AbstractLevelManager {
public:
    static constexpr int WIDTH = 3;
    static constexpr int HEIGHT = 3;
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 7;
    /// Seconds after "DestroyLevel" before the board goes.
    static constexpr float DESTROY_DELAY_SECONDS = 2;
    /// Seconds between tiles going, on boards that go one by one.
    static constexpr float DESTROY_TILE_DELAY_SECONDS = 0.1f;
    /// Font size of the reset button's label.
    static constexpr int RESET_FONT_SIZE = 9;
    static constexpr LevelWord FIRST_TILE_LIT{"FirstTileLit"};
    static constexpr const char* RESET_BUTTON_ID = "resetButton";
    /// Cell codes of a layout.
    static constexpr const char* NO_TILE = "";
    static constexpr const char* STARTS_DARK = "O";
    static constexpr const char* STARTS_LIT = "X";

    /// A tile's cell on the board.
    struct TouchablePosition {
        int x = 0;
        int y = 0;
        bool operator==(const TouchablePosition&) const = default;
    };
    /// Cell codes indexed [x][y]: "" no tile, "O" starts dark, "X" starts lit.
    using Layout = std::array<std::array<std::string, HEIGHT>, WIDTH>;

    /// The tile of each cell, indexed [x][y]; empty where the layout has none (and before the build).
    std::array<std::array<engine::Ref<Touchable>, HEIGHT>, WIDTH> touchables{};
    /// The board's layout, indexed [x][y]; set by each level's constructor.
    Layout touchableDefinitions{};

    /// The words both boards raise: "FirstTileLit" and LevelComplete.
    static LevelWords Words() { return {.raises = {FIRST_TILE_LIT}}; }
    /// A layout from rows listed top (y = 0) to bottom, each row's cells by x.
    static Layout LayoutFromRows(const std::array<std::array<const char*, WIDTH>, HEIGHT>& rows);
    /// The id of the tile at (x, y): "x,y".
    static std::string TouchableId(int x, int y);
    /// The cell named by a tile id "x,y"; nothing when the id is not of that form.
    static std::optional<TouchablePosition> ParseTouchableId(const std::string& id);
    /// Where a tile of cell (x, y) lies on the ground: its two corner cells, both inclusive.
    struct GroundRect {
        int fromX, fromY, toX, toY;
    };
    static GroundRect TouchableRect(int x, int y) { return {4 * x + 2, 4 * y + 1, 4 * x + 3, 4 * y + 2}; }

    /// A tap on a tile toggles it and its neighbours; a tap on the reset button resets the board.
    void OnTap(Touchable& touchable) override;
    /// Tiles still switch after the win (nothing more is raised): the board is the player's toy.
    bool HearsPlayAfterWin() const override { return true; }
    /// Lights the "X" tiles and darkens the rest; the level's flags stay as they are.
    void ResetLevel();
    /// Toggles the tile, then its neighbours left, right, above and below.
    void ToggleTouchableLightAndAdjacent(Touchable& touchable);
    /// Switches a tile on when any of its pixels is dark, else off; nothing for no tile.
    void ToggleSingleTouchableLight(Touchable* touchable);
    /// Toggles the tiles at (x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1), skipping empty cells.
    void ToggleAdjacentTo(Touchable& touchable);
    /// The tile at a cell, or nullptr off the board, on an empty cell or before the build.
    Touchable* GetTouchableAt(int x, int y) const;
    /// The cell of a tile made by this level. Throws std::invalid_argument for an id that names none.
    static TouchablePosition GetTouchablePosition(const Touchable& touchable);
    /// Columns of the board (3).
    int GetWidth() const { return WIDTH; }
    /// Rows of the board (3).
    int GetHeight() const { return HEIGHT; }
    /// The win rule: every tile lit (none of its pixels Off or TurningOff).
    bool CheckLevelComplete();

protected:
    /// `logsTileNotOn`: a failed win check logs the first dark tile's id.
    /// `destroysTileByTile`: the board goes one tile every 0.1 s rather than all at once.
    LightsOnManager(Layout layout, bool logsTileNotOn, bool destroysTileByTile);

    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    bool logsTileNotOn;
    bool destroysTileByTile;
};

/// The first board: a plus of five tiles, the centre dark and its four arms lit.
class LightsOn1Manager final : public LightsOnManager {
public:
    LightsOn1Manager();
};

/// The second board: a full 3 by 3 square, all dark.
class LightsOn2Manager final : public LightsOnManager {
public:
    LightsOn2Manager();
};

}  // namespace game
