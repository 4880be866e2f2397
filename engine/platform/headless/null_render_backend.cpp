#include "engine/platform/headless/null_render_backend.h"

#include "engine/core/log.h"

namespace engine {

RenderStats CountDraws(const DrawList& list) {
    RenderStats s;
    s.shapes = static_cast<int>(list.shapes.size());
    s.texts = static_cast<int>(list.texts.size());
    s.glyphs = static_cast<int>(list.GlyphCount());
    s.particles = static_cast<int>(list.particles.size());
    bool opaqueKinds[3] = {false, false, false};
    int transparent = 0;
    for (const auto& shape : list.shapes) {
        if (shape.color.a < 0.999f)
            ++transparent;
        else
            opaqueKinds[static_cast<int>(shape.shape)] = true;
    }
    int glows = 0;
    for (const auto& shape : list.shapes)
        if (shape.lit && shape.color.a >= 0.5f && 0.299f * shape.color.r + 0.587f * shape.color.g + 0.114f * shape.color.b >= 0.6f) {
            glows = 1;
            break;
        }
    int perView = opaqueKinds[0] + opaqueKinds[1] + opaqueKinds[2] + glows + transparent + s.texts + (s.particles > 0 ? 2 : 0);
    s.drawCalls = perView * static_cast<int>(list.views.size());
    return s;
}

void NullRenderBackend::Draw(const DrawList& list, RenderStats& stats) {
    stats = CountDraws(list);
    drawCallsTotal += static_cast<uint64_t>(stats.drawCalls);
}

void NullRenderBackend::Describe(const DrawList& list, RenderStats& stats) const { stats = CountDraws(list); }

bool NullRenderBackend::CaptureFrame(const std::filesystem::path& path) {
    captures.push_back(path);
    Log::Warning("Screenshot not taken, a headless run draws no pixels: " + path.string(), "render");
    return false;
}

}  // namespace engine
