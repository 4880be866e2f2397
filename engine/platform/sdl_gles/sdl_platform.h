#pragma once
// The game in a real window (SDL2 + GL ES 3.0), or drawing offscreen through
// EGL with no display at all. Either way the driver is one call per frame
// (Tick, or PumpEvents / RunFrame / Present), so a browser can drive it too.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/platform.h"
#include "engine/platform/sdl_gles/sdl_input.h"
#include "engine/platform/sdl_gles/window_placement.h"

struct SDL_Window;

namespace engine {

class GlesRenderBackend;
class EglOffscreenContext;
class SdlMixerAudioBackend;

class SdlPlatform : public Platform {
    struct Token {};  // only Create() makes platforms

public:
    /// Opens the window (or the offscreen context), installs the GL ES renderer and sound (unless the
    /// engine already has them) and the window's input. nullptr with `error` set when no GL ES 3
    /// context can be made.
    static std::unique_ptr<SdlPlatform> Create(Engine& engine, const PlatformOptions& options, std::string& error);
    SdlPlatform(Token, Engine& engine, const PlatformOptions& options);
    ~SdlPlatform() override;

    /// Handles window events (quit, resize, minimise, F11 for fullscreen) and queues input.
    bool PumpEvents() override;
    /// Copies the frame into the window's letterboxed view and swaps (nothing offscreen).
    void Present() override;
    bool CaptureFrame(const std::filesystem::path& path) override;
    /// Minimised windows (and apps sent to the background) do not run.
    bool paused() const override { return minimised; }

    /// Fullscreen on or off (F11 toggles, Escape leaves; neither does on a phone). A fullscreen that
    /// the window system has not granted within a moment (a plain X server, no window manager) falls
    /// back to the window, and is kept for the next run only once it has taken.
    void SetFullscreen(bool on);
    bool fullscreen() const { return isFullscreen; }
    bool offscreen() const { return !window; }
    /// The renderer, owned by the engine; valid while this platform lives.
    GlesRenderBackend& renderer() const { return *gl; }
    /// Where the game view sits in the window.
    const ViewMapping& mapping() const { return map; }
    SdlInputSource& input() { return sdlInput; }
    /// Queued input for offscreen runs (tests script it; a window ignores it).
    ScriptedInput& scriptedInput() { return script; }

private:
    bool Open(std::string& error);
    /// Where the window opens and whether fullscreen, from the platform kind, the displays and the
    /// kept state.
    WindowRequest AskForWindow() const;
    void SaveWindowState() const;
    /// Remembers the window's rectangle while it is neither fullscreen, minimised nor maximised.
    void NoteWindowedRect();
    void UpdateMapping();
    void SetMinimised(bool value);
    /// The window's drawing surface as the window system has it, in pixels; false where it cannot tell.
    bool SurfaceSize(int& width, int& height) const;
    /// Starts waiting for a fullscreen asked for to be granted.
    void AwaitFullscreen(bool on);
    /// Once a frame: keeps a granted fullscreen, falls back to the window when it was not granted in time.
    void CheckFullscreen();
    static constexpr uint64_t FULLSCREEN_GRACE_MS = 1500;
    uint64_t fullscreenDeadline = 0;  // SDL ticks; 0 while nothing is awaited

    PlatformOptions options;
    SDL_Window* window = nullptr;     // owned: destroyed with SDL_DestroyWindow
    void* glContext = nullptr;        // owned: SDL_GLContext
    std::unique_ptr<EglOffscreenContext> egl;
    GlesRenderBackend* gl = nullptr;  // owned by the engine
    SdlMixerAudioBackend* mixer = nullptr;  // owned by the engine, when sound is on
    SdlInputSource sdlInput;
    ScriptedInput script;
    ViewMapping map;
    bool minimised = false, isFullscreen = false, quit = false, videoStarted = false;
    bool phoneScreen = false;  // see WindowRequest::phoneScreen
    ScreenRect windowedRect;  // the last window rectangle outside fullscreen
};

/// The window platform as the game's main uses it; see SdlPlatform::Create.
std::unique_ptr<Platform> CreateSdlPlatform(Engine& engine, const PlatformOptions& options, std::string& error);

}  // namespace engine
