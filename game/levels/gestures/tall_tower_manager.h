#pragma once
// Tall tower: a very tall tower stands in the middle of the ground, ringed by
// eight tiles that always shine. Dragging a finger down anywhere on the screen
// pushes the tower down, dragging up pulls it back; a drag over half the
// screen's height covers its whole height. Pushed all the way down it lights
// up, and that wins.
//
// A drag is measured from where the finger was a frame before: a finger that
// comes down moves nothing until it moves again. Only the first finger down
// drags; other fingers move nothing, and when the first lifts the next one
// drags on from its own place. Before the tower stands,
// drags move nothing, but where the finger is is still followed, so the first
// drag after the build does not jump.

#include <optional>
#include <vector>

#include "engine/core/fields.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/pixel_tower.h"

namespace game {

class TallTowerManager : public AbstractLevelManager {
public:
    /// The tower's ground cells (2 x 2).
    static constexpr int FROM_X = 7, FROM_Y = 9, TO_X = 8, TO_Y = 10;
    /// The tower's height (its pixels' height scale) at the start, and the height that wins.
    static constexpr float START_Y_SCALE = 25;
    static constexpr float TARGET_Y_SCALE = 0.25f;
    static constexpr float Y_SCALE_DIFF = START_Y_SCALE - TARGET_Y_SCALE;
    /// Width and depth of the tower's pixels.
    static constexpr float DEFAULT_FLAT_SCALE = 0.5f;
    /// How tall (world units) the tower is drawn at its full height: as tall as it can stand in the
    /// middle of the ground without reaching into the text screen above it. Lower heights are drawn
    /// in proportion, down to the floor's own height at TARGET_Y_SCALE.
    static constexpr float SHOWN_START_HEIGHT = 6;
    /// The share of the screen's height, in percent, that a drag covers to move the tower all the way.
    static constexpr float SCREEN_HEIGHT_PERCENT_FOR_FULL_Y_SCALE = 50;
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 1;
    /// Seconds before each ring tile goes at the end.
    static constexpr float REMOVE_DELAY_SECONDS = 0.2f;
    static constexpr int RING_COUNT = 8;

    /// Where the touch was a frame ago (screen pixels, up); empty when nothing touched the screen
    /// or the finger read is another one than a frame ago.
    std::optional<float> lastTouchY;
    /// The finger that drags: its input finger id, or MOUSE_FINGER; empty when nothing touches.
    std::optional<int> dragFinger;
    /// dragFinger for the mouse, which stands in when no finger is down.
    static constexpr int MOUSE_FINGER = -1;
    /// Screen pixels a drag covers to move the tower through its whole height; fixed at the build.
    float screenPixelsForFullYScale = 0;

    /// The ring tile `index` (0 .. 7) in the order they are made.
    static CellRect RingCells(int index);
    /// The tower, or nullptr before the build and once removed.
    Collidable* Tower() const;
    /// The ring tiles that are still there, in the order made.
    std::vector<Collidable*> Ring() const;
    /// The tower's height now (TARGET_Y_SCALE .. START_Y_SCALE); 0 without a tower.
    float Height() const;
    /// Sets the tower's height to `height` (clamped to TARGET_Y_SCALE .. START_Y_SCALE): every tower
    /// pixel DEFAULT_FLAT_SCALE wide and deep and ShownHeight(height) tall, standing on the floor.
    void ScaleTowerTo(float height);
    /// How tall the tower's pixels are drawn at `height`.
    static float ShownHeight(float height) {
        return TARGET_Y_SCALE + (height - TARGET_Y_SCALE) * (SHOWN_START_HEIGHT - TARGET_Y_SCALE) / Y_SCALE_DIFF;
    }

protected:
    void Start() override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    /// Routine, every frame from the scene's first until the win: the finger read drags the tower.
    engine::Routine FollowTheFinger();
    /// One frame's drag by the touch read now.
    void Drag(const TouchAdapter& touch);
    /// The tower's pixels, standing on the floor.
    PixelTower towerPixels;
    float height = 0;
};

}  // namespace game
