// Start to the first drawn frame, and memory once the game runs, drawn with
// GL ES offscreen (EGL, no display) and in a window (run it under Xvfb on a
// machine without a display):
//
//   bench_startup offscreen        bench_startup window       (xvfb-run -a bench_startup window)
//   bench_startup headless         (the null renderer: the game's own heap, with no driver in it)
//
// The bench starts itself again as the game would start (a new process: the
// dynamic loader, the engine, the platform, the first scene) and times from
// just before the new process to the moment its first frame has been drawn
// (and, in a window, presented), GPU work included. The child then plays two
// seconds and reports its memory: the heap in use, the GPU buffers the
// renderer made, the peak resident set and the number of shared libraries
// loaded.
//
// With a software renderer the heap holds the driver's shader compiler and
// its copies of our buffers too; bench_memory tells the game's own heap apart.
//
// The runs share one program cache, as a player's starts do: the first run
// compiles the shaders and keeps them, the rest start from what it kept. The
// first run is printed on its own; the median and best are of the rest.
//
// On a machine busy with other work the wall figure grows with the wait for a
// core; the CPU time the new process spent up to its first frame (every thread
// of it, from the fork on: loading, the driver, the game) is printed beside it.

#include <GLES3/gl3.h>
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/startup/game_start.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/platform/sdl_gles/gles_render_backend.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "game/app/registration.h"

namespace {

long PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

size_t SharedLibraries() {
    std::ifstream in("/proc/self/maps");
    std::set<std::string> libs;
    std::string line;
    while (std::getline(in, line)) {
        auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) libs.insert(line.substr(slash));
    }
    return libs.size();
}

using bench::Mode;
using bench::ModeOf;
using bench::NameOf;

int Child(Mode mode, int fd, const std::filesystem::path& programCache) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> marks{Clock::now()};
    engine::Log::SetStderr(false);
    const auto data = std::filesystem::temp_directory_path() / ("wompy-bench-startup-" + std::to_string(getpid()));
    int status = 0;
    {
        engine::EngineOptions eo;
        eo.fixedFrameStep = true;
        eo.contentDir = WOMPY_CONTENT_DIR;
        eo.dataDir = data;
        engine::Engine e(eo);
        game::SetUpGame(e);
        marks.push_back(Clock::now());
        engine::GlesRenderBackend* gl = nullptr;
        std::unique_ptr<engine::Platform> platform = bench::OpenPlatform(e, mode, gl, "bench_startup", programCache);
        if (!platform) return 1;
        marks.push_back(Clock::now());
        if (!e.LoadSceneNow("_TitleScreen").empty()) return 1;
        marks.push_back(Clock::now());
        platform->Tick();
        if (gl) glFinish();
        marks.push_back(Clock::now());
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const double cpuMs = static_cast<double>(cpu.tv_sec) * 1000.0 + static_cast<double>(cpu.tv_nsec) / 1e6;
        char ready = 1;
        if (write(fd, &ready, 1) != 1) return 1;
        for (int i = 0; i < 120; ++i) platform->Tick();
        if (gl) glFinish();
        struct mallinfo2 mi = mallinfo2();
        const double heapMb = static_cast<double>(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
        const double gpuMb = gl ? static_cast<double>(gl->gpuBytes()) / (1024.0 * 1024.0) : 0.0;
        auto ms = [&](size_t i) { return std::chrono::duration<double, std::milli>(marks[i + 1] - marks[i]).count(); };
        char line[256];
        int n = std::snprintf(line, sizeof line, "%.1f %.1f %.1f %zu %d %.1f %.1f %.1f %.1f %.1f\n", heapMb, gpuMb,
                              static_cast<double>(PeakRssKb()) / 1024.0, SharedLibraries(), gl ? gl->samples() : 0,
                              ms(0), ms(1), ms(2), ms(3), cpuMs);
        if (write(fd, line, static_cast<size_t>(n)) != n) status = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0)
        return Child(ModeOf(argv[2]), std::atoi(argv[3]), argv[4]);
    const Mode mode = ModeOf(argc >= 2 ? argv[1] : "offscreen");
    const int runs = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 7;
    const auto programCache = std::filesystem::temp_directory_path() / ("wompy-bench-programs-" + std::to_string(getpid()));
    std::vector<double> ms, cpuMs;
    std::string memory;
    for (int run = 0; run < runs; ++run) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return 1;
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            std::string fd = std::to_string(pipeFds[1]);
            execl("/proc/self/exe", argv[0], "--child", NameOf(mode), fd.c_str(), programCache.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        char ready = 0;
        if (read(pipeFds[0], &ready, 1) != 1) {
            std::fprintf(stderr, "bench_startup: the game did not draw a frame\n");
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        memory.clear();
        char buf[256];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) memory.append(buf, static_cast<size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        double fields[10] = {};
        if (std::sscanf(memory.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &fields[0], &fields[1], &fields[2],
                        &fields[3], &fields[4], &fields[5], &fields[6], &fields[7], &fields[8], &fields[9]) == 10)
            cpuMs.push_back(fields[9]);
    }
    std::error_code ec;
    std::filesystem::remove_all(programCache, ec);
    // The first run compiled the shaders; the others took them from the cache.
    const double firstMs = ms.front(), firstCpuMs = cpuMs.empty() ? 0 : cpuMs.front();
    if (ms.size() > 1) ms.erase(ms.begin());
    if (cpuMs.size() > 1) cpuMs.erase(cpuMs.begin());
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    double heap = 0, gpu = 0, rss = 0, engineMs = 0, platformMs = 0, sceneMs = 0, frameMs = 0;
    size_t libs = 0;
    int samples = 0;
    std::sscanf(memory.c_str(), "%lf %lf %lf %zu %d %lf %lf %lf %lf", &heap, &gpu, &rss, &libs, &samples, &engineMs,
                &platformMs, &sceneMs, &frameMs);
    std::printf("%s: start to first drawn frame %.0f ms (median of %zu, best %.0f); the first run, compiling "
                "the shaders, %.0f ms\n",
                NameOf(mode), ms[ms.size() / 2], ms.size(), ms.front(), firstMs);
    if (!cpuMs.empty())
        std::printf("%s: CPU time to first drawn frame %.0f ms (median, best %.0f); the first run %.0f ms\n",
                    NameOf(mode), cpuMs[cpuMs.size() / 2], cpuMs.front(), firstCpuMs);
    std::printf("%s: last run's steps in ms: engine %.0f, platform %.0f, first scene %.0f, first frame %.0f "
                "(the rest is process start and loading libraries)\n",
                NameOf(mode), engineMs, platformMs, sceneMs, frameMs);
    std::printf("%s: heap in use %.1f MB, GPU buffers %.1f MB, game total %.1f MB; peak resident %.1f MB; "
                "%zu shared libraries; %dx multisampling\n",
                NameOf(mode), heap, gpu, heap + gpu, rss, libs, samples);
    return 0;
}
