#include "game/levels/action/ball_touch_tiles_manager.h"

#include <functional>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/core/level_content.h"

namespace game {

namespace {

std::string TileId(int x, int y) { return "x" + std::to_string(x) + "y" + std::to_string(y); }

}  // namespace

BallTouchTilesManager::BallTouchTilesManager(int countTriggerTiles, std::string countTriggerWord)
    : countTriggerTiles(countTriggerTiles), countTriggerWord(std::move(countTriggerWord)) {}

CollidableOptions BallTouchTilesManager::TileOptions() {
    CollidableOptions options;
    options.offColor = TILE_OFF_COLOR;
    options.onColor = TILE_ON_COLOR;
    return options;
}

// ---- the scene ----

void BallTouchTilesManager::Start() {
    AbstractLevelManager::Start();
    if (OutOfBounds* zone = outOfBounds.Get())
        zone->OnGoneOutOfBounds.Add(GoneOutOfBounds::Bind<&BallTouchTilesManager::OnGoneOutOfBounds>(this));
    else
        engine::Log::Error(name() + ": the ball level has no outOfBounds zone; a lost ball stays lost", "action");
}

void BallTouchTilesManager::OnDestroy() {
    Unsubscribe();
    AbstractLevelManager::OnDestroy();
}

void BallTouchTilesManager::Unsubscribe() {
    // The win destroys the zone; a zone that is gone has no list to leave.
    if (OutOfBounds* zone = outOfBounds.Get())
        zone->OnGoneOutOfBounds.Remove(GoneOutOfBounds::Bind<&BallTouchTilesManager::OnGoneOutOfBounds>(this));
}

engine::Routine BallTouchTilesManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    collidables.clear();
    BuildTiles();
    StartRoutine(ResetBall());
}

engine::Routine BallTouchTilesManager::DestroyLevel() {
    Unsubscribe();
    const std::vector<engine::Ref<Collidable>> tiles = collidables;
    for (const auto& ref : tiles) {
        co_await engine::WaitForSeconds{DESTROY_TILE_DELAY_SECONDS};
        Collidable* tile = ref.Get();
        if (!tile) continue;
        for (const auto& pixel : tile->pixels)
            if (PixelScript* p = pixel.Get()) TurnPixelOff(*p);
        engine().Destroy(tile);
    }
    StartRoutine(DestroyBall());
}

void BallTouchTilesManager::AddTile(Collidable& tile) {
    tile.OnCollided.Add(Collided::Bind<&BallTouchTilesManager::CollidableCollided>(this));
    collidables.emplace_back(&tile);
}

// ---- play ----

void BallTouchTilesManager::CollidableCollided(Collidable& collidable, PixelScript&, engine::GameObject&) {
    if (!collidable.ArePixelsOn()) collidable.TurnOnNow();
    EventManager* bus = appManager ? appManager->eventManager : nullptr;
    if (!hasRaisedThirdTileLit && CountLitTiles() == countTriggerTiles) {
        hasRaisedThirdTileLit = true;
        if (bus) bus->CreateTrigger(TriggerType::LevelCustom, {countTriggerWord});
    }
    if (!isComplete && CheckLevelComplete()) {
        isComplete = true;
        // A ball that falls off after the win is not brought back.
        if (OutOfBounds* zone = outOfBounds.Get()) engine().Destroy(&zone->gameObject());
        if (bus) bus->CreateTrigger(TriggerType::LevelComplete);
    }
}

int BallTouchTilesManager::CountLitTiles() const {
    int lit = 0;
    for (const auto& ref : collidables)
        if (const Collidable* tile = ref.Get(); tile && tile->ArePixelsOn()) ++lit;
    return lit;
}

bool BallTouchTilesManager::CheckLevelComplete() const {
    if (collidables.empty()) return false;
    for (const auto& ref : collidables) {
        const Collidable* tile = ref.Get();
        if (!tile || !tile->ArePixelsOn()) return false;
    }
    return true;
}

void BallTouchTilesManager::OnGoneOutOfBounds(engine::GameObject& collidedWith) {
    if (collidedWith.tag() != BALL_TAG) return;
    if (AudioManager* audio = AudioManager::Instance.Get()) audio->PlaySfx(audio->sfxResetLevel);
    StartRoutine(ResetBall());
}

