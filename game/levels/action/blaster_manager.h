#pragma once
// The blaster levels: a turret stands in a corner of the ground and enemies
// come at it from a quarter circle around it. Every enemy shot lights the
// next of 64 progress tiles; an enemy that reaches the turret starts the
// attempt again. In the first level every enemy is blue and all 64 tiles lit
// win; it ends with a long pause and a "Skip funeral" button, and its
// tear-down lasts until the player takes it. In the second,
// enemies come in blue and orange waves, only a bullet of an enemy's colour
// ends it, every orange one shot takes a piece out of Wompy's face, and the
// last orange one wins.
//
// An attempt is the enemy list of one go. Only enemies of the running attempt
// count: one left over from a reset, or hit twice in one physics step, or hit
// by a bullet already spent on another, counts no more. An attempt whose list
// is used up with no enemy left and no win (they fell off the world) starts
// again.

#include <deque>
#include <map>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/world/actors/blaster.h"

namespace game {

class BlasterLevelManager : public AbstractLevelManager {
public:
    /// The progress tiles: 8 by 8 tiles of 2 by 2 cells, lit column by column.
    static constexpr int TILE_COLUMNS = 8;
    static constexpr int TILE_CELLS = 2;
    /// Enemies appear this far from the turret, this much above it.
    static constexpr float SPAWN_RADIUS = 7.5f;
    static constexpr float SPAWN_HEIGHT = 0.5f;
    /// Seconds after "ShowLevel" before the turret grows in, and how long it grows.
    static constexpr float TURRET_DELAY_SECONDS = 2;
    static constexpr float TURRET_GROW_SECONDS = 0.5f;
    /// Seconds between the turret standing and the first enemy.
    static constexpr float TILES_DELAY_SECONDS = 1;

    /// An enemy: a BlasterEnemy walking with a MoveToTarget.
    engine::Prefab blasterEnemyTemplate;
    /// The turret; its object carries a ScaleAnimation.
    engine::Ref<Blaster> blaster;

    /// Game time of the last spawn.
    double lastEnemySpawnAt = 0;
    /// The colours of the attempt still to come, first first.
    std::deque<BulletColor> enemiesToSpawn;
    /// The attempt's enemies alive.
    std::vector<engine::Ref<BlasterEnemy>> enemies;
    /// Enemies of this attempt shot; the next tile to light.
    int progress = 0;

    /// Makes the next enemy of the list on the quarter circle at `angleDegrees` (0..90).
    BlasterEnemy* SpawnEnemy(float angleDegrees);
    /// Where an enemy at `angleDegrees` on the quarter circle appears.
    engine::Vector3 SpawnPoint(float angleDegrees) const;
    /// Subscribed to every enemy: a bullet, the turret, or anything else.
    void OnBlasterEnemyCollided(engine::GameObject& enemy, engine::GameObject& collidedWith);
    /// The attempt starts again: its enemies burst, the tiles go dark, a new list, progress from 0.
    /// Asked again while that is under way (two enemies at the turret in one step), nothing more.
    void StartAgain();
    /// The running attempt: 1 for the first, one more at every reset.
    int Attempt() const { return attempt; }
    float SecondsBetweenSpawns() const { return secondsBetweenSpawns; }
    float EnemySpeed() const { return enemySpeed; }

protected:
    BlasterLevelManager(float secondsBetweenSpawns, float enemySpeed);

    template <class T>
    static void ReflectBlaster(engine::FieldList<T>& f) {
        ReflectLevelBase(f);
        f("blasterEnemyTemplate", &T::blasterEnemyTemplate)("blaster", &T::blaster);
    }

    engine::Routine ShowLevel() override;
    /// Every frame after the frame's hits, until the win: the attempt's next enemy once it is due,
    /// and an attempt whose enemies are used up with none left (they fell off the world) starts again.
    engine::Routine Play() override;

