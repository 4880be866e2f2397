/*
 * Runs the game in an SDL window with a GL ES 3.0 context, or offscreen on an EGL context with no
 * window at all. Open takes one of these two ways, fills the view mapping, and then makes sure the
 * engine has a renderer, sound and an input source. With a window, PumpEvents acts on each event,
 * refreshes the mapping and hands the event to the input source, and Present copies the finished
 * frame into the letterboxed view. The mapping is shared by input, drawing and the engine's screen
 * size, so it is brought up to date before each use. A fullscreen is first asked for and then
 * watched frame by frame until it has taken or its deadline has passed.
 */
#include "engine/platform/sdl_gles/sdl_platform.h"

#include <SDL.h>

#ifndef __EMSCRIPTEN__
#include <EGL/egl.h>
#endif

#include "engine/audio/silent_audio_backend.h"
#include "engine/core/log.h"
#include "engine/platform/sdl_gles/egl_offscreen.h"
#include "engine/platform/sdl_gles/gles_render_backend.h"
#include "engine/platform/sdl_gles/sdl_audio_backend.h"

namespace engine {

SdlPlatform::SdlPlatform(Token, Engine& engine, const PlatformOptions& opts) : Platform(engine), options(opts) {}

// When Open fails, the half-built platform is dropped here and its destructor releases whatever
// had been made by then. That is why the destructor tests each handle before using it.
std::unique_ptr<SdlPlatform> SdlPlatform::Create(Engine& engine, const PlatformOptions& options, std::string& error) {
    auto p = std::make_unique<SdlPlatform>(Token{}, engine, options);
    if (!p->Open(error)) return nullptr;
    return p;
}

std::unique_ptr<Platform> CreateSdlPlatform(Engine& engine, const PlatformOptions& options, std::string& error) {
    return SdlPlatform::Create(engine, options, error);
}

// GL calls need a current context, so both branches make one before the renderer is built further
// down. Each failure sets `error` and returns at once, leaving the clean-up to the destructor.
bool SdlPlatform::Open(std::string& error) {
    Engine& e = engine();
    if (options.offscreen) {
        egl = EglOffscreenContext::Create(error);
        if (!egl) return false;
        // Offscreen, points and pixels are the same and the view fills the whole surface: no
        // letterbox bars, and drawScale stays 1 whatever the drawing cap. Sizes below 1 are raised
        // to 1.
        map.windowWidth = map.drawableWidth = std::max(1, options.width);
        map.windowHeight = map.drawableHeight = std::max(1, options.height);
        map.view = {0, 0, map.drawableWidth, map.drawableHeight};
    } else {
        // EGL on X11 too: the same GL ES path as phones and Wayland, and the one Mesa serves best.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        // Fingers are mirrored to the mouse by the input source itself (see sdl_input.h), and a mouse
        // is never turned into a finger.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("cannot start SDL video: ") + SDL_GetError();
            return false;
        }
        videoStarted = true;
        // SDL reads these attributes when it creates the window and its context, so they have to
        // be set before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the frame is drawn in a framebuffer of its own
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
        int width = std::max(1, options.width), height = std::max(1, options.height);
        // Without a rectangle in the answer, the window is centred at the size from the options.
        const WindowRequest request = AskForWindow();
        if (request.rect) {
            x = request.rect->x;
            y = request.rect->y;
            width = request.rect->width;
            height = request.rect->height;
        }
        const bool full = request.fullscreen;
        phoneScreen = request.phoneScreen;
        // The game is laid out for a phone held upright; systems that turn the screen keep it so.
        if (phoneScreen) SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait");
        sdlInput.SetMouseIsAFinger(phoneScreen);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (full) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags);
        if (!window) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        isFullscreen = full;
        // SDL_WINDOWPOS_CENTERED is a marker and no coordinate, so 0 stands in for it until
        // NoteWindowedRect reads the real position. When the window opens fullscreen that call
        // returns early, and this requested rectangle stays as the size to go back to.
        windowedRect = {x == SDL_WINDOWPOS_CENTERED ? 0 : x, y == SDL_WINDOWPOS_CENTERED ? 0 : y, width, height};
        NoteWindowedRect();
        glContext = SDL_GL_CreateContext(window);
        if (!glContext) {
            error = std::string("cannot create a GL ES 3.0 context: ") + SDL_GetError();
            return false;
        }
        // The swap interval belongs to the current context, so it is set after the context is
        // made. A refused vsync is only logged, and the game runs without it.
        if (options.vsync && SDL_GL_SetSwapInterval(1) != 0)
            Log::Warning(std::string("No vsync: ") + SDL_GetError(), "platform");
        if (!options.vsync) SDL_GL_SetSwapInterval(0);
        UpdateMapping();
        // A fullscreen kept from the last run may not take here (no window manager, another display).
        if (full) AwaitFullscreen(true);
    }

    // A renderer the engine already has is reused if it is the GL ES one. Any other kind is an
    // error, because Present and CaptureFrame work through `gl`.
    if (!e.GetSystem<RenderBackend>()) {
        auto backend = std::make_unique<GlesRenderBackend>(e, options.multisampling, options.programCache);
        if (!backend->ok()) {
            error = "GL ES renderer: " + backend->error();
            return false;
        }
        // The engine takes ownership here; `gl` is only a borrowed pointer from now on.
        gl = e.AddSystem(std::move(backend));
    } else if (!(gl = e.GetSystem<GlesRenderBackend>())) {
        error = "the engine already has a renderer that does not draw with GL ES";
        return false;
    }

    // `mixer` is set only when the SDL backend is created here and really is the mixer. With a
    // silent or already installed backend it stays null, and minimising then leaves the sound
    // alone.
    if (!e.GetSystem<AudioBackend>()) {
        if (options.audio && !options.offscreen) {
            auto audio = CreateSdlAudioBackend(e);
            mixer = dynamic_cast<SdlMixerAudioBackend*>(audio.get());
            e.AddSystem(std::move(audio));
        } else {
            e.AddSystem(std::make_unique<SilentAudioBackend>(e));
        }
    }

    // An input source installed beforehand is kept, and the destructor likewise detaches only the
    // two that are members of this class.
    if (!e.GetInputSource()) e.SetInputSource(options.offscreen ? static_cast<InputSource*>(&script) : &sdlInput);
    // Both branches have filled the mapping by now, so the engine knows its size at once and need
    // not wait for the queued resize to be polled.
    e.input().SetScreenSize(map.gameWidth(), map.gameHeight());
    return true;
}

