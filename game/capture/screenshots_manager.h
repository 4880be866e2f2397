#pragma once
// A scene for the makers: it stages six boards one after another, each with
// its line shown at once, and takes a picture of each for the store listing.
// Not a level a player meets (its scene's name begins with "_"); the run
// ends by itself once the last picture is taken.

#include <map>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/world/actors/blaster.h"

namespace game {

class ScreenshotCapture;

class ScreenshotsManager final : public AbstractLevelManager {
public:
    /// Seconds each board is on show.
    static constexpr float DELAY_BETWEEN_LEVEL_SWITCH = 2.0f;
    static constexpr float INITIAL_DELAY = 0.1f;
    static constexpr int CAPTURES = 6;
    /// Before each board, so the script can give it a line of its own.
    static constexpr LevelWord STAGING_TOUCH_TILES{"StagingTouchTiles"};
    static constexpr LevelWord STAGING_COLOUR_BUTTONS{"StagingColourButtons"};
    static constexpr LevelWord STAGING_SINGLE_PATH{"StagingSinglePath"};
    static constexpr LevelWord STAGING_IMPOSSIBLE{"StagingImpossible"};
    static constexpr LevelWord STAGING_LIGHT_FACE{"StagingLightFace"};
    static constexpr LevelWord STAGING_BLASTER{"StagingBlaster"};
    /// Logged once the sixth picture is asked for.
    static constexpr const char* DONE_LOG_LINE = "Captures taken";

    enum class FacePart { LeftEye = 0, RightEye = 1, Mouth = 2 };

    engine::Prefab ballTemplate;
    engine::Prefab botCubeTemplate;
    engine::Prefab blasterEnemyTemplate;
    engine::Ref<engine::GameObject> blaster;
    /// End the run once the pictures are taken (a maker who wants to look around turns it off).
    bool quitWhenDone = true;

    /// Running picture number of this staging, from 0.
    int captureId = 0;

    static void Reflect(engine::FieldList<ScreenshotsManager>& f) {
        ReflectLevelBase(f);
        f("ballTemplate", &ScreenshotsManager::ballTemplate)("botCubeTemplate", &ScreenshotsManager::botCubeTemplate)(
            "blasterEnemyTemplate", &ScreenshotsManager::blasterEnemyTemplate)("blaster", &ScreenshotsManager::blaster)(
            "quitWhenDone", &ScreenshotsManager::quitWhenDone);
    }
    static LevelWords Words() {
        return {.raises = {STAGING_TOUCH_TILES, STAGING_COLOUR_BUTTONS, STAGING_SINGLE_PATH, STAGING_IMPOSSIBLE,
                           STAGING_LIGHT_FACE, STAGING_BLASTER},
                .raisesLevelComplete = false};
    }

    void CheckSetUp(const engine::SetUpCheck& check) override;

    /// The face drawn dark on the lit ground of the light-face board.
    static std::map<FacePart, std::vector<CellRect>> FaceParts();

protected:
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    engine::Routine StageTouchTiles();
    engine::Routine StageColourButtons();
    engine::Routine StageSinglePath();
    engine::Routine StageImpossible();
    engine::Routine StageLightFace();
    engine::Routine StageBlaster();
    engine::Routine PlayOutBlaster();
    /// Routine: takes the picture if asked (the board stands for that frame), then clears the board.
    engine::Routine BasicTidyWithScreenshot(bool withScreenshot);
    void Capture();
    void SpawnEnemy(float angleDegrees);
    void OnEnemyCollided(engine::GameObject& enemyObject, engine::GameObject& collidedWith);
    /// Turns the blaster to `enemy` and fires.
    void ShootAt(const BlasterEnemy* enemy);
    void DestroyBallAndBots();
    /// The world point one unit above ground cell (x, y).
    engine::Vector3 AboveCell(int x, int y) const;

    float defaultDelayBetweenCharacter = 0;
    ScreenshotCapture* screenshotTool = nullptr;
    Blaster* blasterScript = nullptr;
    engine::Ref<engine::GameObject> ball;
    std::vector<engine::Ref<engine::GameObject>> bots;
    std::vector<engine::Ref<BlasterEnemy>> enemies;
    std::vector<BulletColor> enemiesToSpawn;
};

}  // namespace game
