#pragma once
// The closing level: the impossible board once more (a ball over 64 dark
// tiles, twelve bots chasing it), but play cannot win it. The script ends it
// with "EndItAll"; the tear-down leaves a final label, and "GoToNextScene"
// only fades the scene out: the game stays on that last view. Holding the
// menu button still goes back to the title.

#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/levels/action/ball_and_bots.h"
#include "game/screen/object_animations.h"

namespace game {

class HelloMrQuarnManager final : public AbstractLevelManager {
public:
    static constexpr float SHOW_DELAY_SECONDS = 1;
    static constexpr float DESTROY_TILE_DELAY_SECONDS = 0.025f;
    static constexpr float LABEL_FADE_SECONDS = 1;
    static constexpr const char* BALL_TAG = "Ball";
    /// The script's word that ends the level.
    static constexpr const char* END_IT_ALL = "EndItAll";
    static constexpr const char* RAISING_LOG_LINE = "Raising level complete";
    static constexpr int TILE_STEP = 2;
    static constexpr int GRID_SIZE = 16;
    static constexpr float BOT_SCALE = 0.5f;

    engine::Prefab ballTemplate;
    engine::Prefab ballExplosionTemplate;
    engine::Prefab botCubeTemplate;
    /// The closing words, shown once the board is gone.
    engine::Ref<TextFadeAnimation> finalLabel;

    engine::Ref<engine::GameObject> ball;
    std::vector<engine::Ref<engine::GameObject>> bots;
    bool isReseting = false;

    static void Reflect(engine::FieldList<HelloMrQuarnManager>& f) {
        ReflectLevelBase(f);
        ReflectOutOfBounds(f);
        f("ballTemplate", &HelloMrQuarnManager::ballTemplate)("ballExplosionTemplate", &HelloMrQuarnManager::ballExplosionTemplate)(
            "botCubeTemplate", &HelloMrQuarnManager::botCubeTemplate)("finalLabel", &HelloMrQuarnManager::finalLabel);
    }
    static LevelWords Words() { return {{}, {END_IT_ALL}, true}; }

    /// Ground cells: the ball starts near the middle, the twelve bots on the border of a 4 by 4
    /// grid around it, in the order they are made. Both come down from one unit above the cell.
    static constexpr CellPoint BALL_CELL{8, 8};
    static std::vector<CellPoint> BotCells();
    /// Where a body for ground cell `cell` is made (a unit above the cell; the cell's own spot
    /// without a ground).
    engine::Vector3 AboveCell(CellPoint cell) const;

    void OnOutOfBounds(engine::GameObject& body) override;
    void BotCubeCollided(engine::GameObject& collidedWith);
    /// Routine: the ball bursts and goes, the bots go, a fresh ball and bots come, the tiles go dark.
    engine::Routine Reset(float delayAfterDestroyBall);
    engine::Routine DestroyBall();
    /// The transition out has run (the scene stays).
    bool HasFadedOut() const { return hasFadedOut; }
    /// Only the ball lights a tile; nothing is won by it.
    void OnLampHit(Collidable& tile, PixelScript& pixel, engine::GameObject& by) override;

protected:
    void OnActionStarted(const std::string& action) override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    void DestroyBots();
    void LoseBall(engine::GameObject& body);

    bool isTearingDown = false;
    bool isFadingOut = false;
    bool hasFadedOut = false;
};

}  // namespace game