// Gathers the facts and leaves the decision to RequestWindow. A phone never reads the kept state,
// and a file that does not parse counts as no state at all.
WindowRequest SdlPlatform::AskForWindow() const {
    const PlatformKind kind = engine().app().platform;
    std::optional<WindowState> saved;
    if (!options.windowStateFile.empty() && kind != PlatformKind::Phone)
        if (auto bytes = engine().storage().Read(options.windowStateFile)) {
            saved = WindowState::FromJson(std::string(bytes->begin(), bytes->end()));
            if (!saved) Log::Warning(options.windowStateFile + " is not a window state; the window opens afresh", "platform");
        }
    std::vector<DisplayArea> displays;
    // The order of the displays matters, because a window without a usable saved place goes on the
    // first one in the list. A display whose bounds cannot be read is skipped; one that only lacks
    // usable bounds counts as usable all over.
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect whole, usable;
        if (SDL_GetDisplayBounds(i, &whole) != 0 || whole.w <= 0 || whole.h <= 0) continue;
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0 || usable.w <= 0 || usable.h <= 0) usable = whole;
        displays.push_back({{whole.x, whole.y, whole.w, whole.h}, {usable.x, usable.y, usable.w, usable.h}});
    }
    return RequestWindow(kind, options, saved, displays);
}

// Returning early keeps the last good rectangle, which is what fullscreen goes back to and what is
// written to the state file. SDL's flags are asked as well as the members because no member
// records a maximised window.
void SdlPlatform::NoteWindowedRect() {
    if (!window || isFullscreen || minimised) return;
    Uint32 flags = SDL_GetWindowFlags(window);
    if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) return;
    ScreenRect r;
    SDL_GetWindowPosition(window, &r.x, &r.y);
    SDL_GetWindowSize(window, &r.width, &r.height);
    if (r.width > 0 && r.height > 0) windowedRect = r;
}

void SdlPlatform::SaveWindowState() const {
    // A phone's window is its screen: nothing of it is a player's to keep.
    if (!window || options.windowStateFile.empty() || phoneScreen) return;
    // The rectangle saved is the windowed one even during fullscreen, so the next run that leaves
    // fullscreen has a sensible size to return to.
    WindowState state{windowedRect, isFullscreen};
    std::string text = state.ToJson(), error;
    if (!engine().storage().WriteAtomic(options.windowStateFile, std::vector<uint8_t>(text.begin(), text.end()), error))
        Log::Warning("Cannot keep the window's place: " + error, "platform");
}

