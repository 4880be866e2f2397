/*
 * Holds the play shared by the ball levels: build tiles, bring a ball, light what it touches, and
 * win when all are lit. Derived classes supply the tiles, the start position and, where needed, a
 * longer reset. The first ball and each replacement both come through ResetBall, so a level's own
 * reset rules apply from the start.
 */
#include "game/levels/action/ball_touch_tiles_manager.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/core/level_content.h"

namespace game {

// A count of 0 turns the trigger off, and the word is then never raised.
BallTouchTilesManager::BallTouchTilesManager(int countTriggerTiles, LevelWord countTriggerWord)
    : countTriggerTiles(countTriggerTiles), countTriggerWord(countTriggerWord) {}

// ---- the scene ----

engine::Routine BallTouchTilesManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    // The tiles come before the ball, since a level's reset may look up some of them to darken.
    BuildTiles();
    StartRoutine(ResetBall());
}

engine::Routine BallTouchTilesManager::DestroyLevel() {
    co_await RemoveAll(DESTROY_TILE_DELAY_SECONDS, 0);
    co_await DestroyBall(engine());
}

// ---- play ----

void BallTouchTilesManager::OnLampHit(Collidable& tile, PixelScript&, engine::GameObject&) {
    if (!tile.ArePixelsOn()) tile.TurnOnNow();
    // The test can pass more than once, as when the ball touches a lit tile while the count stands
    // at 3, hence RaiseOnce.
    if (countTriggerTiles > 0 && LitCount() == countTriggerTiles) RaiseOnce(countTriggerWord);
    // A ball that falls off after the win is not brought back.
    if (AllLit() && Complete()) CloseOutOfBounds();
}

void BallTouchTilesManager::OnOutOfBounds(engine::GameObject& body) {
    if (!IsBall(body)) return;
    if (AudioManager* audio = AudioManager::Instance.Get()) audio->PlaySfx(audio->sfxResetLevel);
    StartRoutine(ResetBall());
}

engine::Routine BallTouchTilesManager::RespawnBall() {
    co_await DestroyBall(engine());
    // BallStart is asked after the burst, so a level with phases gives the start for the phase it
    // is in by then.
    MakeBall(engine(), BallStart(), name());
}

// ---- the three levels ----

void BallTouchTilesManager::BuildOnePixelTiles() {
    // A copy: the ground's list may not change while tiles are made.
    const std::vector<engine::Ref<PixelScript>> pixels = Ground() ? Ground()->GetPixels() : decltype(pixels){};
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get())
            AddLamp({.id = TileId(pixel->x, pixel->y), .cells = OneCell(*pixel), .colors = GREY_AND_WHITE});
}

BallTouchTiles1Manager::BallTouchTiles1Manager() : BallTouchTilesManager(3, THIRD_TILE_LIT) {}

void BallTouchTiles1Manager::BuildTiles() {
    // Steps 0, 4, 8 and 12 on each axis make 16 tiles.
    for (int fromX = 0; fromX < GRID_SIZE; fromX += TILE_SIZE)
        for (int fromY = 0; fromY < GRID_SIZE; fromY += TILE_SIZE)
            AddLamp({.id = TileId(fromX, fromY), .cells = CellRect::Square(fromX, fromY, TILE_SIZE), .colors = GREY_AND_WHITE});
}

BallTouchTiles2Manager::BallTouchTiles2Manager() : BallTouchTilesManager(9, NINTH_TILE_LIT) {}

BallTouchTiles3Manager::BallTouchTiles3Manager() : BallTouchTilesManager(9, NINTH_TILE_LIT) {}

engine::Vector3 BallTouchTiles3Manager::BallStart() const {
    const engine::GameObject* marker = startAt.Get();
    if (!marker) return {0, 1, 0};
    // Height is fixed: a marker at (5,0,2) gives (5,1,2).
    const engine::Vector3 at = marker->transform().position();
    return {at.x, 1, at.z};
}

engine::Routine BallTouchTiles3Manager::Reset() {
    co_await RespawnBall();
    for (const auto& ref : tilesToReset) {
        const PixelScript* pixel = ref.Get();
        // A listed pixel without a tile is passed over. Tiles darkened here must be lit again
        // before the level can be won.
        if (auto* tile = pixel ? dynamic_cast<Collidable*>(pixel->collidable.Get()) : nullptr) tile->TurnOffNow();
    }
}

}  // namespace game
