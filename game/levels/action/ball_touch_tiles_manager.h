#pragma once
// The ball touch tiles levels: the ground is covered with dark tiles, the
// player pushes a ball over them, every tile the ball touches lights up, and
// the level is won when every tile is lit. A ball that rolls off the ground
// falls into the out-of-bounds zone, bursts and is put back at its start.
// The three levels are one design; they differ in the ground (the full grid
// in 4 by 4 tiles, or a custom ground of one-pixel tiles), in the tile count
// that makes the character speak, in where the ball starts, and in whether a
// lost ball darkens some tiles again.
//
// Lifetime: the ball, the tiles and the zone are held through engine::Ref.
// The zone is destroyed at the win, before the tear-down unsubscribes from
// it, so the tear-down skips a zone that is gone.

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/level_registry.h"
#include "game/screen/pixel_script.h"
#include "game/screen/screen_script.h"  // complete types for the level base's fields
#include "game/screen/type_text.h"
#include "game/world/actors/custom_ground_manager.h"
#include "game/world/actors/zones.h"
#include "game/world/collidable.h"
#include "game/world/ground_manager.h"

namespace game {

class BallTouchTilesManager : public AbstractLevelManager {
public:
    /// Seconds after "ShowLevel" before the tiles and the ball come.
    static constexpr float SHOW_DELAY_SECONDS = 1;
    /// Seconds between tiles going at the tear-down.
    static constexpr float DESTROY_TILE_DELAY_SECONDS = 0.05f;
    /// Tag of the player's ball: only it is brought back from out of bounds.
    static constexpr const char* BALL_TAG = "Ball";
    static constexpr engine::Color TILE_OFF_COLOR{0.3f, 0.3f, 0.3f, 1};
    static constexpr engine::Color TILE_ON_COLOR{1, 1, 1, 1};

    engine::Ref<OutOfBounds> outOfBounds;
    /// The ball: a rolling body tagged "Ball" that the player pushes.
    engine::Prefab ballTemplate;
    /// Left where a ball is removed.
    engine::Prefab ballExplosionTemplate;

    /// Every tile, in creation order.
    std::vector<engine::Ref<Collidable>> collidables;
    /// The win rule has been met and LevelComplete raised.
    bool isComplete = false;
    /// The count trigger ("ThirdTileLit" or "NinthTileLit") has been raised.
    bool hasRaisedThirdTileLit = false;
    /// The ball in play; empty before the first spawn, between a loss and the new ball, and after the end.
    engine::Ref<engine::GameObject> ball;

    /// Subscribed to every tile: any body touching a tile lights it, then the count and the win are checked.
    void CollidableCollided(Collidable& collidable, PixelScript& pixel, engine::GameObject& collidedWith);
    /// Subscribed to the out-of-bounds zone: a lost ball bursts and a new one is made.
    void OnGoneOutOfBounds(engine::GameObject& collidedWith);
    /// The win rule: every tile lit (none of its pixels Off or TurningOff).
    bool CheckLevelComplete() const;
    /// Tiles lit now.
    int CountLitTiles() const;
    /// Routine: a burst where the ball is, the ball removed, one frame; nothing without a ball.
    engine::Routine DestroyBall();
    /// Routine: the ball removed (with its burst) and a fresh one made at the start.
    engine::Routine RespawnBall();

    /// Where a new ball is made.
    virtual engine::Vector3 BallStart() const = 0;
    /// The parameter of the count trigger and the lit-tile count that raises it.
    const std::string& CountTriggerWord() const { return countTriggerWord; }
    int CountTriggerTiles() const { return countTriggerTiles; }

protected:
    BallTouchTilesManager(int countTriggerTiles, std::string countTriggerWord);

    template <class T>
    static void ReflectBallTouchTiles(engine::FieldList<T>& f) {
        ReflectLevelBase(f);
        f("groundManager", &T::groundManager)("outOfBounds", &T::outOfBounds)("ballTemplate", &T::ballTemplate)(
            "ballExplosionTemplate", &T::ballExplosionTemplate);
    }

    void Start() override;
    void OnDestroy() override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

    /// Makes the level's tiles (dark), each through AddTile.
    virtual void BuildTiles() = 0;
    /// Switches a tile's pixel off through the level's ground.
    virtual void TurnPixelOff(PixelScript& pixel) = 0;
    /// The reset routine: RespawnBall, or more.
    virtual engine::Routine ResetBall() { return RespawnBall(); }

    /// Subscribes to a new tile and appends it to `collidables`.
    void AddTile(Collidable& tile);
    /// The tile options of every ball level: grey when dark, white when lit.
    static CollidableOptions TileOptions();

private:
    void Unsubscribe();

    int countTriggerTiles;
    std::string countTriggerWord;
};

/// The first ball level: the full 16 by 16 grid in sixteen 4 by 4 tiles.
class BallTouchTiles1Manager final : public BallTouchTilesManager {
public:
    static constexpr int TILE_SIZE = 4;
    static constexpr int GRID_SIZE = 16;

    engine::Ref<GroundManager> groundManager;

    BallTouchTiles1Manager();
    static void Reflect(engine::FieldList<BallTouchTiles1Manager>& f) { ReflectBallTouchTiles(f); }
    static LevelWords Words() { return {{"ThirdTileLit"}, {}, true}; }

    engine::Vector3 BallStart() const override { return {1, 7, 2}; }

protected:
    void BuildTiles() override;
    void TurnPixelOff(PixelScript& pixel) override;
};

/// The second ball level: one tile per pixel of a custom ground.
class BallTouchTiles2Manager final : public BallTouchTilesManager {
public:
    engine::Ref<CustomGroundManager> groundManager;

    BallTouchTiles2Manager();
    static void Reflect(engine::FieldList<BallTouchTiles2Manager>& f) { ReflectBallTouchTiles(f); }
    static LevelWords Words() { return {{"NinthTileLit"}, {}, true}; }

    engine::Vector3 BallStart() const override { return {1, 15, 2}; }

protected:
    void BuildTiles() override;
    void TurnPixelOff(PixelScript& pixel) override;
};

/// The third ball level: as the second, with the ball starting at a marker and some tiles
/// going dark again whenever the ball is lost.
class BallTouchTiles3Manager final : public BallTouchTilesManager {
public:
    engine::Ref<CustomGroundManager> groundManager;
    /// Marks where the ball starts (its x and z; the ball comes from height 1).
    engine::Ref<engine::GameObject> startAt;
    /// Pixels whose tiles go dark again at every reset.
    std::vector<engine::Ref<PixelScript>> tilesToReset;

    BallTouchTiles3Manager();
    static void Reflect(engine::FieldList<BallTouchTiles3Manager>& f) {
        ReflectBallTouchTiles(f);
        f("startAt", &BallTouchTiles3Manager::startAt)("tilesToReset", &BallTouchTiles3Manager::tilesToReset);
    }
    static LevelWords Words() { return {{"NinthTileLit"}, {}, true}; }

    engine::Vector3 BallStart() const override;
    /// Routine: RespawnBall, then every tile of `tilesToReset` goes dark.
    engine::Routine Reset();

protected:
    void BuildTiles() override;
    void TurnPixelOff(PixelScript& pixel) override;
    engine::Routine ResetBall() override { return Reset(); }
};

}  // namespace game
