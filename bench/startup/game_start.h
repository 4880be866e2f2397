#pragma once

// How the startup and memory benches start the game: as a player's run would,
// with the null renderer, GL ES offscreen, or in a window with sound.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/platform/sdl_gles/gles_render_backend.h"
#include "engine/platform/sdl_gles/sdl_platform.h"

namespace bench {

enum class Mode { Headless, Offscreen, Window };

inline const char* NameOf(Mode m) {
    return m == Mode::Headless ? "headless" : m == Mode::Window ? "window" : "offscreen";
}

inline Mode ModeOf(const char* name) {
    if (std::strcmp(name, "window") == 0) return Mode::Window;
    if (std::strcmp(name, "headless") == 0) return Mode::Headless;
    return Mode::Offscreen;
}

/// The platform for `mode`, with `gl` set to its GL ES renderer when it draws (keeping its
/// compiled shaders in `programCache`, when given); nothing (and a line on stderr naming
/// `bench`) when it cannot open.
inline std::unique_ptr<engine::Platform> OpenPlatform(engine::Engine& e, Mode mode, engine::GlesRenderBackend*& gl,
                                                      const char* bench, const std::filesystem::path& programCache = {}) {
    gl = nullptr;
    if (mode == Mode::Headless) return std::make_unique<engine::HeadlessPlatform>(e);
    const bool window = mode == Mode::Window;
    engine::PlatformOptions po;
    po.offscreen = !window;
    po.audio = window;  // as the game runs: sound in a window, none offscreen
    po.vsync = false;
    po.programCache = programCache;
    std::string error;
    auto sdl = engine::SdlPlatform::Create(e, po, error);
    if (!sdl) {
        std::fprintf(stderr, "%s: %s\n", bench, error.c_str());
        return nullptr;
    }
    gl = &sdl->renderer();
    return sdl;
}

}  // namespace bench
