#pragma once
// Rotation: a barrel stands on the middle of the ground and a finger dragged
// round it turns it. The turning fills a counter at twice the barrel's pace;
// the ground's rows light one after another as the counter fills and go dark
// again when the barrel is turned back. Counter-clockwise, as the player sees
// the screen, fills it: two and a half turns light every row and win.
// One finger does it, so the scene order does not ask for two.

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class RotationManager : public AbstractLevelManager {
public:
    static constexpr float NUM_ROTATIONS_REQUIRED = 5;
    /// The counter's full value in degrees.
    static constexpr float MAX_DEGREES = NUM_ROTATIONS_REQUIRED * 360;
    static constexpr int GRID_SIZE = 16;
    /// The four cells under the barrel, in both directions: always lit.
    static constexpr int BASE_FROM = 6;
    static constexpr int BASE_TO = 7;
    /// Seconds the build waits for the opening lines, and the barrel takes to grow or shrink.
    static constexpr float SHOW_DELAY_SECONDS = 1;
    static constexpr float BARREL_SCALE_SECONDS = 0.5f;
    /// Seconds the lit board stays before it goes.
    static constexpr float DESTROY_DELAY_SECONDS = 1.5f;

    /// The barrel, with a ScaleAnimation; set in the scene.
    engine::Ref<engine::GameObject> barrel;
    /// The barrel on the screen (pixels, z the depth), taken when the board is built.
    engine::Vector3 barrelPosition{};
    /// The finger's screen position on the frame before; zero while no drag is under way.
    engine::Vector3 lastTouchPosition{};
    /// The counter, 0 ... MAX_DEGREES.
    float degreesRotated = 0;

    static void Reflect(engine::FieldList<RotationManager>& f) {
        ReflectLevelBase(f);
        f("barrel", &RotationManager::barrel);
    }
    void CheckSetUp(const engine::SetUpCheck& check) override;

    /// Degrees that turn `from` into `to` about the screen point `centre`, all in screen pixels:
    /// positive counter-clockwise on the screen (y up), -180 ... 180, 0 when either is on the centre.
    static float TurnAngle(engine::Vector2 centre, engine::Vector2 from, engine::Vector2 to);
    /// How far up the board the light reaches for a counter of `degrees`: row y is lit when the
    /// result is above y; a full counter gives 16.
    static float LitRows(float degrees);
    /// The tile of cell (x, y), or nullptr before the build or once removed.
    Collidable* TileAt(int x, int y) const;
    /// Turns the barrel by `degrees` (see TurnAngle), moves the counter by twice that and relights.
    void Turn(float degrees);

protected:
    void Start() override;
    /// A finger dragged round the barrel turns it; one that comes down only marks its place.
    void OnScreenTouch(const TouchAdapter& touch) override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    /// Lights the rows the counter reaches, darkens the others; the full counter wins.
    void HighlightTiles();
};

}  // namespace game
