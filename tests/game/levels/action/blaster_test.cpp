// The blaster levels on their real scenes: the turret grows in before it
// fires, enemies come on the quarter circle, each kill of the running attempt
// counts once, a cube at the turret or an attempt that ran dry starts over,
// the orange cubes take the face apart, and the funeral is skipped once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/action/blaster_manager.h"
#include "game/screen/object_animations.h"
#include "game/screen/screen_script.h"
#include "game/world/actors/walkers.h"
#include "tests/support/blaster_solver.h"
#include "tests/support/level_session.h"

namespace {

using game::BlasterBullet;
using game::BlasterEnemy;
using game::BlasterLevelManager;
using game::BulletColor;
using game::TriggerType;

// The text of the line logged when the second level makes its spawn list: 64 enemies, 32 of them
// orange. Counting it tells how often the list was made.
const char* LOG_LINE = "enemiesToSpawn 64 countOrange 32";

class BlasterLevelTest : public ::testing::Test {
protected:
    BlasterLevelTest() : session("blaster_levels") {}

    // Hands back the concrete level type for tests that need its members, while `level` keeps the
    // base pointer for the helpers. It can be called again within a test: the scene is loaded anew
    // and `level` then points to the new one.
    template <class T = BlasterLevelManager>
    T& Open(const std::string& scene) {
        session.Load(scene);
        T& found = blaster::WaitForTurret<T>(session);
        level = &found;
        return found;
    }
    game::Blaster& Turret() { return *level->blaster; }
    /// An enemy of the attempt that stands still where it was made.
    BlasterEnemy& StandingEnemy(BulletColor color, float angle = 45) {
        // The colour goes to the front of the list because the next spawn takes it from there. One
        // is added and one is taken, so the waiting list ends as long as it was.
        level->enemiesToSpawn.push_front(color);
        BlasterEnemy* enemy = level->SpawnEnemy(angle);
        if (!enemy) throw std::runtime_error("no enemy made");
        // With its walker off, the enemy cannot reach the turret and start the attempt over in the
        // middle of a test.
        enemy->GetComponent<game::MoveToTarget>()->isOn = false;
        return *enemy;
    }
    /// A bullet of `color` fresh from the turret.
    BlasterBullet& Bullet(BulletColor color) {
        BlasterBullet* bullet = Turret().FireBullet();
        if (!bullet) throw std::runtime_error("no bullet made");
        // Sets the colour over whatever the turret gave the bullet, so a test does not depend on
        // the turret's own choice.
        bullet->InitWithColor(color);
        return *bullet;
    }
    void Hit(BlasterEnemy& enemy, BlasterBullet& bullet) {
        // Calls the collision handler directly, with no flight and no step between. Several hits
        // can therefore fall in one step, which the counting tests rely on.
        level->OnBlasterEnemyCollided(enemy.gameObject(), bullet.gameObject());
    }
    int LitTiles() const { return level->LitCount(); }
    /// Stops the spawning (the attempt goes on, its list waits), and what is alive stands still.
    void HoldTheWaves() {
        // A last spawn time far in the future means the next spawn does not come due. Emptying the
        // list instead would make the attempt look used up and start it over.
        level->lastEnemySpawnAt = 1e9;
        for (const auto& ref : level->enemies)
            if (ref) ref->GetComponent<game::MoveToTarget>()->isOn = false;
    }

