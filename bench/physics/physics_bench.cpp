// Cost of the physics step in the busiest level layout: a ball rolling over
// the 16 x 16 ground of pixel boxes while 12 bot cubes walk after it. A
// variant scales every pixel each step, as the ground does while tiles grow
// or shrink, which makes the world rebuild their shapes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace {

using namespace engine;

constexpr double STEP_SECONDS = 0.02;

struct Level {
    Engine engine;
    PhysicsWorld* world = nullptr;
    Rigidbody* ball = nullptr;
    std::vector<Rigidbody*> bots;
    std::vector<GameObject*> pixels;

    explicit Level(int subSteps = PhysicsSettings{}.subSteps) : engine(Options()) {
        PhysicsSettings settings;
        settings.subSteps = subSteps;
        world = engine.AddSystem(std::make_unique<PhysicsWorld>(engine, settings));
        GameObject* ground = engine.CreateObject("Ground");
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z) {
                GameObject* p = engine.CreateObject("Pixel", &ground->transform());
                p->transform().SetLocalPosition({x * 0.5f + 0.25f, -0.25f, z * 0.5f + 0.25f});
                p->transform().SetLocalScale({0.5f, 0.5f, 0.5f});
                p->AddComponent<BoxCollider>();
                pixels.push_back(p);
            }
        GameObject* b = engine.CreateObject("Ball");
        b->transform().SetPosition({4, 0.5f, 5});
        b->AddComponent<SphereCollider>();
        ball = b->AddComponent<Rigidbody>();
        // The twelve places on the border of a 4 x 4 lattice over the ground.
        for (int z = 0; z < 16; z += 5)
            for (int x = 0; x < 16; x += 5) {
                if (x != 0 && x != 15 && z != 0 && z != 15) continue;
                GameObject* bot = engine.CreateObject("Bot");
                bot->transform().SetPosition({x / 2.0f, 0.25f, z / 2.0f + 0.5f});
                bot->transform().SetLocalScale({0.5f, 0.5f, 0.5f});
                bot->AddComponent<BoxCollider>();
                Rigidbody* body = bot->AddComponent<Rigidbody>();
                body->SetFreezeRotation(true);
                bots.push_back(body);
            }
        for (int i = 0; i < 25; ++i) Step();  // settle
    }

    static EngineOptions Options() {
        EngineOptions o;
        o.dataDir = "/tmp/wompy-bench";
        return o;
    }

    // What the level's own components do every physics step, then the step.
    void Step() {
        Vector3 target = ball->position();
        for (Rigidbody* bot : bots) {
            Vector3 d = target - bot->position();
            d.y = 0;
            if (d.SqrMagnitude() > 1e-6f) bot->MovePosition(bot->position() + d.Normalized() * 0.5f * 0.02f);
        }
        ball->AddForce({3, 0, 2});
        world->FixedStep(STEP_SECONDS);
        if (ball->position().x > 7.5f || ball->position().z > 7.5f) {
            ball->transform().SetPosition({1, 0.5f, 1});
            ball->SetVelocity({});
        }
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    for (auto _ : state) level.Step();
    state.counters["colliders"] = static_cast<double>(level.world->LiveColliderCount());
    state.counters["contacts"] = static_cast<double>(level.world->ContactPointCount());
}
// The default sub-step count first, then fewer and more for comparison.
BENCHMARK(BM_PhysicsStep)->Arg(PhysicsSettings{}.subSteps)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepWhilePixelsScale(benchmark::State& state) {
    Level level;
    int frame = 0;
    for (auto _ : state) {
        float s = 0.5f * (0.95f + 0.05f * std::sin(static_cast<float>(++frame) * 0.1f));
        for (GameObject* p : level.pixels) p->transform().SetLocalScale({s, 0.5f, s});
        level.Step();
    }
}
BENCHMARK(BM_PhysicsStepWhilePixelsScale)->Unit(benchmark::kMicrosecond);

void BM_TouchRay(benchmark::State& state) {
    Level level;
    int i = 0;
    for (auto _ : state) {
        ++i;
        Ray ray{{(i % 16) * 0.5f + 0.2f, 20, (i / 16 % 16) * 0.5f + 0.2f}, {0, -1, 0}};
        benchmark::DoNotOptimize(level.world->Raycast(ray));
    }
}
BENCHMARK(BM_TouchRay)->Unit(benchmark::kMicrosecond);

}  // namespace
