/*
 * Runs the two turret levels as routines that share one queue, one list of live enemies and a hit
 * counter. ShowLevel fills `enemiesToSpawn`, Play puts its front entry on the board once the spawn
 * interval has passed, and each spawned enemy reports its collisions to OnBlasterEnemyCollided,
 * which can light a tile, win the level or call StartAgain. While `resetting` holds a running
 * routine, Play and the collision handler both stand still, so no hit counts against a
 * half-cleared attempt.
 */
#include "game/levels/action/blaster_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/level_base/level_helpers.h"
#include "game/screen/backdrop.h"
#include "game/screen/object_animations.h"
#include "game/screen/pixel_script.h"
#include "game/screen/screen_script.h"

namespace game {

namespace {

ScaleAnimation* ScalerOf(const engine::Ref<Blaster>& blaster) {
    Blaster* turret = blaster.Get();
    return turret ? turret->GetComponent<ScaleAnimation>() : nullptr;
}

}  // namespace

BlasterLevelManager::BlasterLevelManager(float secondsBetweenSpawns, float enemySpeed)
    : secondsBetweenSpawns(secondsBetweenSpawns), enemySpeed(enemySpeed) {}

// ---- the board ----

engine::Routine BlasterLevelManager::ShowLevel() {
    // The turret stays off until it stands: no bullets from a turret that is not there yet.
    if (Blaster* turret = blaster.Get()) {
        turret->isOn = false;
        turret->transform().SetLocalScale(engine::Vector3::Zero());
    }
    co_await engine::WaitForSeconds{TURRET_DELAY_SECONDS};
    if (ScaleAnimation* grow = ScalerOf(blaster)) co_await grow->Animate(grow->onScale, TURRET_GROW_SECONDS);
    // Fetched again instead of kept from above, because the turret may have gone during the
    // awaits.
    if (Blaster* turret = blaster.Get()) turret->isOn = true;
    co_await engine::WaitForSeconds{TILES_DELAY_SECONDS};
    // i=3, j=5 gives the 2 by 2 square that starts at cell (6, 10). The order of adding matters,
    // because `progress` is used as an index into Lamps().
    for (int i = 0; i < TILE_COLUMNS; ++i)
        for (int j = 0; j < TILE_COLUMNS; ++j)
            AddLamp({.id = TileId(i, j), .cells = CellRect::Square(TILE_CELLS * i, TILE_CELLS * j, TILE_CELLS), .colors = GREY_AND_WHITE});
    // The list has to be filled before Play looks at it: an empty list with no enemies alive reads
    // as a used-up attempt and would trigger a reset.
    GenerateEnemiesToSpawn();
}

void BlasterLevelManager::ShrinkTurret() {
    if (Blaster* turret = blaster.Get()) turret->isOn = false;
    if (ScaleAnimation* shrink = ScalerOf(blaster)) shrink->AnimateSync(engine::Vector3::Zero(), TURRET_GROW_SECONDS);
}

// ---- the enemies ----

engine::Vector3 BlasterLevelManager::SpawnPoint(float angleDegrees) const {
    const engine::Vector3 turret = blaster ? blaster->transform().position() : engine::Vector3{};
    const float a = angleDegrees * engine::DEG2RAD;
    // 0 degrees gives the offset (0, 0.5, -7.5) and 90 degrees gives (-7.5, 0.5, 0), so the range
    // sweeps the quarter on the negative x and z sides.
    return turret + engine::Vector3{-SPAWN_RADIUS * std::sin(a), SPAWN_HEIGHT, -SPAWN_RADIUS * std::cos(a)};
}

engine::Routine BlasterLevelManager::Play() {
    co_await engine::NextFrame{};
    while (!IsComplete()) {
        if (!resetting) {
            std::erase_if(enemies, [](const engine::Ref<BlasterEnemy>& e) { return !e || e->IsDestroyed(); });
            // With an interval of 0.5 s and a last spawn at 10.0, the next enemy comes in the
            // first frame later than 10.5. A reset leaves lastEnemySpawnAt alone, so the spacing
            // carries over into the new attempt.
            if (enemiesToSpawn.empty() && enemies.empty())
                StartAgain();
            else if (engine().time().time > lastEnemySpawnAt + secondsBetweenSpawns && !enemiesToSpawn.empty())
                SpawnEnemy(engine().random().Range(0.0f, 90.0f));
        }
        co_await engine::NextFrame{};
    }
}

BlasterEnemy* BlasterLevelManager::SpawnEnemy(float angleDegrees) {
    if (enemiesToSpawn.empty()) return nullptr;
    const BulletColor color = enemiesToSpawn.front();
    // Entry and spawn time are used up before the template is tried, so a failing template costs
    // one entry per interval instead of logging an error every frame.
    enemiesToSpawn.pop_front();
    lastEnemySpawnAt = engine().time().time;
    engine::GameObject* made = engine().Instantiate(blasterEnemyTemplate, SpawnPoint(angleDegrees));
    auto* enemy = made ? made->GetComponent<BlasterEnemy>() : nullptr;
    if (!enemy) {
        engine::Log::Error(name() + ": the enemy template \"" + blasterEnemyTemplate.name + "\" made no BlasterEnemy",
                           "action");
        if (made) engine().Destroy(made);
        return nullptr;
    }
    enemy->Init(blaster ? &blaster->gameObject() : nullptr, enemySpeed, color);
    enemy->OnCollided.Add(EnemyCollided::Bind<&BlasterLevelManager::OnBlasterEnemyCollided>(this));
    enemies.emplace_back(enemy);
    return enemy;
}

// Membership goes by object identity. Shot and reset enemies have been taken off the list, which
// is how their late collisions are told apart.
bool BlasterLevelManager::IsOfAttempt(const BlasterEnemy& enemy) const {
    return std::any_of(enemies.begin(), enemies.end(),
                       [&](const engine::Ref<BlasterEnemy>& e) { return e.Raw() == &enemy; });
}

void BlasterLevelManager::OnBlasterEnemyCollided(engine::GameObject& enemyObject, engine::GameObject& collidedWith) {
    auto* enemy = enemyObject.GetComponent<BlasterEnemy>();
    // Destroyed already (a second bullet in the same step), or left over from an attempt that
    // was reset: it counts no more.
    if (!enemy || enemy->IsDestroyed() || !IsOfAttempt(*enemy) || IsComplete() || resetting) return;
    if (auto* bullet = collidedWith.GetComponent<BlasterBullet>()) {
        // A bullet spent on another enemy in this step hits nothing more.
        if (bullet->IsDestroying()) return;
        // The bullet is spent before the colours are compared: in the second level a blue bullet
        // that hits an orange enemy is used up and the enemy stays.
        bullet->StartRoutine(bullet->DestroyWithAnim(false));
        if (!Ends(*enemy, *bullet)) return;
        enemy->DestroyWithAnim(true);
        std::erase_if(enemies, [&](const engine::Ref<BlasterEnemy>& e) { return e.Raw() == enemy; });
        // `progress` is still the count before this hit, so the first hit lights index 0 and the
        // 64th index 63. The bound keeps a larger count from indexing past the tiles.
        if (progress < static_cast<int>(Lamps().size()))
            if (Collidable* tile = Lamps()[static_cast<size_t>(progress)].Get()) tile->TurnOnNow();
        ++progress;
        // Has to come before the win test: the second level counts its orange hits in here, and
        // its IsWon reads that count.
        OnEnemyShot(*enemy);
        if (IsWon() && Complete()) {
            DestroyEnemies();
            if (Blaster* turret = blaster.Get()) turret->isOn = false;
        }
        return;
    }
    if (collidedWith.GetComponentInParent<Blaster>()) {
        OnTurretReached();
        StartAgain();
    }
}

void BlasterLevelManager::DestroyEnemies() {
    for (const auto& ref : enemies)
        if (BlasterEnemy* enemy = ref.Get()) enemy->DestroyWithAnim(true);
    enemies.clear();
}

void BlasterLevelManager::StartAgain() {
    if (!resetting) resetting = StartRoutine(Reset(), "starting the attempt again");
}

engine::Routine BlasterLevelManager::Reset() {
    DestroyEnemies();
    for (const auto& ref : Lamps())
        if (Collidable* tile = ref.Get()) tile->TurnOffNow();
    // The second level appends to the list and counts orange over all of it, so leftovers would
    // lengthen the attempt and raise the number needed to win.
    enemiesToSpawn.clear();
    GenerateEnemiesToSpawn();
    progress = 0;
    ++attempt;
    OnNewAttempt();
    co_await engine::NextFrame{};
}

// ---- the first level ----

void Blaster1Manager::GenerateEnemiesToSpawn() {
    // 8 x 8 = 64 enemies for 64 tiles, so a single enemy lost unshot puts the win out of reach for
    // this attempt.
    enemiesToSpawn.assign(static_cast<size_t>(TILE_COLUMNS * TILE_COLUMNS), BulletColor::Blue);
}

bool Blaster1Manager::IsWon() const { return progress == static_cast<int>(Lamps().size()); }

void Blaster1Manager::OnTurretReached() { Audio().PlaySfx(Audio().sfxResetLevel); }

engine::Routine Blaster1Manager::DestroyLevel() {
    co_await engine::WaitForSeconds{TILES_GO_AFTER_SECONDS};
    for (const auto& ref : std::vector(Lamps())) {
        Collidable* tile = ref.Get();
        if (!tile) continue;
        if (GroundManager* ground = Ground())
            for (const auto& pixel : tile->pixels)
                if (pixel) ground->TurnPixelOff(*pixel);
        Remove(*tile, 0);
    }
    co_await engine::WaitForSeconds{FUNERAL_SECONDS};
    ShrinkTurret();
    // The button stands dark, only its label shows.
    Button* button = AddButton({.id = "startGame", .label = SKIP_LABEL, .cells = SKIP_CELLS});
    for (const auto& pixel : button->pixels)
        if (pixel) pixel->state = PixelState::Off;
    // Until this is set, OnTap compares against an empty reference and no tile matches.
    skipButton = button;
    // The funeral lasts until the scene is left, by the skip or by the menu; the button goes then.
    engine::WaitUntil left{[this] { return IsLeaving(); }};
    co_await left;
    co_await RemoveButtonsFlat(0);
}

void Blaster1Manager::OnTap(Touchable& tile) {
    // The skip leaves once: a second tap on its way out is no second leave.
    if (&tile != skipButton.Raw() || IsLeaving()) return;
    if (appManager && appManager->eventManager) appManager->eventManager->StartAction("GoToNextScene");
}

// ---- the second level ----

void Blaster2Manager::AddEnemyGroup(BulletColor color, int count) {
    for (int i = 0; i < count; ++i) enemiesToSpawn.push_back(color);
}

void Blaster2Manager::GenerateEnemiesToSpawn() {
    using enum BulletColor;
    // The groups add up to 32 blue and 32 orange, one enemy per tile. The last entry is orange, so
    // the win cannot come before the whole list has been spawned.
    static constexpr std::pair<BulletColor, int> WAVES[] = {
        {Blue, 4},   {Orange, 4}, {Orange, 4}, {Blue, 4}, {Blue, 4},   {Orange, 4}, {Orange, 4},
        {Blue, 5},   {Orange, 7}, {Blue, 4},   {Orange, 2}, {Blue, 4}, {Orange, 2}, {Blue, 2},
        {Orange, 2}, {Blue, 4},   {Orange, 2}, {Blue, 1},   {Orange, 1}};
    for (const auto& [color, count] : WAVES) AddEnemyGroup(color, count);
    countOrange = static_cast<int>(std::count(enemiesToSpawn.begin(), enemiesToSpawn.end(), Orange));
    engine::Log::Info("enemiesToSpawn " + std::to_string(enemiesToSpawn.size()) + " countOrange " +
                      std::to_string(countOrange));
}

void Blaster2Manager::PopulateFacePixelGroups() {
    facePixelGroups.clear();
    std::vector<engine::Ref<PixelScript>> pixels;
    if (ScreenScript* face = faceScreen.Get()) pixels = face->GetAllPixels();
    if (countOrange <= 0) return;
    ListExtensions::Shuffle(pixels, engine().random());
    // Integer division: 100 pixels over 32 groups gives 3 each, so groups 0 to 30 take 93 and the
    // last takes the other 7. With fewer than 32 pixels `each` is 0 and the last group takes them
    // all.
    const size_t each = pixels.size() / static_cast<size_t>(countOrange);
    for (int group = 0; group < countOrange; ++group) {
        const auto from = pixels.begin() + static_cast<std::ptrdiff_t>(each * static_cast<size_t>(group));
        const auto to = group == countOrange - 1 ? pixels.end() : from + static_cast<std::ptrdiff_t>(each);
        facePixelGroups[group].assign(from, to);
    }
}

engine::Routine Blaster2Manager::ShowLevel() {
    co_await BlasterLevelManager::ShowLevel();
    // Needs `countOrange`, which the base routine sets through GenerateEnemiesToSpawn.
    PopulateFacePixelGroups();
}

void Blaster2Manager::OnEnemyShot(const BlasterEnemy& enemy) {
    if (enemy.GetColor() != BulletColor::Orange) return;
    // Looks up the count before this hit, so the first orange enemy removes group 0. A missing
    // group or ground skips only the effect; the count below still rises.
    auto group = facePixelGroups.find(progressOrange);
    if (group != facePixelGroups.end())
        if (GroundManager* ground = Ground())
            for (const auto& pixel : group->second)
                if (pixel) ground->ScaleToOff(*pixel, FACE_PIECE_SECONDS);
    ++progressOrange;
}

engine::Routine Blaster2Manager::DestroyLevel() {
    co_await engine::WaitForSeconds{TILES_GO_AFTER_SECONDS};
    // Not awaited, so the tiles and the turret go while the light is still changing.
    if (DirectionalLight* light = DirectionalLight::Instance.Get())
        light->StartRoutine(light->ToIntensity(LIGHT_INTENSITY_AT_END, LIGHT_SECONDS));
    for (const auto& ref : std::vector(Lamps()))
        if (Collidable* tile = ref.Get()) Remove(*tile);
    ShrinkTurret();
    co_await engine::WaitForSeconds{END_SECONDS};
}

}  // namespace game
