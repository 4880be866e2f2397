#pragma once
// The moving finger tiles level: four large tiles that cannot be seen. They
// grow out of the floor only while one finger keeps moving on the screen, and
// shrink away when that finger rests or lifts. That finger cannot light them
// (its touches never reach the tiles): a second finger must tap them while the
// first keeps moving. All four lit wins. With a mouse, the right button held
// and wiggled is the moving finger and left clicks are the second one; the
// script opens with lines of its own for a mouse.

#include <optional>
#include <span>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "game/core/touch_adapter.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class TouchTiles7Manager final : public AbstractLevelManager {
public:
    /// How often the moving finger is looked at.
    static constexpr double REGISTER_MOVE_EVERY_X_SECONDS = 0.25;
    static constexpr float SHOW_DELAY_SECONDS = 1;
    static constexpr float SCALE_SECONDS = 0.5f;
    static constexpr float TILE_REMOVE_DELAY_SECONDS = 0.05f;
    static constexpr LevelWord FIRST_TILE_LIT{"FirstTileLit"};

    /// The input id of the finger that shows the tiles, if any.
    std::optional<int> touchIdOfMovingFinger;
    /// That finger's screen position when last looked at, and when that was.
    engine::Vector3 lastMovingFingerPosition{};
    double lastMovingRecordedAt = 0;

    static LevelWords Words() { return {.raises = {FIRST_TILE_LIT, PLAYED_WITH_MOUSE}}; }

    /// Every touch of the frame, before the ground routes them: the moving finger's are kept from the tiles.
    void OnScreenTouched(std::span<TouchAdapter> touches);
    void OnTouch(Touchable& tile, int touchId, TouchPhase phase, PixelScript& pixel) override;
    /// The tiles grow (or shrink) over half a second.
    void MakeTilesVisible(bool isVisible);

protected:
    void Start() override;
    bool HasMouseOpening() const override { return true; }
    engine::Routine ShowLevel() override;
    /// Until the win: a moving finger the platform dropped without an end lets go all the same.
    engine::Routine Play() override;
    engine::Routine DestroyLevel() override;

private:
    void RegisterMovingFinger(const TouchAdapter& touch, bool isStartMoving);
    /// The moving finger is gone: the tiles shrink.
    void ReleaseMovingFinger(const std::string& logLine);
    /// Whether the moving finger is still among the frame's touches.
    bool IsMovingFingerDown() const;
};

}  // namespace game