    level_play::LevelSession session;
    BlasterLevelManager* level = nullptr;
};

// ---- the board ----

TEST_F(BlasterLevelTest, TheTurretStaysOffUntilItHasGrownInThenTilesAndTheFirstEnemyCome) {
    // Loads without Open, which waits for the turret and would return after the part that is
    // tested here.
    session.Load("Blaster1");
    session.engine().Step(1);
    auto* found = session.Find<game::Blaster1Manager>();
    ASSERT_NE(found, nullptr);
    game::Blaster& turret = *found->blaster;
    // A finger held from the start: nothing is fired while the turret is hidden or growing.
    session.PressAt(session.ScreenCentre());
    // The full size is read from the animation, since the turret's own scale at this point is
    // still the hidden or growing one.
    const engine::Vector3 full = turret.GetComponent<game::ScaleAnimation>()->onScale;
    ASSERT_TRUE(session.RunUntil([&] { return turret.transform().localScale() == full; }, 5));
    // The delay before the turret shows, then half a second of growing.
    EXPECT_NEAR(session.now(), game::BlasterLevelManager::TURRET_DELAY_SECONDS + 0.5, 3 * level_play::FRAME);
    EXPECT_TRUE(session.engine().FindObjectsOfType<BlasterBullet>().empty());
    EXPECT_TRUE(found->Lamps().empty());
    // The finger comes up here, so the tiles and enemies below are counted with no press held.
    session.Release();
    session.engine().Step(2);
    EXPECT_TRUE(turret.isOn);
    ASSERT_TRUE(session.RunUntil([&] { return !found->Lamps().empty(); }, 3));
    // As many tiles as enemies, which is what lets each kill light one tile.
    EXPECT_EQ(found->Lamps().size(), 64u);
    EXPECT_EQ(found->enemiesToSpawn.size(), 64u);
    // The last spawn time starts at 0: the first enemy comes in the next frame.
    session.engine().Step(1);
    EXPECT_EQ(found->enemies.size(), 1u);
    EXPECT_EQ(found->enemiesToSpawn.size(), 63u);
}

TEST_F(BlasterLevelTest, EnemiesAppearOnTheQuarterCircleBeforeTheTurret) {
    Open("Blaster1");
    const engine::Vector3 turret = Turret().transform().position();
    struct Case {
        float angle;
        engine::Vector3 offset;
    };
    // The offset from the turret is (-r sin a, h, -r cos a). Angle 0 lies straight along -z, 90
    // along -x, and 30 gives half of r in x and sqrt(3) / 2 of r in z.
    const float r = game::BlasterLevelManager::SPAWN_RADIUS, h = game::BlasterLevelManager::SPAWN_HEIGHT;
    for (const Case& c : {Case{0, {0, h, -r}}, Case{90, {-r, h, 0}}, Case{30, {-r * 0.5f, h, -r * std::sqrt(3.0f) / 2}}}) {
        SCOPED_TRACE(c.angle);
        const engine::Vector3 at = level->SpawnPoint(c.angle);
        EXPECT_NEAR(at.x, turret.x + c.offset.x, 1e-4);
        EXPECT_NEAR(at.y, turret.y + c.offset.y, 1e-4);
        EXPECT_NEAR(at.z, turret.z + c.offset.z, 1e-4);
    }
    // Random angles stay on the turret's quarter circle, all on the ground.
    session.engine().RunFor(3);
    for (const auto& ref : level->enemies) {
        ASSERT_TRUE(ref);
        const engine::Vector3 d = ref->transform().position() - turret;
        EXPECT_LE(d.x, 0.01f);
        EXPECT_LE(d.z, 0.01f);
        // Just an upper bound, because the enemies have been walking towards the turret for up to
        // three seconds.
        EXPECT_LE(std::hypot(d.x, d.z), r + 0.01f);
    }
}

// ---- what a hit counts ----

TEST_F(BlasterLevelTest, AKillOfTheAttemptCountsOnceAndLightsTheNextTile) {
    struct Case {
        const char* what;
        int bullets;  // on the one enemy, in the same step
        int enemies;  // met by the one bullet, in the same step
        bool stale;   // the enemy is from an attempt that was reset
        int progress;
    };
    const std::vector<Case> cases = {
        {"one bullet", 1, 1, false, 1},
        {"two bullets in one step", 2, 1, false, 1},
        {"one bullet meets two enemies in one step", 1, 2, false, 1},
        {"an enemy of an attempt that was reset", 1, 1, true, 0},
    };
    // Each row loads the scene again, so no kill or reset from one row reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open("Blaster1");
        HoldTheWaves();
        session.engine().Step(1);
        // Progress is compared with this value, which is also the index of the tile the next kill
        // lights: with 0 kills so far, the kill lights tile 0.
        const int before = level->progress;
        std::vector<BlasterEnemy*> enemies;
        for (int i = 0; i < c.enemies; ++i) enemies.push_back(&StandingEnemy(BulletColor::Blue, 20.0f + 40.0f * i));
        // Taking the enemy off the level's list makes it one of a past attempt. It still stands
        // and can be hit, but its kill must earn nothing.
        if (c.stale) level->enemies.clear();
        if (c.enemies == 2) {
            BlasterBullet& bullet = Bullet(BulletColor::Blue);
            // The first enemy uses the bullet up. The second call brings a spent bullet and must
            // not count.
            for (BlasterEnemy* enemy : enemies) Hit(*enemy, bullet);
        } else {
            // With two bullets the second hit meets an enemy that is already broken, in the same
            // step, so progress may rise by 1 and not by 2.
            for (int i = 0; i < c.bullets; ++i) Hit(*enemies[0], Bullet(BulletColor::Blue));
        }
        EXPECT_EQ(level->progress - before, c.progress);
        session.engine().Step(2);
        // Read two steps later, so a tile lit with a short delay is included. Tiles and progress
        // must agree for the stale enemy too.
        EXPECT_EQ(LitTiles(), level->progress);
        if (c.progress) {
            EXPECT_TRUE(level->Lamps()[static_cast<size_t>(before)]->ArePixelsOn());
        }
    }
}

