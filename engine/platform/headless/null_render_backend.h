#pragma once
// A renderer that draws nothing, for tests and headless runs. It gathers a draw
// list only when one is read (lastDrawList(), stats()), so a headless frame
// costs only the game's own work; asked to count every frame, it gathers each
// frame's list like the GL backend does and sums what would have been drawn.

#include "engine/render/render_backend.h"

namespace engine {

class NullRenderBackend : public RenderBackend {
public:
    explicit NullRenderBackend(Engine& engine) : RenderBackend(engine) {}

    /// No pixels exist headless: logs a warning and returns false.
    bool CaptureFrame(const std::filesystem::path& path) override;

    /// Gathers and counts every frame's draw list (off by default: headless runs have no use for it).
    void SetCountingEveryFrame(bool on) { countEveryFrame = on; }
    /// Draw calls the GL backend would have made, summed over the frames counted.
    uint64_t totalDrawCalls() const { return drawCallsTotal; }
    /// Capture files asked for (by RequestCapture or CaptureFrame), in order.
    const std::vector<std::filesystem::path>& captureRequests() const { return captures; }

protected:
    void Draw(const DrawList& list, RenderStats& stats) override;
    bool DrawsEveryFrame() const override { return countEveryFrame; }
    void Describe(const DrawList& list, RenderStats& stats) const override;

private:
    bool countEveryFrame = false;
    uint64_t drawCallsTotal = 0;
    std::vector<std::filesystem::path> captures;
};

/// Draw calls a frame of this list costs in the GL backend: per view, one call for every batch of
/// opaque shapes of a kind (ShapesPerDraw), one for the glows of bright shapes, one for each run of
/// transparent shapes of one kind between texts (farthest first), one per text, and two for all
/// particles (their glow, then the particles).
RenderStats CountDraws(const DrawList& list);

}  // namespace engine
