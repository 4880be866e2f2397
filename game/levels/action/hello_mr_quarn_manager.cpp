#include "game/levels/action/hello_mr_quarn_manager.h"

#include <string>

#include "engine/core/log.h"

namespace game {

void HelloMrQuarnManager::OnActionStarted(const std::string& action) {
    if (action.rfind("GoToNextScene", 0) == 0) {
        // The last scene: nothing comes after it. Only the script's way on is swallowed; the menu
        // button asks for the title through the scene-change request, which the base still answers.
        if (isFadingOut) return;
        isFadingOut = true;
        StartRoutine(
            [](HelloMrQuarnManager& self) -> engine::Routine {
                co_await self.DoTransitionOut(true);
                self.hasFadedOut = true;
            }(*this),
            LEAVING_ROUTINE);
        return;
    }
    BallAndBotsManager::OnActionStarted(action);
    if (action == END_IT_ALL) {
        engine::Log::Info(RAISING_LOG_LINE);
        Complete();
    }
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
    if (by.tag() == BALL_TAG && !tile.ArePixelsOn()) tile.TurnOnNow();
}

}  // namespace game