// The order matters. The state is saved first, and the GL objects are released while their context
// still exists. The engine then lets go of the input sources, which die with this object, and the
// context goes before its window.
SdlPlatform::~SdlPlatform() {
    SaveWindowState();
    Engine& e = engine();
    if (gl) gl->ReleaseGl();
    if (e.GetInputSource() == &sdlInput || e.GetInputSource() == &script) e.SetInputSource(nullptr);
    if (glContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext));
    if (window) SDL_DestroyWindow(window);
    egl.reset();
    // Sound belongs to the engine's audio backend, which shuts its own subsystem down.
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Asks EGL about the surface that is current on the calling thread, so it has to run on the thread
// that holds the context. When it returns false, as it does in the browser build, `width` and
// `height` are left untouched and must not be relied on.
bool SdlPlatform::SurfaceSize(int& width, int& height) const {
#ifndef __EMSCRIPTEN__
    // What the window system really gave the window: SDL's own size is what it asked for, and
    // without a window manager to grant a fullscreen that is the whole screen while the window
    // stays as it was, and a picture letterboxed into it lands outside the window.
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint w = 0, h = 0;
    if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE && eglQuerySurface(display, surface, EGL_WIDTH, &w) &&
        eglQuerySurface(display, surface, EGL_HEIGHT, &h) && w > 0 && h > 0) {
        width = w;
        height = h;
        return true;
    }
#endif
    (void)width;
    (void)height;
    return false;
}

// Cheap to repeat: it runs after every event and once more per pump, but a resize is queued only
// when the game's size has really changed.
void SdlPlatform::UpdateMapping() {
    if (!window) return;
    ViewMapping m;
    SDL_GetWindowSize(window, &m.windowWidth, &m.windowHeight);
    SDL_GL_GetDrawableSize(window, &m.drawableWidth, &m.drawableHeight);
    int realWidth = 0, realHeight = 0;
    if (SurfaceSize(realWidth, realHeight) && (realWidth != m.drawableWidth || realHeight != m.drawableHeight)) {
        // Points per pixel as SDL has them, over the surface the window really has.
        const float pointsX = static_cast<float>(m.windowWidth) / static_cast<float>(std::max(1, m.drawableWidth));
        // The window's size in points is rebuilt to match the real surface, or mouse positions
        // would land in the wrong place. With 1000 points over 2000 drawable pixels there are 0.5
        // points per pixel, so a real width of 1200 pixels becomes 600 points.
        const float pointsY = static_cast<float>(m.windowHeight) / static_cast<float>(std::max(1, m.drawableHeight));
        m.drawableWidth = realWidth;
        m.drawableHeight = realHeight;
        m.windowWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(realWidth) * pointsX)));
        m.windowHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(realHeight) * pointsY)));
    }
    m.view = Viewport::Letterbox(m.drawableWidth, m.drawableHeight, options.aspect);
    m.drawScale = ViewMapping::DrawScaleFor(m.view, options.maxDrawPixels);
    // Has to be compared before `map` is overwritten. The test is on game pixels, so a change that
    // only widens the letterbox bars updates the mapping without telling the game of a resize.
    bool resized = m.gameWidth() != map.gameWidth() || m.gameHeight() != map.gameHeight();
    map = m;
    if (resized) sdlInput.QueueResize(map.gameWidth(), map.gameHeight());
}

// Leaving the app can bring both a background event and a minimise event; the first line lets only
// a real change through, so the sound is paused and the fingers are cancelled once.
void SdlPlatform::SetMinimised(bool value) {
    if (minimised == value) return;
    minimised = value;
    if (mixer) mixer->SetPaused(value);
    if (value) sdlInput.CancelAllTouches();
    Log::Info(value ? "Paused: the window is minimised" : "Resumed", "platform");
}

// Going in is not saved here, since it may yet be refused; CheckFullscreen saves it once it has
// taken. Going out is saved straight away.
void SdlPlatform::SetFullscreen(bool on) {
    if (!window || on == isFullscreen) return;
    if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("Cannot switch fullscreen: ") + SDL_GetError(), "platform");
        return;
    }
    isFullscreen = on;
    UpdateMapping();
    if (on) {
        AwaitFullscreen(true);
        return;  // kept once it has taken
    }
    fullscreenDeadline = 0;
    // The window may change size after the mapping was taken above; the UpdateMapping calls in
    // PumpEvents catch up with it.
    if (windowedRect.width > 0 && windowedRect.height > 0) SDL_SetWindowSize(window, windowedRect.width, windowedRect.height);
    SaveWindowState();
}

