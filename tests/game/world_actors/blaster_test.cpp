/*
 * Plays the turret, its bullets and its enemies in a small engine world and checks firing rhythm,
 * aiming, colour matching and how things disappear. A touch goes through scripted input to the
 * turret, which turns, fires and on a tap on itself changes colour; bullets then meet tiles or
 * enemies, and the board counts hits, deflections and arrivals. The board's own spawning is off in
 * the fixture, so each test places its enemies, and a last test runs the real scene with spawning
 * on. Bullets and enemies vanish during a run, so tests watch them through Ref and not through
 * plain pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/world/actors/blaster.h"
#include "game/world/actors/blaster_test_board.h"
#include "game/world/actors/walkers.h"
#include "tests/game/world_actors/actor_world.h"

using actor_test::ActorWorld;
using actor_test::FRAME;
using engine::Vector2;
using engine::Vector3;
using game::BulletColor;

namespace {

constexpr float ENEMY_Y = 0.525f;  // where an enemy's centre rests on the floor, and the turret's height

/// The turret from its template on a floor, a camera looking down at it from behind, and a referee
/// that sends no enemies of its own.
class BlasterTest : public ::testing::Test {
protected:
    // Floor, turret and board are completed before the single frame at the end, so their first
    // frame sees the raised floor, the assigned turret and the spawning switched off.
    BlasterTest() : world("blaster") {
        world.MakeCamera({0, 18, -12}, {55, 0, 0});
        world.MakeFloor(12);
        for (engine::GameObject* o : world.engine().AllObjects())
            if (o->name() == "Floor") o->transform().Translate({0, 0.125f, 0});  // tops at 0.125, as the ground's
        turret = world.Make("Blaster", {0, ENEMY_Y, 0});
        blaster = turret->GetComponent<game::Blaster>();
        board = world.engine().CreateObject("Board")->AddComponent<game::BlasterTestBoard>();
        board->blaster = blaster;
        board->enemyTemplate = world.Template("BlasterEnemy");
        board->spawnEverySeconds = 0;
        world.engine().Step(1);
    }

    // Searches afresh on each call and includes bullets that are still shrinking. The pointers
    // hold only until the next frame that may destroy a bullet.
    std::vector<game::BlasterBullet*> Bullets() { return world.engine().FindObjectsOfType<game::BlasterBullet>(); }
    int Explosions() { return static_cast<int>(world.engine().FindObjectsOfType<engine::ParticleBurst>().size()); }
    engine::Color IndicatorColor() {
        return blaster->indicator->GetComponent<engine::ShapeRenderer>()->color;
    }
    /// The colour of the material called `name` in a list.
    static engine::Color MaterialColor(const std::vector<game::Material>& materials, const std::string& name) {
        for (const auto& m : materials)
            if (m.name == name) return m.color;
        // Throwing fails the test at a misspelt name; a default colour returned here could match
        // by accident.
        throw std::runtime_error("no material " + name);
    }
    engine::Color TurretColor(const std::string& name) { return MaterialColor(blaster->materials, name); }
    /// A screen point on the turret, in front of its centre.
    Vector2 OnTurret() { return world.OnScreen(turret->transform().position() + Vector3{0, 0, 0.5f}); }
    /// A screen point whose ray meets the turret's plane `offset` from the turret.
    Vector2 Aim(Vector3 offset) {
        // The camera's ray through the screen point of a point on the plane meets the plane there.
        return world.OnScreen(turret->transform().position() + offset);
    }
    float PivotYaw() {
        // fmod keeps the sign, so -90 stays -90 and the next line makes it 270. The aim cases can
        // then expect plain values from 0 up to 360.
        float y = std::fmod(blaster->pivot->transform().eulerAngles().y, 360.0f);
        return y < 0 ? y + 360 : y;
    }
    /// A solid box tagged as the ground's pixels are.
    engine::GameObject* ScreenTile(Vector3 at) {
        // The tag is what makes a bullet stop. With the default unit size the face towards the
        // turret lies 0.5 before the centre.
        engine::GameObject* o = world.engine().CreateObject("Tile");
        o->SetTag("ScreenTile");
        o->transform().SetPosition(at);
        o->AddComponent<engine::BoxCollider>();
        return o;
    }
    // Puts a bullet in place without the turret, so no touch, aim or firing pause is involved and
    // overlaps can be set up exactly.
    game::BlasterBullet* LooseBullet(Vector3 at, BulletColor color) {
        auto* bullet = world.Make("BlasterBullet", at)->GetComponent<game::BlasterBullet>();
        bullet->InitWithColor(color);
        return bullet;
    }

    ActorWorld world;
    engine::GameObject* turret = nullptr;
    game::Blaster* blaster = nullptr;
    game::BlasterTestBoard* board = nullptr;
};

// ---- the turret ----

TEST_F(BlasterTest, AHeldFingerFiresAtOnceThenEveryFifteenHundredthsAndALiftReArms) {
    const Vector2 at = Aim({0, 0, 5});
    std::vector<double> shots;
    size_t seen = 0;
    auto count = [&] {
        const size_t n = Bullets().size();
        // Works by the number of live bullets, which is valid here because the test is far shorter
        // than a bullet's five seconds and nothing stands in the way.
        for (; seen < n; ++seen) shots.push_back(world.engine().time().time);
    };
    world.input.TouchDown(0, at);
    // The scripted touch is seen by the next frame, whose time is one frame step later than now.
    const double downAt = world.engine().time().time + FRAME;
    // 64 frames are one second. A pause of 0.15 s is 9.6 frames, so shots come 10 frames apart, on
    // frames 1, 11, 21 and so on to 61: seven shots, above the six asked for.
    for (int i = 0; i < 64; ++i) {
        world.engine().Step(1);
        count();
    }
    ASSERT_GE(shots.size(), 6u);
    EXPECT_NEAR(shots[0], downAt, 1e-9) << "the first shot goes in the touch's first frame";
    for (size_t i = 1; i < shots.size(); ++i) {
        // The pause must be strictly exceeded, and a shot waits for the next whole frame, so the
        // gap can be up to one frame longer.
        EXPECT_GT(shots[i] - shots[i - 1], game::Blaster::TIME_BETWEEN_BULLETS) << i;
        EXPECT_LE(shots[i] - shots[i - 1], game::Blaster::TIME_BETWEEN_BULLETS + FRAME + 1e-9) << i;
    }
    // Lifting fires nothing; the next touch fires at once, however soon.
    world.input.TouchUp(0, at);
    world.engine().Step(1);
    // Taken before count() looks at the frame of the lift, so a shot fired by the release would
    // show up as a difference.
    const size_t before = shots.size();
    count();
    EXPECT_EQ(shots.size(), before);
    // The lift resets the time of the last shot to 0, which is why the next touch need not wait
    // out the pause.
    EXPECT_EQ(blaster->LastFiredAt(), 0);
    world.input.TouchDown(0, at);
    world.engine().Step(1);
    count();
    EXPECT_EQ(shots.size(), before + 1);
    world.input.TouchUp(0, at);
    world.engine().Step(1);

    // Every bullet left the barrel flying along it, away from the turret, in the turret's colour.
    for (game::BlasterBullet* bullet : Bullets()) {
        EXPECT_EQ(bullet->GetColor(), BulletColor::Blue);
        EXPECT_TRUE(bullet->isOn);
        const Vector3 v = bullet->GetComponent<engine::Rigidbody>()->velocity();
        EXPECT_NEAR(actor_test::Heading(v), 0, 1) << "towards the finger";
        EXPECT_NEAR(v.y, 0, 1e-4) << "level";
    }
}

struct AimCase {
    const char* name;
    // A unit vector along the ground, scaled by 4 to get the aimed point.
    Vector3 towards;
    // The heading of the direction plus 180, brought into 0 to 360: +x has heading 90 and gives
    // 270, -x has -90 and gives 90.
    float pivotYaw;
};
// Lets gtest print the case's name instead of the struct's bytes.
void PrintTo(const AimCase& c, std::ostream* out) { *out << c.name; }

// Adds parameters to the existing fixture, so the aim cases get the same turret, floor and camera
// as the other tests.
class BlasterAim : public BlasterTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(BlasterAim, ThePivotTurnsHalfARoundFromTheWayToTheFinger) {
    const AimCase& c = GetParam();
    const Vector2 at = Aim(c.towards * 4);
    // Called directly, without a touch or a frame, so nothing is fired and the turn is complete
    // when the call returns.
    blaster->RotateBlasterPivot({at.x, at.y, 0});
    EXPECT_NEAR(PivotYaw(), c.pivotYaw, 0.05);
    // The barrel ends up on the finger's side of the turret.
    const Vector3 out = blaster->barrel->transform().position() - turret->transform().position();
    // With a unit direction the dot product is how far the barrel lies towards the finger. It
    // fails if the pivot turns the wrong way round, even where the yaw looks plausible.
    EXPECT_GT(Vector3::Dot(out, c.towards), 1.2f);
}

INSTANTIATE_TEST_SUITE_P(Aim, BlasterAim,
                         ::testing::Values(AimCase{"AlongZ", {0, 0, 1}, 180}, AimCase{"AlongX", {1, 0, 0}, 270},
                                           AimCase{"AgainstZ", {0, 0, -1}, 0}, AimCase{"AgainstX", {-1, 0, 0}, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlasterTest, ARayAboveTheHorizonLeavesThePivotAsItIs) {
    // Pitched down by just 5 degrees, the camera sees the horizon, and a ray through the top of
    // the picture never meets the turret's plane. There is then no point to aim at.
    world.camera->transform().SetEulerAngles({5, 0, 0});
    world.camera->transform().SetPosition({0, 2, -12});
    blaster->RotateBlasterPivot({360, 1270, 0});  // the top of the screen looks above the plane
    EXPECT_NEAR(PivotYaw(), 0, 1e-3);
}

TEST_F(BlasterTest, TappingTheTurretSwitchesTheColourTurnsItAndFires) {
    EXPECT_EQ(blaster->GetColor(), BulletColor::Blue);
    const Vector2 onTurret = OnTurret();
    world.input.TouchDown(0, onTurret);
    world.engine().Step(1);
    EXPECT_EQ(blaster->GetColor(), BulletColor::Orange);
    EXPECT_EQ(IndicatorColor(), TurretColor("BlasterOrange"));
    ASSERT_EQ(Bullets().size(), 1u);
    // The first bullet is already orange, so the colour changes before the shot within the same
    // frame.
    EXPECT_EQ(Bullets()[0]->GetColor(), BulletColor::Orange);
    EXPECT_EQ(Bullets()[0]->GetComponent<engine::ShapeRenderer>()->color,
              MaterialColor(Bullets()[0]->materials, "BulletOrange"))
        << "the bullet wears its template's orange";
    world.input.TouchUp(0, onTurret);
    // 20 frames are 0.31 s, so the second tap is clearly a new touch and later than the firing
    // pause.
    world.engine().Step(20);
    world.input.TouchDown(0, onTurret);
    world.engine().Step(1);
    EXPECT_EQ(blaster->GetColor(), BulletColor::Blue);
    EXPECT_EQ(IndicatorColor(), TurretColor("BlasterBlue"));
    world.input.TouchUp(0, onTurret);
    world.engine().Step(1);

    // A tap elsewhere fires but keeps the colour.
    world.input.TouchDown(0, Aim({3, 0, 3}));
    world.engine().Step(1);
    EXPECT_EQ(blaster->GetColor(), BulletColor::Blue);
    world.input.TouchUp(0, Aim({3, 0, 3}));
    world.engine().Step(1);
}

TEST_F(BlasterTest, AFixedColourStaysButTheIndicatorIsStillRefreshed) {
    blaster->isColorFixed = true;
    // Black is none of the turret's colours, so finding blue afterwards proves that the tap wrote
    // the indicator again although the colour did not change.
    blaster->indicator->GetComponent<engine::ShapeRenderer>()->color = engine::Color::Black();
    const Vector2 onTurret = OnTurret();
    world.input.TouchDown(0, onTurret);
    world.engine().Step(1);
    EXPECT_EQ(blaster->GetColor(), BulletColor::Blue);
    EXPECT_EQ(IndicatorColor(), TurretColor("BlasterBlue"));
    EXPECT_EQ(Bullets().size(), 1u);
    // The tapped point lies 0.5 along +z from the centre, which is heading 0, and the pivot stands
    // half a round from that.
    EXPECT_NEAR(PivotYaw(), 180, 1) << "turned towards the tap";
}

TEST_F(BlasterTest, ASwitchedOffTurretIgnoresTheFinger) {
    blaster->isOn = false;
    world.input.TouchDown(0, Aim({0, 0, 5}));
    // A live turret fires in the touch's first frame, so ten empty frames are ample proof.
    world.engine().Step(10);
    EXPECT_TRUE(Bullets().empty());
}

// ---- bullets ----

TEST_F(BlasterTest, ABulletThatHitsTheFloorStopsDeadAndShrinksAway) {
    ScreenTile({0, ENEMY_Y, 4});
    world.input.TouchDown(0, Aim({0, 0, 5}));
    world.engine().Step(1);
    world.input.TouchUp(0, Aim({0, 0, 5}));
    ASSERT_EQ(Bullets().size(), 1u);
    // The bullet is destroyed later in the test, and the Ref is what tells when.
    const engine::Ref<game::BlasterBullet> bullet(Bullets()[0]);
    ASSERT_TRUE(world.engine().RunUntil([&] { return bullet->IsDestroying(); }, 1));
    const double hitAt = world.engine().time().time;
    EXPECT_EQ(bullet->GetComponent<engine::Rigidbody>()->velocity(), Vector3::Zero());
    // The tile at z = 4 begins at 3.5. The bullet's centre must not have passed that face, with
    // 0.01 allowed for the solver.
    EXPECT_LT(bullet->transform().position().z, 4 - 0.5f + 0.01f) << "stopped at the tile's face";
    const float fullSize = bullet->transform().localScale().x;
    // Six frames are 0.09 s, less than the shrink takes, so the bullet must still exist and be
    // smaller than at the hit.
    world.engine().Step(6);
    ASSERT_TRUE(bullet);
    EXPECT_LT(bullet->transform().localScale().x, fullSize);
    ASSERT_TRUE(world.engine().RunUntil([&] { return !bullet; }, 1));
    // The shrink can start and end a little off the frame grid, so one frame is allowed at each
    // end.
    EXPECT_LE(world.engine().time().time - hitAt, game::BlasterBullet::SCALE_OFF_DURATION + 2 * FRAME + 1e-9);
}

TEST_F(BlasterTest, ABulletStopsAtAPixelOfTheMainGround) {
    // The ground's own pixel template, as the main ground lays it out: its tag is what bullets stop on.
    engine::GameObject* pixel = world.Make("GroundPixel", {0, ENEMY_Y, 4});
    // A disabled collider would let the bullet fly through the pixel, so it is switched on here by
    // hand.
    pixel->GetComponent<engine::BoxCollider>()->SetEnabled(true);
    world.input.TouchDown(0, Aim({0, 0, 5}));
    world.engine().Step(1);
    world.input.TouchUp(0, Aim({0, 0, 5}));
    ASSERT_EQ(Bullets().size(), 1u);
    const engine::Ref<game::BlasterBullet> bullet(Bullets()[0]);
    ASSERT_TRUE(world.engine().RunUntil([&] { return bullet->IsDestroying(); }, 1));
    EXPECT_EQ(bullet->GetComponent<engine::Rigidbody>()->velocity(), Vector3::Zero());
    EXPECT_LT(bullet->transform().position().z, 4.0f);
}

TEST_F(BlasterTest, ABulletThatHitsNothingIsGoneFiveSecondsAndAShrinkAfterFiring) {
    world.input.TouchDown(0, Aim({0, 0, 5}));
    world.engine().Step(1);
    world.input.TouchUp(0, Aim({0, 0, 5}));
    const double firedAt = world.engine().time().time;
    const engine::Ref<game::BlasterBullet> bullet(Bullets().at(0));
    // Runs to just before the five seconds are up. The bullet must still be whole then, which
    // shows that the shrink does not start early.
    world.engine().RunUntil([&] { return world.engine().time().time >= firedAt + 4.99; }, 6);
    ASSERT_TRUE(bullet);
    EXPECT_FALSE(bullet->IsDestroying());
    ASSERT_TRUE(world.engine().RunUntil([&] { return !bullet; }, 1));
    const double gone = world.engine().time().time - firedAt;
    // Five seconds of flight plus a shrink of 0.2 s. The upper limit adds three frames for steps
    // that wait for the next frame.
    EXPECT_GT(gone, 5.2);
    EXPECT_LE(gone, 5.2 + 3 * FRAME);
}

// ---- enemies and the rule ----

TEST_F(BlasterTest, AnEnemyWalksAtItsTargetInItsColour) {
    // Spawned a little above its resting height of 0.525, so it drops onto the floor and does not
    // start inside it.
    game::BlasterEnemy* enemy = board->SpawnEnemy({0, 0.6f, 6}, BulletColor::Orange);
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->GetColor(), BulletColor::Orange);
    EXPECT_EQ(enemy->GetComponent<engine::ShapeRenderer>()->color, MaterialColor(enemy->materials, "EnemyOrange"));
    auto* walker = enemy->GetComponent<game::MoveToTarget>();
    EXPECT_EQ(walker->target.Get(), turret);
    EXPECT_FLOAT_EQ(walker->speed, board->enemySpeed);
    world.Wait(1);
    // Started at z = 6 and walking towards the turret at the origin, after one second it is its
    // own speed nearer.
    EXPECT_NEAR(enemy->transform().position().z, 6 - board->enemySpeed, 0.05);
}

TEST_F(BlasterTest, AnEnemyDestroyedWithTheAnimationBurstsOnceInItsColourAndWithoutItJustGoes) {
    const int before = Explosions();
    game::BlasterEnemy* plain = board->SpawnEnemy({-4, 0.6f, 6}, BulletColor::Blue);
    const engine::Ref<game::BlasterEnemy> plainRef(plain);
    plain->DestroyWithAnim(false);
    // Gone as soon as the call returns, with no frame run in between.
    EXPECT_FALSE(plainRef);
    EXPECT_EQ(Explosions(), before);

    game::BlasterEnemy* bursting = board->SpawnEnemy({4, 0.6f, 6}, BulletColor::Orange);
    // Read before the enemy is destroyed, as the burst is compared with it afterwards.
    const engine::Color orange = bursting->GetComponent<engine::ShapeRenderer>()->color;
    bursting->DestroyWithAnim(true);
    bursting->DestroyWithAnim(true);  // a second request of the same step
    // Two requests make one burst: the enemy must remember that it is already going, since several
    // contacts can ask for it in one step.
    EXPECT_EQ(Explosions(), before + 1);
    auto bursts = world.engine().FindObjectsOfType<engine::ParticleBurst>();
    EXPECT_EQ(bursts.back()->startColor, orange);
    EXPECT_NEAR(bursts.back()->transform().position().x, 4, 1e-3);
}

TEST_F(BlasterTest, ABulletOfTheEnemysColourDestroysItAndTheOtherColourDoesNot) {
    game::BlasterEnemy* blue = board->SpawnEnemy({0, 0.6f, 5}, BulletColor::Blue);
    const engine::Ref<game::BlasterEnemy> blueRef(blue);
    // Holds the enemy in the line of fire, so that a bullet gets to it before it can walk to the
    // turret.
    blue->GetComponent<game::MoveToTarget>()->isOn = false;
    world.Wait(0.2);
    world.input.TouchDown(0, Aim({0, 0, 5}));
    // The finger stays down, so the turret goes on firing until a bullet has done its work or two
    // seconds are over.
    ASSERT_TRUE(world.engine().RunUntil([&] { return !blueRef; }, 2));
    world.input.TouchUp(0, Aim({0, 0, 5}));
    world.engine().Step(1);
    EXPECT_EQ(board->hits, 1);
    EXPECT_EQ(board->reached, 0);

    game::BlasterEnemy* orange = board->SpawnEnemy({0, 0.6f, 5}, BulletColor::Orange);
    const engine::Ref<game::BlasterEnemy> orangeRef(orange);
    orange->GetComponent<game::MoveToTarget>()->isOn = false;
    world.Wait(0.2);
    world.input.TouchDown(0, Aim({0, 0, 5}));
    world.Wait(1);
    world.input.TouchUp(0, Aim({0, 0, 5}));
    world.engine().Step(1);
    EXPECT_TRUE(orangeRef) << "blue bullets do nothing to an orange enemy";
    // Proves that bullets did reach the orange enemy; without it the test would also pass if they
    // all missed.
    EXPECT_GT(board->deflected, 0);
    EXPECT_EQ(board->hits, 1);
}

TEST_F(BlasterTest, AnEnemyThatReachesTheTurretBurstsThere) {
    // Set before the spawn, because the board hands its speed to the enemy's walker. At speed 2
    // the 4 units take at most 2 seconds, half the limit below.
    board->enemySpeed = 2;
    game::BlasterEnemy* enemy = board->SpawnEnemy({0, 0.6f, 4}, BulletColor::Orange);
    const engine::Ref<game::BlasterEnemy> ref(enemy);
    const int before = Explosions();
    ASSERT_TRUE(world.engine().RunUntil([&] { return !ref; }, 4));
    EXPECT_EQ(board->reached, 1);
    EXPECT_EQ(board->hits, 0);
    EXPECT_EQ(Explosions(), before + 1);
    // The burst must appear by the turret, not at z = 4 where the enemy started.
    EXPECT_LT(world.engine().FindObjectsOfType<engine::ParticleBurst>().back()->transform().position().z, 1.5f);
}

TEST_F(BlasterTest, ABulletTouchingTwoEnemiesInOneStepDestroysOne) {
    const engine::Ref<game::BlasterEnemy> left(board->SpawnEnemy({-0.45f, ENEMY_Y, 3}, BulletColor::Blue));
    const engine::Ref<game::BlasterEnemy> right(board->SpawnEnemy({0.45f, ENEMY_Y, 3}, BulletColor::Blue));
    left->GetComponent<game::MoveToTarget>()->isOn = false;
    right->GetComponent<game::MoveToTarget>()->isOn = false;
    // Placed midway between the two enemies, so it overlaps both from the start and both contacts
    // come up in the same physics step.
    LooseBullet({0, ENEMY_Y, 3}, BulletColor::Blue);
    // Three frames are 0.047 s, which takes in at least two physics steps of 0.02 s.
    world.engine().Step(3);
    EXPECT_EQ(board->hits, 1);
    // Either enemy may be the one destroyed, as the order in which contacts are reported is left
    // open; one of them must survive.
    EXPECT_EQ(static_cast<int>(static_cast<bool>(left)) + static_cast<int>(static_cast<bool>(right)), 1);
}

TEST_F(BlasterTest, AnEnemyTouchedByTwoBulletsInOneStepIsCountedOnceAndBurstsOnce) {
    // The reverse of the test above: a bullet on each side of one enemy, both of its colour.
    const engine::Ref<game::BlasterEnemy> enemy(board->SpawnEnemy({0, ENEMY_Y, 3}, BulletColor::Orange));
    enemy->GetComponent<game::MoveToTarget>()->isOn = false;
    const int before = Explosions();
    LooseBullet({-0.45f, ENEMY_Y, 3}, BulletColor::Orange);
    LooseBullet({0.45f, ENEMY_Y, 3}, BulletColor::Orange);
    world.engine().Step(3);
    EXPECT_FALSE(enemy);
    EXPECT_EQ(board->hits, 1);
    EXPECT_EQ(Explosions(), before + 1);
}

TEST_F(BlasterTest, ABulletShrinkingAfterTheFloorHitsNoMore) {
    ScreenTile({0, ENEMY_Y, 4});
    // At z = 3.4 the bullet already reaches the tile's face at 3.5, so two frames are enough to
    // start it shrinking.
    game::BlasterBullet* bullet = LooseBullet({0, ENEMY_Y, 3.4f}, BulletColor::Blue);
    world.engine().Step(2);
    ASSERT_TRUE(bullet->IsDestroying());
    // An enemy of its colour runs into it while it shrinks.
    const engine::Ref<game::BlasterEnemy> enemy(board->SpawnEnemy({0, ENEMY_Y, 3.0f}, BulletColor::Blue));
    enemy->GetComponent<game::MoveToTarget>()->isOn = false;
    // Four frames are 0.06 s, shorter than the 0.2 s shrink, so the bullet is still there while
    // the enemy stands in it.
    world.engine().Step(4);
    EXPECT_TRUE(enemy);
    EXPECT_EQ(board->hits, 0);
}

// ---- the check scene ----

TEST(BlasterSceneTest, SendsEnemiesAtTheTurretThatBurstWhenTheyArrive) {
    ActorWorld world("blaster_scene");
    // The call returns the loading errors, so an empty list means that the scene loaded.
    ASSERT_TRUE(world.engine().LoadSceneNow("BlasterTest").empty());
    auto* board = world.engine().FindObjectOfType<game::BlasterTestBoard>();
    ASSERT_NE(board, nullptr);
    // Three spawn intervals and 0.1 s of slack, so the third enemy is surely out and the fourth is
    // not yet due. No enemy may have arrived by then, or fewer than three would be alive.
    world.Wait(board->spawnEverySeconds * 3 + 0.1);
    EXPECT_EQ(board->LiveEnemies().size(), 3u);
    // Left alone, every enemy walks into the turret.
    ASSERT_TRUE(world.engine().RunUntil([&] { return board->reached >= 3; }, 20));
    // No finger touches the screen in this test, so nothing is fired and the enemies end by
    // arriving.
    EXPECT_EQ(board->hits, 0);
}

}  // namespace
