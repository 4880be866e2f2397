/*
 * Turns a draw list into counts without drawing it. CountDraws tallies the list once, then walks
 * the sorted blended items of each view to split them into batches. Draw and Describe both take
 * their numbers from it, but only Draw adds to the running total.
 */
#include "engine/platform/headless/null_render_backend.h"

#include "engine/core/log.h"

namespace engine {

RenderStats CountDraws(const DrawList& list) {
    RenderStats s;
    s.shapes = static_cast<int>(list.shapes.size());
    s.texts = static_cast<int>(list.texts.size());
    s.glyphs = static_cast<int>(list.GlyphCount());
    s.particles = static_cast<int>(list.particles.size());
    // Indexed by the shape's enum value, so a kind beyond 2 would need a larger array and a longer
    // loop below.
    int opaque[3] = {0, 0, 0};
    for (const auto& shape : list.shapes)
        if (shape.color.a >= 0.999f) ++opaque[static_cast<int>(shape.shape)];
    int opaqueDraws = 0;
    for (int kind = 0; kind < 3; ++kind) {
        const int per = ShapesPerDraw(static_cast<ShapeRenderer::Shape>(kind));
        // Rounds up to whole batches: with 100 per draw, 250 shapes give (250 + 99) / 100 = 3, and
        // no shapes give 0.
        opaqueDraws += (opaque[kind] + per - 1) / per;
    }
    int glows = 0;
    for (const auto& shape : list.shapes)
        if (shape.lit && shape.color.a >= 0.5f && 0.299f * shape.color.r + 0.587f * shape.color.g + 0.114f * shape.color.b >= 0.6f) {
            glows = 1;
            break;
        }
    std::vector<BlendedDraw> blended;
    for (const auto& view : list.views) {
        SortBlended(list, view, blended);
        int draws = opaqueDraws + glows + (s.particles > 0 ? 2 : 0);
        const DrawList::Shape* runKind = nullptr;  // the last shape of the batch being filled
        int run = 0;
        for (const BlendedDraw& b : blended) {
            if (b.text) {
                ++draws;
                // A text ends the batch, so two shapes of one kind with a text between them cost
                // three draws, not two.
                runKind = nullptr;
                continue;
            }
            if (!runKind || runKind->shape != b.shape->shape || run == ShapesPerDraw(b.shape->shape)) {
                ++draws;
                run = 0;
            }
            runKind = b.shape;
            ++run;
        }
        s.drawCalls += draws;
    }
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
