#pragma once
// The ball a ball level plays with, shared by the ball touch tiles levels and
// the ball-and-bots board: made from the scene's template, burst where it is
// when it is lost. A level base takes it in beside the level base, so the
// scene sets its templates by name like any field of the level.

#include <string>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class Engine;
}

namespace game {

class LevelBall {
public:
    /// Tag of the player's ball.
    static constexpr const char* BALL_TAG = "Ball";

    /// The ball: a rolling body tagged "Ball" that the player pushes.
    engine::Prefab ballTemplate;
    /// Left where a ball is removed.
    engine::Prefab ballExplosionTemplate;
    /// The ball in play; empty before the first, between a loss and the next ball, and after the end.
    engine::Ref<engine::GameObject> ball;

    /// Whether `body` is a ball (tagged "Ball"), the one in play or not.
    static bool IsBall(const engine::GameObject& body) { return body.tag() == BALL_TAG; }

protected:
    template <class T>
    static void ReflectBall(engine::FieldList<T>& f) {
        f("ballTemplate", &T::ballTemplate)("ballExplosionTemplate", &T::ballExplosionTemplate);
    }
    /// Makes a ball at `at`, at full size, as the one in play; nullptr (and an error line naming
    /// `level`) when the template cannot be made.
    engine::GameObject* MakeBall(engine::Engine& engine, engine::Vector3 at, const std::string& level);
    /// Routine: a burst where the ball is, the ball removed, one frame; nothing without a ball.
    engine::Routine DestroyBall(engine::Engine& engine);
};

}  // namespace game
