#pragma once
// Runs the engine with no window, no GPU and no sound device: the null
// renderer, silent sound with real clip lengths, and scripted input.

#include <memory>

#include "engine/core/input.h"
#include "engine/platform/headless/null_render_backend.h"
#include "engine/platform/platform.h"

namespace engine {

class HeadlessPlatform : public Platform {
public:
    /// Installs a NullRenderBackend and a SilentAudioBackend unless the engine already has a renderer
    /// or an audio backend, and feeds input from `input()` unless the engine already has a source.
    explicit HeadlessPlatform(Engine& engine, int screenWidth = 720, int screenHeight = 1280);

    /// True until RequestQuit().
    bool PumpEvents() override { return !quit; }
    void Present() override {}
    bool CaptureFrame(const std::filesystem::path& path) override;

    void RequestQuit() { quit = true; }
    /// The input a test scripts; queued events arrive at the next frame.
    ScriptedInput& input() { return script; }
    /// The null renderer, or nullptr when the engine came with another renderer.
    NullRenderBackend* renderer() const { return nullRenderer; }

private:
    ScriptedInput script;
    NullRenderBackend* nullRenderer = nullptr;
    bool quit = false;
};

}  // namespace engine
