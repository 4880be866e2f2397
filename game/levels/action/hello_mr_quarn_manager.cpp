#include "game/levels/action/hello_mr_quarn_manager.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/audio_manager.h"
#include "game/world/actors/walkers.h"
#include "game/screen/pixel_script.h"

namespace game {

namespace {

std::string TileId(int x, int y) { return "x" + std::to_string(x) + "y" + std::to_string(y); }

}  // namespace

std::vector<CellPoint> HelloMrQuarnManager::BotCells() {
    std::vector<CellPoint> at;
    for (int y : {1, 5, 10, 14})
        for (int x : {1, 5, 10, 14})
            if (x == 1 || x == 14 || y == 1 || y == 14) at.push_back({x, y});
    return at;
}

engine::Vector3 HelloMrQuarnManager::AboveCell(CellPoint cell) const {
    const PixelScript* pixel = Ground() ? Ground()->GetPixel(cell.x, cell.y) : nullptr;
    const engine::Vector3 at = pixel ? pixel->transform().position() : engine::Vector3{float(cell.x), 0, float(cell.y)};
    return at + engine::Vector3{0, 1, 0};
}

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
    AbstractLevelManager::OnActionStarted(action);
    if (action == END_IT_ALL) {
        engine::Log::Info(RAISING_LOG_LINE);
        Complete();
    }
}

engine::Routine HelloMrQuarnManager::ShowLevel() {
    if (TextFadeAnimation* label = finalLabel.Get()) label->AnimateSync(0, 0);
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    for (int fromX = 0; fromX < GRID_SIZE; fromX += TILE_STEP)
        for (int fromY = 0; fromY < GRID_SIZE; fromY += TILE_STEP)
            AddLamp({.id = TileId(fromX, fromY),
                     .cells = {fromX, fromY, fromX + TILE_STEP - 1, fromY + TILE_STEP - 1},
                     .offColor = {0.3f, 0.3f, 0.3f, 1},
                     .onColor = {1, 1, 1, 1}});
    StartRoutine(Reset(0));
}

engine::Routine HelloMrQuarnManager::DestroyLevel() {
    isTearingDown = true;
    DestroyBots();
    co_await DestroyBall();
    co_await RemoveAll(DESTROY_TILE_DELAY_SECONDS, 0);
    if (TextFadeAnimation* label = finalLabel.Get()) label->AnimateSync(1, LABEL_FADE_SECONDS);
}

// ---- play: there is no win rule ----

void HelloMrQuarnManager::OnLampHit(Collidable& tile, PixelScript&, engine::GameObject& by) {
    if (by.tag() == BALL_TAG && !tile.ArePixelsOn()) tile.TurnOnNow();
}

void HelloMrQuarnManager::OnOutOfBounds(engine::GameObject& body) { LoseBall(body); }

void HelloMrQuarnManager::BotCubeCollided(engine::GameObject& collidedWith) { LoseBall(collidedWith); }

void HelloMrQuarnManager::LoseBall(engine::GameObject& body) {
    if (body.tag() != BALL_TAG || isTearingDown) return;
    Audio().PlaySfx(Audio().sfxResetLevel);
    StartRoutine(Reset(0));
}

engine::Routine HelloMrQuarnManager::DestroyBall() {
    engine::GameObject* lost = ball.Get();
    if (!lost) co_return;
    if (ballExplosionTemplate) engine().Instantiate(ballExplosionTemplate, lost->transform().position());
    engine().Destroy(lost);
    ball.Reset();
    co_await engine::NextFrame{};
}

void HelloMrQuarnManager::DestroyBots() {
    for (const auto& bot : bots)
        if (engine::GameObject* b = bot.Get()) engine().Destroy(b);
    bots.clear();
}

engine::Routine HelloMrQuarnManager::Reset(float delayAfterDestroyBall) {
    if (isReseting) co_return;
    isReseting = true;
    co_await DestroyBall();
    if (delayAfterDestroyBall > 0) co_await engine::WaitForSeconds{delayAfterDestroyBall};
    // A tear-down that came during the wait has cleared the board: nothing comes back onto it.
    if (isTearingDown) {
        isReseting = false;
        co_return;
    }
    engine::GameObject* made = engine().Instantiate(ballTemplate, AboveCell(BALL_CELL));
    if (made) {
        made->transform().SetLocalScale(engine::Vector3::One());
        ball = made;
    } else {
        engine::Log::Error(name() + ": the ball template \"" + ballTemplate.name + "\" could not be made", "action");
    }
    for (const auto& ref : Lamps())
        if (Collidable* tile = ref.Get()) tile->TurnOffNow();
    DestroyBots();
    for (const CellPoint& cell : BotCells()) {
        engine::GameObject* made = engine().Instantiate(botCubeTemplate, AboveCell(cell));
        if (!made) continue;
        made->transform().SetLocalScale(engine::Vector3::One() * BOT_SCALE);
        if (auto* bot = made->GetComponent<BotCube>()) {
            bot->target = ball;
            bot->OnCollided.Add(game::BotCubeCollided::Bind<&HelloMrQuarnManager::BotCubeCollided>(this));
        }
        bots.push_back(made);
    }
    isReseting = false;
}

}  // namespace game
