/*
 * Drives the physics world through a real engine and checks where bodies end up and which contacts
 * their objects hear of. The fixture sets the frame to one physics step, so Step(n) simulates n
 * steps of 0.02 s, and its helpers build fixed boxes and dynamic balls that carry a ContactLog. A
 * test places objects, runs the engine, then reads positions, velocities and logs. Changes made
 * through transforms and component fields must reach the world without being announced to it, and
 * rays must see them even before the next step. The determinism and scene-loading tests set up
 * engines of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"

using namespace engine;

namespace {

constexpr float STEP = 0.02f;
constexpr double STEP_SECONDS = 0.02;  // exactly the engine's physics step, so frames and steps stay in lockstep

// Writes down every contact that reaches its object.
struct ContactLog : Component {
    std::vector<std::string> begins, enters;  // names of the other objects, in order
    // Holds solid and sensor contacts together, in the order they arrived.
    std::vector<Contact> contacts;
    // Called last, after the contact has been logged, so a handler that destroys this object does
    // so with the entry already made.
    std::function<void(ContactLog&, const Contact&)> onBegin, onEnter;
    void OnContactBegin(const Contact& c) override {
        begins.push_back(c.other->name());
        contacts.push_back(c);
        if (onBegin) onBegin(*this, c);
    }
    void OnSensorEnter(const Contact& c) override {
        enters.push_back(c.other->name());
        contacts.push_back(c);
        if (onEnter) onEnter(*this, c);
    }
    int Count(const std::vector<std::string>& list, const std::string& name) const {
        return static_cast<int>(std::count(list.begin(), list.end(), name));
    }
};

// Pushes its body every physics step, as the player's ball is pushed.
struct Pusher : Component {
    // In newtons, in world axes. The object must also carry a Rigidbody, which is looked up on
    // each step without a null check.
    Vector3 force;
    // A force acts for one step only, so a steady push has to be renewed in each FixedUpdate.
    void FixedUpdate() override { GetComponent<Rigidbody>()->AddForce(force); }
};

// Names a ground box by its lowest corner: the box from x = 3 to 4 and z = 8 to 9 is "x3z8". Tests
// find boxes by this name.
std::string CellName(int x, int z) { return "x" + std::to_string(x) + "z" + std::to_string(z); }

class PhysicsTest : public ::testing::Test {
protected:
    // Options is static because it runs while the engine member is still being constructed. The
    // settings come in here since the world takes them when it is created.
    explicit PhysicsTest(PhysicsSettings settings = {}) : engine(Options()) {
        engine.SetFrameStep(STEP_SECONDS);  // one physics step per frame
        // The engine owns the world from here on; the raw pointer is just for the tests to query
        // it.
        world = engine.AddSystem(std::make_unique<PhysicsWorld>(engine, settings));
    }

    static EngineOptions Options() {
        EngineOptions o;
        o.dataDir = ::testing::TempDir() + "/physics";
        return o;
    }

    // Without a Rigidbody the box is a fixed obstacle; tests that want it to move add one to the
    // result. The position is the box's centre, so a unit box at y = -0.5 has its top at 0.
    GameObject* Box(const std::string& name, Vector3 position, Vector3 size = {1, 1, 1}, bool sensor = false) {
        GameObject* o = engine.CreateObject(name);
        o->transform().SetPosition(position);
        auto* box = o->AddComponent<BoxCollider>();
        box->size = size;
        box->isTrigger = sensor;
        o->AddComponent<ContactLog>();
        return o;
    }

    // Unit boxes whose tops form the plane y = 0, like the pixels of the ground.
    void Ground(int width, int depth) {
        // Box x covers x to x + 1, so neighbouring boxes share a face and each whole-number
        // coordinate between them is a seam. Balls placed at 8.0 stand on one, at 8.5 in the
        // middle of a box.
        for (int x = 0; x < width; ++x)
            for (int z = 0; z < depth; ++z) Box(CellName(x, z), {x + 0.5f, -0.5f, z + 0.5f});
    }

    // The position is the ball's centre: on ground at y = 0 it rests at y = radius. The body falls
    // unless the test clears useGravity.
    GameObject* Ball(Vector3 position, float radius = 0.5f, const std::string& name = "Ball") {
        GameObject* o = engine.CreateObject(name);
        o->transform().SetPosition(position);
        o->AddComponent<SphereCollider>()->radius = radius;
        o->AddComponent<Rigidbody>();
        o->AddComponent<ContactLog>();
        return o;
    }

    // Dereferences at once, so the object must have the component. The same holds for Log below.
    static Rigidbody& Body(GameObject* o) { return *o->GetComponent<Rigidbody>(); }
    static ContactLog& Log(GameObject* o) { return *o->GetComponent<ContactLog>(); }
    static Vector3 Pos(GameObject* o) { return o->transform().position(); }

    Engine engine;
    PhysicsWorld* world = nullptr;
};

// ---- resting and rolling on the ground ----

struct DropCase {
    // Also the suffix of the generated test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    float x, z, height;
};

class DropTest : public PhysicsTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, BallComesToRestOnTopOfTheBoxes) {
    const DropCase& c = GetParam();
    Ground(16, 16);
    GameObject* ball = Ball({c.x, c.height, c.z});
    // From the highest start the ball falls 3.5 m, which takes about 0.85 s. The remaining time
    // lets it settle, so any slow creep off a seam shows in the position.
    engine.RunFor(3);
    Vector3 p = Pos(ball);
    EXPECT_NEAR(p.y, 0.5f, 0.005f);
    // Resting on a seam or a corner must not push the ball off sideways.
    EXPECT_NEAR(p.x, c.x, 0.01f);
    EXPECT_NEAR(p.z, c.z, 0.01f);
    // Position alone could match by chance while the ball is still drifting; this asks that it has
    // really stopped.
    EXPECT_LT(Body(ball).velocity().Magnitude(), 0.01f);
    // Every box under the ball reports the landing once.
    const auto& begins = Log(ball).begins;
    // The loop below passes on an empty list, so the landing itself has to be demanded here.
    EXPECT_FALSE(begins.empty());
    for (const auto& name : begins) EXPECT_EQ(Log(ball).Count(begins, name), 1) << name;
}

INSTANTIATE_TEST_SUITE_P(Physics, DropTest,
                         ::testing::Values(DropCase{"MiddleOfABox", 8.5f, 8.5f, 1}, DropCase{"Seam", 8.0f, 8.5f, 1},
                                           DropCase{"Corner", 8.0f, 8.0f, 1}, DropCase{"CornerFromHigh", 8.0f, 8.0f, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RollCase {
    const char* name;
    bool diagonal;
    float speed;      // rolling start speed (0: pushed from rest instead)
    float pushForce;  // newtons every step
    bool smooth;      // seam smoothing on
};

class RollTest : public PhysicsTest, public ::testing::WithParamInterface<RollCase> {
protected:
    RollTest() : PhysicsTest(Settings()) {}
    static PhysicsSettings Settings() {
        PhysicsSettings s;
        // gtest sets the parameter before it constructs the fixture, so GetParam already works
        // while the base class is being built.
        s.smoothSeams = GetParam().smooth;
        return s;
    }
};

TEST_P(RollTest, BallCrossesSixteenBoxesWithoutSeamBumps) {
    const RollCase& c = GetParam();
    Ground(16, 16);
    const Vector3 dir = c.diagonal ? Vector3{1, 0, 1}.Normalized() : Vector3{1, 0, 0};
    // Starts in the middle of a box, either the first one of row 8 or the corner box of the
    // diagonal, already at resting height.
    const Vector3 start = c.diagonal ? Vector3{0.5f, 0.5f, 0.5f} : Vector3{0.5f, 0.5f, 8.5f};
    GameObject* ball = Ball(start);
    Rigidbody& body = Body(ball);
    body.angularDrag = 0;  // so that a rolling ball keeps its speed and any loss is the seams'
    // Lets the ball settle first, so that landing on the boxes does not count as a bump.
    engine.Step(10);
    if (c.speed > 0) {
        body.SetVelocity(dir * c.speed);
        // Rolling without slipping needs a spin of speed / radius about the axis up x dir. At 3
        // m/s along +x with radius 0.5 that is 6 rad/s about -z. Any other spin would make
        // friction change the speed and spoil the measurement.
        body.SetAngularVelocity(Vector3::Cross(Vector3::Up(), dir) * (c.speed / 0.5f));  // rolling, not sliding
    } else {
        // The force is set before the next step runs, so the first FixedUpdate already pushes with
        // it.
        ball->AddComponent<Pusher>()->force = dir * c.pushForce;
    }
    float maxVerticalSpeed = 0, maxSpeedJump = 0;
    float previous = Vector3::Dot(body.velocity(), dir);
    int steps = 0;
    // The goal is the middle of the sixteenth box: 15 m along a row, or 15 times the square root
    // of 2, about 21.2 m, on the diagonal. The cap of 3000 steps, 60 s, ends the loop if the ball
    // gets stuck.
    while (Vector3::Dot(Pos(ball) - start, dir) < (c.diagonal ? 15 * std::sqrt(2.0f) : 15.0f) && steps < 3000) {
        engine.Step(1);
        ++steps;
        Vector3 v = body.velocity();
        // Speed is measured along the intended path, so a knock that turns the ball sideways shows
        // up as a loss too.
        float along = Vector3::Dot(v, dir);
        maxVerticalSpeed = std::max(maxVerticalSpeed, std::fabs(v.y));
        // Compares neighbouring steps, so a single jolt is caught even if the ball has regained
        // its speed by the end.
        maxSpeedJump = std::max(maxSpeedJump, std::fabs(along - previous));
        previous = along;
    }
    // Reaching the cap means the ball did not get across, and the maxima gathered so far would say
    // nothing about the whole path.
    ASSERT_LT(steps, 3000);
    if (!c.smooth) {
        // The measurement is sharp enough to see what smoothing removes.
        EXPECT_GT(maxVerticalSpeed, 0.03f);
        return;
    }
    EXPECT_LT(maxVerticalSpeed, 0.005f);
    EXPECT_NEAR(Pos(ball).y, 0.5f, 0.002f);
    // A pushed ball speeds up by the same amount every step; a rolling one keeps its speed.
    float expectedJump = c.speed > 0 ? 0.0f : c.pushForce * STEP / (1 + 0.4f);  // rolling takes 2/7 of the push
    EXPECT_LT(maxSpeedJump, expectedJump + 0.01f);
    // Each box the ball crosses reports it exactly once.
    for (int i = 0; i < 16; ++i) {
        // These are the boxes under the ball's centre, the first one included, since the ball has
        // rested on it from the start.
        std::string cell = c.diagonal ? CellName(i, i) : CellName(i, 8);
        EXPECT_EQ(Log(engine.Find(cell)).Count(Log(engine.Find(cell)).begins, "Ball"), 1) << cell;
    }
    // Boxes beside the path may be touched at a corner or not at all, so they are held only to at
    // most one report.
    for (GameObject* o : engine.AllObjects()) {
        if (o != ball) {
            EXPECT_LE(Log(o).begins.size(), 1u) << o->name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Physics, RollTest,
                         ::testing::Values(RollCase{"Slow", false, 1, 0, true}, RollCase{"Medium", false, 3, 0, true},
                                           RollCase{"Fast", false, 6, 0, true},
                                           RollCase{"DiagonalOverCorners", true, 3, 0, true},
                                           RollCase{"DiagonalFast", true, 6, 0, true},
                                           RollCase{"PushedFromRest", false, 0, 4, true},
                                           RollCase{"UnsmoothedSeamsBump", false, 3, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, WalkingCubeSlidesAcrossSeamsAtItsSpeed) {
    Ground(16, 1);
    GameObject* cube = engine.CreateObject("Cube");
    cube->transform().SetPosition({0.5f, 0.25f, 0.5f});
    cube->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    Rigidbody& body = *cube->AddComponent<Rigidbody>();
    // Without this, friction under the moving cube could tip or turn it, and the test would
    // measure tumbling instead of sliding.
    body.SetFreezeRotation(true);
    engine.Step(10);
    const float speed = 2;
    float maxVerticalSpeed = 0;
    for (int i = 0; i < 300; ++i) {
        // The target is built from where the body really is, not from an ideal path. Any step that
        // falls short therefore stays lost and shows in the final x, which should be 0.5 + 0.04 *
        // 300 = 12.5.
        body.MovePosition(body.position() + Vector3{speed * STEP, 0, 0});
        engine.Step(1);
        maxVerticalSpeed = std::max(maxVerticalSpeed, std::fabs(body.velocity().y));
    }
    EXPECT_NEAR(Pos(cube).x, 0.5f + speed * STEP * 300, 0.01f);
    EXPECT_NEAR(Pos(cube).y, 0.25f, 0.005f);
    EXPECT_LT(maxVerticalSpeed, 0.01f);
}

// ---- sensors ----

TEST_F(PhysicsTest, SensorEnterFiresOnceWhenABallPassesThrough) {
    Ground(16, 1);
    // Stands on the ground over box 8, in the ball's way, covering x from 8 to 9.
    GameObject* sensor = Box("Sensor", {8.5f, 0.5f, 0.5f}, {1, 1, 1}, true);
    GameObject* ball = Ball({0.5f, 0.5f, 0.5f});
    Rigidbody& body = Body(ball);
    body.angularDrag = 0;
    engine.Step(5);
    body.SetVelocity({3, 0, 0});
    // Matches 3 m/s at radius 0.5, so the ball rolls from the start and friction has no speed to
    // take.
    body.SetAngularVelocity({0, 0, -6});
    // The way from 0.5 to 14 takes about 4.5 s at 3 m/s. The second argument caps the wait at 10
    // s, so a stuck ball fails the checks below instead of hanging the test.
    engine.RunUntil([&] { return Pos(ball).x > 14; }, 10);
    EXPECT_EQ(Log(sensor).enters, std::vector<std::string>{"Ball"});
    EXPECT_EQ(Log(ball).Count(Log(ball).enters, "Sensor"), 1);
    EXPECT_EQ(Log(ball).enters.size(), 1u);  // the ground's boxes are solid
    EXPECT_TRUE(Log(sensor).begins.empty());
    EXPECT_EQ(Log(ball).Count(Log(ball).begins, "Sensor"), 0);
    EXPECT_NEAR(body.velocity().x, 3, 0.05f);  // it passed without being slowed
}

TEST_F(PhysicsTest, ColliderSwitchedToSensorAndBack) {
    GameObject* platform = Box("Platform", {0, -0.5f, 0}, {4, 1, 4});
    GameObject* ball = Ball({0, 2, 0});
    engine.RunFor(1.5);
    ASSERT_NEAR(Pos(ball).y, 0.5f, 0.01f);
    EXPECT_EQ(Log(platform).begins, std::vector<std::string>{"Ball"});

    // As a sensor it lets the resting ball fall through, reporting the ball inside it once.
    platform->GetComponent<BoxCollider>()->isTrigger = true;
    // The ball was lying still when the collider changed under it, so the change alone has to set
    // it moving. Falling freely for 1.5 s it drops about 11 m, far past the -3 asked for.
    engine.RunFor(1.5);
    EXPECT_LT(Pos(ball).y, -3);
    EXPECT_EQ(Log(platform).enters, std::vector<std::string>{"Ball"});
    // Turning into a sensor must not repeat the solid contact: what the ball is reported as now
    // goes to enters alone.
    EXPECT_EQ(Log(platform).begins.size(), 1u);

    // Solid again: the next ball lands on it and the contact is reported.
    platform->GetComponent<BoxCollider>()->isTrigger = false;
    // Lands near a corner of the platform, which reaches 2 units each way. It has its own name so
    // that the log can tell it from the first ball.
    GameObject* second = Ball({1, 2, 1}, 0.5f, "Second");
    engine.RunFor(1.5);
    EXPECT_NEAR(Pos(second).y, 0.5f, 0.01f);
    EXPECT_EQ(Log(platform).begins, (std::vector<std::string>{"Ball", "Second"}));
    EXPECT_EQ(Log(platform).enters.size(), 1u);
}

TEST_F(PhysicsTest, SensorCarriedByABodyReportsWhatItMeets) {
    GameObject* wall = Box("Wall", {5, 0, 0}, {1, 4, 4});
    GameObject* mover = Ball({0, 0, 0});
    Body(mover).useGravity = false;
    // The feeler has no Rigidbody of its own, so its collider joins the mover's body through the
    // parent.
    GameObject* feeler = engine.CreateObject("Feeler", &mover->transform());
    auto* feelerBox = feeler->AddComponent<BoxCollider>();
    feelerBox->size = {3, 1, 1};
    feelerBox->isTrigger = true;
    feeler->AddComponent<ContactLog>();
    Body(mover).SetVelocity({2, 0, 0});
    // At 2 m/s the feeler, reaching 1.5 ahead, meets the wall's face at 4.5 when the mover is at x
    // = 3, after 1.5 s. The ball, reaching 0.5, gets there at x = 4 after 2 s.
    engine.RunFor(2.5);
    // The feeler reaches one unit further than the ball: it enters the wall first.
    EXPECT_EQ(Log(feeler).enters, std::vector<std::string>{"Wall"});
    EXPECT_EQ(Log(wall).enters, std::vector<std::string>{"Feeler"});
    EXPECT_EQ(Log(mover).enters, std::vector<std::string>{"Wall"});  // the body's object hears its sensors too
    EXPECT_EQ(Log(wall).begins, std::vector<std::string>{"Ball"});
    EXPECT_NEAR(Pos(mover).x, 4.0f, 0.02f);  // stopped by the wall (face at 4.5), not by its own sensor
}

// ---- colliders switched off ----

enum class Off { ZeroScale, FlatScale, Disabled, Inactive };

struct OffCase {
    const char* name;
    // The way the collider is taken out and put back again; SetOff turns it into calls.
    Off how;
    bool sensor;
};

class ColliderOffTest : public PhysicsTest, public ::testing::WithParamInterface<OffCase> {
protected:
    // Works both ways. Switching back on sets the scale to one, which is right because Box leaves
    // the scale at its default.
    void SetOff(GameObject* o, bool off) {
        switch (GetParam().how) {
            case Off::ZeroScale: o->transform().SetLocalScale(off ? Vector3::Zero() : Vector3::One()); break;
            // One zero axis is enough to leave the box without volume, so it must count as off
            // just like a scale of zero on all three.
            case Off::FlatScale: o->transform().SetLocalScale(off ? Vector3{1, 0, 1} : Vector3::One()); break;
            case Off::Disabled: o->GetComponent<BoxCollider>()->SetEnabled(!off); break;
            case Off::Inactive: o->SetActive(!off); break;
        }
    }
};

TEST_P(ColliderOffTest, TakesNoContactsAndNoRaysUntilItIsBack) {
    const OffCase& c = GetParam();
    GameObject* tile = Box("Tile", {0, -0.5f, 0}, {2, 1, 2}, c.sensor);
    SetOff(tile, true);
    // Starts 5 above the tile's top face at y = 0, so a hit on it is at distance 5.
    const Ray down{{0, 5, 0}, {0, -1, 0}};
    // Cast before a single step has run: the world must take in the switched-off state when it is
    // asked, not at its next step.
    EXPECT_FALSE(world->Raycast(down));
    GameObject* ball = Ball({0, 1, 0});
    engine.RunFor(1);
    // One second of free fall from y = 1 ends near -3.9, well below the tile.
    EXPECT_LT(Pos(ball).y, -1);  // fell through where the tile is
    EXPECT_TRUE(Log(tile).begins.empty());
    EXPECT_TRUE(Log(tile).enters.empty());
    EXPECT_TRUE(Log(ball).contacts.empty());

    SetOff(tile, false);
    // Expected to hit in the sensor cases as well, since Raycast takes in sensors when its last
    // argument is left out.
    auto hit = world->Raycast(down);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.Get(), tile);
    EXPECT_NEAR(hit->distance, 5, 1e-3f);
    engine.Destroy(ball);
    // A fresh ball under another name, so that the tile's log shows contacts made after the return
    // and nothing from the first one.
    GameObject* second = Ball({0, 1, 0}, 0.5f, "Second");
    engine.RunFor(1);
    if (c.sensor) {
        EXPECT_EQ(Log(tile).enters, std::vector<std::string>{"Second"});
    } else {
        EXPECT_NEAR(Pos(second).y, 0.5f, 0.01f);
        EXPECT_EQ(Log(tile).begins, std::vector<std::string>{"Second"});
    }
}

INSTANTIATE_TEST_SUITE_P(Physics, ColliderOffTest,
                         ::testing::Values(OffCase{"ZeroScale", Off::ZeroScale, false},
                                           OffCase{"ZeroScaleSensor", Off::ZeroScale, true},
                                           OffCase{"FlatScale", Off::FlatScale, false},
                                           OffCase{"Disabled", Off::Disabled, false},
                                           OffCase{"DisabledSensor", Off::Disabled, true},
                                           OffCase{"InactiveObject", Off::Inactive, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, RemovingAColliderEndsItsContact) {
    GameObject* tile = Box("Tile", {0, -0.5f, 0}, {2, 1, 2});
    GameObject* ball = Ball({0, 0.6f, 0});
    engine.RunFor(2);
    EXPECT_EQ(Log(ball).begins.size(), 1u);  // resting for two seconds is one contact
    tile->GetComponent<BoxCollider>()->SetEnabled(false);
    // The world needs a step without the collider for the contact to end. The ball sinks only
    // about 4 mm in that time, so it is touching again almost as soon as the tile is back.
    engine.Step(1);
    tile->GetComponent<BoxCollider>()->SetEnabled(true);
    engine.RunFor(1);
    // Two entries: the contact after the gap counts as a new one, even though both objects are the
    // same as before.
    EXPECT_EQ(Log(ball).begins, (std::vector<std::string>{"Tile", "Tile"}));
}

TEST_F(PhysicsTest, ShapesFollowTheObjectsScale) {
    GameObject* tile = Box("Tile", {0, -0.5f, 0}, {2, 1, 2});
    GameObject* ball = Ball({0, 0.5f, 0});
    // The radius field keeps its 0.5; the transform's scale halves the shape, so the ball must
    // drop from 0.5 to rest at 0.25.
    ball->transform().SetLocalScale({0.5f, 0.5f, 0.5f});  // radius 0.25
    engine.RunFor(1);
    EXPECT_NEAR(Pos(ball).y, 0.25f, 0.005f);
    // The tile grows upwards around its centre: its top rises from 0 to 0.5.
    tile->transform().SetLocalScale({1, 2, 1});
    engine.RunFor(1);
    // New top at 0.5 plus the scaled radius of 0.25. The tile grew into the resting ball, so the
    // world has to push the ball out upwards.
    EXPECT_NEAR(Pos(ball).y, 0.75f, 0.01f);
    EXPECT_EQ(Log(ball).begins.size(), 1u);  // lifted while touching: still one contact
}

// ---- handlers that destroy ----

enum class Victim { Self, Other, Both };

// One row sets who acts and on whom; the remaining fields are the expected outcome. Keep the field
// order in mind when adding rows, since they are filled by position and several bools follow each
// other.
struct DestroyCase {
    const char* name;
    bool ballHandles;  // the ball's handler destroys; otherwise the left box's
    Victim victim;
    // What follows:
    bool ballAlive, leftAlive;
    bool ballHearsLeft, ballHearsRight, rightHearsBall;
    // Counts all calls of the handler, including later ones that destroy nothing.
    int handlerCalls;
};

class DestroyInHandlerTest : public PhysicsTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyInHandlerTest, HandlersMayDestroyEitherObject) {
    const DestroyCase& c = GetParam();
    Ground(2, 1);
    // Dropped on the seam, the ball meets both boxes in the same step; the left
    // box's pair comes first, and in a pair the box hears before the ball.
    GameObject* ball = Ball({1.0f, 1.5f, 0.5f});
    // Both boxes are looked up before the run, because the left one may be gone afterwards.
    GameObject* left = engine.Find(CellName(0, 0));
    GameObject* right = engine.Find(CellName(1, 0));
    int calls = 0;
    auto destroy = [&](ContactLog& self, const Component::Contact& contact) {
        // Acts on the first call only. In BallDestroysTheBox the ball survives and hears the right
        // box too, which makes two calls but must leave the right box standing.
        if (calls++) return;
        // Fetched before anything is destroyed, so that destroying this side first cannot affect
        // finding the other.
        GameObject* other = contact.other.Get();
        if (c.victim != Victim::Other) engine.Destroy(&self.gameObject());
        if (c.victim != Victim::Self) engine.Destroy(other);
    };
    if (c.ballHandles) Log(ball).onBegin = destroy;
    else Log(left).onBegin = destroy;
    // A Ref tests false once its object is destroyed. The raw pointers would keep their old value
    // and must not be used after the run for an object that may be gone.
    Ref<GameObject> ballRef(ball), leftRef(left);
    // The right box is not destroyed in any case of the table, so a plain reference to its log
    // stays valid.
    ContactLog& rightLog = Log(right);
    // The ball's log goes with the ball: what it heard is kept out here.
    std::vector<std::string> ballHeard;
    // Empty when the left box is the one that handles, hence the check before the call below.
    auto previous = Log(ball).onBegin;
    Log(ball).onBegin = [&](ContactLog& self, const Component::Contact& contact) {
        // Recorded before the destroying handler runs, so the contact that ends the ball is still
        // counted.
        ballHeard.push_back(contact.other->name());
        if (previous) previous(self, contact);
    };
    // The ball's underside starts 1 m above the boxes and lands after about 0.45 s, leaving time
    // for the consequences.
    engine.RunFor(1);

    EXPECT_EQ(calls, c.handlerCalls);
    EXPECT_EQ(static_cast<bool>(ballRef), c.ballAlive);
    EXPECT_EQ(static_cast<bool>(leftRef), c.leftAlive);
    auto heard = [&](const std::string& name) { return std::count(ballHeard.begin(), ballHeard.end(), name); };
    // A destroyed side stops what is still to be delivered. When the left box destroys itself in
    // its handler, which runs first, the ball does not hear of that box but still hears the right
    // one. When the ball destroys itself, the right box's pair goes unreported on both sides.
    EXPECT_EQ(heard(CellName(0, 0)), c.ballHearsLeft ? 1 : 0);
    EXPECT_EQ(heard(CellName(1, 0)), c.ballHearsRight ? 1 : 0);
    EXPECT_EQ(rightLog.Count(rightLog.begins, "Ball"), c.rightHearsBall ? 1 : 0);
    // The world forgot the destroyed colliders: nothing dangles in later steps.
    engine.RunFor(0.5);
    // The 1 is the right box. In BallDestroysTheBox that makes 1 for the ball, 0 for the left box
    // and 1 more: two colliders.
    EXPECT_EQ(world->ColliderCount(), static_cast<size_t>(c.ballAlive) + c.leftAlive + 1);
    EXPECT_EQ(world->BodyCount(), c.ballAlive ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, DestroyInHandlerTest,
    ::testing::Values(DestroyCase{"BallDestroysItself", true, Victim::Self, false, true, true, false, false, 1},
                      DestroyCase{"BallDestroysTheBox", true, Victim::Other, true, false, true, true, true, 2},
                      DestroyCase{"BallDestroysBoth", true, Victim::Both, false, false, true, false, false, 1},
                      DestroyCase{"BoxDestroysItself", false, Victim::Self, true, false, false, true, true, 1},
                      DestroyCase{"BoxDestroysTheBall", false, Victim::Other, false, true, false, false, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- contacts ----

TEST_F(PhysicsTest, ContactsCarryTheOtherSideAndHowItMoved) {
    GameObject* tile = Box("Tile", {0, -0.5f, 0}, {4, 1, 4});
    GameObject* ball = Ball({0, 3, 0});
    engine.RunFor(1.5);
    // Fatal, because the entries are indexed below. One entry each also means that lying on the
    // tile is not reported as new contacts.
    ASSERT_EQ(Log(ball).contacts.size(), 1u);
    ASSERT_EQ(Log(tile).contacts.size(), 1u);
    const auto& atBall = Log(ball).contacts[0];
    const auto& atTile = Log(tile).contacts[0];
    EXPECT_EQ(atBall.other.Get(), tile);
    EXPECT_EQ(atBall.otherCollider.Get(), tile->GetComponent<BoxCollider>());
    EXPECT_EQ(atTile.other.Get(), ball);
    EXPECT_NEAR(atBall.point.y, 0, 0.02f);
    EXPECT_NEAR(atBall.normal.y, 1, 1e-3f);  // from the tile towards the ball
    EXPECT_NEAR(atTile.normal.y, -1, 1e-3f);
    // Falling 2.5 m: about 7 m/s just before the landing.
    EXPECT_NEAR(atBall.relativeVelocity.y, 7, 0.3f);
    EXPECT_NEAR(atTile.relativeVelocity.y, -7, 0.3f);
}

TEST_F(PhysicsTest, ChildCollidersMakeOneBodyAndReportToBothObjects) {
    Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
    GameObject* root = engine.CreateObject("Cart");
    root->transform().SetPosition({0, 2, 0});
    // The root has no collider of its own. Its rotation is frozen because it stands on a single
    // ball and would otherwise topple.
    root->AddComponent<Rigidbody>()->SetFreezeRotation(true);
    root->AddComponent<ContactLog>();
    GameObject* wheel = engine.CreateObject("Wheel", &root->transform());
    wheel->transform().SetLocalPosition({0, -0.5f, 0});
    wheel->AddComponent<SphereCollider>()->radius = 0.25f;
    wheel->AddComponent<ContactLog>();
    engine.RunFor(2);
    // The wheel must not become a body of its own, and the floor has no Rigidbody, so the cart is
    // the one body here.
    EXPECT_EQ(world->BodyCount(), 1u);
    // The wheel's centre rests at its radius, 0.25, and the root stays 0.5 above it at 0.75.
    EXPECT_NEAR(Pos(wheel).y, 0.25f, 0.01f);
    EXPECT_NEAR(Pos(root).y, 0.75f, 0.01f);  // carried by its child's shape
    EXPECT_EQ(Log(wheel).begins, std::vector<std::string>{"Floor"});
    EXPECT_EQ(Log(root).begins, std::vector<std::string>{"Floor"});
    EXPECT_EQ(Log(wheel).GetComponent<SphereCollider>()->attachedRigidbody(), root->GetComponent<Rigidbody>());
}

// ---- bodies ----

struct ForceCase {
    const char* name;
    // Decides how mass and step length enter. For 10 units on mass 2, Force gives 10 * 0.02 / 2 =
    // 0.1 m/s, Acceleration ignores the mass and gives 0.2, Impulse ignores the step and gives 5,
    // and VelocityChange ignores both and gives 10.
    ForceMode mode;
    float expectedSpeed;  // for 10 units pushed once on a body of mass 2
};

class ForceTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceTest, PushLastsOneStep) {
    GameObject* o = Ball({0, 0, 0});
    Rigidbody& body = Body(o);
    body.useGravity = false;
    body.mass = 2;
    // Runs a step before the push, so that the body is already being simulated with its new mass
    // when the force arrives.
    engine.Step(1);
    body.AddForce({10, 0, 0}, GetParam().mode);
    engine.Step(1);
    EXPECT_NEAR(body.velocity().x, GetParam().expectedSpeed, 1e-4f);
    // Five more steps without a push: if the force were kept instead of cleared after its step,
    // the speed would go on growing.
    engine.Step(5);
    EXPECT_NEAR(body.velocity().x, GetParam().expectedSpeed, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Physics, ForceTest,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, 10 * STEP / 2},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, 10 * STEP},
                                           ForceCase{"Impulse", ForceMode::Impulse, 5},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, GravityDragAndVelocityFollowTheFields) {
    GameObject* o = Ball({0, 10, 0});
    Rigidbody& body = Body(o);
    body.useGravity = false;
    body.SetVelocity({4, 0, 0});  // set before the world has simulated the body
    // Rounded because 1 / STEP in float need not be exactly 50, and a plain cast of 49.99 would
    // lose a step.
    const int second = static_cast<int>(std::lround(1 / STEP));
    engine.Step(second);
    EXPECT_NEAR(Pos(o).y, 10, 1e-4f);
    EXPECT_NEAR(Pos(o).x, 4, 1e-3f);
    body.drag = 1;
    engine.Step(second);
    // Drag has to act as continuous decay. Multiplying by 1 - 0.02 on each of the 50 steps would
    // leave 4 * 0.364 = 1.457 instead of 4 / e = 1.472, which is outside the tolerance.
    EXPECT_NEAR(body.velocity().x, 4 * std::exp(-1.0f), 0.01f);
    body.drag = 0;
    // Clears the leftover motion, so the speed after the next second is gravity's alone.
    body.SetVelocity({});
    body.useGravity = true;
    engine.Step(second);
    EXPECT_NEAR(body.velocity().y, -9.81f, 0.01f);
    // Tight enough to notice how the fall is integrated: updating the speed first and then moving
    // by it, once per step, would fall 5.003 m instead of 4.905 and miss by about 0.1.
    EXPECT_NEAR(Pos(o).y, 10 - 9.81f / 2, 0.05f);
}

TEST_F(PhysicsTest, FrozenRotationHoldsAgainstSpinsAndPushes) {
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    GameObject* cube = engine.CreateObject("Cube");
    cube->transform().SetPosition({0, 0.5f, 0});
    cube->AddComponent<BoxCollider>();
    Rigidbody& body = *cube->AddComponent<Rigidbody>();
    body.freezeRotationX = body.freezeRotationZ = true;
    // Spins about the two frozen axes, which the world must discard rather than apply.
    body.SetAngularVelocity({5, 0, 5});
    cube->AddComponent<Pusher>()->force = {40, 0, 0};  // hard enough to tip a free cube over
    float lowestUp = 1;
    for (int i = 0; i < 50; ++i) {
        engine.Step(1);
        // The y of the up vector is the cosine of the tilt. The lowest value over the run is kept,
        // so a wobble that rights itself is caught too; 0.9999 allows about 0.8 degrees.
        lowestUp = std::min(lowestUp, cube->transform().up().y);
    }
    EXPECT_GT(lowestUp, 0.9999f);  // never tilted
    EXPECT_GT(Pos(cube).x, 1);     // but slid along
    EXPECT_NEAR(Pos(cube).y, 0.5f, 0.01f);

    // The free axis still turns, at the rate it is given.
    GameObject* top = engine.CreateObject("Top");
    top->transform().SetPosition({0, 10, 0});
    top->AddComponent<BoxCollider>();
    Rigidbody& spinner = *top->AddComponent<Rigidbody>();
    spinner.useGravity = false;
    spinner.angularDrag = 0;
    spinner.freezeRotationX = spinner.freezeRotationZ = true;
    // Only the y part may survive. After 25 steps, half a second, 1 rad/s has turned the cube by
    // 0.5 rad, about 28.6 degrees.
    spinner.SetAngularVelocity({3, 1, 3});
    engine.Step(25);
    EXPECT_NEAR(top->transform().eulerAngles().y, 1 * 25 * STEP * RAD2DEG, 0.5f);
    EXPECT_NEAR(top->transform().up().y, 1, 1e-4f);
}

// A box thrown along the ground slides to a stop on its four corners, turning no more than a
// degree whichever way it faces and goes (solving the corners in a shuffled order turned it by up
// to two and a half).
TEST_F(PhysicsTest, ASlidingBoxKeepsItsHeading) {
    Ground(16, 16);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE("facing " + std::to_string(10 * c) + " degrees");
        // Half of 0.7 is 0.35, so the box starts lying on the ground, centred on a ground box near
        // the middle of the field.
        GameObject* box = Box("Box" + std::to_string(c), {8.5f, 0.35f, 8.5f}, {0.7f, 0.7f, 0.7f});
        const float facing = 10.0f * static_cast<float>(c);
        box->transform().SetRotation(Quaternion::Euler(0, facing, 0));
        Rigidbody& body = *box->AddComponent<Rigidbody>();
        // Settles in its new heading before it is thrown, so the landing cannot turn it during the
        // measured slide.
        engine.Step(20);
        const float way = 0.7f * static_cast<float>(c);  // radians, round the compass in uneven steps
        body.SetVelocity({4 * std::cos(way), 0, 4 * std::sin(way)});
        engine.Step(100);
        EXPECT_LT(body.velocity().Magnitude(), 0.01f);  // come to a stop
        // Without this the heading check would also pass for a box that was stuck and did not
        // slide at all.
        EXPECT_GT(Vector3::Distance(Pos(box), {8.5f, 0.35f, 8.5f}), 1);
        // The remainder folds the difference into -180 to 180, so a box facing 0 that reads 359.5
        // counts as turned by half a degree, not by nearly a full circle.
        EXPECT_LT(std::fabs(std::remainder(box->transform().eulerAngles().y - facing, 360.0f)), 1.0f);
        engine.Destroy(box);
        // One step with the box gone, before the next is put in the same spot.
        engine.Step(1);
    }
}

TEST_F(PhysicsTest, KinematicBodyTravelsToItsTargetAndPushes) {
    Box("Floor", {0, -0.5f, 0}, {40, 1, 4});
    GameObject* pusher = Box("Pusher", {-3, 0.5f, 0});
    Rigidbody& kin = *pusher->AddComponent<Rigidbody>();
    kin.isKinematic = true;
    GameObject* ball = Ball({0, 0.5f, 0});
    engine.RunFor(0.5);
    for (int i = 1; i <= 150; ++i) {
        // Computed from the start and not from the last position, so errors cannot add up unseen.
        // It moves 0.04 a step at 2 m/s, from -3 to 3, right through the ball's starting place at
        // 0.
        Vector3 target{-3 + 2 * STEP * i, 0.5f, 0};
        kin.MovePosition(target);
        engine.Step(1);
        // Fatal, so that one missed target does not print the same failure for up to 150 steps.
        ASSERT_NEAR(Pos(pusher).x, target.x, 1e-4f);  // there by the end of the step, gravity or not
        ASSERT_NEAR(Pos(pusher).y, 0.5f, 1e-5f);
    }
    // In contact, the centres are 1.0 apart, half the box plus the ball's radius. The 0.1 below
    // that allows for slight overlap.
    EXPECT_GT(Pos(ball).x, Pos(pusher).x + 0.9f);  // pushed ahead of it
    EXPECT_EQ(Log(ball).Count(Log(ball).begins, "Pusher"), 1);
}

TEST_F(PhysicsTest, WalkerMovedEachStepKeepsFallingOffTheEdge) {
    Box("Floor", {0, -0.5f, 0}, {4, 1, 4});
    GameObject* cube = Box("Walker", {0, 0.25f, 0}, {0.5f, 0.5f, 0.5f});
    Rigidbody& body = *cube->AddComponent<Rigidbody>();
    body.SetFreezeRotation(true);
    engine.RunFor(0.5);
    for (int i = 0; i < 200; ++i) {
        // Asks for the current height as well as 0.02 more in x. The request must not hold the
        // body up: past the edge gravity keeps building speed although each step's target has the
        // same y.
        body.MovePosition(body.position() + Vector3{0.5f * 2 * STEP, 0, 0});
        engine.Step(1);
    }
    // 200 steps of 0.02 make 4 units, so sideways motion goes on at the same pace in the air.
    EXPECT_NEAR(Pos(cube).x, 4.0f, 0.05f);
    EXPECT_LT(Pos(cube).y, -2);  // walked off at x = 2 and fell, gravity building up as usual
}

TEST_F(PhysicsTest, ObjectsMovedByGameCodeAreFollowed) {
    GameObject* tile = Box("Tile", {0, -0.5f, 0}, {2, 1, 2});
    GameObject* ball = Ball({5, 2, 0});
    // One step with the tile at its old place, so that the world already knows it there before it
    // is moved.
    engine.Step(1);
    tile->transform().SetPosition({5, -0.5f, 0});  // a fixed collider moved under the falling ball
    engine.RunFor(1.5);
    EXPECT_NEAR(Pos(ball).y, 0.5f, 0.01f);
    EXPECT_NEAR(Pos(ball).x, 5, 0.01f);
    // A body put somewhere else carries on from there.
    ball->transform().SetPosition({20, 5, 0});
    // The position went through the transform and the speed through the body, and both must hold
    // in the same step: 1 m/s for 0.02 s takes x from 20 to 20.02.
    Body(ball).SetVelocity({1, 0, 0});
    engine.Step(1);
    EXPECT_NEAR(Pos(ball).x, 20 + STEP, 1e-3f);
    EXPECT_LT(Pos(ball).y, 5);
    // A ray cast in the same frame as a move sees the new place.
    tile->transform().SetPosition({-5, -0.5f, 0});
    // No step runs between the move and this cast, so the world must update the tile's place when
    // asked.
    auto hit = world->Raycast({{-5, 5, 0}, {0, -1, 0}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.Get(), tile);
}

TEST_F(PhysicsTest, DisabledBodyLeavesItsColliderFixedInPlace) {
    GameObject* crate = Box("Crate", {0, 0.5f, 0}, {2, 1, 2});
    Rigidbody& body = *crate->AddComponent<Rigidbody>();
    body.useGravity = false;  // floating still: its transform never changes
    engine.RunFor(0.5);
    // The collider stays enabled and has to turn into a fixed one, although the unchanged
    // transform gives no sign that something happened.
    body.SetEnabled(false);
    GameObject* dropped = Ball({0, 3, 0}, 0.5f, "Dropped");
    engine.RunFor(1.5);
    EXPECT_NEAR(Pos(crate).y, 0.5f, 1e-5f);     // not pushed down: it is fixed now
    // The crate's top is at 1.0 and the ball's radius 0.5, which puts its centre at 1.5.
    EXPECT_NEAR(Pos(dropped).y, 1.5f, 0.01f);  // and still there to land on
    EXPECT_EQ(Log(dropped).begins, std::vector<std::string>{"Crate"});
    // The dropped ball alone; the crate is not counted while its Rigidbody is disabled.
    EXPECT_EQ(world->BodyCount(), 1u);
    body.SetEnabled(true);
    body.useGravity = true;
    engine.RunFor(0.5);
    EXPECT_LT(Pos(crate).y, 0);  // a body again: it falls
}

TEST_F(PhysicsTest, KinematicBodyMovedByItsTransformJumps) {
    GameObject* ball = Ball({0, 0.5f, 0});
    Box("Floor", {0, -0.5f, 0}, {20, 1, 4});
    GameObject* gate = Box("Gate", {3, 0.5f, 0});
    gate->AddComponent<Rigidbody>()->isKinematic = true;
    engine.RunFor(0.5);
    // Setting the transform differs from MovePosition, which sweeps a kinematic body to its target
    // and pushes what stands between.
    gate->transform().SetPosition({-3, 0.5f, 0});  // straight through the ball's place, in one go
    engine.RunFor(0.5);
    EXPECT_NEAR(Pos(gate).x, -3, 1e-5f);
    EXPECT_NEAR(Pos(ball).x, 0, 0.01f);  // a jump pushes nothing on its way
    EXPECT_TRUE(Log(ball).Count(Log(ball).begins, "Gate") == 0);
}

struct BulletCase {
    const char* name;
    // In metres per second, and the reason for the test: at 200 the bullet covers 4 units in one
    // step, eight times the target's width, so checking overlap at the ends of steps would miss
    // it.
    float speed;
    bool targetMoves;  // a dynamic enemy rather than a fixed wall
};

class BulletTest : public PhysicsTest, public ::testing::WithParamInterface<BulletCase> {};

TEST_P(BulletTest, FastBulletsDoNotPassThroughWhatTheyHit) {
    const BulletCase& c = GetParam();
    GameObject* target = Box("Enemy", {6, 0, 0}, {0.5f, 0.5f, 0.5f});
    if (c.targetMoves) target->AddComponent<Rigidbody>()->useGravity = false;
    GameObject* bullet = Ball({0, 0, 0}, 0.1f, "Bullet");
    Rigidbody& body = Body(bullet);
    body.useGravity = false;
    body.mass = 0.05f;
    // Solves speed = force * step / mass for the force. At 200 m/s that is 200 * 0.05 / 0.02 = 500
    // for a single step.
    body.AddForce({c.speed * 0.05f / STEP, 0, 0});  // one step's push, as the turret fires
    engine.RunFor(1);
    EXPECT_EQ(Log(target).begins, std::vector<std::string>{"Bullet"});
    // Also holds when the enemy is knocked away, since it compares with where the target is now
    // and not with where it stood.
    EXPECT_LT(Pos(bullet).x, Pos(target).x);
}

INSTANTIATE_TEST_SUITE_P(Physics, BulletTest,
                         ::testing::Values(BulletCase{"Slow", 10, false}, BulletCase{"Fast", 60, false},
                                           BulletCase{"VeryFast", 200, false}, BulletCase{"FastAtEnemy", 60, true},
                                           BulletCase{"VeryFastAtEnemy", 200, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- rays ----

TEST_F(PhysicsTest, RaycastReturnsTheFirstHit) {
    GameObject* near = Box("Near", {0, 0, 5});
    near->SetTag("ScreenTile");
    Box("Far", {0, 0, 10});
    GameObject* ghost = Box("Ghost", {0, 0, 2}, {1, 1, 1}, true);
    const Ray ray{{0, 0, 0}, {0, 0, 1}};

    // The last argument tells whether sensors count. With false the ray goes through the ghost at
    // z = 2 and meets the near box on its front face, 5 - 0.5 = 4.5 away.
    auto hit = world->Raycast(ray, 100, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.Get(), near);
    EXPECT_EQ(hit->collider.Get(), near->GetComponent<BoxCollider>());
    EXPECT_EQ(hit->tag, "ScreenTile");
    EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit->point.z, 4.5f, 1e-3f);
    // The normal points out of the face that was hit, back towards the ray's start.
    EXPECT_NEAR(hit->normal.z, -1, 1e-3f);

    auto sensorHit = world->Raycast(ray, 100, true);
    // The same ray with sensors counted stops at the ghost, which lies in front of both solid
    // boxes.
    ASSERT_TRUE(sensorHit);
    EXPECT_EQ(sensorHit->object.Get(), ghost);
    EXPECT_FALSE(world->Raycast(ray, 4, false));  // too short to reach
    EXPECT_FALSE(world->Raycast({{0, 0, 0}, {0, 0, -1}}));
}

TEST_F(PhysicsTest, RaycastNamesTheColliderOfABodyItHits) {
    GameObject* root = engine.CreateObject("Body");
    root->AddComponent<Rigidbody>()->useGravity = false;
    root->AddComponent<SphereCollider>()->radius = 0.5f;
    GameObject* arm = engine.CreateObject("Arm", &root->transform());
    arm->transform().SetLocalPosition({3, 0, 0});
    arm->AddComponent<BoxCollider>();
    // Both colliders belong to one body, so the hit has to be traced to the shape that was met.
    // This ray comes down at x = 3 onto the arm, the next one at x = 0 onto the root's sphere.
    auto hit = world->Raycast({{3, 5, 0}, {0, -1, 0}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.Get(), arm);
    EXPECT_EQ(hit->collider.Get(), arm->GetComponent<BoxCollider>());
    hit = world->Raycast({{0, 5, 0}, {0, -1, 0}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.Get(), root);
}

// The same ray cast again meets the same thing only while nothing it could meet has changed.
TEST_F(PhysicsTest, ARayCastAgainSeesEveryChangeInBetween) {
    GameObject* near = Box("Near", {0, 0, 5});
    GameObject* far = Box("Far", {0, 0, 10});
    const Ray ray{{0, 0, 0}, {0, 0, 1}};
    // Always the same ray with sensors left out, so a differing answer can only come from a change
    // in the world.
    auto first = [&] {
        auto hit = world->Raycast(ray, 100, false);
        return hit ? hit->object.Get() : nullptr;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* expected;  // the name of what the ray meets, or nothing
    };
    // The cases build on each other and must run in this order. The near box, for example, is
    // turned into a sensor in one, which uncovers the far box, and is made solid again in a later
    // one.
    std::vector<Case> cases = {
        {"nothing changed", [] {}, "Near"},
        {"the near box moved aside", [&] { near->transform().SetPosition({3, 0, 5}); }, "Far"},
        {"it came back through its parent", [&] {
             // The box stands at x = 3 under a parent at the origin, so moving the parent by -3
             // brings it back to 0. The box's own local position is not touched by that move.
             near->transform().SetParent(&engine.CreateObject("Parent")->transform(), true);
             near->transform().parent()->SetPosition({-3, 0, 0});
         }, "Near"},
        {"it became a sensor", [&] { near->GetComponent<BoxCollider>()->isTrigger = true; }, "Far"},
        {"the far box shrank to nothing", [&] { far->transform().SetLocalScale({0, 0, 0}); }, nullptr},
        {"a new box appeared", [&] { Box("New", {0, 0, 7}); }, "New"},
        {"the sensor turned solid again", [&] { near->GetComponent<BoxCollider>()->isTrigger = false; }, "Near"},
        {"its collider went", [&] { engine.Destroy(near->GetComponent<BoxCollider>()); }, "New"},
    };
    for (Case& c : cases) {
        // Its result is dropped on purpose: it gives the world an earlier answer to this ray,
        // which the change then has to make out of date.
        first();
        c.change();
        // Looked up after the change, because the object expected may have been created by it.
        GameObject* expected = c.expected ? engine.Find(c.expected) : nullptr;
        EXPECT_EQ(first(), expected) << c.what;
        // The second cast has nothing changed in between, so it covers an answer that is reused as
        // well as one worked out afresh.
        EXPECT_EQ(first(), expected) << c.what << ", asked twice";
    }
    near->SetTag("Renamed");
    engine.Destroy(engine.Find("New"));
    Box("Newer", {0, 0, 7})->SetTag("Mark");
    auto hit = world->Raycast(ray, 100, false);
    engine.Find("Newer")->SetTag("Changed");
    auto again = world->Raycast(ray, 100, false);
    ASSERT_TRUE(hit && again);
    // The first result still says "Mark" after the tag was changed, so a hit carries its own copy
    // of the tag and does not follow the object.
    EXPECT_EQ(hit->tag, "Mark");
    EXPECT_EQ(again->tag, "Changed") << "the tag is the hit object's at the time of the cast";
}

TEST_F(PhysicsTest, ScreenRaysFromTheMainCameraHitGroundPixels) {
    Ground(16, 16);
    engine.input().SetScreenSize(800, 800);
    // With no camera to build a ray from, the call has to return nothing rather than fail.
    EXPECT_FALSE(world->RaycastFromScreen({400, 400}));  // no camera yet

    GameObject* camObj = engine.CreateObject("Camera");
    camObj->SetTag("MainCamera");
    camObj->transform().SetPosition({8, 20, 8});
    camObj->transform().SetEulerAngles({90, 0, 0});  // looking straight down, +z up the screen
    auto* cam = camObj->AddComponent<Camera>();
    // From 20 units up, 60 degrees show 20 * tan(30°), about 11.5 units, to each side of the
    // centre. On this square screen that covers the whole 16 by 16 ground.
    cam->fieldOfView = 60;

    auto centre = world->RaycastFromScreen({400, 400});
    ASSERT_TRUE(centre);
    // The camera stands over the corner where four boxes meet; the one expected is the box that
    // begins there.
    EXPECT_EQ(centre->object->name(), CellName(8, 8));
    EXPECT_NEAR(centre->distance, 20 - cam->nearClipPlane, 1e-2f);  // rays start on the near plane
    // The pixel a screen point shows is the pixel the ray finds.
    for (Vector3 cellCentre : {Vector3{2.5f, 0, 3.5f}, Vector3{12.5f, 0, 14.5f}, Vector3{0.5f, 0, 15.5f}}) {
        // Goes from world to screen and back through the ray, so the two directions have to be
        // exact inverses. A flipped screen axis would end on another box, as the points chosen lie
        // off the centre.
        Vector3 screen = cam->WorldToScreenPoint(cellCentre);
        auto hit = world->RaycastFromScreen({screen.x, screen.y});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object->name(), CellName(static_cast<int>(cellCentre.x), static_cast<int>(cellCentre.z)));
    }
    // Uses plane geometry alone, without colliders: the camera looks straight down from (8, 20,
    // 8), so the middle of the screen meets y = 0 at (8, 0, 8).
    auto onPlane = ScreenPointToPlane(engine, {400, 400}, Plane({0, 1, 0}, {0, 0, 0}));
    ASSERT_TRUE(onPlane);
    EXPECT_NEAR(onPlane->x, 8, 1e-3f);
    EXPECT_NEAR(onPlane->z, 8, 1e-3f);
}

TEST(RayPlaneTest, MeetsOnlyPlanesInFront) {
    // Made from a normal and a point on it, so this is the level plane y = 2. The slanted ray
    // starts 3 above it and goes one unit sideways for each unit down, hence the meeting point at
    // x = 3.
    const Plane ground({0, 1, 0}, {0, 2, 0});
    struct Case {
        Ray ray;
        std::optional<Vector3> expected;
    } cases[] = {
        {{{1, 5, 1}, {0, -1, 0}}, Vector3{1, 2, 1}},
        {{{0, 5, 0}, Vector3{1, -1, 0}.Normalized()}, Vector3{3, 2, 0}},
        {{{0, 5, 0}, {0, 1, 0}}, std::nullopt},  // pointing away
        {{{0, 5, 0}, {1, 0, 0}}, std::nullopt},  // parallel
    };
    for (const auto& c : cases) {
        auto got = RayPlaneIntersection(c.ray, ground);
        // Fatal, since the expected value is dereferenced below whenever a point was found.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(Vector3::Distance(*got, *c.expected), 0, 1e-4f);
        }
    }
}

// ---- determinism ----

struct RandomPusher : Component {
    // Draws from the engine's own generator, so the seed in the options fixes the whole series of
    // pushes. Any other source of chance would break the replay.
    void FixedUpdate() override {
        auto& r = engine().random();
        GetComponent<Rigidbody>()->AddForce({r.Range(-8.0f, 8.0f), 0, r.Range(-8.0f, 8.0f)});
    }
};

struct Walker : Component {
    Ref<GameObject> target;
    void FixedUpdate() override {
        auto* body = GetComponent<Rigidbody>();
        Vector3 d = target->transform().position() - body->position();
        // Drops the height difference, so the walker heads for the spot beneath its target and
        // does not try to climb.
        d.y = 0;
        // The check keeps a zero vector from being normalised once the walker is within a
        // millimetre of its goal. Otherwise it moves half a unit per second, 0.01 a step.
        if (d.SqrMagnitude() > 1e-6f) body->MovePosition(body->position() + d.Normalized() * 0.5f * STEP);
    }
};

// Plays the same scene on an engine of its own and returns its end state: seven floats for each of
// seven movers, 49 in all. Objects are created in a fixed order, which the flat result and the
// comparison by index rely on.
std::vector<float> PlayScenario(uint64_t seed) {
    EngineOptions o;
    o.seed = seed;
    o.dataDir = ::testing::TempDir() + "/physics-replay";
    Engine e(o);
    e.AddSystem(std::make_unique<PhysicsWorld>(e));
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            GameObject* p = e.CreateObject(CellName(x, z));
            p->transform().SetPosition({x + 0.5f, -0.5f, z + 0.5f});
            p->AddComponent<BoxCollider>();
        }
    std::vector<GameObject*> movers;
    for (int i = 0; i < 3; ++i) {
        GameObject* ball = e.CreateObject("Ball");
        ball->transform().SetPosition({4.0f + i * 3, 1, 5});
        ball->AddComponent<SphereCollider>();
        ball->AddComponent<Rigidbody>();
        ball->AddComponent<RandomPusher>();
        movers.push_back(ball);
    }
    for (int i = 0; i < 4; ++i) {
        GameObject* bot = e.CreateObject("Bot");
        bot->transform().SetPosition({1.0f + i * 4, 0.25f, 14});
        bot->transform().SetLocalScale({0.5f, 0.5f, 0.5f});
        bot->AddComponent<BoxCollider>();
        bot->AddComponent<Rigidbody>()->SetFreezeRotation(true);
        // The balls fill the first three places before any bot is appended, so i % 3 always picks
        // a ball. The four bots follow balls 0, 1, 2 and 0.
        bot->AddComponent<Walker>()->target = movers[static_cast<size_t>(i % 3)];
        movers.push_back(bot);
    }
    e.RunFor(10);  // the default frame step: fixed steps fall unevenly across frames
    std::vector<float> out;
    for (GameObject* m : movers) {
        Vector3 p = m->transform().position();
        Quaternion q = m->transform().rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}

TEST(PhysicsDeterminismTest, SameSeedSamePositionsAfterTenSeconds) {
    std::vector<float> first = PlayScenario(7), second = PlayScenario(7);
    ASSERT_EQ(first.size(), second.size());
    // Compared exactly, with no tolerance: the smallest difference in rounding or in the order of
    // work would grow over ten seconds of contacts.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "value " << i;
    EXPECT_NE(first, PlayScenario(8));  // seeding does reach the simulation
}

// ---- set-up ----

TEST(PhysicsSetupTest, ComponentsLoadFromSceneFilesAndWorldAddedLaterPicksThemUp) {
    namespace fs = std::filesystem;
    fs::path content = fs::path(::testing::TempDir()) / "physics-content";
    fs::create_directories(content / "scenes");
    // The stream is a temporary, so it is closed and the file complete at the end of this
    // statement, before the engine loads the scene.
    std::ofstream(content / "scenes" / "Physics.json") << R"({"Objects":[
      {"Name":"Floor","Position":[0,-0.5,0],"Components":[
        {"Type":"BoxCollider","Size":[10,1,10],"Center":[0,0,0]}]},
      {"Name":"Zone","Position":[0,-5,0],"Components":[
        {"Type":"BoxCollider","Size":[20,1,20],"IsTrigger":true}]},
      {"Name":"Ball","Position":[0,3,0],"Components":[
        {"Type":"SphereCollider","Radius":0.25,"Center":[0,0.25,0]},
        {"Type":"Rigidbody","Mass":2,"Drag":0.5,"AngularDrag":0.1,"UseGravity":true,"IsKinematic":false,
         "FreezeRotationX":true,"FreezeRotationY":false,"FreezeRotationZ":true}]}]})";
    EngineOptions o;
    o.contentDir = content;
    o.dataDir = ::testing::TempDir() + "/physics-scene";
    Engine e(o);
    // Has to come before the scene is loaded, since the loader needs these types to build the
    // components named in the file.
    RegisterPhysicsComponents(e.registry());
    ASSERT_TRUE(e.LoadSceneNow("Physics").empty());
    GameObject* ball = e.Find("Ball");
    auto* body = ball->GetComponent<Rigidbody>();
    EXPECT_EQ(body->mass, 2);
    // Exact comparison works because 0.5 has an exact float form, and the 0.1 below is compared
    // with the same nearest float.
    EXPECT_EQ(body->drag, 0.5f);
    EXPECT_EQ(body->angularDrag, 0.1f);
    EXPECT_TRUE(body->freezeRotationX && !body->freezeRotationY && body->freezeRotationZ);
    EXPECT_EQ(ball->GetComponent<SphereCollider>()->radius, 0.25f);
    EXPECT_EQ(ball->GetComponent<SphereCollider>()->center, (Vector3{0, 0.25f, 0}));
    EXPECT_TRUE(e.Find("Zone")->GetComponent<BoxCollider>()->isTrigger);
    EXPECT_EQ(e.Find("Floor")->GetComponent<BoxCollider>()->size, (Vector3{10, 1, 10}));

    // Added only now, after the objects exist, so the world has to collect them itself; the counts
    // below are checked before any step has run.
    auto* world = e.AddSystem(std::make_unique<PhysicsWorld>(e));
    EXPECT_EQ(world->BodyCount(), 1u);
    // The floor, the zone and the ball's sphere. Sensors count as colliders too.
    EXPECT_EQ(world->ColliderCount(), 3u);
    e.SetFrameStep(STEP_SECONDS);
    e.RunFor(3);
    // The sphere sits a quarter above the object's origin.
    EXPECT_NEAR(ball->transform().position().y, 0, 0.01f);

    // A new scene takes the old objects out of the world.
    std::ofstream(content / "scenes" / "Empty.json") << R"({"Objects":[]})";
    // No step runs between this load and the two counts, so leaving the world must not wait for
    // the next step.
    ASSERT_TRUE(e.LoadSceneNow("Empty").empty());
    EXPECT_EQ(world->BodyCount(), 0u);
    EXPECT_EQ(world->ColliderCount(), 0u);
}

}  // namespace
