#include "game/levels/action/hello_mr_quarn_manager.h"

#include <string>

#include "engine/core/log.h"

namespace game {

void HelloMrQuarnManager::OnGoToNextScene() {
    // Only the script's way on is swallowed; the menu button asks for the title through the
    // scene-change request, which the base still answers.
    if (fading || hasFadedOut) return;
    fading = StartRoutine(FadeOut(), LEAVING_ROUTINE);
}

engine::Routine HelloMrQuarnManager::FadeOut() {
    co_await DoTransitionOut(true);
    hasFadedOut = true;
}

void HelloMrQuarnManager::EndItAll() {
    engine::Log::Info(RAISING_LOG_LINE);
    Complete();
}

engine::Routine HelloMrQuarnManager::ShowLevel() {
    if (TextFadeAnimation* label = finalLabel.Get()) label->AnimateSync(0, 0);
    co_await BallAndBotsManager::ShowLevel();
}

engine::Routine HelloMrQuarnManager::DestroyLevel() {
    co_await BallAndBotsManager::DestroyLevel();
    if (TextFadeAnimation* label = finalLabel.Get()) label->AnimateSync(1, LABEL_FADE_SECONDS);
}

// ---- play: there is no win rule ----

void HelloMrQuarnManager::OnLampHit(Collidable& tile, PixelScript&, engine::GameObject& by) {
    if (IsBall(by) && !tile.ArePixelsOn()) tile.TurnOnNow();
}

}  // namespace game
