#pragma once
// The touch tiles levels: a grid of square tiles on the ground, all dark at
// first; touching tiles lights them, and the level is won when every tile is
// lit. Each level twists the rule:
// - TouchTiles1: a touched tile lights itself.
// - TouchTiles2: a touched tile lights the tile mirrored through the middle.
// - TouchTiles3: after a rehearsal that cannot be won, two lamps on the text
//   screen take turns; a touch while the wrong lamp burns darkens everything.
// - TouchTiles4: the tiles are paired at random; touching a dark tile lights
//   its partner, and touching that partner next lights the first one.
// A held finger presses again every time the tile's guard lets it through,
// except in the fourth level, where only a new touch counts.

#include <array>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class TouchTilesManager : public AbstractLevelManager {
public:
    /// Seconds the build waits after "ShowLevel".
    static constexpr float SHOW_DELAY_SECONDS = 1;
    /// Seconds between tiles going at the tear-down; each goes dark and flat at once.
    static constexpr float TILE_REMOVE_DELAY_SECONDS = 0.05f;
    static constexpr LevelWord FIRST_TILE_LIT{"FirstTileLit"};

    enum class Layout {
        /// 3 by 3 tiles of 3 by 3 cells from (1, 1), ids "x{fromX}y{fromY}".
        NineTiles,
        /// 4 by 4 tiles of 2 by 2 cells from (1, 1), ids "0".."15" in the order made.
        SixteenTiles,
    };

    /// The tiles of a layout, column by column (x outer, y inner).
    static std::vector<TileDef> LayoutTiles(Layout layout);
    /// True for the phases that press a tile: every one but Ended and Canceled.
    static bool Presses(TouchPhase phase) { return phase != TouchPhase::Ended && phase != TouchPhase::Canceled; }

protected:
    explicit TouchTilesManager(Layout layout) : layout(layout) {}

    /// Lays out the level's tiles, dark.
    void CreateTouchables();
    engine::Routine ShowLevel() override;
    /// The tiles go one by one, each dark and flat at once.
    engine::Routine DestroyLevel() override;

    const Layout layout;
};

/// A touched tile lights itself.
class TouchTiles1Manager final : public TouchTilesManager {
public:
    TouchTiles1Manager() : TouchTilesManager(Layout::NineTiles) {}
    static LevelWords Words() { return {.raises = {FIRST_TILE_LIT}}; }

    void OnTouch(Touchable& tile, int touchId, TouchPhase phase, PixelScript& pixel) override;
};

/// A touched tile lights its mirror image through the middle of the grid, not itself.
class TouchTiles2Manager final : public TouchTilesManager {
public:
    static constexpr int TILE_COUNT = 16;

    TouchTiles2Manager() : TouchTilesManager(Layout::SixteenTiles) {}
    static LevelWords Words() { return {.raises = {FIRST_TILE_LIT}}; }

    /// The id of the tile that tile `id` lights: 15 - id; empty for an id that is not a tile number.
    static std::string MirrorId(const std::string& id);
    void OnTouch(Touchable& tile, int touchId, TouchPhase phase, PixelScript& pixel) override;
};

/// Two lamps on the text screen take turns: a touch counts while the activate lamp burns, and a
/// touch while the deactivate lamp burns darkens every tile. A rehearsal comes first: the tiles
/// show for a while, light as usual but cannot win, vanish, and come back for the real game.
class TouchTiles3Manager final : public TouchTilesManager {
public:
    /// Seconds each lamp burns before they swap.
    static constexpr double TIME_BETWEEN_TOGGLE = 1.0;
    /// Seconds the rehearsal shows, and seconds the board stays empty after it.
    static constexpr float REHEARSAL_SECONDS = 5;
    static constexpr float PAUSE_SECONDS = 5;
    /// The lamps' lit colours: the text screen's own is too faint to play by.
    static constexpr engine::Color ACTIVATE_LAMP_COLOR{0.35f, 1, 0.45f, 1};
    static constexpr engine::Color DEACTIVATE_LAMP_COLOR{1, 0.3f, 0.25f, 1};

    /// The activate lamp burns: touches light tiles.
    bool isActivateLightOn = false;
    /// The lamps, set in the scene: pixels beside the text screen, level with its second row, the
    /// deactivate lamp on the left. Not on the screen itself, where a line that wraps runs into them.
    /// They show from the build on and stay, as the screens do, until the scene goes.
    engine::Ref<PixelScript> activateLight;
    engine::Ref<PixelScript> deactivateLight;

    TouchTiles3Manager() : TouchTilesManager(Layout::NineTiles) {}
    static void Reflect(engine::FieldList<TouchTiles3Manager>& f) {
        ReflectLevelBase(f);
        f("activateLight", &TouchTiles3Manager::activateLight)("deactivateLight", &TouchTiles3Manager::deactivateLight);
    }
    void CheckSetUp(const engine::SetUpCheck& check) override;

    void OnTouch(Touchable& tile, int touchId, TouchPhase phase, PixelScript& pixel) override;

protected:
    /// The rehearsal, the pause, then the real game (the level is built once it has begun).
    engine::Routine ShowLevel() override;
    /// The lamps swap every second until the win; then they rest as they are.
    engine::Routine Play() override;

private:
    /// Swaps the lamps now; each shows its new state at once, so what burns is the rule in force.
    void ToggleLamps();
};

/// The tiles are paired at random each time the board is built. Touching a dark tile lights its
/// partner; touching that partner next lights the first one. Any other touch darkens everything.
class TouchTiles4Manager final : public TouchTilesManager {
public:
    /// The pairs of tile ids, made anew at every build.
    std::vector<std::array<std::string, 2>> touchableIdPairs;
    /// The id of the tile that must be touched next; empty when none is awaited.
    std::string nextTouchableIdMustBe;

    TouchTiles4Manager() : TouchTilesManager(Layout::SixteenTiles) {}

    void OnTap(Touchable& tile) override;
    /// The tile paired with `tile`, or nullptr before the pairs are made.
    Touchable* GetPairedTouchable(const Touchable& tile) const;
    /// Darkens every tile and forgets the awaited one; the pairs stay.
    void Reset();

protected:
    engine::Routine ShowLevel() override;

private:
    void MakePairs();
    void WrongTouch();
};

}  // namespace game
