/*
 * Draws boxes, scaled images and text into an RGBA image held in memory. Fill, Paste and
 * DrawLayout all end in Put, which does the clipping and blending, so callers may pass positions
 * that lie partly outside. DrawLabel lays out its text first and hands the glyphs to DrawLayout.
 * The canvas stays opaque throughout, since the constructor fills it and Put sets full alpha.
 */
#include "tools/sheet_canvas/sheet_canvas.h"

#include <algorithm>
#include <cmath>

namespace sheet {

Canvas::Canvas(int width, int height) {
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    Fill(0, 0, width, height, BACKGROUND);
}

// The loop bounds are cut to the canvas first, so a box far larger than the image costs no extra
// steps.
void Canvas::Fill(int x, int y, int w, int h, engine::Color c) {
    for (int j = std::max(0, y); j < std::min(image.height, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(image.width, x + w); ++i) Put(i, j, c);
}

void Canvas::Put(int x, int y, engine::Color c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    const float a = std::clamp(c.a, 0.0f, 1.0f);
    auto mix = [a](uint8_t under, float over) {
        // With alpha 0.5, a channel of 1.0 over a stored 100 gives 127.5 + 50 = 177.5, rounded to
        // 178.
        return static_cast<uint8_t>(std::lround(std::clamp(over, 0.0f, 1.0f) * 255 * a + under * (1 - a)));
    };
    p[0] = mix(p[0], c.r);
    p[1] = mix(p[1], c.g);
    p[2] = mix(p[2], c.b);
    p[3] = 255;
}

void Canvas::Paste(const engine::Image& source, int x, int y, int width, int height) {
    if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0) return;
    for (int j = 0; j < height; ++j) {
        const int v0 = j * source.height / height;
        // Going from 10 rows to 4, target row 1 averages source rows 2 to 4. When enlarging, the
        // range could be empty, so at least one row is taken.
        const int v1 = std::max(v0 + 1, (j + 1) * source.height / height);
        for (int i = 0; i < width; ++i) {
            const int u0 = i * source.width / width;
            const int u1 = std::max(u0 + 1, (i + 1) * source.width / width);
            float sum[3] = {0, 0, 0};
            int n = 0;
            for (int v = v0; v < std::min(v1, source.height); ++v)
                for (int u = u0; u < std::min(u1, source.width); ++u, ++n)
                    for (int k = 0; k < 3; ++k) sum[k] += source.At(u, v)[k];
            if (n == 0) continue;
            Put(x + i, y + j, {sum[0] / (255.0f * n), sum[1] / (255.0f * n), sum[2] / (255.0f * n), 1});
        }
    }
}

/// Draws laid-out glyphs: `toImage` maps layout units to image pixels, (ox, oy) is the layout origin in the image.
void DrawLayout(Canvas& canvas, const engine::TextLayout& layout, const engine::Image& atlas, float toImage, float ox,
                float oy) {
    for (const auto& q : layout.quads) {
        // Both edges are rounded from their own positions, not from a rounded width, so quads that
        // share an edge meet without a gap.
        const int x0 = static_cast<int>(std::lround(ox + q.x * toImage));
        const int x1 = static_cast<int>(std::lround(ox + (q.x + q.width) * toImage));
        // Layout y runs up and image y runs down, so the quad's upper edge, y + height, gives the
        // smaller row.
        const int yTop = static_cast<int>(std::lround(oy - (q.y + q.height) * toImage));
        const int yBottom = static_cast<int>(std::lround(oy - q.y * toImage));
        for (int y = yTop; y < yBottom; ++y)
            for (int x = x0; x < x1; ++x) {
                // Nearest sampling of the glyph's atlas cell (atlas y runs down, like the image).
                const int u = q.cell.x + std::min(q.cell.width - 1, (x - x0) * q.cell.width / std::max(1, x1 - x0));
                const int v = q.cell.y + std::min(q.cell.height - 1, (y - yTop) * q.cell.height / std::max(1, yBottom - yTop));
                // Atlas alpha is a yes-or-no mask here, which keeps glyph edges hard.
                if (atlas.At(u, v)[3] < 128) continue;
                canvas.Put(x, y, q.color);
            }
    }
}

void DrawLabel(Canvas& canvas, const engine::FontSet& fonts, const engine::Image& atlas, const std::string& text,
               int centreX, int baselineY, int scale) {
    engine::TextLayoutSettings settings;
    settings.alignment = engine::TextAlignment::Bottom;
    const auto layout = engine::LayoutText(text, fonts, settings, LABEL, false);
    DrawLayout(canvas, layout, atlas, static_cast<float>(scale), static_cast<float>(centreX), static_cast<float>(baselineY));
}

}  // namespace sheet
