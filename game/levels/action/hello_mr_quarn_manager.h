#pragma once
// The closing level: the impossible board once more (see ball_and_bots.h),
// but play cannot win it and there is no button to quit. The script ends it
// with "EndItAll"; the tear-down leaves a final label, and "GoToNextScene"
// only fades the scene out: the game stays on that last view. Holding the
// menu button still goes back to the title.

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/levels/action/ball_and_bots.h"
#include "game/screen/object_animations.h"

namespace game {

class HelloMrQuarnManager final : public BallAndBotsManager {
public:
    static constexpr float DESTROY_TILE_DELAY_SECONDS = 0.025f;
    static constexpr float LABEL_FADE_SECONDS = 1;
    /// The script's word that ends the level.
    static constexpr const char* END_IT_ALL = "EndItAll";
    static constexpr const char* RAISING_LOG_LINE = "Raising level complete";

    /// The closing words, shown once the board is gone.
    engine::Ref<TextFadeAnimation> finalLabel;

    static void Reflect(engine::FieldList<HelloMrQuarnManager>& f) {
        ReflectBallAndBots(f);
        f("finalLabel", &HelloMrQuarnManager::finalLabel);
    }
    static LevelWords Words() { return {.answers = {Answer<&HelloMrQuarnManager::EndItAll>(END_IT_ALL)}}; }

    /// The transition out has run (the scene stays).
    bool HasFadedOut() const { return hasFadedOut; }
    /// Only the ball lights a tile; nothing is won by it.
    void OnLampHit(Collidable& tile, PixelScript& pixel, engine::GameObject& by) override;

protected:
    /// The last scene: nothing comes after it, so the script's way on only fades the scene out.
    void OnGoToNextScene() override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;
    float DestroyTileDelay() const override { return DESTROY_TILE_DELAY_SECONDS; }

private:
    /// The script's end: the level is complete, which is how its script tears it down.
    void EndItAll();
    engine::Routine FadeOut();
    engine::RoutineHandle fading;
    bool hasFadedOut = false;
};

}  // namespace game
