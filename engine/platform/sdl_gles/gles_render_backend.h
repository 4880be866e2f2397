#pragma once
// The GL ES 3.0 renderer (the same code serves phones and WebGL 2). It draws
// each frame into a multisampled framebuffer the size of the game view,
// resolves it into a plain one (what screenshots read), and the platform
// copies that into the window's letterboxed viewport.
//
// Needs a current GL ES 3 context for its whole life (a window's or EGL's).

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/resources.h"
#include "engine/platform/platform.h"
#include "engine/render/render_backend.h"

namespace engine {

/// A renderer drawing on the CPU, by its GL_RENDERER name.
bool IsSoftwareRenderer(std::string_view rendererName);

/// Samples per pixel for a request (-1: choose), the driver's GL_RENDERER name and its most samples:
/// off on software renderers (every sample is drawn on the CPU, and the resolve waits for the whole
/// frame), 4 on GPUs; never more than the driver offers, never less than 1.
int ChooseMultisampling(int requested, std::string_view rendererName, int maxSamples);

class GlesRenderBackend : public RenderBackend {
public:
    /// Compiles shaders and builds meshes; check ok() (and error()) before use. `multisampling` as
    /// PlatformOptions::multisampling (-1: chosen by the driver); `programCache` as
    /// PlatformOptions::programCache (empty: every program is compiled).
    explicit GlesRenderBackend(Engine& engine, int multisampling = -1, const std::filesystem::path& programCache = {});
    ~GlesRenderBackend() override;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    bool CaptureFrame(const std::filesystem::path& path) override;
    /// The last drawn frame, rows from the top, opaque; empty before the first frame.
    Image ReadFrame() const;
    /// Copies the last frame into the bound default framebuffer of `drawableWidth` x `drawableHeight`
    /// pixels at `view`, filling the bars around it with `barColor`.
    void BlitToScreen(Viewport view, int drawableWidth, int drawableHeight, Color barColor) const;

    /// Frees every GL object while the context is still current; the backend draws nothing after.
    /// The platform calls it before it destroys the context (the engine owns and outlives this system).
    void ReleaseGl();

    /// Multisampling in use (1 when the context offers none).
    int samples() const { return msaaSamples; }
    /// Shader programs taken from the program cache instead of compiled, at start.
    int programsFromCache() const { return programsKept; }
    /// Bytes held by the GL objects this renderer made (frame buffers, textures, vertex buffers).
    size_t gpuBytes() const;

protected:
    void Draw(const DrawList& list, RenderStats& stats) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    std::string error_;
    int msaaSamples = 1;
    int programsKept = 0;
};

}  // namespace engine