TEST_F(BlasterLevelTest, OnlyABulletOfTheEnemysColourBreaksItInTheSecondLevel) {
    auto& second = Open<game::Blaster2Manager>("Blaster2");
    HoldTheWaves();
    const int before = second.progress;
    BlasterEnemy& orange = StandingEnemy(BulletColor::Orange);
    BlasterBullet& blue = Bullet(BulletColor::Blue);
    // The plain reference is of no use once the bullet is removed, so a Ref is kept to ask whether
    // it still exists.
    const engine::Ref<BlasterBullet> spent(&blue);
    Hit(orange, blue);
    session.engine().Step(2);
    EXPECT_FALSE(spent) << "a bullet of the other colour is removed at once";
    // A wrong colour costs the player the bullet and leaves both the enemy and the progress as
    // they were.
    EXPECT_FALSE(orange.IsDestroyed());
    EXPECT_EQ(second.progress, before);

    // The right colour: the enemy goes, a tile lights and the first face group shrinks away.
    const auto group = second.facePixelGroups.at(second.progressOrange);
    // The group was looked up before this kill, because the kill moves progressOrange from 0 to 1
    // and the same lookup would then give the next group.
    Hit(orange, Bullet(BulletColor::Orange));
    EXPECT_TRUE(orange.IsDestroyed());
    EXPECT_EQ(second.progress, before + 1);
    EXPECT_EQ(second.progressOrange, 1);
    session.engine().RunFor(0.6);
    // Exact zero, not merely small: the shrinking has to have finished within the 0.6 seconds.
    for (const auto& pixel : group) EXPECT_EQ(pixel->transform().localScale(), engine::Vector3::Zero());
}

