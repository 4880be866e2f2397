// Whose heap is it? The game's title scene run for two seconds (headless, GL
// ES offscreen, or in a window under Xvfb), with every heap block sorted by
// who asked for it: the graphics and sound stack the system brings (Mesa and
// its shader compiler, X11, the sound server's client), or the game (our code,
// the C++ runtime and SDL as our code calls them). With a software renderer
// the driver's shader compiler and its copies of our buffers live on the heap
// too, so the plain "heap in use" of bench_startup says little about the
// game's own share; this bench tells the two apart.
//
//   bench_memory headless | offscreen | window      (xvfb-run -a bench_memory window)
//
// Every allocation is traced back a few frames; a block is the system's when
// any of those frames lies in one of its libraries. That makes allocating slow,
// so this is a bench of its own and bench_startup's timings stay clean.

#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/libc_heap.h"
#include "bench/startup/game_start.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/platform/sdl_gles/gles_render_backend.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "game/app/registration.h"

namespace {

enum Owner : uint8_t { GAME = 0, SYSTEM = 1 };

// Live blocks in an open-addressed table outside the heap it measures.
struct Slot {
    uintptr_t ptr;  // 0 free, 1 deleted
    uint64_t size : 63;
    uint64_t owner : 1;
};
constexpr size_t TABLE_SLOTS = size_t{1} << 22;
Slot* table = nullptr;
std::atomic_flag lock = ATOMIC_FLAG_INIT;
size_t live[2] = {0, 0};
size_t peak[2] = {0, 0};
bool tracking = false;
thread_local bool inside = false;

struct Guard {
    Guard() {
        while (lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Guard() { lock.clear(std::memory_order_release); }
};

size_t SlotOf(uintptr_t p) { return ((p >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - 22); }

bool IsSystemLibrary(const char* path) {
    static const char* const NAMES[] = {"libgallium", "libLLVM", "libEGL", "libGLX", "libGLES", "libglapi",
                                        "libGL.so",   "_dri.so", "libdrm",  "libX",   "libxcb",   "libxshmfence",
                                        "libwayland", "libpulse", "libasound", "libjack", "libsndfile",
                                        "libfluidsynth", "libdbus", "libsystemd", "libglib", "libexpat",
                                        "libz.so", "libzstd", "libelf", "libsensors"};
    for (const char* name : NAMES)
        if (std::strstr(path, name)) return true;
    return false;
}

Owner OwnerOfCaller() {
    void* frames[12];
    const int n = backtrace(frames, 12);
    for (int i = 2; i < n; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_fname && IsSystemLibrary(info.dli_fname)) return SYSTEM;
    }
    return GAME;
}

void Note(void* p, size_t size) {
    if (!p || !table || !tracking || inside) return;
    inside = true;
    const Owner owner = OwnerOfCaller();
    inside = false;
    (void)size;  // the block's usable size is what it holds of the heap
    const size_t bytes = malloc_usable_size(p);
    Guard g;
    for (size_t i = SlotOf(reinterpret_cast<uintptr_t>(p));; i = (i + 1) & (TABLE_SLOTS - 1)) {
        if (table[i].ptr <= 1) {
            table[i] = {reinterpret_cast<uintptr_t>(p), bytes, owner};
            break;
        }
    }
    live[owner] += bytes;
    if (live[owner] > peak[owner]) peak[owner] = live[owner];
}

void Forget(void* p) {
    if (!p || !table) return;
    Guard g;
    for (size_t i = SlotOf(reinterpret_cast<uintptr_t>(p));; i = (i + 1) & (TABLE_SLOTS - 1)) {
        if (table[i].ptr == 0) return;  // made before tracking began, or by the C library itself
        if (table[i].ptr == reinterpret_cast<uintptr_t>(p)) {
            live[table[i].owner] -= table[i].size;
            table[i].ptr = 1;
            return;
        }
    }
}

double Mb(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    Note(p, n);
    return p;
}
void* calloc(size_t a, size_t b) {
    void* p = __libc_calloc(a, b);
    Note(p, a * b);
    return p;
}
void* realloc(void* old, size_t n) {
    Forget(old);
    void* p = __libc_realloc(old, n);
    Note(p, n);
    return p;
}
void free(void* p) {
    Forget(p);
    __libc_free(p);
}
void* memalign(size_t align, size_t n) {
    void* p = __libc_memalign(align, n);
    Note(p, n);
    return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
    void* p = memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

int main(int argc, char** argv) {
    const bench::Mode mode = bench::ModeOf(argc >= 2 ? argv[1] : "offscreen");
    table = static_cast<Slot*>(
        mmap(nullptr, TABLE_SLOTS * sizeof(Slot), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (table == MAP_FAILED) return 1;
    {
        // The unwinder loads itself on first use; let it do so before anything is traced.
        void* frames[4];
        backtrace(frames, 4);
    }
    tracking = true;
    engine::Log::SetStderr(false);
    const auto data = std::filesystem::temp_directory_path() / ("wompy-bench-memory-" + std::to_string(getpid()));
    size_t gpu = 0;
    int status = 0;
    {
        engine::EngineOptions eo;
        eo.fixedFrameStep = true;
        eo.contentDir = WOMPY_CONTENT_DIR;
        eo.dataDir = data;
        engine::Engine e(eo);
        game::SetUpGame(e);
        engine::GlesRenderBackend* gl = nullptr;
        std::unique_ptr<engine::Platform> platform = bench::OpenPlatform(e, mode, gl, "bench_memory");
        if (!platform) return 1;
        if (!e.LoadSceneNow("_TitleScreen").empty()) return 1;
        for (int i = 0; i < 120; ++i) platform->Tick();
        if (gl) gpu = gl->gpuBytes();
        std::printf("%s: the game's heap %.1f MB (peak %.1f) + its GPU buffers %.1f MB = %.1f MB; "
                    "the system's graphics and sound libraries' heap %.1f MB (peak %.1f)\n",
                    bench::NameOf(mode), Mb(live[GAME]), Mb(peak[GAME]), Mb(gpu), Mb(live[GAME] + gpu), Mb(live[SYSTEM]),
                    Mb(peak[SYSTEM]));
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return status;
}
