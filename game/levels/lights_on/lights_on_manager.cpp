/*
 * Runs a board of tiles in which a tap flips a tile and its direct neighbours until all are lit.
 * ShowLevel makes a tile for each used cell of touchableDefinitions and keeps it in touchables,
 * then ResetLevel gives it its starting light. OnTap finds the neighbours by parsing the tile's id
 * back into a cell, so the ids TouchableId writes and ParseTouchableId reads must keep the same
 * form. Lit or dark is not stored here: it is asked of the tile's pixels each time.
 */
#include "game/levels/lights_on/lights_on_manager.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"

namespace game {

namespace {

constexpr const char* RESET_BUTTON_TEXT = "reset";
// Corner cells, both inclusive. Rows 13 and 14 lie below the board, whose last tile row ends at y
// = 4 * 2 + 2 = 10.
constexpr CellRect RESET_CELLS{4, 13, 11, 14};

// The whole text must be a number: "12" gives 12, while "", "x" and "1a" give nothing. A minus
// sign is accepted.
std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

LightsOnManager::LightsOnManager(Layout layout, bool logsTileNotOn, bool destroysTileByTile)
    : touchableDefinitions(std::move(layout)), logsTileNotOn(logsTileNotOn), destroysTileByTile(destroysTileByTile) {}

// Rows are written as seen, [y][x], but stored as [x][y]: the code at rows[0][1] lands in
// layout[1][0].
LightsOnManager::Layout LightsOnManager::LayoutFromRows(
    const std::array<std::array<const char*, WIDTH>, HEIGHT>& rows) {
    Layout layout;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) layout[x][y] = rows[y][x];
    return layout;
}

std::string LightsOnManager::TouchableId(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// Checks the form only, not the board's range: "7,9" gives the cell (7, 9), which GetTouchableAt
// then answers with nullptr. "1,2,3" fails, since "2,3" after the first comma is no number.
std::optional<LightsOnManager::TouchablePosition> LightsOnManager::ParseTouchableId(const std::string& id) {
    const size_t comma = id.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto x = ParseInt(std::string_view(id).substr(0, comma));
    const auto y = ParseInt(std::string_view(id).substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return TouchablePosition{*x, *y};
}

LightsOnManager::TouchablePosition LightsOnManager::GetTouchablePosition(const Touchable& touchable) {
    if (auto position = ParseTouchableId(touchable.id)) return *position;
    throw std::invalid_argument("lights-on tile id \"" + touchable.id + "\" is not of the form x,y");
}

Touchable* LightsOnManager::GetTouchableAt(int x, int y) const {
    // Neighbours of edge tiles fall outside the arrays, so this test must come before the
    // indexing.
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return nullptr;
    return touchables[x][y].Get();
}

// ---- building and tearing down ----

engine::Routine LightsOnManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    touchables = {};
    for (int x = 0; x < WIDTH; ++x)
        for (int y = 0; y < HEIGHT; ++y) {
            if (touchableDefinitions[x][y] == NO_TILE) continue;
            // Each tile is 2 by 2 ground cells at a pitch of 4, leaving gaps of two: cell (1, 1)
            // covers x 6..7 and y 5..6.
            const GroundRect r = TouchableRect(x, y);
            // Made dark; the reset below lights the tiles that start lit.
            touchables[x][y] = AddTile({.id = TouchableId(x, y), .cells = {r.fromX, r.fromY, r.toX, r.toY}, .colors = GREY_AND_WHITE});
        }
    AddButton({.id = RESET_BUTTON_ID,
               .label = RESET_BUTTON_TEXT,
               .cells = RESET_CELLS,
               .sound = Audio().sfxResetLevel,
               .fontSize = RESET_FONT_SIZE});
    // Must follow the tile loop, as ResetLevel skips cells that have no tile yet.
    ResetLevel();
}

engine::Routine LightsOnManager::DestroyLevel() {
    co_await engine::WaitForSeconds{DESTROY_DELAY_SECONDS};
    // Walks a copy of the list, so removals and waits inside the loop cannot disturb the
    // iteration. On a board that goes tile by tile the wait comes before each tile, the first
    // included: five tiles take about 0.5 s after the opening delay.
    for (const auto& tile : std::vector(Tiles())) {
        if (destroysTileByTile) co_await engine::WaitForSeconds{DESTROY_TILE_DELAY_SECONDS};
        if (Touchable* t = tile.Get()) Remove(*t);
    }
    // The reset button goes with the last tile.
    co_await RemoveAll(0);
}

// ---- play ----

void LightsOnManager::OnTap(Touchable& touchable) {
    // Must be tested first: the reset id has no comma, so treating the button as a tile would make
    // GetTouchablePosition throw. Returning here also skips the press sound, the word and the win
    // check.
    if (touchable.id == RESET_BUTTON_ID) {
        ResetLevel();
        return;
    }
    Audio().PlaySfx(Audio().sfxButtonPress);
    ToggleTouchableLightAndAdjacent(touchable);
    // Whatever the board shows now: the script only wants to know that the player has begun.
    RaiseOnce(FIRST_TILE_LIT);
    // Taps are still heard after the win, so IsComplete stops a board lit a second time from
    // completing again.
    if (!IsComplete() && CheckLevelComplete()) Complete();
}

void LightsOnManager::ResetLevel() {
    for (int x = 0; x < WIDTH; ++x)
        for (int y = 0; y < HEIGHT; ++y)
            if (Touchable* tile = GetTouchableAt(x, y))
                SetTouchableLightState(*tile, touchableDefinitions[x][y] == STARTS_LIT);
}

void LightsOnManager::ToggleTouchableLightAndAdjacent(Touchable& touchable) {
    ToggleSingleTouchableLight(&touchable);
    ToggleAdjacentTo(touchable);
}

void LightsOnManager::ToggleSingleTouchableLight(Touchable* touchable) {
    if (!touchable) return;
    // A tile counts as lit when none of its pixels is dark, so one just switched on counts at once.
    SetTouchableLightState(*touchable, !touchable->ArePixelsOn());
}

// Diagonals are left alone. A tap at (0, 0) reaches (1, 0) and (0, 1) here, as the cells at -1
// give nullptr.
void LightsOnManager::ToggleAdjacentTo(Touchable& touchable) {
    const TouchablePosition p = GetTouchablePosition(touchable);
    ToggleSingleTouchableLight(GetTouchableAt(p.x - 1, p.y));
    ToggleSingleTouchableLight(GetTouchableAt(p.x + 1, p.y));
    ToggleSingleTouchableLight(GetTouchableAt(p.x, p.y - 1));
    ToggleSingleTouchableLight(GetTouchableAt(p.x, p.y + 1));
}

bool LightsOnManager::CheckLevelComplete() {
    for (int x = 0; x < WIDTH; ++x)
        for (int y = 0; y < HEIGHT; ++y) {
            if (touchableDefinitions[x][y] == NO_TILE) continue;
            const Touchable* tile = GetTouchableAt(x, y);
            // A cell that should have a tile but has none counts as not lit, so the board cannot
            // be won before it is built.
            if (tile && tile->ArePixelsOn()) continue;
            if (logsTileNotOn) engine::Log::Info((tile ? tile->id : TouchableId(x, y)) + "is not on", "lights_on");
            return false;
        }
    return true;
}

// ---- the two boards ----

LightsOn1Manager::LightsOn1Manager()
    : LightsOnManager(LayoutFromRows({{{NO_TILE, STARTS_LIT, NO_TILE},
                                       {STARTS_LIT, STARTS_DARK, STARTS_LIT},
                                       {NO_TILE, STARTS_LIT, NO_TILE}}}),
                      true, true) {}

// With both flags false, a failed win check logs nothing and the nine tiles are removed without
// waits between them.
LightsOn2Manager::LightsOn2Manager()
    : LightsOnManager(LayoutFromRows({{{STARTS_DARK, STARTS_DARK, STARTS_DARK},
                                       {STARTS_DARK, STARTS_DARK, STARTS_DARK},
                                       {STARTS_DARK, STARTS_DARK, STARTS_DARK}}}),
                      false, false) {}

}  // namespace game
