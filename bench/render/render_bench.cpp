// One frame of a level-sized scene: a 16 x 16 ground and two 16 x 16 screens of
// pixel cubes (768), two text objects and three lights. Measures the CPU time
// of a frame in the renderer: gathering the draw list alone, the whole frame
// with the null renderer, and the whole frame drawn by GL ES offscreen.
//
// The GL ES figure's CPU column is the main thread's time alone: what the frame
// and its submission cost the game, while Mesa's software renderer shades the
// pixels on threads of its own (the bench asks it for four even when pinned to
// one core, so `taskset -c N render_bench` still shows the submission alone).
// mainInstructions counts the main thread's user-space instructions per frame,
// a figure a busy machine does not move.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/render/components.h"
#include "engine/render/render_backend.h"

#ifdef WOMPY_WITH_GLES
#include <GLES3/gl3.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/platform/sdl_gles/gles_render_backend.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#endif

namespace {

using namespace engine;

EngineOptions Options() {
    EngineOptions o;
    o.contentDir = WOMPY_CONTENT_DIR;
    o.dataDir = "/tmp/wompy_render_bench";
    return o;
}

void BuildLevelScene(Engine& e) {
    RegisterRenderComponents(e.registry());
    GameObject* cam = e.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->fieldOfView = 50;
    cam->transform().SetPosition({0, 20, -33});
    cam->transform().SetEulerAngles({26, 0, 0});
    auto grid = [&](Vector3 origin, float spacing, bool flat, float scale) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                GameObject* o = e.CreateObject("Pixel");
                Vector3 offset = flat ? Vector3{x * spacing, 0, y * spacing} : Vector3{x * spacing, y * spacing, 0};
                o->transform().SetPosition(origin + offset);
                o->transform().SetLocalScale({scale, scale, scale});
                auto* r = o->AddComponent<ShapeRenderer>();
                r->color = (x + y) % 5 == 0 ? Color{0.96f, 0.95f, 0.9f, 1} : Color{0.2f, 0.21f, 0.25f, 1};
            }
    };
    grid({-7.5f, -1.2f, -11}, 1, true, 0.9f);    // the ground
    grid({-6, 1.8f, 10}, 0.8f, false, 0.7f);     // the face screen
    grid({-6, 15, 10}, 0.8f, false, 0.7f);       // a second screen
    for (const char* line : {"Hello, <color=#FFB547>wompy</color>! <sprite=1 color=#9F9F9F>",
                             "Which one is the purple one? Tap it before the lights go out."}) {
        auto* t = e.CreateObject("Text")->AddComponent<TextMesh>();
        t->text = line;
        t->fontSize = 1.2f;
        t->boxSize = {14, 4};
    }
    e.CreateObject("Sun")->AddComponent<Light>()->transform().SetEulerAngles({50, -30, 0});
    auto* point = e.CreateObject("Fill")->AddComponent<Light>();
    point->type = Light::Type::Point;
    point->range = 20;
    e.CreateObject("Ambient")->AddComponent<Light>()->type = Light::Type::Ambient;
}

void BM_GatherDrawList(benchmark::State& state) {
    Engine e(Options());
    BuildLevelScene(e);
    DrawListBuilder builder;
    DrawList list;
    const FontSet* fonts = FontLibrary::Of(e).Fonts();
    for (auto _ : state) {
        builder.Build(e, fonts, list);
        benchmark::DoNotOptimize(list.shapes.data());
    }
    state.counters["shapes"] = static_cast<double>(list.shapes.size());
    state.counters["glyphs"] = static_cast<double>(list.GlyphCount());
}
BENCHMARK(BM_GatherDrawList)->Unit(benchmark::kMicrosecond);

void BM_FrameNullRenderer(benchmark::State& state) {
    Engine e(Options());
    HeadlessPlatform platform(e, 360, 640);
    BuildLevelScene(e);
    for (auto _ : state) e.RunFrame();
}
BENCHMARK(BM_FrameNullRenderer)->Unit(benchmark::kMicrosecond);

#ifdef WOMPY_WITH_GLES
// Before any context exists: Mesa reads it when its screen is made.
[[maybe_unused]] const bool rasterThreadsAsked = setenv("LP_NUM_THREADS", "4", 0) == 0;

/// Counts the calling thread's user-space instructions; -1 where the kernel offers no counter.
class ThreadInstructions {
public:
    ThreadInstructions() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~ThreadInstructions() {
        if (fd >= 0) close(fd);
    }
    ThreadInstructions(const ThreadInstructions&) = delete;
    ThreadInstructions& operator=(const ThreadInstructions&) = delete;
    long long Read() const {
        long long n = -1;
        if (fd < 0 || read(fd, &n, sizeof n) != sizeof n) return -1;
        return n;
    }

private:
    int fd = -1;
};

void BM_FrameGlesOffscreen(benchmark::State& state) {
    Engine e(Options());
    PlatformOptions po;
    po.offscreen = true;
    po.width = static_cast<int>(state.range(0));
    po.height = static_cast<int>(state.range(1));
    std::string error;
    auto platform = SdlPlatform::Create(e, po, error);
    if (!platform) {
        state.SkipWithError(("no GL ES context: " + error).c_str());
        return;
    }
    BuildLevelScene(e);
    e.RunFrame();
    glFinish();
    ThreadInstructions counter;
    const long long before = counter.Read();
    for (auto _ : state) {
        e.RunFrame();
        glFinish();  // count the drawing, not just the queueing of it
    }
    const long long after = counter.Read();
    if (before >= 0 && after >= before)
        state.counters["mainInstructions"] =
            benchmark::Counter(static_cast<double>(after - before), benchmark::Counter::kAvgIterations);
    state.counters["drawCalls"] = platform->renderer().stats().drawCalls;
    state.counters["samples"] = platform->renderer().samples();
}
BENCHMARK(BM_FrameGlesOffscreen)->Args({360, 640})->Args({720, 1280})->Unit(benchmark::kMillisecond);
#endif

}  // namespace
