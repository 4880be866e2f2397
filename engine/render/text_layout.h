#pragma once
// Text without a GPU: the pixel font's description, rich-text markup and line
// layout. The GL renderer draws what LayoutText returns; game code and tests
// use the same functions to measure text ("does this line fit the screen").
//
// Units: everything here is in font pixels (one pixel of the font atlas) with
// y up, unless a function says world units.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/components.h"

namespace engine {

class Resources;

/// One picture of an atlas (a glyph or a sprite), in atlas pixels from the image's top-left, y down.
struct AtlasCell {
    int x = 0, y = 0, width = 0, height = 0;
    /// How far the pen moves right after this picture.
    int advance = 0;
};

/// A pixel font or a sprite sheet as the font tool describes it (content/fonts/*.json).
struct BitmapFont {
    /// Atlas image file name, next to the description ("pixel_font.png").
    std::string image;
    int imageWidth = 0, imageHeight = 0;
    /// Height of every cell; the baseline in pixels from the cell's top; the distance between lines.
    int cellHeight = 0, baseline = 0, lineHeight = 0;
    /// Code point drawn for characters the font lacks (0: none).
    char32_t fallback = 0;
    /// Glyphs by code point, or sprites by index.
    std::map<uint32_t, AtlasCell> cells;

    /// The glyph of `c`, else the fallback glyph, else nullptr.
    const AtlasCell* Glyph(char32_t c) const;
    /// The sprite with this index, or nullptr.
    const AtlasCell* Sprite(int index) const;

    /// Parses a font ("Glyphs") or sprite sheet ("Sprites") description; nullopt with `error` set.
    static std::optional<BitmapFont> Parse(std::string_view json, const std::string& fileName, std::string& error);
};

/// The game's font and its inline sprites.
struct FontSet {
    BitmapFont font;
    /// Sprites for <sprite=N>; absent when the content has no sprite sheet.
    std::optional<BitmapFont> sprites;
    /// Content names of the atlas images ("fonts/pixel_font"), for the renderer.
    std::string fontImageName, spriteImageName;
};

/// Loads "fonts/pixel_font" and, if present, "fonts/sprites" from content; nullopt with `error` set.
std::optional<FontSet> LoadFontSet(const Resources& resources, std::string& error,
                                   const std::string& fontName = "fonts/pixel_font",
                                   const std::string& spriteName = "fonts/sprites");

/// One character or sprite of rich text, with the colour it is drawn in.
struct RichChar {
    char32_t ch = 0;
    /// Sprite index for a <sprite=N> tag; -1 for a character.
    int sprite = -1;
    Color color;
    bool IsSprite() const { return sprite >= 0; }
};

/// Decodes UTF-8 (bad bytes become U+FFFD) and, with `richText`, applies <color=#RRGGBB(AA)>...</color>
/// (nestable) and <sprite=N> / <sprite=N color=#RRGGBB> tags. A tag that is malformed, unknown or
/// not yet complete stays in the text as typed, so a line being typed shows a half tag as letters.
/// A sprite without a colour takes the colour in force. Alpha of a tag's colour multiplies `base`'s.
std::vector<RichChar> ParseRichText(std::string_view text, Color base, bool richText = true);

struct TextLayoutSettings {
    /// Wrapping width; 0 means lines break only at '\n'.
    float maxWidth = 0;
    TextAlignment alignment = TextAlignment::Center;
    /// The box the text is aligned in, centred on the origin; zero sizes align to the origin itself.
    Vector2 box{0, 0};
};

/// A picture to draw: a rectangle of the layout and the atlas cell that fills it.
struct GlyphQuad {
    /// Bottom-left corner and size, in layout units (font pixels or world units).
    float x = 0, y = 0, width = 0, height = 0;
    AtlasCell cell;
    bool sprite = false;
    Color color;
};

struct TextLine {
    /// Index of the line's first character in the parsed text, and how many it holds.
    size_t first = 0, count = 0;
    /// Width of the line's ink, without trailing spaces.
    float width = 0;
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    std::vector<TextLine> lines;
    /// Size of the laid-out block: widest line, and from the first line's top to the last cell's bottom.
    float width = 0, height = 0;
    /// World units per font pixel when laid out for a TextMesh; 1 in font pixels.
    float scale = 1;
};

/// U+200B: takes no room and draws nothing, but a line may break there (after the "/" of a path).
inline constexpr char32_t ZERO_WIDTH_SPACE = 0x200B;

/// Breaks `chars` into lines (at spaces and zero-width spaces, or inside a word longer than the
/// width) and places them.
TextLayout LayoutText(std::span<const RichChar> chars, const BitmapFont& font, const BitmapFont* sprites,
                      const TextLayoutSettings& settings);
/// Parses and lays out `text` in one step.
TextLayout LayoutText(std::string_view text, const FontSet& fonts, const TextLayoutSettings& settings,
                      Color color = Color::White(), bool richText = true);
/// Lays out a TextMesh in world units in its object's local space (x right, y up, facing -z).
/// `stretch` widens (x) and heightens (y) every font pixel by that factor while the text keeps its
/// box: wrapped text breaks to the box's width at the stretched size.
TextLayout LayoutTextMesh(const TextMesh& text, const FontSet& fonts, Vector2 stretch = {1, 1});

/// The stretch that makes a font pixel seen `pixelsPerFontPixel` screen pixels wide (or high) cover
/// a whole number of them, at least one: nearest sampling then draws every font pixel alike instead
/// of dropping or doubling rows and columns. Texts seen far below one pixel per font pixel (a label
/// growing from nothing) keep their size.
float WholePixelStretch(float pixelsPerFontPixel);

/// Screen pixels per font pixel for a text seen `pixelsPerFontPixel` screen pixels per font pixel:
/// the nearest whole number, but two where that would be one while the text is seen larger than
/// one (one pixel per font pixel, lines seven pixels tall, is too small to read on a laptop); 0
/// for a text seen far below one pixel (a label growing from nothing), which keeps its size.
int WholeFontPixels(float pixelsPerFontPixel);

/// The fonts of one engine, loaded from its content on first use and kept for the engine's life.
class FontLibrary : public EngineSystem {
public:
    explicit FontLibrary(Engine& engine) : engine(engine) {}
    /// The engine's font library, added to it on first use (so not from inside a system's callback).
    static FontLibrary& Of(Engine& engine);
    /// The game's fonts, or nullptr (with one error line, the first time) when they cannot be loaded.
    const FontSet* Fonts();

private:
    Engine& engine;
    std::optional<FontSet> fonts;
    bool tried = false;
};

}  // namespace engine
