#pragma once
// The blaster check scene's referee: raises the floor, sends enemies of
// random colour at the turret from the spawn points, and applies the rule the
// blaster levels play by: a bullet of an enemy's colour destroys it (and is
// spent), a bullet of the other colour does nothing, an enemy that reaches
// the turret bursts there.

#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/world/actors/blaster.h"
#include "game/world/ground_manager.h"

namespace game {

class BlasterTestBoard : public engine::Component {
public:
    engine::Ref<Blaster> blaster;
    engine::Ref<GroundManager> ground;
    /// An enemy: a BlasterEnemy with a MoveToTarget and a body.
    engine::Prefab enemyTemplate;
    /// Where enemies appear, in turn.
    std::vector<engine::Vector3> spawnPoints;
    /// Seconds between two enemies; 0 sends none.
    float spawnEverySeconds = 2;
    /// World units per second.
    float enemySpeed = 1;

    /// Enemies destroyed by a bullet of their colour.
    int hits = 0;
    /// Bullets that met an enemy of the other colour.
    int deflected = 0;
    /// Enemies that reached the turret.
    int reached = 0;

    static void Reflect(engine::FieldList<BlasterTestBoard>& f) {
        f("blaster", &BlasterTestBoard::blaster)("ground", &BlasterTestBoard::ground)(
            "enemyTemplate", &BlasterTestBoard::enemyTemplate)("spawnPoints", &BlasterTestBoard::spawnPoints)(
            "spawnEverySeconds", &BlasterTestBoard::spawnEverySeconds)("enemySpeed", &BlasterTestBoard::enemySpeed);
    }

    /// Makes an enemy at `position` walking at the turret in `color`; nullptr when it cannot be made.
    BlasterEnemy* SpawnEnemy(engine::Vector3 position, BulletColor color);
    /// The rule, for one contact an enemy reported.
    void OnEnemyCollided(engine::GameObject& enemy, engine::GameObject& collidedWith);
    /// The enemies sent so far that are still alive.
    std::vector<BlasterEnemy*> LiveEnemies() const;

protected:
    void Start() override;
    void Update() override;

private:
    std::vector<engine::Ref<BlasterEnemy>> enemies;
    double nextSpawnAt = 0;
    size_t nextSpawnPoint = 0;
};

}  // namespace game
