#pragma once
// What a level lays out on the ground, written as small definitions with
// designated initialisers, every field with a default:
//
//   AddTile({.id = "3,1", .cells = {2, 1, 3, 2}, .colors = GREY_AND_WHITE});
//   AddButton({.id = "reset", .label = "reset", .cells = {4, 13, 11, 14}, .sound = Audio().sfxResetLevel});
//   AddLamp({.id = TileId(x, y), .cells = OneCell(x, y), .sound = engine::SoundClip{}});
//
// A field left unset keeps what the scene or the template gave: a tile whose
// colours are not given shows its pixels' own. The level board (LevelBoard)
// makes them through the ground's factory, owns them, hears their touches and
// removes them at the tear-down.

#include <optional>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace game {

class PixelScript;

/// A rectangle of ground cells, both corners inclusive: x is the column, y the row (0 at the top).
struct CellRect {
    int fromX = 0;
    int fromY = 0;
    int toX = 0;
    int toY = 0;

    /// The square of `side` cells whose top-left cell is (x, y).
    static constexpr CellRect Square(int x, int y, int side) { return {x, y, x + side - 1, y + side - 1}; }
};

/// The one cell (x, y), or the cell of a ground pixel.
constexpr CellRect OneCell(int x, int y) { return {x, y, x, y}; }
CellRect OneCell(const PixelScript& pixel);

/// The id most levels give the tile of cell or grid place (x, y): "x{x}y{y}".
std::string TileId(int x, int y);

/// A tile's dark and lit colours; either left unset keeps the pixels' own.
struct TileColors {
    std::optional<engine::Color> off{};
    std::optional<engine::Color> on{};
};

/// The colours most puzzles are drawn in: dark grey, lit white.
inline constexpr engine::Color TILE_OFF_COLOR{0.3f, 0.3f, 0.3f, 1};
inline constexpr engine::Color TILE_ON_COLOR{1, 1, 1, 1};
inline constexpr TileColors GREY_AND_WHITE{TILE_OFF_COLOR, TILE_ON_COLOR};

/// A touchable tile.
struct TileDef {
    /// The level's name for the tile (its Touchable::id).
    std::string id{};
    CellRect cells{};
    /// Unset keeps the pixels' own colours.
    TileColors colors{};
    /// The sound of a press; an empty clip is silence; unset takes the light-on sound.
    std::optional<engine::SoundClip> sound{};
    /// True leaves the pixels shrunk for the level to grow; false grows them over 0.5 s.
    bool isScaledManually = false;
    /// Widens every pixel's collider across the floor by this factor.
    float colliderScaleMultiplier = 2;
    /// What the tile is made from; empty takes the ground's touchable template.
    engine::Prefab tileTemplate{};
};

/// A button: a touchable tile with a label that sinks when pressed.
struct ButtonDef {
    std::string id{};
    std::string label{};
    CellRect cells{};
    /// The dark colour of its pixels; unset keeps the ground's.
    std::optional<engine::Color> color{};
    /// The sound of a press; an empty clip is silence; unset takes the button click.
    std::optional<engine::SoundClip> sound{};
    /// The label's size in font points; unset keeps the template's.
    std::optional<int> fontSize{};
};

/// A lamp: a collidable tile that lights when the level says so or when a body runs over it.
struct LampDef {
    std::string id{};
    CellRect cells{};
    /// Unset keeps the pixels' own colours.
    TileColors colors{};
    /// Only the rectangle's border cells.
    bool isOutline = false;
    /// Bodies pass through its pixels (sensors) instead of resting on them.
    bool isTrigger = false;
    /// The sound of lighting up; an empty clip is silence; unset takes the light-on sound.
    std::optional<engine::SoundClip> sound{};
    bool isScaledManually = false;
    /// A free label for sorting lamps into groups (Collidable::tag).
    std::string tag{};
    /// What the lamp is made from; empty takes the ground's collidable template.
    engine::Prefab tileTemplate{};
};

}  // namespace game
