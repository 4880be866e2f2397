/*
 * Sends enemies of random colour at the turret on a timer and scores the contacts they report.
 * Start raises the floor and sets the time of the first spawn, and Update makes one enemy whenever
 * that time has passed. SpawnEnemy subscribes OnEnemyCollided to the new enemy's event, and that
 * handler does the counting.
 */
#include "game/world/actors/blaster_test_board.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace game {

void BlasterTestBoard::Start() {
    if (GroundManager* floor = ground.Get()) floor->TurnPixelsOn();
    nextSpawnAt = engine().time().time + spawnEverySeconds;
}

void BlasterTestBoard::Update() {
    // The check for an empty list also guards the remainder by its size below.
    if (spawnEverySeconds <= 0 || spawnPoints.empty() || engine().time().time <= nextSpawnAt) return;
    nextSpawnAt = engine().time().time + spawnEverySeconds;
    // The counter only grows and the remainder wraps it: three points are used as 0, 1, 2, 0.
    const engine::Vector3 at = spawnPoints[nextSpawnPoint++ % spawnPoints.size()];
    SpawnEnemy(at, engine().random().Range(0, 2) == 0 ? BulletColor::Blue : BulletColor::Orange);
}

BlasterEnemy* BlasterTestBoard::SpawnEnemy(engine::Vector3 position, BulletColor color) {
    Blaster* turret = blaster.Get();
    engine::GameObject* made = engine().Instantiate(enemyTemplate, position);
    if (!made) return nullptr;
    auto* enemy = made->GetComponent<BlasterEnemy>();
    if (!enemy) {
        engine::Log::Error("the enemy template \"" + enemyTemplate.name + "\" has no BlasterEnemy", "actors");
        // The object is already in the world here, so a failed spawn has to take it out again.
        engine().Destroy(made);
        return nullptr;
    }
    enemy->Init(turret ? &turret->gameObject() : nullptr, enemySpeed, color);
    enemy->OnCollided.Add(game::EnemyCollided::Bind<&BlasterTestBoard::OnEnemyCollided>(this));
    enemies.emplace_back(enemy);
    // Pruning on each spawn keeps the list from growing with every enemy ever sent.
    std::erase_if(enemies, [](const engine::Ref<BlasterEnemy>& e) { return !e; });
    return enemy;
}

void BlasterTestBoard::OnEnemyCollided(engine::GameObject& enemyObject, engine::GameObject& collidedWith) {
    auto* enemy = enemyObject.GetComponent<BlasterEnemy>();
    // An enemy can touch several things in one step; once the first has destroyed it, the others
    // must not score.
    if (!enemy || enemy->IsDestroyed()) return;
    if (auto* bullet = collidedWith.GetComponent<BlasterBullet>()) {
        // A bullet already on its way out (it hit another enemy this step) counts no more.
        if (bullet->IsDestroying()) return;
        if (bullet->GetColor() != enemy->GetColor()) {
            ++deflected;
            return;
        }
        ++hits;
        enemy->DestroyWithAnim(true);
        bullet->StartRoutine(bullet->DestroyWithAnim(false));
        return;
    }
    // The part that was touched may be a child of the turret, hence the search through its
    // parents.
    if (collidedWith.GetComponentInParent<Blaster>()) {
        ++reached;
        enemy->DestroyWithAnim(true);
    }
}

std::vector<BlasterEnemy*> BlasterTestBoard::LiveEnemies() const {
    std::vector<BlasterEnemy*> live;
    for (const auto& ref : enemies)
        if (BlasterEnemy* enemy = ref.Get()) live.push_back(enemy);
    return live;
}

}  // namespace game
