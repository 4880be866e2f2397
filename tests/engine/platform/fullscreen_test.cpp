// Fullscreen in a real window on an X server, the picture read back from the screen itself:
// with a window manager F11 goes in and out, Escape comes out, and each time the game is drawn;
// without one (a plain X server) a fullscreen never granted falls back to a drawn window, a kept
// fullscreen from the last run too. Run by fullscreen_test.sh, which starts the X servers:
//
//   WOMPY_EXPECT_WINDOW_MANAGER=1 xvfb-run -a -s "-screen 0 1366x768x24" sh -c 'openbox & exec platform_fullscreen_test'

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "engine/render/components.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace engine {
namespace {

constexpr unsigned long BACKGROUND = 0xFF00FF;  // the camera's colour, found nowhere else on the screen

/// Where the screen shows the game's picture: the box around every pixel of its background.
struct Seen {
    int width = 0, height = 0;  // 0: the game is not on the screen
    int screenWidth = 0, screenHeight = 0;
};

Seen ReadScreen() {
    Seen seen;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return seen;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes a;
    XGetWindowAttributes(display, root, &a);
    seen.screenWidth = a.width;
    seen.screenHeight = a.height;
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (image) {
        int left = a.width, right = -1, top = a.height, bottom = -1;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if ((XGetPixel(image, x, y) & 0xFFFFFF) == BACKGROUND) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right >= 0) {
            seen.width = right - left + 1;
            seen.height = bottom - top + 1;
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return seen;
}

bool ExpectsWindowManager() {
    const char* v = std::getenv("WOMPY_EXPECT_WINDOW_MANAGER");
    return v && std::string(v) == "1";
}

class Fullscreen : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) / "fullscreen";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        platform.reset();
        game.reset();
        std::filesystem::remove_all(dir);
    }
    void Open() {
        EngineOptions o;
        o.contentDir = WOMPY_TEST_DATA_DIR "/render";
        o.dataDir = dir;
        o.fixedFrameStep = true;
        game = std::make_unique<Engine>(o);
        RegisterRenderComponents(game->registry());
        GameObject* cam = game->CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>()->backgroundColor = {1, 0, 1, 1};
        PlatformOptions po;
        po.width = 389;
        po.height = 692;
        po.audio = false;
        po.windowStateFile = "window.json";
        std::string error;
        platform = SdlPlatform::Create(*game, po, error);
        ASSERT_NE(platform, nullptr) << error;
        ASSERT_FALSE(platform->offscreen());
    }
    /// Runs frames until `done` or `seconds` of wall time, then reads the screen.
    template <typename Done>
    Seen RunUntil(Done done, double seconds = 3) {
        const uint64_t until = SDL_GetTicks64() + static_cast<uint64_t>(seconds * 1000);
        Seen seen;
        do {
            for (int i = 0; i < 3; ++i) platform->Tick();
            SDL_Delay(30);
            seen = ReadScreen();
        } while (!done(seen) && SDL_GetTicks64() < until);
        return seen;
    }
    void Press(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    std::string Kept() const {
        std::ifstream in(dir / "window.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    }

    std::filesystem::path dir;
    std::unique_ptr<Engine> game;
    std::unique_ptr<SdlPlatform> platform;
};

auto Windowed = [](const Seen& s) { return s.height > 600 && s.height < s.screenHeight - 10; };
auto Whole = [](const Seen& s) { return s.height == s.screenHeight; };

TEST_F(Fullscreen, F11AndEscapeGoInAndOutAndTheGameIsDrawnEachTime) {
    if (!ExpectsWindowManager()) GTEST_SKIP() << "for a screen with a window manager";
    Open();
    Seen seen = RunUntil(Windowed);
    ASSERT_TRUE(Windowed(seen)) << "drawn in its window: " << seen.width << "x" << seen.height;
    struct Step {
        const char* what;
        SDL_Keycode key;
        bool full;
    };
    const Step steps[] = {{"F11 goes in", SDLK_F11, true},   {"F11 comes out", SDLK_F11, false},
                          {"F11 again", SDLK_F11, true},     {"Escape comes out", SDLK_ESCAPE, false},
                          {"Escape stays out", SDLK_ESCAPE, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Press(step.key);
        seen = step.full ? RunUntil(Whole) : RunUntil(Windowed);
        EXPECT_EQ(platform->fullscreen(), step.full);
        if (step.full) {
            EXPECT_TRUE(Whole(seen)) << "the picture fills the screen's height: " << seen.width << "x" << seen.height;
            EXPECT_NE(Kept().find("\"Fullscreen\": true"), std::string::npos) << Kept();
        } else {
            EXPECT_TRUE(Windowed(seen)) << "drawn in its window again: " << seen.width << "x" << seen.height;
            EXPECT_NE(Kept().find("\"Fullscreen\": false"), std::string::npos) << Kept();
        }
    }
}

TEST_F(Fullscreen, AKeptFullscreenOpensFullscreenAndDrawn) {
    if (!ExpectsWindowManager()) GTEST_SKIP() << "for a screen with a window manager";
    std::ofstream(dir / "window.json") << R"({"Fullscreen": true, "X": 100, "Y": 40, "Width": 389, "Height": 692})";
    Open();
    const Seen seen = RunUntil(Whole);
    EXPECT_TRUE(Whole(seen)) << seen.width << "x" << seen.height;
    EXPECT_TRUE(platform->fullscreen());
}

TEST_F(Fullscreen, WithoutAWindowManagerF11LeavesADrawnWindow) {
    if (ExpectsWindowManager()) GTEST_SKIP() << "for a plain X server";
    Open();
    ASSERT_TRUE(Windowed(RunUntil(Windowed)));
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press == 0 ? "first F11" : "second F11");
        Press(SDLK_F11);
        // Never granted: the game keeps drawing in its window, and gives the fullscreen up.
        const Seen seen = RunUntil([&](const Seen&) { return !platform->fullscreen(); }, 4);
        EXPECT_TRUE(Windowed(seen)) << "not black: " << seen.width << "x" << seen.height;
        EXPECT_FALSE(platform->fullscreen());
        EXPECT_NE(Kept().find("\"Fullscreen\": false"), std::string::npos) << Kept();
    }
}

TEST_F(Fullscreen, WithoutAWindowManagerAKeptFullscreenFallsBackToADrawnWindow) {
    if (ExpectsWindowManager()) GTEST_SKIP() << "for a plain X server";
    std::ofstream(dir / "window.json") << R"({"Fullscreen": true, "X": 100, "Y": 40, "Width": 389, "Height": 692})";
    Open();
    const Seen seen = RunUntil([&](const Seen& s) { return !platform->fullscreen() && Windowed(s); }, 4);
    EXPECT_TRUE(Windowed(seen)) << seen.width << "x" << seen.height;
    EXPECT_FALSE(platform->fullscreen());
    EXPECT_NE(Kept().find("\"Fullscreen\": false"), std::string::npos) << Kept();
}

}  // namespace
}  // namespace engine
