// The ball and the bots on the real ground: its pixels of 0.9 with gaps of 0.1
// between them, some of them taken away. Each case runs with today's physics,
// whose ground collides as a few large boxes, and with the first physics, in
// which every pixel collided on its own: the same things must fall, and today
// nothing may catch on a seam. (The first physics took a little speed off a
// rolling ball at every gap: 7% over ten pixels.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/replay.h"
#include "engine/physics/physics.h"
#include "game/app/registration.h"
#include "game/screen/pixel_script.h"
#include "game/world/actors/walkers.h"
#include "game/world/ground_manager.h"

using engine::Vector3;

namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr float PIXEL_TOP = 0.125f;  // the ground pixels' tops, the ground lying at height 0

enum class Body { Ball, Bot };

struct GroundCase {
    const char* name;
    Body body;
    Vector3 from;  // where the body starts, on the ground (its height is found)
    Vector3 way;   // ball: rolled along it at its length in units a second; bot: walks there
    std::vector<std::pair<int, int>> holes;  // cells taken out before it starts
    double seconds;  // a ball rolls this long without drag; a bot walks until it is there
    bool falls;      // it ends up below the ground's top
    bool smooth;     // it crosses only whole ground: no bump, no catch
};
void PrintTo(const GroundCase& c, std::ostream* out) { *out << c.name; }

/// What a run saw.
struct Outcome {
    Vector3 end;
    float lowest = 1e9f;
    float fastestUp = 0;        // the largest upward speed while on the ground
    float largestSlowDown = 0;  // the largest loss of speed along the way from one frame to the next
    std::vector<std::pair<int, int>> heard;  // the cells of the ground pixels that heard the body, once each
};

/// Notes the cells of the ground pixels the body touches.
struct PixelReports : engine::Component {
    std::vector<std::pair<int, int>> cells;
    void OnContactBegin(const Contact& contact) override {
        const engine::GameObject* other = contact.other.Get();
        const game::PixelScript* pixel = other ? other->GetComponent<game::PixelScript>() : nullptr;
        if (pixel && std::find(cells.begin(), cells.end(), std::pair{pixel->x, pixel->y}) == cells.end())
            cells.emplace_back(pixel->x, pixel->y);
    }
};

Outcome Play(const GroundCase& c, int physics) {
    engine::EngineOptions o;
    o.contentDir = WOMPY_CONTENT_DIR;
    o.dataDir = ::testing::TempDir() + "/ground_rolling_" + std::to_string(physics);
    engine::Engine world(o);
    world.AddSystem(std::make_unique<engine::PhysicsWorld>(world, engine::PhysicsSettings::ForVersion(physics)));
    game::SetUpGame(world);
    world.SetFrameStep(FRAME);
    auto make = [&](const std::string& name, Vector3 at, engine::Quaternion turn = {}) {
        std::vector<engine::ContentError> errors;
        engine::Prefab prefab{name, world.scenes().LoadPrefab(name, errors)};
        EXPECT_TRUE(errors.empty()) << name;
        return world.Instantiate(prefab, at, turn);
    };
    auto* ground = make("Ground", {0, 0, 0}, engine::Quaternion::Euler(90, 0, 0))->GetComponent<game::GroundManager>();
    world.Step(1);
    ground->TurnPixelsOn();
    world.RunFor(0.6);
    for (auto [x, y] : c.holes) ground->TurnPixelOff(*ground->screen()->GetPixel(x, y));

    const bool ball = c.body == Body::Ball;
    const float rest = PIXEL_TOP + (ball ? 0.5f : 0.35f);
    engine::GameObject* body = make(ball ? "Ball" : "BotCube", {c.from.x, rest, c.from.z});
    auto* reports = body->AddComponent<PixelReports>();
    auto* rigid = body->GetComponent<engine::Rigidbody>();
    engine::GameObject* goal = world.CreateObject("Goal");
    goal->transform().SetPosition(c.from + c.way);
    world.RunFor(0.1);
    Vector3 direction = c.way.Normalized();
    if (ball) {
        const float speed = c.way.Magnitude();
        rigid->angularDrag = 0;
        rigid->drag = 0;
        rigid->SetVelocity(direction * speed);
        rigid->SetAngularVelocity(Vector3::Cross(Vector3::Up(), direction) * (speed / 0.5f));  // rolling, not sliding
    } else {
        body->GetComponent<game::BotCube>()->target = goal;
    }

    Outcome run;
    float previous = Vector3::Dot(rigid->velocity(), direction);
    const int frames = static_cast<int>(std::lround(c.seconds / FRAME));
    for (int i = 0; i < frames && body->IsAlive(); ++i) {
        world.Step(1);
        const Vector3 p = body->transform().position();
        const Vector3 v = rigid->velocity();
        run.lowest = std::min(run.lowest, p.y);
        if (p.y > rest - 0.05f) run.fastestUp = std::max(run.fastestUp, v.y);
        const float along = Vector3::Dot(v, direction);
        if (p.y > rest - 0.05f) run.largestSlowDown = std::max(run.largestSlowDown, previous - along);
        previous = along;
    }
    run.end = body->IsAlive() ? body->transform().position() : Vector3{0, -1000, 0};
    run.heard = reports->cells;
    std::sort(run.heard.begin(), run.heard.end());
    return run;
}

class GroundRollingTest : public ::testing::TestWithParam<GroundCase> {};

