#pragma once
// Pan to edge: a lit 12 x 12 block in the middle of the ground and a dark
// one-cell border round it. The player pans the camera with a finger; each
// time the camera comes over a border cell, that tile lights. The whole border
// lit wins. The ground is cut into 16 bands each way across the camera's pan
// range: world z picks the column and world x the row, so the scene turns its
// ground to match (columns running away from the camera, rows left to right).
// One finger does it, so the scene order does not ask for two.
//
// The face and text screens and the backdrop's menu button and level label
// ride with the camera while it pans: the ground slides under them, and the
// character's lines and the way home stay in view at every pan position. They
// are back where they stood when the camera is home again or the level goes.

#include <optional>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/world/cameras/camera_pan_zoom.h"

namespace game {

class PanToEdgeManager : public AbstractLevelManager {
public:
    /// Opposite corners of the border, in ground cells.
    static constexpr engine::Vector2 TOP_LEFT{0, 0};
    static constexpr engine::Vector2 BOTTOM_RIGHT{15, 15};
    static constexpr int GRID_SIZE = 16;
    static constexpr int BORDER_TILES = 60;
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 11;
    /// How far (world units) the camera may go from home along x and z while the level runs.
    static constexpr float PAN_BOUND = 7;
    /// Seconds between the tiles going at the end.
    static constexpr float REMOVE_DELAY_SECONDS = 0.025f;

    /// A ground cell: x the column, y the row.
    struct Cell {
        int x = 0;
        int y = 0;
        bool operator==(const Cell&) const = default;
    };

    /// The pan rig that moves the main camera; the scene names it, else the main camera carries it.
    engine::Ref<CameraPanZoomPerspective> panZoomPerspective;

    static void Reflect(engine::FieldList<PanToEdgeManager>& f) {
        ReflectLevelBase(f);
        f("panZoomPerspective", &PanToEdgeManager::panZoomPerspective);
    }
    void CheckSetUp(const engine::SetUpCheck& check) override;

    /// The cell a camera at `position` is over, for a rig at home at `origin` that may go
    /// `boundX` and `boundZ` either way (see the header comment); positions at or past a bound
    /// fall in the edge band. None while either bound is not above 0 (the rig is not panning).
    static std::optional<Cell> CellOfCamera(engine::Vector3 position, engine::Vector3 origin, float boundX,
                                            float boundZ);
    /// CellOfCamera with the rig's own origin and bounds; none without a rig.
    std::optional<Cell> TranslateCameraPositionToGridPosition(engine::Vector3 cameraPosition) const;
    static bool IsBorder(Cell cell) {
        return cell.x == 0 || cell.y == 0 || cell.x == GRID_SIZE - 1 || cell.y == GRID_SIZE - 1;
    }
    /// The border tile of `cell`, or nullptr (inside the border, before the build, once removed).
    Collidable* BorderTileAt(Cell cell) const;
    /// The middle block, or nullptr.
    Collidable* MiddleBlock() const;

protected:
    void Start() override;
    void OnDestroy() override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    /// A pan lights the border tile under the camera; the whole border lit wins.
    void OnCameraPanned(engine::Vector3 position);
    /// Puts what rides with the camera at its home place moved by `offset`.
    void Carry(engine::Vector3 offset);
    /// What rides with the camera, and where it stood when the level started.
    struct Carried {
        engine::Ref<engine::GameObject> object;
        engine::Vector3 home;
    };
    std::vector<Carried> carried;
};

}  // namespace game
