/*
 * Turns text into coloured, positioned glyph quads. Font descriptions are parsed from JSON into
 * atlas cells; text is decoded into characters and sprites with their colours, broken into lines
 * and placed in a box centred on the origin. Layout is done in font pixels with y up, and
 * LayoutTextMesh converts the box into those units beforehand and the result back into the
 * object's units afterwards. FontLibrary loads the fonts at first use and hands out the same set
 * from then on.
 */
#include "engine/render/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/value.h"

namespace engine {

// ---- font descriptions ----

const AtlasCell* BitmapFont::Glyph(char32_t c) const {
    // A missing character takes the fallback's cell; the result is null only when that is missing
    // or unset too.
    if (auto it = cells.find(static_cast<uint32_t>(c)); it != cells.end()) return &it->second;
    if (fallback)
        if (auto it = cells.find(static_cast<uint32_t>(fallback)); it != cells.end()) return &it->second;
    return nullptr;
}

const AtlasCell* BitmapFont::Sprite(int index) const {
    // Cells are keyed by unsigned numbers, so -1 would otherwise be looked up as 4294967295.
    // Sprites have no fallback.
    if (index < 0) return nullptr;
    auto it = cells.find(static_cast<uint32_t>(index));
    return it == cells.end() ? nullptr : &it->second;
}

namespace {

bool ReadInt(const Value& obj, std::string_view key, int& out, std::string& error, const std::string& where) {
    const Value* v = obj.Find(key);
    // Compares the number with its floor, so 12.0 passes and 12.5 does not. `out` is left alone on
    // failure.
    if (!v || !v->IsNumber() || std::floor(v->AsNumber()) != v->AsNumber()) {
        error = where + "/" + std::string(key) + ": expected a whole number";
        return false;
    }
    out = static_cast<int>(v->AsNumber());
    return true;
}

}  // namespace

std::optional<BitmapFont> BitmapFont::Parse(std::string_view json, const std::string& fileName, std::string& error) {
    ContentError parseError;
    auto doc = ParseJson(json, fileName, parseError);
    if (!doc) {
        error = parseError.ToString();
        return std::nullopt;
    }
    if (!doc->IsObject()) {
        error = fileName + ": expected an object";
        return std::nullopt;
    }
    BitmapFont f;
    const std::string root = fileName + ": ";
    // The image name is optional; LoadFontSet derives one from the description's own name when it
    // is empty.
    if (const Value* img = doc->Find("Image"); img && img->IsString()) f.image = img->AsString();
    // The chain stops at the first bad field, so the error names that one.
    if (!ReadInt(*doc, "ImageWidth", f.imageWidth, error, root) || !ReadInt(*doc, "ImageHeight", f.imageHeight, error, root) ||
        !ReadInt(*doc, "CellHeight", f.cellHeight, error, root) || !ReadInt(*doc, "Baseline", f.baseline, error, root) ||
        !ReadInt(*doc, "LineHeight", f.lineHeight, error, root))
        return std::nullopt;
    // Optional, but an entry that is present must be a whole number. Zero means no fallback, since
    // Glyph tests it as a flag.
    if (doc->Find("Fallback")) {
        int fb = 0;
        if (!ReadInt(*doc, "Fallback", fb, error, root)) return std::nullopt;
        f.fallback = static_cast<char32_t>(fb);
    }
    // The same format serves fonts and sprite sheets; when both lists are present, Glyphs is the
    // one read.
    const char* listKey = doc->Find("Glyphs") ? "Glyphs" : "Sprites";
    const Value* list = doc->Find(listKey);
    if (!list || !list->IsObject()) {
        error = root + "/Glyphs: expected an object of glyphs (or /Sprites)";
        return std::nullopt;
    }
    for (const auto& [key, cell] : list->AsObject()) {
        std::string where = root + "/" + listKey + "/" + key;
        uint32_t code = 0;
        // Keys are decimal codes, so "65" is the letter A. Checking for digits first matters
        // because stoul throws on text without a number and would accept a sign or trailing
        // letters.
        if (key.empty() || key.size() > 10 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            error = where + ": key is not a decimal number";
            return std::nullopt;
        }
        code = static_cast<uint32_t>(std::stoul(key));
        if (!cell.IsObject()) {
            error = where + ": expected an object";
            return std::nullopt;
        }
        AtlasCell c;
        if (!ReadInt(cell, "X", c.x, error, where) || !ReadInt(cell, "Y", c.y, error, where) ||
            !ReadInt(cell, "Width", c.width, error, where) || !ReadInt(cell, "Height", c.height, error, where) ||
            !ReadInt(cell, "Advance", c.advance, error, where))
            return std::nullopt;
        // A cell may touch the image's edge but not cross it: in an image 128 wide, x = 120 with
        // width 8 fits and width 9 does not.
        if (c.x < 0 || c.y < 0 || c.width < 0 || c.height < 0 || c.x + c.width > f.imageWidth ||
            c.y + c.height > f.imageHeight) {
            error = where + ": rectangle lies outside the image";
            return std::nullopt;
        }
        f.cells[code] = c;
    }
    // LayoutTextMesh divides by the line height, so zero must not get through.
    if (f.lineHeight <= 0 || f.cellHeight <= 0) {
        error = root + "/LineHeight: must be positive";
        return std::nullopt;
    }
    return f;
}

std::optional<FontSet> LoadFontSet(const Resources& resources, std::string& error, const std::string& fontName,
                                   const std::string& spriteName) {
    auto fontText = resources.LoadText(fontName);
    if (!fontText) {
        error = fontName + ".json: not found in " + resources.root().string();
        return std::nullopt;
    }
    auto font = BitmapFont::Parse(*fontText, fontName + ".json", error);
    if (!font) return std::nullopt;
    // Keeps the trailing slash, so a folder and a file name can simply be joined: "fonts/pixel"
    // gives "fonts/", and a bare name gives nothing.
    auto folderOf = [](const std::string& name) {
        auto slash = name.rfind('/');
        return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    };
    auto imageName = [&](const std::string& descName, const BitmapFont& f) {
        // Image names are relative to the description's folder and lose their extension:
        // "fonts/pixel" without an image of its own becomes "pixel.png" and ends as "fonts/pixel".
        std::string image = f.image.empty() ? descName.substr(folderOf(descName).size()) + ".png" : f.image;
        if (image.size() > 4 && image.ends_with(".png")) image.resize(image.size() - 4);
        return folderOf(descName) + image;
    };
    FontSet set;
    // The name has to be worked out before the font is moved from on the next line.
    set.fontImageName = imageName(fontName, *font);
    set.font = std::move(*font);
    // A missing sprite sheet is fine and leaves `sprites` empty, but one that is present and
    // damaged fails the whole set.
    if (auto spriteText = resources.LoadText(spriteName)) {
        auto sprites = BitmapFont::Parse(*spriteText, spriteName + ".json", error);
        if (!sprites) return std::nullopt;
        set.spriteImageName = imageName(spriteName, *sprites);
        set.sprites = std::move(*sprites);
    }
    return set;
}

// ---- rich text ----

namespace {

/// Decodes one UTF-8 sequence at `i`. A bad or cut-off sequence gives one U+FFFD and moves past
/// its lead byte and the continuation bytes that follow it.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    // The caller must make sure that `i` is inside the text; each path below moves it on by at
    // least one byte.
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    auto isContinuation = [&](size_t at) { return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80; };
    // The lead byte's high bits give the sequence's length. Zero marks a stray continuation byte
    // or an impossible lead.
    int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits, 0x0F for three bytes. E2 82 AC starts as 2,
    // becomes 0x82 and ends as 0x20AC, the euro sign.
    char32_t c = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if (!isContinuation(i + static_cast<size_t>(k))) {
            // Stops at the byte that broke the sequence, so a cut-off lead followed by "A" gives
            // one replacement character and then the A.
            i += static_cast<size_t>(k);
            return 0xFFFD;
        }
        c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    }
    i += static_cast<size_t>(len);
    // The smallest code each length may carry. C0 AF decodes to 0x2F, which fits in one byte, so
    // it is refused as overlong; surrogates and codes past the Unicode range are refused too.
    static constexpr char32_t MIN_FOR_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < MIN_FOR_LENGTH[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
    return c;
}

bool ParseTagColor(std::string_view v, Color& out) {
    // Strips one pair of matching quotes. The length check keeps a lone quote from counting as
    // both ends.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return ParseHexColor(v, out);
}

bool ParseIndex(std::string_view v, int& out) {
    // Six digits at most keep the sum below within an int.
    if (v.empty() || v.size() > 6) return false;
    int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

// The tag's colour replaces the base colour, but the alphas multiply, so fading the whole text
// also fades its tagged parts.
Color Tint(Color base, Color tag) { return {tag.r, tag.g, tag.b, tag.a * base.a}; }

}  // namespace

std::vector<RichChar> ParseRichText(std::string_view text, Color base, bool richText) {
    std::vector<RichChar> out;
    // Every entry uses up at least one byte of text, so this is enough room for all of them.
    out.reserve(text.size());
    // The bottom entry is the text's own colour and is never popped, so back() is valid
    // throughout.
    std::vector<Color> stack{base};
    size_t i = 0;
    while (i < text.size()) {
        if (richText && text[i] == '<') {
            size_t close = text.find('>', i + 1);
            size_t nextOpen = text.find('<', i + 1);
            // A tag must close before another '<' begins. In "a < b <color=#FF0000>" the first '<'
            // is therefore plain text and the real tag still works.
            if (close != std::string_view::npos && (nextOpen == std::string_view::npos || nextOpen > close)) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                bool consumed = false;
                if (tag == "/color") {
                    // A closing tag with nothing open is not consumed and shows as typed.
                    if (stack.size() > 1) {
                        stack.pop_back();
                        consumed = true;
                    }
                } else if (tag.starts_with("color=")) {
                    Color c;
                    if (ParseTagColor(tag.substr(6), c)) {
                        // Tinted from the base and not from the enclosing tag, so the alphas of
                        // nested tags do not multiply together.
                        stack.push_back(Tint(base, c));
                        consumed = true;
                    }
                } else if (tag.starts_with("sprite=")) {
                    std::string_view rest = tag.substr(7);
                    size_t space = rest.find(' ');
                    int index = 0;
                    // A sprite without a colour of its own takes that of the tag around it.
                    Color c = stack.back();
                    // Without a space `space` is npos, and substr then takes the whole rest as the
                    // index.
                    bool ok = ParseIndex(rest.substr(0, space), index);
                    if (ok && space != std::string_view::npos) {
                        std::string_view attr = rest.substr(space + 1);
                        while (attr.starts_with(' ')) attr.remove_prefix(1);
                        ok = attr.starts_with("color=") && ParseTagColor(attr.substr(6), c);
                        if (ok) c = Tint(base, c);
                    }
                    if (ok) {
                        out.push_back({0, index, c});
                        consumed = true;
                    }
                }
                if (consumed) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unconsumed '<' lands here as an ordinary character, and the text after it is scanned
        // afresh.
        char32_t c = DecodeUtf8(text, i);
        // Dropping carriage returns makes a Windows line ending count as one break.
        if (c == '\r') continue;
        out.push_back({c, -1, stack.back()});
    }
    return out;
}

// ---- layout ----

namespace {

// One item per character, at the same index, so placing can take the colour from the character
// list.
struct Placed {
    const AtlasCell* cell;  // nullptr: nothing to draw (a character the font lacks, a line break)
    bool sprite, space, newline;
};

}  // namespace

TextLayout LayoutText(std::span<const RichChar> chars, const BitmapFont& font, const BitmapFont* sprites,
                      const TextLayoutSettings& settings) {
    TextLayout layout;
    std::vector<Placed> items;
    items.reserve(chars.size());
    for (const RichChar& rc : chars) {
        if (rc.IsSprite()) {
            // A sprite that cannot be found draws nothing and takes no room.
            items.push_back({sprites ? sprites->Sprite(rc.sprite) : nullptr, true, false, false});
        } else {
            bool nl = rc.ch == '\n';
            // A zero-width space draws nothing and takes no room: only a place where a line may break.
            if (rc.ch == ZERO_WIDTH_SPACE) {
                items.push_back({nullptr, false, true, false});
                continue;
            }
            // A space keeps its cell because its advance still counts, though it is never drawn.
            items.push_back({nl ? nullptr : font.Glyph(rc.ch), false, rc.ch == ' ' || rc.ch == 0xA0 || rc.ch == '\t', nl});
        }
    }
    auto advance = [](const Placed& p) { return p.cell ? static_cast<float>(p.cell->advance) : 0.0f; };
    // Line widths end at the last ink and not at the pen, so trailing spaces do not push centred
    // or right-aligned text aside.
    auto inkWidth = [](const Placed& p) { return p.cell && !p.space ? static_cast<float>(p.cell->width) : 0.0f; };

    // Break into lines: [first, end) ranges, with the ink width of each.
    const float maxWidth = settings.maxWidth;
    size_t start = 0;
    const size_t n = items.size();
    // Each pass makes one line and finds where the next starts. A wrap needs at least one item on
    // the line, so every pass moves forward.
    for (;;) {
        float pen = 0, width = 0;
        size_t end = n, next = n;
        bool hardBreak = false;
        size_t breakAt = std::numeric_limits<size_t>::max();  // first space of the last run of spaces
        float widthAtBreak = 0;
        for (size_t j = start; j < n; ++j) {
            const Placed& p = items[j];
            if (p.newline) {
                end = j;
                next = j + 1;
                hardBreak = true;
                break;
            }
            if (p.space) {
                // Only the first space of a run is remembered, with the ink width before it, so a
                // wrap leaves no spaces at the line's end.
                if (j == start || !items[j - 1].space) {
                    breakAt = j;
                    widthAtBreak = width;
                }
                pen += advance(p);
                continue;
            }
            float right = pen + inkWidth(p);
            // Take a limit of 30 and cells 5 wide with advance 6, spaces included. In "abc def"
            // the d ends at 29 and fits, the e would end at 35, so the line breaks at the space
            // with width 17. The j > start test lets one glyph stand in a box narrower than
            // itself.
            if (maxWidth > 0 && right > maxWidth && j > start) {
                // A run of spaces opening the line is no place to break, as it would leave an
                // empty line.
                if (breakAt != std::numeric_limits<size_t>::max() && breakAt > start) {
                    end = breakAt;
                    width = widthAtBreak;
                    next = breakAt;
                    while (next < n && items[next].space) ++next;  // the spaces at a wrap are dropped
                } else {
                    end = next = j;  // a word wider than the box breaks inside
                }
                break;
            }
            width = std::max(width, right);
            pen += advance(p);
        }
        // Even an empty text gets one line here, which the block height below relies on.
        layout.lines.push_back({start, end - start, width});
        if (next >= n) {
            if (hardBreak) layout.lines.push_back({n, 0, 0});  // text ending in '\n' has an empty last line
            break;
        }
        start = next;
    }

    // Place the block in the box.
    const auto a = settings.alignment;
    const bool left = a == TextAlignment::TopLeft || a == TextAlignment::Left || a == TextAlignment::BottomLeft;
    const bool right = a == TextAlignment::TopRight || a == TextAlignment::Right || a == TextAlignment::BottomRight;
    const bool top = a == TextAlignment::TopLeft || a == TextAlignment::Top || a == TextAlignment::TopRight;
    const bool bottom = a == TextAlignment::BottomLeft || a == TextAlignment::Bottom || a == TextAlignment::BottomRight;
    const float lineHeight = static_cast<float>(font.lineHeight), cellHeight = static_cast<float>(font.cellHeight);
    // The last line counts its cell height and not a full line step: three lines with line height
    // 10 and cells 8 high make 28.
    const float blockHeight = static_cast<float>(layout.lines.size() - 1) * lineHeight + cellHeight;
    // The box is centred on the origin. With a size of zero its edges meet there, and alignment
    // then works around that point.
    const float boxLeft = -settings.box.x * 0.5f, boxRight = settings.box.x * 0.5f;
    const float boxTop = settings.box.y * 0.5f, boxBottom = -settings.box.y * 0.5f;
    float blockTop = top ? boxTop : bottom ? boxBottom + blockHeight : (boxTop + boxBottom + blockHeight) * 0.5f;
    // Whole font pixels keep every glyph on the atlas grid, so nearest sampling stays crisp.
    blockTop = std::round(blockTop);
    layout.height = blockHeight;
    // Lines up the baselines, counted down from each cell's top: a font baseline of 7 and a sprite
    // baseline of 9 give -2, which raises the sprite by 2.
    const int spriteShift = sprites ? font.baseline - sprites->baseline : 0;

    for (size_t li = 0; li < layout.lines.size(); ++li) {
        const TextLine& line = layout.lines[li];
        layout.width = std::max(layout.width, line.width);
        float x0 = left ? boxLeft : right ? boxRight - line.width : (boxLeft + boxRight - line.width) * 0.5f;
        x0 = std::floor(x0 + 0.001f);
        const float cellTop = blockTop - static_cast<float>(li) * lineHeight;
        float pen = x0;
        for (size_t k = line.first; k < line.first + line.count; ++k) {
            const Placed& p = items[k];
            if (p.cell && !p.space && p.cell->width > 0) {
                float h = static_cast<float>(p.cell->height);
                float yTop = cellTop + (p.sprite ? static_cast<float>(-spriteShift) : 0.0f);
                // A quad's y is its bottom edge, hence the top less the height.
                layout.quads.push_back({pen, yTop - h, static_cast<float>(p.cell->width), h, *p.cell, p.sprite, chars[k].color});
            }
            pen += advance(p);
        }
    }
    return layout;
}

TextLayout LayoutText(std::string_view text, const FontSet& fonts, const TextLayoutSettings& settings, Color color,
                      bool richText) {
    auto chars = ParseRichText(text, color, richText);
    return LayoutText(chars, fonts.font, fonts.sprites ? &*fonts.sprites : nullptr, settings);
}

TextLayout LayoutTextMesh(const TextMesh& text, const FontSet& fonts, Vector2 stretch) {
    // Local units per font pixel before stretching; the lower bound keeps the box division below
    // finite for a font size of zero.
    const float scale = std::max(text.fontSize, 1e-6f) / static_cast<float>(fonts.font.lineHeight);
    const float scaleX = scale * (stretch.x > 0 ? stretch.x : 1);
    const float scaleY = scale * (stretch.y > 0 ? stretch.y : 1);
    TextLayoutSettings s;
    s.alignment = text.alignment;
    // The box is given in object units, so it is divided by the stretched scale: a width of 5 is
    // 50 font pixels at 0.1 and 40 at 0.125. Enlarged text therefore wraps sooner, and a zero
    // width still means no wrapping.
    s.box = {text.boxSize.x / scaleX, text.boxSize.y / scaleY};
    s.maxWidth = s.box.x;
    TextLayout layout = LayoutText(text.text, fonts, s, text.color, text.richText);
    // Positions and sizes return to object units; the atlas cells copied into the quads stay in
    // image pixels.
    for (auto& q : layout.quads) {
        q.x *= scaleX;
        q.y *= scaleY;
        q.width *= scaleX;
        q.height *= scaleY;
    }
    for (auto& l : layout.lines) l.width *= scaleX;
    layout.width *= scaleX;
    layout.height *= scaleY;
    layout.scale = scaleY;
    return layout;
}

float WholePixelStretch(float pixelsPerFontPixel) {
    // Below this the text is a speck on its way in or out; holding it at a pixel would make it pop.
    constexpr float SMALLEST_SNAPPED = 0.3f;
    // The negated comparison also catches NaN, and such text keeps its own size.
    if (!(pixelsPerFontPixel >= SMALLEST_SNAPPED) || !std::isfinite(pixelsPerFontPixel)) return 1;
    // 2.6 rounds to 3 and gives a stretch of about 1.154; 0.4 is held at one pixel and gives 2.5.
    const float whole = std::max(1.0f, std::round(pixelsPerFontPixel));
    return whole / pixelsPerFontPixel;
}

int WholeFontPixels(float pixelsPerFontPixel) {
    constexpr float SMALLEST_SNAPPED = 0.3f;  // as WholePixelStretch: below it a text is a speck on its way
    if (!(pixelsPerFontPixel >= SMALLEST_SNAPPED) || !std::isfinite(pixelsPerFontPixel)) return 0;
    const int nearest = std::max(1, static_cast<int>(std::lround(pixelsPerFontPixel)));
    // Sizes just above one pixel go up to 2 where rounding would shrink the text to 1: 0.8 gives
    // 1, 1.2 gives 2 and 2.4 gives 2.
    return nearest == 1 && pixelsPerFontPixel > 1.0f ? 2 : nearest;
}

// Finds the engine's library or adds one. RenderBackend calls this while it is being constructed,
// so the system exists before its first render step asks for fonts.
FontLibrary& FontLibrary::Of(Engine& engine) {
    if (auto* lib = engine.GetSystem<FontLibrary>()) return *lib;
    return *engine.AddSystem(std::make_unique<FontLibrary>(engine));
}

const FontSet* FontLibrary::Fonts() {
    if (!tried) {
        // Set before loading, so a failure is logged once and not retried each frame. Callers then
        // get null, and the draw list builder leaves out all text.
        tried = true;
        std::string error;
        fonts = LoadFontSet(engine.resources(), error);
        if (!fonts) Log::Error("Cannot load the font: " + error, "render");
    }
    return fonts ? &*fonts : nullptr;
}

}  // namespace engine