engine::Routine BallTouchTilesManager::DestroyBall() {
    engine::GameObject* lost = ball.Get();
    if (!lost) co_return;
    if (ballExplosionTemplate) engine().Instantiate(ballExplosionTemplate, lost->transform().position());
    engine().Destroy(lost);
    ball.Reset();
    co_await engine::NextFrame{};
}

engine::Routine BallTouchTilesManager::RespawnBall() {
    co_await DestroyBall();
    engine::GameObject* made = engine().Instantiate(ballTemplate, BallStart());
    if (!made) {
        engine::Log::Error(name() + ": the ball template \"" + ballTemplate.name + "\" could not be made", "action");
        co_return;
    }
    made->transform().SetLocalScale(engine::Vector3::One());
    ball = made;
}

// ---- the three levels ----

BallTouchTiles1Manager::BallTouchTiles1Manager() : BallTouchTilesManager(3, "ThirdTileLit") {}

void BallTouchTiles1Manager::BuildTiles() {
    GroundManager* ground = groundManager.Get();
    if (!ground) throw LevelContentError(name() + ": the first ball level has no groundManager");
    for (int fromX = 0; fromX < GRID_SIZE; fromX += TILE_SIZE)
        for (int fromY = 0; fromY < GRID_SIZE; fromY += TILE_SIZE)
            AddTile(*ground->CreateCollidable(TileId(fromX, fromY), fromX, fromY, fromX + TILE_SIZE - 1,
                                              fromY + TILE_SIZE - 1, TileOptions()));
}

void BallTouchTiles1Manager::TurnPixelOff(PixelScript& pixel) {
    if (GroundManager* ground = groundManager.Get()) ground->TurnPixelOff(pixel);
}

namespace {

void BuildOnePixelTiles(CustomGroundManager* ground, const std::string& level,
                        const std::function<void(Collidable&)>& add) {
    if (!ground) throw LevelContentError(level + ": the ball level has no groundManager");
    const CollidableOptions options = [] {
        CollidableOptions o;
        o.offColor = BallTouchTilesManager::TILE_OFF_COLOR;
        o.onColor = BallTouchTilesManager::TILE_ON_COLOR;
        return o;
    }();
    // The list may not change while tiles are made: take a copy.
    const std::vector<engine::Ref<PixelScript>> pixels = ground->GetPixels();
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get()) add(*ground->CreateCollidable(TileId(pixel->x, pixel->y), *pixel, options));
}

}  // namespace

BallTouchTiles2Manager::BallTouchTiles2Manager() : BallTouchTilesManager(9, "NinthTileLit") {}

void BallTouchTiles2Manager::BuildTiles() {
    BuildOnePixelTiles(groundManager.Get(), name(), [this](Collidable& tile) { AddTile(tile); });
}

void BallTouchTiles2Manager::TurnPixelOff(PixelScript& pixel) {
    if (CustomGroundManager* ground = groundManager.Get()) ground->TurnPixelOff(pixel);
}

BallTouchTiles3Manager::BallTouchTiles3Manager() : BallTouchTilesManager(9, "NinthTileLit") {}

engine::Vector3 BallTouchTiles3Manager::BallStart() const {
    const engine::GameObject* marker = startAt.Get();
    if (!marker) return {0, 1, 0};
    const engine::Vector3 at = marker->transform().position();
    return {at.x, 1, at.z};
}

void BallTouchTiles3Manager::BuildTiles() {
    BuildOnePixelTiles(groundManager.Get(), name(), [this](Collidable& tile) { AddTile(tile); });
}

void BallTouchTiles3Manager::TurnPixelOff(PixelScript& pixel) {
    if (CustomGroundManager* ground = groundManager.Get()) ground->TurnPixelOff(pixel);
}

engine::Routine BallTouchTiles3Manager::Reset() {
    co_await RespawnBall();
    for (const auto& ref : tilesToReset) {
        const PixelScript* pixel = ref.Get();
        if (auto* tile = pixel ? dynamic_cast<Collidable*>(pixel->collidable.Get()) : nullptr) tile->TurnOffNow();
    }
}

}  // namespace game
