/*
 * Runs the ball's push, the gravity source, the walkers, the trigger zones and the free-form
 * ground inside a small physics world, and checks where things move and what gets reported. The
 * push direction is first checked as plain arithmetic, then on a real ball under a turned camera.
 * Most tests share a pattern: build objects, let frames run so physics and scripts act, then
 * compare positions, velocities or logs with values worked out from speed and time. Input takes
 * effect only once a frame has been stepped after it. Handlers bind to log objects on the test's
 * stack, which collect the events for comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/screen/object_animations.h"
#include "game/world/actors/ball_movement.h"
#include "game/world/ground_manager.h"
#include "game/world/actors/gravity.h"
#include "game/world/actors/walkers.h"
#include "game/world/actors/zones.h"
#include "tests/game/world_actors/actor_world.h"

using actor_test::ActorWorld;
using actor_test::Heading;
using engine::Vector2;
using engine::Vector3;

namespace {

// Compares axis by axis, so a failure names the component that is off. The tolerance absorbs the
// rounding from normalising the screen offset.
void ExpectDirection(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ---- the ball's pushes ----

struct PushCase {
    // Also becomes part of the generated test's name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    // The camera's forward with its height removed. It is not normalised, so a steep camera gives
    // a length below 1.
    Vector3 flatForward;
    Vector2 fingerFromBall;  // screen pixels
    Vector3 expected;
};
// GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const PushCase& c, std::ostream* out) { *out << c.name; }

class TouchPush : public ::testing::TestWithParam<PushCase> {};

TEST_P(TouchPush, PushesTowardsTheFingerAsTheScreenShowsIt) {
    const PushCase& c = GetParam();
    // A ball away from the screen's origin shows that only the offset counts: with {200, 0} the
    // finger is at (500, 500) and the push is still plain right.
    const Vector2 ball{300, 500};
    ExpectDirection(game::BallMovement::TouchPushDirection(c.flatForward, ball, ball + c.fingerFromBall), c.expected);
}

// Half the square root of 2: the offset {50, 50} normalised has this in both components.
constexpr float H = 0.70710678f;
// Offsets of 3 and 900 pixels both give a push of length 1, as only the direction of the finger
// matters. For the steep camera, {0, 10} becomes (0, 1), and times a forward of 0.5 that is 0.5. A
// zero offset has no direction and falls back to right.
INSTANTIATE_TEST_SUITE_P(
    Ball, TouchPush,
    ::testing::Values(PushCase{"RightPushesRight", {0, 0, 1}, {200, 0}, {1, 0, 0}},
                      PushCase{"AbovePushesForward", {0, 0, 1}, {0, 200}, {0, 0, 1}},
                      PushCase{"LeftPushesLeft", {0, 0, 1}, {-3, 0}, {-1, 0, 0}},
                      PushCase{"BelowPushesBack", {0, 0, 1}, {0, -900}, {0, 0, -1}},
                      PushCase{"UpAndRightHalfway", {0, 0, 1}, {50, 50}, {H, 0, H}},
                      PushCase{"OnTheBallPushesRight", {0, 0, 1}, {0, 0}, {1, 0, 0}},
                      // A camera heading along +x: its right is -z.
                      PushCase{"TurnedCameraRight", {1, 0, 0}, {10, 0}, {0, 0, -1}},
                      PushCase{"TurnedCameraAbove", {1, 0, 0}, {0, 10}, {1, 0, 0}},
                      // A steeper camera's flat forward is shorter, and so is every push.
                      PushCase{"SteepCameraPushesLess", {0, 0, 0.5f}, {0, 10}, {0, 0, 0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

/// A ball on the floor under a camera heading along +x, pitched down.
class BallPushTest : public ::testing::Test {
protected:
    BallPushTest() : world("ball") {
        world.MakeFloor(8);
        world.MakeCamera({-12, 10, 0}, {40, 90, 0});
        ball = world.Make("Ball", {0, 0.5f, 0});
        body = ball->GetComponent<engine::Rigidbody>();
        // Lets the ball come to rest on the floor, so that the velocities measured later come from
        // the pushes.
        world.Wait(0.3);
    }
    // Headings and speeds are compared on the floor plane, so small bounces must not count.
    Vector3 FlatVelocity() const {
        Vector3 v = body->velocity();
        v.y = 0;
        return v;
    }
    /// A finger held `offset` pixels from where the ball shows, for `seconds`.
    void HoldFinger(Vector2 offset, double seconds) {
        // The screen point is worked out once and then stays fixed. As the ball rolls, the real
        // offset changes, so it equals the argument only at the start.
        const Vector2 at = world.OnScreen(ball->transform().position()) + offset;
        world.input.TouchDown(0, at);
        world.Wait(seconds);
        world.input.TouchUp(0, at);
        // Delivers the lift before the caller reads the velocity; otherwise the finger would still
        // be down.
        world.engine().Step(1);
    }

    ActorWorld world;
    engine::GameObject* ball = nullptr;
    engine::Rigidbody* body = nullptr;
};

TEST_F(BallPushTest, ATouchRollsTheBallTheWayTheFingerIsOnTheScreen) {
    EXPECT_EQ(ball->tag(), "Ball");
    HoldFinger({150, 0}, 0.5);
    // The camera looks along +x, so the screen's right is the world's -z.
    const Vector3 v = FlatVelocity();
    // Makes sure the ball really moved, since the heading of a velocity near zero would mean
    // nothing.
    EXPECT_GT(v.Magnitude(), 0.5f);
    // -z is where headings wrap from 180 to -180: a push a hair to either side of it is along -z.
    EXPECT_NEAR(std::remainder(Heading(v) - 180, 360.0f), 0, 2);
}

TEST_F(BallPushTest, AFingerCloseToTheBallPushesAsHardAsAFarOne) {
    // One physics step a frame, so both pushes last the same steps; short, so the ball
    // does not roll past the near finger.
    world.engine().SetFrameStep(0.02);
    // About three frames of 0.02 s, with the finger 4 pixels from the ball; the second push is the
    // same but at 400 pixels.
    HoldFinger({0, 4}, 0.06);
    const float near = FlatVelocity().Magnitude();
    EXPECT_NEAR(Heading(FlatVelocity()), 90, 2) << "above the ball on screen is the camera's forward, +x";
    // Stops the spin as well as the motion, because a ball left spinning would start rolling again
    // through friction and spoil the second measurement.
    body->SetVelocity(Vector3::Zero());
    body->SetAngularVelocity(Vector3::Zero());
    world.Wait(0.2);
    HoldFinger({0, 400}, 0.06);
    EXPECT_GT(near, 0.1f);
    EXPECT_NEAR(FlatVelocity().Magnitude(), near, 0.01f * near);
}

TEST_F(BallPushTest, ArrowKeysPushAlongTheCameraAndAddUp) {
    world.input.KeyDown(engine::Key::Up);
    world.input.KeyDown(engine::Key::Left);
    world.Wait(0.5);
    world.input.KeyUp(engine::Key::Up);
    world.input.KeyUp(engine::Key::Left);
    world.engine().Step(1);
    // Forward is +x, left is +z: halfway between them.
    EXPECT_NEAR(Heading(FlatVelocity()), 45, 2);
    const float both = FlatVelocity().Magnitude();
    body->SetVelocity(Vector3::Zero());
    body->SetAngularVelocity(Vector3::Zero());
    world.Wait(0.2);
    world.input.KeyDown(engine::Key::Down);
    world.Wait(0.5);
    world.input.KeyUp(engine::Key::Down);
    world.engine().Step(1);
    // Down is the camera's backward, which is -x here.
    EXPECT_NEAR(Heading(FlatVelocity()), -90, 2);
    // The two pushes are summed and not normalised, so over the same 0.5 s two keys at right
    // angles give the square root of 2, about 1.41, times the speed of one.
    EXPECT_NEAR(both / FlatVelocity().Magnitude(), std::sqrt(2.0f), 0.05f);
}

// ---- the gravity source ----

class GravityTest : public ::testing::Test {
protected:
    GravityTest() : world("gravity") {
        world.MakeCamera({0, 20, -10}, {60, 0, 0});
        engine::GameObject* s = world.engine().CreateObject("Source");
        // The source lies 6 units along +z, so a pull on the target shows up as velocity in z.
        s->transform().SetPosition({0, 0, 6});
        renderer = s->AddComponent<engine::ShapeRenderer>();
        source = s->AddComponent<game::GravitySource>();
        source->force = 4;
        source->onMaterial = {"Pulling", {1, 0, 0, 1}};
        source->offMaterial = {"Resting", {0, 0, 1, 1}};
        engine::GameObject* t = world.engine().CreateObject("Target");
        t->AddComponent<engine::SphereCollider>();
        targetBody = t->AddComponent<engine::Rigidbody>();
        // World gravity is off for the target, which leaves the source's force as the only thing
        // that can move it.
        targetBody->useGravity = false;
        target = t->AddComponent<game::GravityTarget>();
        source->target = target;
    }
    // Leaves the finger down on return; a test that needs the release has to send it itself.
    void Touch(double seconds) {
        world.input.TouchDown(0, {50, 50});
        world.Wait(seconds);
    }

    ActorWorld world;
    engine::ShapeRenderer* renderer = nullptr;
    game::GravitySource* source = nullptr;
    game::GravityTarget* target = nullptr;
    engine::Rigidbody* targetBody = nullptr;
};

TEST_F(GravityTest, ATouchAnywherePullsTheTargetTowardsTheSource) {
    world.Wait(0.5);
    EXPECT_EQ(targetBody->velocity(), Vector3::Zero()) << "no touch, no pull";
    EXPECT_FALSE(source->isGravityOn);
    EXPECT_EQ(renderer->color, source->offMaterial.color);

    Touch(0.5);
    EXPECT_TRUE(source->isGravityOn);
    EXPECT_EQ(renderer->color, source->onMaterial.color);
    const Vector3 v = targetBody->velocity();
    EXPECT_NEAR(v.x, 0, 1e-4);
    // 4 N on 1 kg for 0.5 s gives 2 units per second. One physics step of 0.02 s adds 0.08, so the
    // tolerance allows for a step more or less.
    EXPECT_NEAR(v.z, 4 * 0.5, 0.1) << "4 N on 1 kg for half a second";

    world.input.TouchUp(0, {50, 50});
    // The first frame delivers the lift, and the second has no finger at all.
    world.engine().Step(2);
    EXPECT_FALSE(source->isGravityOn);
    EXPECT_EQ(renderer->color, source->offMaterial.color);
    const Vector3 coasting = targetBody->velocity();
    world.Wait(0.3);
    // The pull ends but the speed stays: switching off only stops adding force and does not brake
    // the target.
    EXPECT_NEAR(targetBody->velocity().z, coasting.z, 1e-4);
}

TEST_F(GravityTest, WhileTheLevelIsTornDownTheSourceRestsEvenWhenTouched) {
    world.Wait(0.1);
    // Set before the touch, so the flag has to outrank a finger that arrives later and stays down.
    source->isDestroying = true;
    Touch(0.5);
    EXPECT_FALSE(source->isGravityOn);
    EXPECT_EQ(renderer->color, source->offMaterial.color);
    EXPECT_EQ(targetBody->velocity(), Vector3::Zero());
}

TEST_F(GravityTest, TheTargetGetsItsStartPushOnceAndAgainOnInit) {
    // Set before the first frame runs, so the start push already uses it. Despite its name it acts
    // as a force: 3 becomes a speed of 0.06, not 3.
    target->startVelocity = {3, 0, 0};
    world.Wait(0.3);
    // A force for one physics step: 3 N on 1 kg for 0.02 s.
    EXPECT_NEAR(targetBody->velocity().x, 3 * 0.02, 1e-4);
    target->Init();
    world.Wait(0.3);
    // Init pushes again on top of the present motion: 0.06 + 0.06 = 0.12.
    EXPECT_NEAR(targetBody->velocity().x, 2 * 3 * 0.02, 1e-4);
}

// ---- walkers ----

class WalkerTest : public ::testing::Test {
protected:
    WalkerTest() : world("walkers") {
        world.MakeFloor(10);
        goal = world.engine().CreateObject("Goal");
        // The goal's height of 0.5 differs from the walkers' centre at 0.25, which would show up
        // if a walker also moved vertically towards it.
        goal->transform().SetPosition({4, 0.5f, 0});
    }
    /// A cube on the floor that walks with component T.
    template <class T>
    T& MakeWalker(Vector3 at = {0, 0.25f, 0}) {
        engine::GameObject* o = world.engine().CreateObject("Walker");
        o->transform().SetPosition(at);
        o->AddComponent<engine::BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
        auto* body = o->AddComponent<engine::Rigidbody>();
        // Keeps the cube from tipping over while leaving it free to turn about the vertical axis
        // to face its target.
        body->freezeRotationX = body->freezeRotationZ = true;
        return *o->AddComponent<T>();
    }

    ActorWorld world;
    engine::GameObject* goal = nullptr;
};

TEST_F(WalkerTest, AWalkerChasesItsTargetAcrossTheGroundFacingTheWay) {
    auto& walker = MakeWalker<game::MoveToTarget>();
    walker.speed = 1;
    walker.target = goal;
    world.Wait(2);
    Vector3 p = walker.transform().position();
    // A speed of 1 for 2 s covers 2 of the 4 units to the goal.
    EXPECT_NEAR(p.x, 2, 0.05);
    EXPECT_NEAR(p.z, 0, 1e-3);
    EXPECT_NEAR(p.y, 0.25, 0.01) << "the target's height does not lift it";
    EXPECT_NEAR(Heading(walker.transform().forward()), 90, 0.5);

    // The target runs off sideways: the walker turns and follows.
    goal->transform().SetPosition({2, 0.5f, 5});
    world.Wait(3);
    p = walker.transform().position();
    EXPECT_NEAR(p.x, 2, 0.05);
    EXPECT_NEAR(p.z, 3, 0.05);
    EXPECT_NEAR(Heading(walker.transform().forward()), 0, 0.5);

    // On the target it stops and keeps its heading.
    world.Wait(3);
    const Vector3 there = walker.transform().position();
    EXPECT_NEAR(there.x, 2, 0.02);
    EXPECT_NEAR(there.z, 5, 0.02);
    world.Wait(1);
    EXPECT_LT(Vector3::Distance(walker.transform().position(), there), 1e-3);
    // With no distance left there is no direction to face, so the last heading has to be kept
    // instead of being worked out from a zero vector.
    EXPECT_NEAR(Heading(walker.transform().forward()), 0, 0.5);
}

TEST_F(WalkerTest, AWalkerSwitchedOffOrWithoutTargetStaysPut) {
    auto& off = MakeWalker<game::MoveToTarget>({0, 0.25f, 0});
    off.target = goal;
    off.isOn = false;
    // Has no target at all and stands 3 units away, so the two cubes cannot bump into each other.
    auto& aimless = MakeWalker<game::BotCube>({0, 0.25f, -3});
    world.Wait(1);
    EXPECT_NEAR(off.transform().position().x, 0, 1e-3);
    EXPECT_NEAR(aimless.transform().position().x, 0, 1e-3);
    EXPECT_DOUBLE_EQ(aimless.speed, 0.5) << "default walking speed";
    off.isOn = true;
    world.Wait(1);
    // Switching on again is enough to resume: 1 s at a speed of 0.5 gives 0.5 units.
    EXPECT_NEAR(off.transform().position().x, 0.5, 0.03);
}

TEST_F(WalkerTest, AWalkerWhoseTargetIsDestroyedStops) {
    auto& walker = MakeWalker<game::MoveToTarget>();
    walker.target = goal;
    world.Wait(0.5);
    // The walker still refers to the goal after this and has to treat it as having no target.
    world.engine().Destroy(goal);
    const Vector3 at = walker.transform().position();
    world.Wait(1);
    EXPECT_LT(Vector3::Distance(walker.transform().position(), at), 1e-3);
}

TEST_F(WalkerTest, AWalkerThatFallsOffTheWorldRemovesItselfAndHoldersSeeItGone) {
    // At x = 30 there is no floor below, as it ends at 10, and starting at y = -95 keeps the fall
    // short.
    auto& walker = MakeWalker<game::BotCube>({30, -95, 0});
    walker.target = goal;
    // These references do not keep their objects alive; they turn empty when the object goes. The
    // plain reference walker must not be used after that point.
    const engine::Ref<game::BotCube> held(&walker);
    const engine::Ref<engine::GameObject> object(&walker.gameObject());
    ASSERT_TRUE(world.engine().RunUntil([&] { return !object; }, 3));
    EXPECT_FALSE(held);
    world.Wait(0.5);  // the frame loop goes on without it
}

/// Records who touched a bot.
struct Touches {
    std::vector<std::string> names;
    void OnCollided(engine::GameObject& other) { names.push_back(other.name()); }
};

TEST_F(WalkerTest, ABotCubeReportsTheBodiesThatTouchIt) {
    auto& bot = MakeWalker<game::BotCube>({-3, 0.25f, 0});
    Touches touches;
    bot.OnCollided.Add(game::BotCubeCollided::Bind<&Touches::OnCollided>(&touches));
    world.Wait(0.2);
    // Forgets what was reported while the bot settled, such as contact with the floor.
    touches.names.clear();
    engine::GameObject* ball = world.engine().CreateObject("Dropped");
    ball->transform().SetPosition({-3, 1.5f, 0});
    ball->AddComponent<engine::SphereCollider>()->radius = 0.3f;
    ball->AddComponent<engine::Rigidbody>();
    world.Wait(1);
    // Exactly one report for the ball, although the test keeps running after the first contact:
    // touching is reported when it begins, not on each frame.
    EXPECT_EQ(std::count(touches.names.begin(), touches.names.end(), "Dropped"), 1);
}

TEST_F(WalkerTest, ATapCubeWalksAThirdOfAUnitPerTapInTheLastSecond) {
    auto& cube = MakeWalker<game::CubeRepeatTapToMove>();
    cube.target = goal;
    // Six taps within a second.
    for (int i = 0; i < 6; ++i) {
        world.input.TouchDown(0, {100, 100});
        world.engine().Step(1);
        world.input.TouchUp(0, {100, 100});
        world.engine().Step(9);
    }
    // Six taps at a third of a unit each give a speed of 2.
    EXPECT_FLOAT_EQ(cube.Speed(), 2);
    const float x = cube.transform().position().x;
    world.Wait(0.05);
    EXPECT_GT(cube.transform().position().x, x);

    // A held finger adds nothing, and a second after the last tap the cube stands.
    world.input.TouchDown(0, {100, 100});
    world.engine().Step(1);
    const float afterOneMore = cube.Speed();
    world.Wait(1.2);
    EXPECT_LE(cube.Speed(), afterOneMore);
    EXPECT_FLOAT_EQ(cube.Speed(), 0);
    world.input.TouchUp(0, {100, 100});
    // The release is delivered before the position is taken, so a lift counted as a tap would make
    // the cube move in the wait that follows.
    world.engine().Step(1);
    const Vector3 stopped = cube.transform().position();
    world.Wait(0.5);
    EXPECT_LT(Vector3::Distance(cube.transform().position(), stopped), 1e-3);
}

// ---- zones ----

struct ZoneLog {
    std::vector<std::string> gone;
    std::vector<const game::Barrier*> barriers;
    // Null means the handler only records. When set, it also destroys the object named Zone while
    // the zone's own event is still being handled.
    engine::Engine* destroyZoneOf = nullptr;
    void OnGone(engine::GameObject& o) {
        gone.push_back(o.name());
        // A handler may remove the zone itself (a won level does).
        if (destroyZoneOf) destroyZoneOf->Destroy(destroyZoneOf->Find("Zone"));
    }
    void OnBarrier(game::Barrier& b) { barriers.push_back(&b); }
};

// A trigger box reports what enters it without stopping it, so falling bodies pass through. The
// height of 1 puts its top half a unit above the given position.
engine::GameObject* Sensor(ActorWorld& world, const std::string& name, Vector3 at) {
    engine::GameObject* o = world.engine().CreateObject(name);
    o->transform().SetPosition(at);
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->size = {4, 1, 4};
    box->isTrigger = true;
    return o;
}

// Drops a ball of radius 0.3 that falls freely, which is how bodies reach the sensors below.
engine::GameObject* Drop(ActorWorld& world, const std::string& name, Vector3 at) {
    engine::GameObject* o = world.engine().CreateObject(name);
    o->transform().SetPosition(at);
    o->AddComponent<engine::SphereCollider>()->radius = 0.3f;
    o->AddComponent<engine::Rigidbody>();
    return o;
}

TEST(ZoneTest, TheOutOfBoundsZoneNamesWhatFellInEvenWhenItsHandlerRemovesIt) {
    ActorWorld world("zones");
    auto* zone = Sensor(world, "Zone", {0, -5, 0})->AddComponent<game::OutOfBounds>();
    ZoneLog log;
    zone->OnGoneOutOfBounds.Add(game::GoneOutOfBounds::Bind<&ZoneLog::OnGone>(&log));
    Drop(world, "First", {0, -2, 0});
    world.Wait(1.5);
    // One entry for one fall: passing through and out of the zone adds nothing.
    EXPECT_EQ(log.gone, std::vector<std::string>{"First"});

    log.destroyZoneOf = &world.engine();
    const engine::Ref<game::OutOfBounds> held(zone);
    // Both start at the same height and 2 units apart, so they do not touch each other and enter
    // the zone in the same physics step.
    Drop(world, "Second", {1, -2, 0});
    Drop(world, "Third", {-1, -2, 0});
    world.Wait(1.5);
    EXPECT_FALSE(held);
    // The count is First plus one of these two. The zone has to stop reporting once its handler
    // has removed it, even with another entry waiting.
    EXPECT_EQ(log.gone.size(), 2u) << "two bodies entered in one step; the zone went with the first";
    Drop(world, "Fourth", {0, -2, 0});
    world.Wait(1.5);
    EXPECT_EQ(log.gone.size(), 2u);
}

TEST(ZoneTest, ABarrierReportsItselfSoOneHandlerServesMany) {
    ActorWorld world("barriers");
    auto* left = Sensor(world, "Left", {-5, -5, 0})->AddComponent<game::Barrier>();
    auto* right = Sensor(world, "Right", {5, -5, 0})->AddComponent<game::Barrier>();
    ZoneLog log;
    // Both barriers share one handler, which can tell them apart only by the barrier passed to it.
    left->OnBarrierHit.Add(game::BarrierHit::Bind<&ZoneLog::OnBarrier>(&log));
    right->OnBarrierHit.Add(game::BarrierHit::Bind<&ZoneLog::OnBarrier>(&log));
    Drop(world, "A", {5, -2, 0});
    // Letting the first ball arrive before the second is dropped makes the order of the log
    // certain.
    world.Wait(1.5);
    Drop(world, "B", {-5, -2, 0});
    world.Wait(1.5);
    EXPECT_EQ(log.barriers, (std::vector<const game::Barrier*>{right, left}));
}

// ---- the custom ground ----

TEST(CustomGroundTest, PixelsAreNumberedByWhereTheyLieAndBecomeOnePixelTiles) {
    ActorWorld world("custom_ground");
    engine::GameObject* ground = world.engine().CreateObject("CustomGround");
    // The ground is off the origin, so cell numbers come out right only if they are taken from
    // positions relative to the ground.
    ground->transform().SetPosition({-7.5f, 0, 4});
    // Rows run towards -z: cell (0, 2) lies at local (0, 0, -2), which is (-7.5, 0, 2) in the
    // world.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 0}, {0, 2}, {5, 5}})
        world.engine().Instantiate(world.Template("FloorPixel"), ground->transform().TransformPoint(Vector3(x, 0, -y)),
                                   engine::Quaternion::Identity(), &ground->transform());
    // The manager is added after the pixels are in place as children, and it numbers them in the
    // frame stepped below.
    auto* manager = ground->AddComponent<game::GroundManager>();
    manager->freeLayout = true;
    manager->routesTouches = false;
    manager->collidableTemplate = world.Template("Collidable");
    world.engine().Step(1);

    const auto& pixels = manager->GetPixels();
    ASSERT_EQ(pixels.size(), 3u);
    EXPECT_EQ((std::pair{pixels[0]->x, pixels[0]->y}), (std::pair{3, 0})) << "in scene order";
    EXPECT_EQ((std::pair{pixels[1]->x, pixels[1]->y}), (std::pair{0, 2}));
    EXPECT_EQ(manager->GetPixel(5, 5), pixels[2].Get());
    // The layout may have gaps, so callers have to expect null for a cell without a pixel.
    EXPECT_EQ(manager->GetPixel(1, 1), nullptr);
    for (const auto& p : pixels) EXPECT_FALSE(p->IsOn()) << "every pixel starts switched off";

    game::CollidableOptions options;
    options.offColor = engine::Color{0.3f, 0.3f, 0.3f, 1};
    game::Collidable* tile = manager->CreateCollidable("x0y2", *pixels[1].Get(), options);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->id, "x0y2");
    ASSERT_EQ(tile->pixels.size(), 1u);
    EXPECT_EQ(tile->pixels[0].Get(), pixels[1].Get());
    // The colour given in the options replaces the pixel's own.
    EXPECT_EQ(pixels[1]->offColor, *options.offColor);
    const Vector3 at = pixels[1]->transform().position();
    // The tile takes its x and z from its single pixel, with its height at 0.
    EXPECT_EQ(tile->transform().position(), (Vector3{at.x, 0, at.z}));
    // Gives the new tile time to switch its pixel on; the neighbour, which belongs to no tile, has
    // to stay off.
    world.Wait(0.6);
    EXPECT_TRUE(pixels[1]->IsOn());
    EXPECT_FALSE(pixels[0]->IsOn());

    manager->TurnPixelOff(*pixels[1].Get());
    EXPECT_FALSE(pixels[1]->IsOn());
    // Switching a pixel off also disables its collider at once, so bodies no longer rest on that
    // cell.
    EXPECT_FALSE(pixels[1]->GetComponent<engine::BoxCollider>()->enabled());
}

}  // namespace
