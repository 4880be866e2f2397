/*
 * Runs a level in which one ball is launched, hidden and relaunched until it has lit four tiles.
 * The ball object is kept between tries: HideTarget parks it at `startPos` and LaunchGravityTarget
 * frees it again, with `isTargetAway` telling the two states apart. ShowLevel subscribes to the
 * barriers and launches the first try; a barrier hit then starts ResetLevel, which hides the ball,
 * waits and launches it again. DestroyLevel ends the subscriptions before it takes anything apart.
 */
#include "game/levels/action/gravity_tiles_manager.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/core/audio_manager.h"
#include "game/screen/backdrop.h"
#include "game/screen/object_animations.h"

namespace game {

// ---- the scene ----

void GravityTilesManager::CheckSetUp(const engine::SetUpCheck& check) {
    AbstractLevelManager::CheckSetUp(check);
    GravityTarget* target = gravityTarget.Get();
    if (!target) check.Fail("GravityTarget", "the gravity level needs its ball (a GravityTarget)");
    else if (!target->GetComponent<engine::Rigidbody>())
        check.Fail("GravityTarget", "the ball \"" + target->name() + "\" has no Rigidbody");
    if (!gravitySource) check.Fail("GravitySource", "the gravity level needs its GravitySource");
    else if (!gravitySource->GetComponent<ScaleAnimation>())
        check.Fail("GravitySource", "the source \"" + gravitySource->name() + "\" has no ScaleAnimation to grow in with");
    if (barriers.empty()) check.Fail("Barriers", "the gravity level needs at least one barrier to end a try");
}

void GravityTilesManager::OnEnable() {
    // Has to be read before Start, whose HideTarget moves the ball to `startPos`; otherwise the
    // ball would be put at the default position.
    if (const GravityTarget* target = gravityTarget.Get()) startPos = target->transform().position();
}

void GravityTilesManager::Start() {
    AbstractLevelManager::Start();
    // Held at its start until the board is there (its own start push is dropped while it is kinematic).
    HideTarget();
    if (GravitySource* source = gravitySource.Get()) source->transform().SetLocalScale(engine::Vector3::Zero());
}

void GravityTilesManager::OnDestroy() {
    barrierHits.clear();
    AbstractLevelManager::OnDestroy();
}

engine::Routine GravityTilesManager::ShowLevel() {
    if (BackdropLights* lights = BackdropLights::Instance.Get()) lights->isLightMoveOn = false;
    barrierHits.clear();
    for (const auto& ref : barriers)
        if (Barrier* barrier = ref.Get()) barrierHits.push_back(Subscribe<&GravityTilesManager::OnBarrierHit>(*barrier, barrier->OnBarrierHit));
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    if (GravitySource* source = gravitySource.Get(); source && Ground())
        Ground()->ScaleToOn(source->gameObject(), SOURCE_GROW_SECONDS);
    for (int i = 0; i < 4; ++i) {
        const int x = TILE_CELLS[i][0], y = TILE_CELLS[i][1];
        AddLamp({.id = std::to_string(i), .cells = OneCell(x, y), .colors = {TILE_DARK, TILE_ON_COLOR}, .isTrigger = true});
    }
    // Comes last, when the barriers are already heard and all four tiles exist, so nothing the
    // ball meets is missed.
    LaunchGravityTarget();
    co_await engine::NextFrame{};
}

engine::Routine GravityTilesManager::DestroyLevel() {
    barrierHits.clear();
    // Started without awaiting it, so the tiles and the source shrink at the same time.
    StartRoutine(RemoveAll(0, SHRINK_SECONDS));
    if (GravitySource* source = gravitySource.Get()) {
        source->isDestroying = true;
        if (Ground()) Ground()->ScaleToOff(source->gameObject(), SHRINK_SECONDS);
    }
    if (GravityTarget* target = gravityTarget.Get()) {
        // Only a ball in play bursts; one already hidden would show an explosion at its start
        // position.
        if (!isTargetAway) DestroyGravityTarget();
        engine().Destroy(&target->gameObject());
    }
    co_await engine::NextFrame{};
}

// ---- play ----

void GravityTilesManager::OnLampHit(Collidable& tile, PixelScript&, engine::GameObject&) {
    // Lighting comes before the AllLit test, so the fourth tile wins on the very hit that lights
    // it.
    if (!tile.ArePixelsOn()) tile.TurnOnNow();
    if (AllLit()) Complete();
}

void GravityTilesManager::OnBarrierHit(Barrier&) {
    // A ball already away (bursting, waiting, or hidden at its start) ends no second try; a won
    // level and a ball that is gone have nothing to reset.
    if (isTargetAway || IsTearingDown() || IsComplete() || !gravityTarget) return;
    Audio().PlaySfx(Audio().sfxResetLevel);
    StartRoutine(ResetLevel());
}

engine::Routine GravityTilesManager::ResetLevel() {
    // One pixel that is on or still turning on is enough to switch its whole tile off, and the
    // scan of that tile then stops. Including TurningOn catches a tile hit just before the
    // barrier.
    for (const auto& ref : Lamps())
        if (Collidable* tile = ref.Get())
            for (const auto& pixel : tile->pixels)
                if (pixel && (pixel->state == PixelState::TurningOn || pixel->state == PixelState::On)) {
                    tile->TurnOffNow();
                    break;
                }
    DestroyGravityTarget();
    co_await engine::WaitForSeconds{RELAUNCH_DELAY_SECONDS};
    // Checked again because the level can end or the ball can go during the wait, and a launch
    // then would bring the ball back into a finished level.
    if (IsTearingDown() || IsComplete() || !gravityTarget) co_return;
    LaunchGravityTarget();
}

void GravityTilesManager::HideTarget() {
    GravityTarget* target = gravityTarget.Get();
    if (!target) return;
    isTargetAway = true;
    target->transform().SetPosition(startPos);
    if (auto* body = target->GetComponent<engine::Rigidbody>()) {
        // Both speeds are cleared so that the next launch does not start with motion left from the
        // last try.
        body->SetVelocity(engine::Vector3::Zero());
        body->SetAngularVelocity(engine::Vector3::Zero());
        body->isKinematic = true;
    }
    target->SetEnabled(false);
    if (auto* renderer = target->GetComponent<engine::ShapeRenderer>()) renderer->SetEnabled(false);
}

void GravityTilesManager::DestroyGravityTarget() {
    GravityTarget* target = gravityTarget.Get();
    if (!target) return;
    // The burst is made before HideTarget, which moves the ball; afterwards the position would be
    // the start and not the place of the hit.
    if (ballExplosionTemplate) engine().Instantiate(ballExplosionTemplate, target->transform().position());
    HideTarget();
}

void GravityTilesManager::LaunchGravityTarget() {
    GravityTarget* target = gravityTarget.Get();
    if (!target) return;
    target->transform().SetPosition(startPos);
    // The body has to be freed before Init below, because a push given while it is kinematic is
    // dropped.
    if (auto* body = target->GetComponent<engine::Rigidbody>()) body->isKinematic = false;
    target->SetEnabled(true);
    if (auto* renderer = target->GetComponent<engine::ShapeRenderer>()) renderer->SetEnabled(true);
    target->Init();
    // Cleared last, so barrier hits count again only once the ball is fully launched.
    isTargetAway = false;
}

}  // namespace game
