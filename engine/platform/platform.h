#pragma once
// The platform driver the game's main (or a browser callback) runs the game
// through: one call per frame, never a loop inside the engine.
//
//   auto platform = engine::CreateSdlPlatform(e, options, error);  // or HeadlessPlatform
//   while (platform->Tick()) {}
//
// A web build calls Tick() once per animation-frame callback instead.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/engine.h"

namespace engine {

struct PlatformOptions {
    std::string title = "wompy";
    /// Initial window size in screen points, or the picture size of an offscreen run, in pixels.
    int width = 720, height = 1280;
    /// Width over height of the game view; the window letterboxes around it. 0 uses the whole window.
    float aspect = 9.0f / 16.0f;
    /// Draw into memory with no display (tests, CI, screenshots on a server).
    bool offscreen = false;
    bool fullscreen = false;
    bool vsync = true;
    /// Open a sound device (falling back to silence when there is none).
    bool audio = true;
    /// Samples per pixel of the game view: -1 lets the renderer choose by the driver (off on
    /// software renderers, where it costs most, 4 elsewhere); 0 or 1 is off. The environment
    /// variable WOMPY_MSAA, when set, overrides this.
    int multisampling = -1;
    /// Most pixels a frame is drawn with; a larger view (a phone at device scale 3, a high-DPI
    /// window) draws at this many and is scaled up with hard pixel edges. 0 draws every pixel.
    long maxDrawPixels = 1'600'000;
    /// A window opens at the largest view of `aspect` that fits the display's usable area (with
    /// a margin) instead of width x height.
    bool fitToDisplay = false;
    /// A file in the data folder that keeps the window's size, place and fullscreen state
    /// between runs; empty keeps none.
    std::string windowStateFile;
    /// A folder the renderer keeps its compiled shader programs in between runs (see
    /// DefaultCacheDir); empty compiles them at every start.
    std::filesystem::path programCache;
};

/// $XDG_CACHE_HOME/<app>/ or ~/.cache/<app>/: what the app can make again if it goes.
std::filesystem::path DefaultCacheDir(const std::string& appName);

class Platform {
public:
    explicit Platform(Engine& engine) : eng(engine) {}
    virtual ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    /// Reads window and input events; false once the player asked to quit.
    virtual bool PumpEvents() = 0;
    /// Runs one engine frame with the real time since the previous one; nothing while paused.
    virtual void RunFrame();
    /// Shows the frame that RunFrame drew.
    virtual void Present() = 0;
    /// Saves the last drawn frame (the game view, without letterbox bars) as a PNG; false when it cannot.
    virtual bool CaptureFrame(const std::filesystem::path& path) = 0;
    /// True while the game does not run (the window is minimised).
    virtual bool paused() const { return false; }

    /// One whole frame: pump events, run, present. False once the player asked to quit.
    bool Tick();

    Engine& engine() const { return eng; }

protected:
    /// Forgets the time of the last frame, so the next one does not count a pause as play.
    void ResetFrameClock() { lastFrame.reset(); }

private:
    Engine& eng;
    std::optional<std::chrono::steady_clock::time_point> lastFrame;
};

/// Game-view rectangle inside a drawable of `width` x `height` pixels that keeps `aspect`
/// (width over height), centred, with bars on the two sides that are too long.
struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;  // pixels, origin bottom-left
    static Viewport Letterbox(int width, int height, float aspect);
    bool operator==(const Viewport&) const = default;
};

}  // namespace engine
