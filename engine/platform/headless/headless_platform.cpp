/*
 * Fills only the renderer, audio and input slots that are still empty, so whatever was installed
 * on the engine beforehand stays in use.
 */
#include "engine/platform/headless/headless_platform.h"

#include "engine/audio/silent_audio_backend.h"

namespace engine {

HeadlessPlatform::HeadlessPlatform(Engine& engine, int screenWidth, int screenHeight) : Platform(engine) {
    if (!engine.GetSystem<RenderBackend>()) nullRenderer = engine.AddSystem(std::make_unique<NullRenderBackend>(engine));
    if (!engine.GetSystem<AudioBackend>()) engine.AddSystem(std::make_unique<SilentAudioBackend>(engine));
    // The engine receives the address of a member, so this platform must outlive the engine's use
    // of that input.
    if (!engine.GetInputSource()) engine.SetInputSource(&script);
    engine.input().SetScreenSize(screenWidth, screenHeight);
}

bool HeadlessPlatform::CaptureFrame(const std::filesystem::path& path) {
    auto* r = engine().GetSystem<RenderBackend>();
    return r && r->CaptureFrame(path);
}

}  // namespace engine