TEST_F(BlasterLevelTest, TheLastKillsNeverReachPastTheLastTileOrFaceGroup) {
    auto& second = Open<game::Blaster2Manager>("Blaster2");
    HoldTheWaves();
    // Every tile already lit and one orange short of the win.
    second.progress = static_cast<int>(second.Lamps().size());
    // Progress stands at 64, one past the last tile index of 63, and the orange count at 31 of 32.
    // The kill below must win without touching a tile 64.
    second.progressOrange = second.countOrange - 1;
    Hit(StandingEnemy(BulletColor::Orange), Bullet(BulletColor::Orange));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_FALSE(Turret().isOn);
    // One more than there are groups: counted, nothing indexed.
    second.progressOrange = second.countOrange;
    // Groups are numbered 0 to 31, so an orange count of 32 has no group to shrink. The kill must
    // pass quietly and raise no second win.
    second.OnBlasterEnemyCollided(StandingEnemy(BulletColor::Orange).gameObject(), Bullet(BulletColor::Orange).gameObject());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

TEST_F(BlasterLevelTest, ThirtyTwoOrangeKillsWinWhateverBecameOfTheBlueOnes) {
    auto& second = Open<game::Blaster2Manager>("Blaster2");
    HoldTheWaves();
    // Stands at 10 degrees, well away from the orange ones at 60, and is left alive to show that
    // the win does not wait for it.
    BlasterEnemy& blue = StandingEnemy(BulletColor::Blue, 10);
    // Each orange enemy is made and shot before the next one, so no step passes and just one of
    // them stands at a time.
    for (int i = 0; i < second.countOrange; ++i) Hit(StandingEnemy(BulletColor::Orange, 60), Bullet(BulletColor::Orange));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_TRUE(blue.IsDestroyed()) << "the enemies still about burst at the win";
    EXPECT_TRUE(second.enemies.empty());
    // After the win nothing spawns.
    second.enemiesToSpawn.push_back(BulletColor::Blue);
    // The list holds an enemy and its spawn is long overdue, so the win is all that can keep it
    // from appearing.
    second.lastEnemySpawnAt = 0;
    session.engine().RunFor(2);
    EXPECT_TRUE(second.enemies.empty());
}

// ---- starting over ----

TEST_F(BlasterLevelTest, AnEnemyAtTheTurretStartsTheAttemptOverOnce) {
    struct Case {
        const char* scene;
        // How many reset sounds one restart plays: the first level plays one, the second none.
        int resetSounds;
    };
    for (const Case& c : {Case{"Blaster1", 1}, Case{"Blaster2", 0}}) {
        SCOPED_TRACE(c.scene);
        Open(c.scene);
        HoldTheWaves();
        // One kill first, so that there is a lit tile and some progress for the restart to wipe
        // out.
        Hit(StandingEnemy(BulletColor::Blue), Bullet(BulletColor::Blue));
        session.engine().Step(2);
        ASSERT_EQ(LitTiles(), 1);
        // Baselines are taken after the scene is open, because the second level has already logged
        // its first list by then.
        const int logLines = session.log.sink().Count(LOG_LINE);
        const int sounds = session.sound->Count("level_reset");
        BlasterEnemy& first = StandingEnemy(BulletColor::Blue, 10);
        BlasterEnemy& second = StandingEnemy(BulletColor::Blue, 80);
        // Both reach the turret in one step.
        level->OnBlasterEnemyCollided(first.gameObject(), Turret().gameObject());
        // By now the first arrival has ended the attempt. If this one ended another, the attempt
        // number below would be 3 instead of 2.
        level->OnBlasterEnemyCollided(second.gameObject(), Turret().gameObject());
        EXPECT_TRUE(first.IsDestroyed() && second.IsDestroyed());
        session.engine().Step(3);
        EXPECT_EQ(session.sound->Count("level_reset") - sounds, c.resetSounds);
        EXPECT_EQ(LitTiles(), 0);
        EXPECT_EQ(level->progress, 0);
        EXPECT_EQ(level->Attempt(), 2);
        EXPECT_EQ(level->enemiesToSpawn.size(), 64u);
        // The log line shows that the second level made its list once more, and once only. The
        // first level does not write this line.
        EXPECT_EQ(session.log.sink().Count(LOG_LINE) - logLines, std::string(c.scene) == "Blaster2" ? 1 : 0);
    }
}

TEST_F(BlasterLevelTest, AnAttemptWhoseEnemiesAllVanishedStartsOver) {
    Open("Blaster1");
    HoldTheWaves();
    Hit(StandingEnemy(BulletColor::Blue), Bullet(BulletColor::Blue));
    // The list is used up and the rest fall off the world: their walkers remove them, nobody shot them.
    StandingEnemy(BulletColor::Blue, 70);
    level->enemiesToSpawn.clear();
    session.engine().Step(1);
    // An empty list alone does not end the attempt: enemies are still alive, so it may yet be won
    // or lost.
    ASSERT_EQ(level->Attempt(), 1);
    // Removed without a hit, so nothing is credited. With no enemy left and none to come, the
    // attempt could otherwise hang for good, and the level has to start it over.
    for (const auto& ref : level->enemies)
        if (ref) session.engine().Destroy(&ref->gameObject());
    session.engine().Step(3);
    EXPECT_EQ(level->Attempt(), 2);
    EXPECT_EQ(level->progress, 0);
    EXPECT_EQ(LitTiles(), 0);
    EXPECT_EQ(level->enemiesToSpawn.size(), 64u);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

// ---- the face ----

TEST_F(BlasterLevelTest, TheFaceIsCutIntoOneGroupPerOrangeEnemyTheLastTakingTheRest) {
    auto& second = Open<game::Blaster2Manager>("Blaster2");
    EXPECT_EQ(session.log.sink().Count(LOG_LINE), 1);
    ASSERT_EQ(second.countOrange, 32);
    ASSERT_EQ(second.facePixelGroups.size(), 32u);
    const auto& all = second.faceScreen->GetAllPixels();
    // Whole division, so some pixels may be left over. With 100 pixels each group would get 3, and
    // the last one 100 - 31 * 3 = 7.
    const size_t each = all.size() / 32;
    std::set<const game::PixelScript*> seen;
    for (int g = 0; g < 32; ++g) {
        const auto& group = second.facePixelGroups.at(g);
        EXPECT_EQ(group.size(), g == 31 ? all.size() - 31 * each : each) << g;
        // insert reports false for a pixel that is already in the set, which is how an overlap
        // between groups shows.
        for (const auto& pixel : group) EXPECT_TRUE(seen.insert(pixel.Get()).second) << "a pixel in two groups";
    }
    // With no pixel in two groups, equal totals mean that the groups cover the whole face, so the
    // last orange kill leaves nothing of it.
    EXPECT_EQ(seen.size(), all.size());
}

// ---- played through ----

TEST_F(BlasterLevelTest, TheFuneralEndsWithADarkSkipButtonThatLeavesOnceOnATouchThatBegins) {
    auto& first = Open<game::Blaster1Manager>("Blaster1");
    ASSERT_NO_THROW(blaster::Shoot(session, first)) << session.LogTail();
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // The script answers the win with "DestroyLevel" at once; the solver lifts a frame later.
    const double destroyAt = session.now() - level_play::FRAME;
    ASSERT_TRUE(session.RunUntil([&] { return first.SkipButton(); }, 20));
    EXPECT_NEAR(session.now() - destroyAt, 12, 0.1);
    game::Button& skip = *first.SkipButton();
    for (const auto& pixel : skip.pixels) EXPECT_EQ(pixel->state, game::PixelState::Off);
    ASSERT_TRUE(level_play::WaitForGrowth(session, first));

    std::vector<std::string> actions;
    auto* bus = game::AppManager::Instance->eventManager;
    bus->OnActionStarted.Add(game::ActionStarted(&actions, [](void* a, const std::string& action) {
        static_cast<std::vector<std::string>*>(a)->push_back(action);
    }));
    const auto& cells = game::Blaster1Manager::SKIP_CELLS;
    session.PressCell(cells.fromX + 2, cells.fromY + 1);
    session.engine().Step(2);
    session.Release();
    session.PressCell(cells.fromX + 4, cells.fromY + 1);
    session.Release();
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "GoToNextScene"), 1);
    const std::string next = game::AppManager::Instance->levelConfigManager->GetNextScene("Blaster1");
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() == next; }, 5)) << session.LogTail();
}