// A deadline other than 0 is what tells CheckFullscreen that something is awaited. Asked for at
// tick 10000, the fullscreen has until tick 11500.
void SdlPlatform::AwaitFullscreen(bool on) {
    isFullscreen = on;
    fullscreenDeadline = SDL_GetTicks64() + FULLSCREEN_GRACE_MS;
}

// Has three outcomes: the surface covers the display, or cannot be measured, and fullscreen is
// kept; there is still time, and the next frame looks again; or time is up and the window comes
// back.
void SdlPlatform::CheckFullscreen() {
    if (!fullscreenDeadline || !isFullscreen) return;
    SDL_Rect screen;
    int w = 0, h = 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    const bool measured = display >= 0 && SDL_GetDisplayBounds(display, &screen) == 0 && SurfaceSize(w, h);
    // Compared in points, as the display's bounds are; the surface may have more pixels (high DPI).
    int pointsW = 1, pointsH = 1, pixelsW = 1, pixelsH = 1;
    SDL_GetWindowSize(window, &pointsW, &pointsH);
    SDL_GL_GetDrawableSize(window, &pixelsW, &pixelsH);
    // Brings surface pixels to points: 2880 pixels wide, with 1440 points over 2880 drawable
    // pixels, gives 1440. The one point of slack below allows for rounding.
    const float seenW = static_cast<float>(w) * static_cast<float>(pointsW) / static_cast<float>(std::max(1, pixelsW));
    const float seenH = static_cast<float>(h) * static_cast<float>(pointsH) / static_cast<float>(std::max(1, pixelsH));
    const bool covers = measured && seenW >= static_cast<float>(screen.w) - 1 && seenH >= static_cast<float>(screen.h) - 1;
    if (covers || !measured) {
        // Taken (or nothing to tell it by): from now on a run opens in it.
        fullscreenDeadline = 0;
        SaveWindowState();
        return;
    }
    if (SDL_GetTicks64() < fullscreenDeadline) return;
    fullscreenDeadline = 0;
    Log::Warning("Fullscreen did not take (the window system left the window as it was); playing in a window",
                 "platform");
    SDL_SetWindowFullscreen(window, 0);
    // Cleared before saving, so that the refused fullscreen is not written to the state file.
    // `windowedRect` still holds the old window, because NoteWindowedRect does nothing while this
    // flag is set.
    isFullscreen = false;
    if (windowedRect.width > 0 && windowedRect.height > 0) SDL_SetWindowSize(window, windowedRect.width, windowedRect.height);
    UpdateMapping();
    SaveWindowState();
}

bool SdlPlatform::PumpEvents() {
    // `quit` is set only by the event loop below, so an offscreen run is never ended from here.
    if (!window) return !quit;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: quit = true; break;
            case SDL_APP_WILLENTERBACKGROUND: SetMinimised(true); break;
            case SDL_APP_DIDENTERFOREGROUND: SetMinimised(false); break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) SetMinimised(true);
                if (ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_MAXIMIZED)
                    SetMinimised(false);
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateMapping();
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_MOVED)
                    NoteWindowedRect();
                break;
            case SDL_KEYDOWN:
                if (phoneScreen) break;  // a phone's game has its whole screen for good
                // Key repeats are ignored, or holding F11 down would flip the window back and
                // forth. Both keys still reach the input source afterwards.
                if (ev.key.keysym.sym == SDLK_F11 && !ev.key.repeat) SetFullscreen(!isFullscreen);
                // Escape is the way out a player tries first; it never goes in.
                if (ev.key.keysym.sym == SDLK_ESCAPE && !ev.key.repeat && isFullscreen) SetFullscreen(false);
                break;
            default: break;
        }
        // Comes after the switch and before Handle, so that positions are converted with the
        // mapping as this event left it, for instance after F11 has changed the window.
        UpdateMapping();
        sdlInput.Handle(ev, map);
    }
    // Needed even when no event came in: the real surface can differ from what SDL last reported,
    // and the fullscreen deadline runs out without any event.
    UpdateMapping();
    CheckFullscreen();
    return !quit;
}

void SdlPlatform::Present() {
    if (!window || !gl) return;
    gl->BlitToScreen(map.view, map.drawableWidth, map.drawableHeight, Color::Black());
    SDL_GL_SwapWindow(window);
}

bool SdlPlatform::CaptureFrame(const std::filesystem::path& path) { return gl && gl->CaptureFrame(path); }

}  // namespace engine
