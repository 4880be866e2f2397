#pragma once
// The gravity level: a source in the middle of the ground pulls a flying ball
// while the screen is touched, and four one-cell tiles lie around it, one on
// each side. The ball lights a tile by passing through it; all four lit wins.
// A barrier ends a try: the ball bursts, the lit tiles go dark, and 1 s later
// the ball is launched again from where it started.
//
// The ball waits, hidden and still, until the board is there: launched during
// the opening lines it would fly off before any barrier listens. While it is
// hidden (during a reset) it is kinematic, so nothing moves it, and barrier
// hits are not heard. Once the level is won, or its ball is gone, no barrier
// resets anything; the level stops listening to the barriers when it is torn
// down or destroyed.

#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/world/actors/gravity.h"
#include "game/world/actors/zones.h"

namespace game {

class GravityTilesManager final : public AbstractLevelManager {
public:
    static constexpr float SHOW_DELAY_SECONDS = 0.1f;
    static constexpr float SOURCE_GROW_SECONDS = 0.5f;
    static constexpr float RELAUNCH_DELAY_SECONDS = 1;
    static constexpr float SHRINK_SECONDS = 0.5f;
    /// Translucent until lit.
    static constexpr engine::Color TILE_DARK{0.3f, 0.3f, 0.3f, 0.3f};

    std::vector<engine::Ref<Barrier>> barriers;
    engine::Prefab ballExplosionTemplate;
    engine::Ref<GravityTarget> gravityTarget;
    engine::Ref<GravitySource> gravitySource;
    /// Where the ball was when the level object was enabled; every launch starts there.
    engine::Vector3 startPos{};

    static void Reflect(engine::FieldList<GravityTilesManager>& f) {
        ReflectLevelBase(f);
        f("barriers", &GravityTilesManager::barriers)("ballExplosionTemplate",
                                                       &GravityTilesManager::ballExplosionTemplate)(
            "gravityTarget", &GravityTilesManager::gravityTarget)("gravitySource", &GravityTilesManager::gravitySource);
    }

    void CheckSetUp(const engine::SetUpCheck& check) override;

    /// The four tiles' cells, in the order they are made (ids "0" to "3").
    static constexpr int TILE_CELLS[4][2] = {{7, 14}, {7, 1}, {14, 7}, {1, 7}};

    /// A barrier was entered: the try ends (not while the ball is away, nor once won).
    void OnBarrierHit(Barrier& barrier);
    /// Any body passing a tile lights it; all four lit wins.
    void OnLampHit(Collidable& tile, PixelScript& pixel, engine::GameObject& by) override;
    /// Routine: lit tiles dark, the ball away, 1 s, the ball launched again from its start.
    engine::Routine ResetLevel();
    /// The ball bursts where it is and waits at its start, hidden and still.
    void DestroyGravityTarget();
    /// The ball, shown and free, pushed off from its start.
    void LaunchGravityTarget();
    /// Whether the ball is away (hidden between a try and the next launch, or not yet launched).
    bool IsTargetAway() const { return isTargetAway; }

protected:
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    void HideTarget();

    /// The barriers are heard from the build until the tear-down.
    std::vector<Subscription> barrierHits;
    bool isTargetAway = false;
};

}  // namespace game