struct PlayCase {
    const char* scene;
    // Covers winning after a restart, where leftovers of the first attempt could spoil the count.
    bool losesFirst;  // the first attempt is left to the cubes
};
void PrintTo(const PlayCase& c, std::ostream* out) { *out << c.scene << (c.losesFirst ? " after a loss" : ""); }

class BlasterPlaythrough : public ::testing::TestWithParam<PlayCase> {};

TEST_P(BlasterPlaythrough, IsPlayedToTheNextSceneByTouchesAlone) {
    const PlayCase& c = GetParam();
    level_play::LevelSession session("blaster_play");
    session.Load(c.scene);
    auto& level = blaster::WaitForTurret<BlasterLevelManager>(session);
    if (c.losesFirst) {
        // Nobody shoots: the first cube reaches the turret and the attempt starts over.
        ASSERT_TRUE(session.RunUntil([&] { return level.Attempt() == 2; }, 30));
        EXPECT_EQ(level.progress, 0);
    }
    ASSERT_NO_THROW(blaster::Shoot(session, level)) << session.LogTail();
    if (auto* first = dynamic_cast<game::Blaster1Manager*>(&level)) {
        ASSERT_NO_THROW(blaster::SkipFuneral(session, *first));
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, c.scene));
}

INSTANTIATE_TEST_SUITE_P(Levels, BlasterPlaythrough,
                         ::testing::Values(PlayCase{"Blaster1", false}, PlayCase{"Blaster1", true},
                                           PlayCase{"Blaster2", false}, PlayCase{"Blaster2", true}),
                         [](const auto& info) {
                             // Each scene appears twice in the list and test names must differ, so
                             // the case with a loss gets a suffix. It has no spaces, unlike the
                             // text from PrintTo, because a test name may not contain them.
                             return std::string(info.param.scene) + (info.param.losesFirst ? "AfterALoss" : "");
                         });

}  // namespace
