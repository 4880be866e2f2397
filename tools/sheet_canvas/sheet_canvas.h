#pragma once
// A plain RGBA canvas for the contact-sheet tools: filled boxes, pasted images
// and labels in the game's own pixel font.

#include <string>

#include "engine/core/math.h"
#include "engine/core/resources.h"
#include "engine/render/text_layout.h"

namespace sheet {

inline constexpr engine::Color BACKGROUND{0.035f, 0.05f, 0.07f, 1};
inline constexpr engine::Color LABEL{0.55f, 0.65f, 0.72f, 1};

class Canvas {
public:
    Canvas(int width, int height);
    void Fill(int x, int y, int w, int h, engine::Color c);
    /// Blends `c` over the pixel at (x, y), row 0 at the top; outside the canvas nothing happens.
    void Put(int x, int y, engine::Color c);
    /// Pastes `source` scaled to `width` × `height` at (x, y), averaging the source pixels each target pixel covers.
    void Paste(const engine::Image& source, int x, int y, int width, int height);
    engine::Image image;
};

/// Draws laid-out glyphs: `toImage` maps layout units to image pixels, (ox, oy) is the layout origin in the image.
void DrawLayout(Canvas& canvas, const engine::TextLayout& layout, const engine::Image& atlas, float toImage, float ox,
                float oy);

/// One line of text centred on `centreX` with its baseline at `baselineY`, `scale` image pixels per font unit.
void DrawLabel(Canvas& canvas, const engine::FontSet& fonts, const engine::Image& atlas, const std::string& text,
               int centreX, int baselineY, int scale);

}  // namespace sheet
