/*
 * Puts a level's ball into play and takes it out again. Both paths meet in `ball`: MakeBall sets
 * it once the template has been instantiated, and DestroyBall empties it, so a second DestroyBall
 * ends at once.
 */
#include "game/levels/action/level_ball.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace game {

engine::GameObject* LevelBall::MakeBall(engine::Engine& engine, engine::Vector3 at, const std::string& level) {
    engine::GameObject* made = engine.Instantiate(ballTemplate, at);
    if (!made) {
        engine::Log::Error(level + ": the ball template \"" + ballTemplate.name + "\" could not be made", "action");
        return nullptr;
    }
    made->transform().SetLocalScale(engine::Vector3::One());
    ball = made;
    return made;
}

engine::Routine LevelBall::DestroyBall(engine::Engine& engine) {
    engine::GameObject* lost = ball.Get();
    if (!lost) co_return;
    // The burst takes its place from the ball, so it comes before the ball goes.
    if (ballExplosionTemplate) engine.Instantiate(ballExplosionTemplate, lost->transform().position());
    engine.Destroy(lost);
    ball.Reset();
    co_await engine::NextFrame{};
}

}  // namespace game
