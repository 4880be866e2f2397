// Per-frame cost of the object model: many components with per-frame steps and
// many routines waiting on the clock, so growth in either shows up here.

#include <benchmark/benchmark.h>

#include "engine/core/engine.h"

namespace {

struct Spinner : engine::Component {
    float angle = 0;
    void Update() override { angle += 1.0f; }
};

struct Idle : engine::Component {};

engine::Routine Forever(float* counter, double seconds) {
    for (;;) {
        co_await engine::WaitForSeconds{seconds};
        *counter += 1;
    }
}

void BM_Frame(benchmark::State& state) {
    const int components = static_cast<int>(state.range(0));
    const int routines = static_cast<int>(state.range(1));
    engine::EngineOptions o;
    o.dataDir = "/tmp/wompy-bench";
    engine::Engine e(o);
    float counter = 0;
    for (int i = 0; i < components / 10; ++i) {
        engine::GameObject* obj = e.CreateObject("O");
        for (int k = 0; k < 10; ++k) obj->AddComponent<Spinner>();
    }
    auto* host = e.CreateObject("Host")->AddComponent<Idle>();
    for (int i = 0; i < routines; ++i) host->StartRoutine(Forever(&counter, 0.5 + (i % 7) * 0.1));
    e.Step();
    for (auto _ : state) e.RunFrame();
    state.counters["components"] = components;
    state.counters["routines"] = routines;
}

BENCHMARK(BM_Frame)->Args({1000, 100})->Args({10000, 1000})->Args({20000, 2000})->Unit(benchmark::kMicrosecond);

engine::Routine UntilFlag(const bool* flag) {
    for (;;) co_await engine::WaitUntil{[flag] { return *flag; }};
}

engine::Routine Parent(float* counter, double seconds) {
    co_await engine::StartChild(Forever(counter, seconds));
    co_await engine::StartChild(Forever(counter, seconds * 2));
    for (;;) co_await engine::NextFrame{};
}

// Routines that wait on conditions (asked every frame), routines bound to objects (checked every
// frame) and routines with children: what a level with a few dozen tiles keeps running.
void BM_RoutineKinds(benchmark::State& state) {
    const int each = static_cast<int>(state.range(0));
    engine::EngineOptions o;
    o.dataDir = "/tmp/wompy-bench";
    engine::Engine e(o);
    float counter = 0;
    bool flag = false;
    auto* host = e.CreateObject("Host")->AddComponent<Idle>();
    for (int i = 0; i < each; ++i) {
        host->StartRoutine(UntilFlag(&flag));
        engine::GameObject* tile = e.CreateObject("Tile");
        host->StartRoutine(Forever(&counter, 0.5 + (i % 7) * 0.1), engine::BoundTo{tile});
        host->StartRoutine(Parent(&counter, 0.5 + (i % 5) * 0.1));
    }
    e.Step();
    for (auto _ : state) e.RunFrame();
    state.counters["routines"] = static_cast<double>(e.routines().Count());
}

BENCHMARK(BM_RoutineKinds)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