TEST_P(GroundRollingTest, FallsWhereItFellBeforeAndCatchesOnNoSeam) {
    const GroundCase& c = GetParam();
    const Outcome now = Play(c, engine::PHYSICS_VERSION);
    const Outcome before = Play(c, 1);
    const float top = PIXEL_TOP + (c.body == Body::Ball ? 0.5f : 0.35f);
    EXPECT_EQ(before.lowest < top - 0.2f, c.falls) << "the first physics: lowest " << before.lowest;
    EXPECT_EQ(now.lowest < top - 0.2f, c.falls) << "today's physics: lowest " << now.lowest;
    EXPECT_FALSE(now.heard.empty());
    if (!c.smooth) return;
    // Every pixel that heard the body before hears it today (the first physics' ball, slowed by the
    // gaps, went less far).
    EXPECT_TRUE(std::includes(now.heard.begin(), now.heard.end(), before.heard.begin(), before.heard.end()))
        << now.heard.size() << " heard today, " << before.heard.size() << " before";
    // On whole ground the body goes as far as on one flat floor, and nothing on the way throws it up or holds it back.
    const Vector3 end = c.from + c.way * (c.body == Body::Ball ? static_cast<float>(c.seconds) : 1.0f);
    EXPECT_NEAR(now.end.x, end.x, 0.05f);
    EXPECT_NEAR(now.end.z, end.z, 0.05f);
    EXPECT_NEAR(now.end.y, top, 0.01f);
    EXPECT_LT(now.fastestUp, 0.02f);
    EXPECT_LT(now.largestSlowDown, 0.02f);
}

// Cells run from 0 to 15; cell (x, y) has its centre at world (x - 7.5, 7.5 - y) on the ground.
INSTANTIATE_TEST_SUITE_P(
    Ground, GroundRollingTest,
    ::testing::Values(
        GroundCase{"BallRollsAlongARowOverItsSeams", Body::Ball, {-6.5f, 0, 0.5f}, {3, 0, 0}, {}, 3.5, false, true},
        GroundCase{"BallRollsOverCornersDiagonally", Body::Ball, {-6.5f, 0, -6.5f}, {2, 0, 2}, {}, 4, false, true},
        GroundCase{"BallRollsAlongASeam", Body::Ball, {-6.5f, 0, 0}, {2, 0, 0}, {}, 5, false, true},
        GroundCase{"BotWalksAcrossSeams", Body::Bot, {-6.5f, 0, 0.5f}, {12, 0, 0}, {}, 11, false, true},
        GroundCase{"BotWalksAlongASeam", Body::Bot, {-7, 0, -3}, {0, 0, 6}, {}, 6, false, true},
        GroundCase{"BotWalksOverCornersDiagonally", Body::Bot, {-5.5f, 0, -5.5f}, {8, 0, 8}, {}, 10, false, true},
        // Rows with a hole in them make boxes of their own: the seams between those are as they always were.
        GroundCase{"BallRollsPastAHoleBesideIt", Body::Ball, {-6.5f, 0, 0.5f}, {3, 0, 0}, {{8, 6}}, 3.5, false, false},
        GroundCase{"BallRollsSlowlyIntoAHole", Body::Ball, {-3.5f, 0, 0.5f}, {1, 0, 0}, {{8, 7}}, 6, true, false},
        GroundCase{"BallRollsFastOverAHole", Body::Ball, {-6.5f, 0, 0.5f}, {6, 0, 0}, {{8, 7}}, 2, false, false},
        GroundCase{"BallRollsOffTheEdge", Body::Ball, {5.5f, 0, 0.5f}, {2, 0, 0}, {}, 3, true, false},
        GroundCase{"BallRollsAlongAHolesEdge", Body::Ball, {-6.5f, 0, 0}, {2, 0, 0}, {{6, 8}, {7, 8}, {8, 8}}, 5, true, false},
        GroundCase{"BallRollsAlongTheGroundsEdge", Body::Ball, {-6.5f, 0, 7.95f}, {2, 0, 0}, {}, 5, true, false},
        GroundCase{"BotWalksIntoAHole", Body::Bot, {-3.5f, 0, 0.5f}, {6, 0, 0}, {{8, 7}}, 6, true, false},
        GroundCase{"BotWalksAlongAHolesEdge", Body::Bot, {-6.5f, 0, 0}, {12, 0, 0}, {{6, 8}, {7, 8}, {8, 8}}, 11, false, false},
        GroundCase{"BotWalksOffTheEdge", Body::Bot, {5.5f, 0, 0.5f}, {4, 0, 0}, {}, 4, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A ball that has come to rest, and so sleeps, falls as soon as the pixel under it is taken away.
TEST(GroundRollingTest, ASleepingBallFallsWhenItsPixelGoes) {
    engine::EngineOptions o;
    o.contentDir = WOMPY_CONTENT_DIR;
    o.dataDir = ::testing::TempDir() + "/ground_rolling_sleep";
    engine::Engine world(o);
    game::SetUpGame(world);
    world.SetFrameStep(FRAME);
    std::vector<engine::ContentError> errors;
    auto* ground = world.Instantiate({"Ground", world.scenes().LoadPrefab("Ground", errors)}, {0, 0, 0},
                                     engine::Quaternion::Euler(90, 0, 0))
                       ->GetComponent<game::GroundManager>();
    world.Step(1);
    ground->TurnPixelsOn();
    world.RunFor(0.6);
    engine::GameObject* ball =
        world.Instantiate({"Ball", world.scenes().LoadPrefab("Ball", errors)}, {0.5f, PIXEL_TOP + 0.5f, 0.5f});
    world.RunFor(4);
    ASSERT_NEAR(ball->transform().position().y, PIXEL_TOP + 0.5f, 0.01f);
    ground->TurnPixelOff(*ground->screen()->GetPixel(8, 7));
    world.RunFor(1);
    EXPECT_LT(ball->transform().position().y, 0);
}

}  // namespace
