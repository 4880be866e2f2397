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
// Lifetime: the ball and the tiles are held through engine::Ref; the zone
// below the ground is the kit's, removed at the win.

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/levels/action/level_ball.h"

namespace game {

class BallTouchTilesManager : public AbstractLevelManager, public LevelBall {
public:
    /// Seconds after "ShowLevel" before the tiles and the ball come.
    static constexpr float SHOW_DELAY_SECONDS = 1;
    /// Seconds between tiles going at the tear-down.
    static constexpr float DESTROY_TILE_DELAY_SECONDS = 0.05f;
    static constexpr LevelWord THIRD_TILE_LIT{"ThirdTileLit"};
    static constexpr LevelWord NINTH_TILE_LIT{"NinthTileLit"};
    /// Where the first two levels drop their ball, over the far half of the ground: low enough that
    /// it never falls through the text screen above (from higher up it would cross both screens).
    static constexpr engine::Vector3 BALL_DROP_START{1, 2.5f, 2};

    /// A lost ball (only the ball is brought back from out of bounds) bursts and a new one is made.
    void OnOutOfBounds(engine::GameObject& body) override;
    /// Routine: the ball removed (with its burst) and a fresh one made at the start.
    engine::Routine RespawnBall();

    /// Where a new ball is made.
    virtual engine::Vector3 BallStart() const = 0;
    /// The word raised when `CountTriggerTiles()` tiles are lit, and that count.
    const LevelWord& CountTriggerWord() const { return countTriggerWord; }
    int CountTriggerTiles() const { return countTriggerTiles; }

    /// Any body touching a tile lights it; then the count and the win are checked.
    void OnLampHit(Collidable& tile, PixelScript& pixel, engine::GameObject& by) override;

protected:
    BallTouchTilesManager(int countTriggerTiles, LevelWord countTriggerWord);
    /// A ball level without a count trigger.
    BallTouchTilesManager() : BallTouchTilesManager(0, LevelWord{""}) {}

    template <class T>
    static void ReflectBallTouchTiles(engine::FieldList<T>& f) {
        ReflectLevelBase(f);
        ReflectOutOfBounds(f);
        ReflectBall(f);
    }

    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

    /// Makes the level's tiles (dark).
    virtual void BuildTiles() = 0;
    /// The reset routine: RespawnBall, or more.
    virtual engine::Routine ResetBall() { return RespawnBall(); }
    /// One dark tile on each pixel of the ground (the free-layout levels).
    void BuildOnePixelTiles();

private:
    int countTriggerTiles;
    LevelWord countTriggerWord;
};

/// The first ball level: the full 16 by 16 grid in sixteen 4 by 4 tiles.
class BallTouchTiles1Manager final : public BallTouchTilesManager {
public:
    static constexpr int TILE_SIZE = 4;
    static constexpr int GRID_SIZE = 16;

    BallTouchTiles1Manager();
    static void Reflect(engine::FieldList<BallTouchTiles1Manager>& f) { ReflectBallTouchTiles(f); }
    static LevelWords Words() { return {.raises = {THIRD_TILE_LIT}}; }

    engine::Vector3 BallStart() const override { return BALL_DROP_START; }

protected:
    void BuildTiles() override;
};

/// The second ball level: one tile per pixel of a freely laid out ground.
class BallTouchTiles2Manager final : public BallTouchTilesManager {
public:
    BallTouchTiles2Manager();
    static void Reflect(engine::FieldList<BallTouchTiles2Manager>& f) { ReflectBallTouchTiles(f); }
    static LevelWords Words() { return {.raises = {NINTH_TILE_LIT}}; }

    engine::Vector3 BallStart() const override { return BALL_DROP_START; }

protected:
    void BuildTiles() override { BuildOnePixelTiles(); }
};

/// The third ball level: as the second, with the ball starting at a marker and some tiles
/// going dark again whenever the ball is lost.
class BallTouchTiles3Manager final : public BallTouchTilesManager {
public:
    /// Marks where the ball starts (its x and z; the ball comes from height 1).
    engine::Ref<engine::GameObject> startAt;
    /// Pixels whose tiles go dark again at every reset.
    std::vector<engine::Ref<PixelScript>> tilesToReset;

    BallTouchTiles3Manager();
    static void Reflect(engine::FieldList<BallTouchTiles3Manager>& f) {
        ReflectBallTouchTiles(f);
        f("startAt", &BallTouchTiles3Manager::startAt)("tilesToReset", &BallTouchTiles3Manager::tilesToReset);
    }
    static LevelWords Words() { return {.raises = {NINTH_TILE_LIT}}; }

    engine::Vector3 BallStart() const override;
    /// Routine: RespawnBall, then every tile of `tilesToReset` goes dark.
    engine::Routine Reset();

protected:
    void BuildTiles() override { BuildOnePixelTiles(); }
    engine::Routine ResetBall() override { return Reset(); }
};

}  // namespace game
