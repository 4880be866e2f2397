// Heap allocations and time of an ordinary headless game frame: the first
// lights-on level with its app root, backdrop and level frame, run through the
// headless platform (null renderer, silent sound) as `wompy --headless` runs it.
// Every malloc of the process is counted (the C++ allocator, the physics
// library and the C library alike) while a frame runs, once the level has
// settled: its intro text typed and its tiles grown.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "bench/libc_heap.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/headless/headless_platform.h"
#include "game/app/registration.h"

// Counting allocator: the executable's malloc family stands in for the C
// library's (every shared library resolves to these) and forwards to it.

namespace {
bool counting = false;
uint64_t allocations = 0;
inline void Count() {
    if (counting) ++allocations;
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    Count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t s) {
    Count();
    return __libc_calloc(n, s);
}
void* realloc(void* p, size_t n) {
    Count();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t a, size_t n) {
    Count();
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    Count();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    Count();
    *out = __libc_memalign(a, n);
    return *out ? 0 : 12;  // ENOMEM
}
}

namespace {

class OrdinaryLevel {
public:
    explicit OrdinaryLevel(const char* scene) : game(Options()), platform(game) {
        engine::Log::SetStderr(false);
        game::SetUpGame(game);
        for (const auto& e : game.LoadSceneNow(scene)) engine::Log::Error(e.ToString(), "bench");
        game.RunFor(12);  // the intro text is typed, the tiles have grown; the first idle remark is 25 s in
    }
    ~OrdinaryLevel() {
        std::error_code ec;
        std::filesystem::remove_all(Options().dataDir, ec);
    }

    engine::Engine game;
    engine::HeadlessPlatform platform;

private:
    static engine::EngineOptions Options() {
        engine::EngineOptions o;
        o.contentDir = WOMPY_CONTENT_DIR;
        o.dataDir = std::filesystem::temp_directory_path() / "wompy-bench-frame";
        return o;
    }
};

void BM_OrdinaryFrame(benchmark::State& state) {
    OrdinaryLevel level("LightsOn1");
    std::vector<uint64_t> perFrame;
    perFrame.reserve(1 << 20);
    for (auto _ : state) {
        allocations = 0;
        counting = true;
        level.platform.Tick();
        counting = false;
        perFrame.push_back(allocations);
    }
    std::sort(perFrame.begin(), perFrame.end());
    uint64_t total = 0;
    for (uint64_t n : perFrame) total += n;
    const auto frames = static_cast<double>(perFrame.size());
    state.counters["allocsPerFrame"] = frames > 0 ? static_cast<double>(total) / frames : 0;
    state.counters["allocsMedian"] = perFrame.empty() ? 0 : static_cast<double>(perFrame[perFrame.size() / 2]);
    state.counters["allocsMax"] = perFrame.empty() ? 0 : static_cast<double>(perFrame.back());
}
// Two seconds of game time, well before the first idle remark.
BENCHMARK(BM_OrdinaryFrame)->Iterations(120)->Unit(benchmark::kMicrosecond);

}  // namespace