    /// Fills `enemiesToSpawn` for a new attempt.
    virtual void GenerateEnemiesToSpawn() = 0;
    /// Whether `bullet` ends `enemy` (a bullet that does not is still spent).
    virtual bool Ends(const BlasterEnemy& enemy, const BlasterBullet& bullet) const = 0;
    /// An enemy of the attempt was shot (progress already counts it).
    virtual void OnEnemyShot(const BlasterEnemy&) {}
    virtual bool IsWon() const = 0;
    /// An enemy reached the turret; the reset follows.
    virtual void OnTurretReached() {}
    /// The attempt starts again (the list is new, progress 0).
    virtual void OnNewAttempt() {}
    /// The turret shrinks away over 0.5 s.
    void ShrinkTurret();

private:
    /// Routine: one frame of starting again (see StartAgain).
    engine::Routine Reset();
    void DestroyEnemies();
    bool IsOfAttempt(const BlasterEnemy& enemy) const;

    float secondsBetweenSpawns;
    float enemySpeed;
    engine::RoutineHandle resetting;
    int attempt = 1;
};

/// The first blaster level: 64 blue enemies, one per tile.
class Blaster1Manager final : public BlasterLevelManager {
public:
    static constexpr float SECONDS_BETWEEN_ENEMY_SPAWN = 0.5f;
    static constexpr float ENEMY_SPEED = 1.8f;
    /// The tear-down: a second, the tiles go, the long pause, the turret goes, the button.
    static constexpr float TILES_GO_AFTER_SECONDS = 1;
    static constexpr float FUNERAL_SECONDS = 11;
    static constexpr const char* SKIP_LABEL = "Skip funeral";
    static constexpr CellRect SKIP_CELLS{0, 5, 15, 7};

    Blaster1Manager() : BlasterLevelManager(SECONDS_BETWEEN_ENEMY_SPAWN, ENEMY_SPEED) {}
    static void Reflect(engine::FieldList<Blaster1Manager>& f) { ReflectBlaster(f); }

    /// The skip button, once the tear-down has made it.
    Button* SkipButton() const { return skipButton.Get(); }

protected:
    void GenerateEnemiesToSpawn() override;
    bool Ends(const BlasterEnemy&, const BlasterBullet&) const override { return true; }
    bool IsWon() const override;
    void OnTurretReached() override;
    engine::Routine DestroyLevel() override;
    /// The skip button comes after the win.
    bool HearsPlayAfterWin() const override { return true; }
    void OnTap(Touchable& tile) override;

private:
    engine::Ref<Button> skipButton;
};

/// The second blaster level: waves of blue and orange; the orange ones take Wompy's face apart.
class Blaster2Manager final : public BlasterLevelManager {
public:
    static constexpr float SECONDS_BETWEEN_ENEMY_SPAWN = 1.0f;
    static constexpr float ENEMY_SPEED = 1.5f;
    static constexpr float FACE_PIECE_SECONDS = 0.5f;
    static constexpr float LIGHT_INTENSITY_AT_END = 1.5f;
    static constexpr float LIGHT_SECONDS = 1.5f;
    static constexpr float TILES_GO_AFTER_SECONDS = 1;
    static constexpr float END_SECONDS = 11;

    /// Orange enemies of an attempt.
    int countOrange = 0;
    /// Orange enemies of this attempt shot; the next face group to go.
    int progressOrange = 0;
    /// The face screen's pixels in `countOrange` groups, from 0.
    std::map<int, std::vector<engine::Ref<PixelScript>>> facePixelGroups;

    Blaster2Manager() : BlasterLevelManager(SECONDS_BETWEEN_ENEMY_SPAWN, ENEMY_SPEED) {}
    static void Reflect(engine::FieldList<Blaster2Manager>& f) { ReflectBlaster(f); }

    /// Appends `count` enemies of `color` to the list.
    void AddEnemyGroup(BulletColor color, int count);
    /// Cuts the face screen's pixels, shuffled, into `countOrange` groups; the last takes the rest.
    void PopulateFacePixelGroups();

protected:
    engine::Routine ShowLevel() override;
    void GenerateEnemiesToSpawn() override;
    bool Ends(const BlasterEnemy& enemy, const BlasterBullet& bullet) const override {
        return enemy.GetColor() == bullet.GetColor();
    }
    void OnEnemyShot(const BlasterEnemy& enemy) override;
    bool IsWon() const override { return progressOrange == countOrange; }
    void OnNewAttempt() override { progressOrange = 0; }
    engine::Routine DestroyLevel() override;
};

}  // namespace game
