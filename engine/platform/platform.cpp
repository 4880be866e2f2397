/*
 * Tick() takes a frame from events through a timed engine step to the screen, and lastFrame
 * carries the clock between steps; the cache folder and letterbox helpers stand apart from that.
 */
#include "engine/platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {

std::filesystem::path DefaultCacheDir(const std::string& appName) {
    // A variable set to nothing counts as unset; with neither usable, the path is empty.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / appName;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".cache" / appName;
    return {};
}

void Platform::RunFrame() {
    if (paused()) {
        ResetFrameClock();
        return;
    }
    auto now = std::chrono::steady_clock::now();
    // The first frame, and the first after a pause, has no earlier time to measure from and counts
    // as 1/60 s.
    double dt = lastFrame ? std::chrono::duration<double>(now - *lastFrame).count() : 1.0 / 60.0;
    lastFrame = now;
    eng.RunFrame(dt);
}

bool Platform::Tick() {
    if (!PumpEvents()) return false;
    RunFrame();
    if (!paused()) Present();
    return true;
}

Viewport Viewport::Letterbox(int width, int height, float aspect) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (aspect <= 0) return {0, 0, width, height};
    Viewport v;
    // For example, 1000 x 1280 at aspect 0.5625 gives a 720 x 1280 view at x = 140.
    if (static_cast<float>(width) / static_cast<float>(height) > aspect) {  // too wide: bars left and right
        v.height = height;
        v.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * aspect)));
    } else {
        v.width = width;
        v.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) / aspect)));
    }
    v.x = (width - v.width) / 2;
    v.y = (height - v.height) / 2;
    return v;
}

}  // namespace engine
