/*
 * Follows text from font files to placed quads: LoadFontSet reads the font and sprite
 * descriptions, LayoutText breaks and aligns lines in font pixels, and LayoutTextMesh does the
 * same for a component in world units. The fixture loads the tiny test font afresh for each test,
 * and the expected numbers are sums of its advances and widths. The FontFiles tests do without the
 * fixture: one feeds broken descriptions to the parser, the other measures text with the game's
 * own font.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/render/text_layout.h"

namespace engine {
namespace {

// The tiny test font (tests/data/render/README.md): A and B are 3 wide and advance 4, the space
// advances 3, cells are 5 tall and lines 6 apart.
class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources res(WOMPY_TEST_DATA_DIR "/render");
        std::string error;
        auto loaded = LoadFontSet(res, error);
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty font set.
        ASSERT_TRUE(loaded) << error;
        fonts = std::move(*loaded);
    }
    TextLayout Layout(std::string_view text, TextLayoutSettings s = {}) { return LayoutText(text, fonts, s); }
    // Characters per line, without the spaces dropped at a break.
    static std::vector<size_t> LineLengths(const TextLayout& l) {
        std::vector<size_t> n;
        for (const auto& line : l.lines) n.push_back(line.count);
        return n;
    }
    FontSet fonts;
};

TEST_F(TextLayoutTest, LoadsTheFontAndItsSprites) {
    EXPECT_EQ(fonts.font.lineHeight, 6);
    EXPECT_EQ(fonts.font.Glyph('A')->advance, 4);
    EXPECT_EQ(fonts.font.Glyph('Z'), fonts.font.Glyph(0xFFFD)) << "missing characters use the fallback";
    ASSERT_TRUE(fonts.sprites);
    EXPECT_EQ(fonts.sprites->Sprite(0)->width, 5);
    EXPECT_EQ(fonts.fontImageName, "fonts/pixel_font");
    EXPECT_EQ(fonts.spriteImageName, "fonts/sprites");
}

// The last glyph counts with its width, not its advance, giving 4 + 3 = 7. Likewise a single line
// is as tall as a cell, 5, and not the 6 between lines.
TEST_F(TextLayoutTest, OneLineIsAsWideAsItsInk) {
    TextLayout l = Layout("AB  ");
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_FLOAT_EQ(l.width, 7) << "4 for A, 3 for B; trailing spaces do not count";
    EXPECT_FLOAT_EQ(l.height, 5);
    EXPECT_EQ(l.quads.size(), 2u) << "spaces draw nothing";
}

// "AB" takes 7 of the 8 pixels, so each word gets its own line. Indices count the characters of
// the whole text: A and B are 0 and 1, the three spaces 2 to 4, and the second line starts at 5.
// Three lines make two steps of 6 plus a cell of 5.
TEST_F(TextLayoutTest, WrapsAtSpacesAndDropsTheSpacesAtTheBreak) {
    TextLayoutSettings s;
    s.maxWidth = 8;
    TextLayout l = Layout("AB   AB AB", s);
    EXPECT_EQ(LineLengths(l), (std::vector<size_t>{2, 2, 2}));
    EXPECT_EQ(l.lines[1].first, 5u) << "the second line starts at its first letter";
    EXPECT_FLOAT_EQ(l.height, 2 * 6 + 5);
    for (const auto& line : l.lines) EXPECT_FLOAT_EQ(line.width, 7);
}

TEST_F(TextLayoutTest, BreaksInsideAWordWiderThanTheBox) {
    TextLayoutSettings s;
    s.maxWidth = 10;
    // Two letters take 4 + 3 = 7 pixels and a third would make 11, more than the 10 allowed.
    EXPECT_EQ(LineLengths(Layout("AAAAA", s)), (std::vector<size_t>{2, 2, 1}));
    s.maxWidth = 2;  // narrower than one glyph: still one glyph per line, never an endless loop
    EXPECT_EQ(LineLengths(Layout("AAA", s)), (std::vector<size_t>{1, 1, 1}));
}

TEST_F(TextLayoutTest, NewlinesBreakLines) {
    EXPECT_EQ(LineLengths(Layout("A\nBB")), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(LineLengths(Layout("A\n")), (std::vector<size_t>{1, 0})) << "a trailing newline opens a line";
    // Even empty text has one line, with nothing in it.
    EXPECT_EQ(LineLengths(Layout("")), (std::vector<size_t>{0}));
    EXPECT_FLOAT_EQ(Layout("A\n\nB").height, 2 * 6 + 5);
}

// A box of zero size aligns the text's 7 x 5 block against the origin itself; a real box is
// centred on the origin, so 20 x 12 reaches from -10 to 10 and from -6 to 6. Right alignment then
// starts at 10 - 7 = 3, and the top line's bottom is at 6 - 5 = 1. Centring would give -3.5 and
// -2.5, but glyphs sit on whole font pixels, here -4 and -2.
TEST_F(TextLayoutTest, AlignsTheBlockInTheBoxOrAtTheOrigin) {
    struct Case {
        TextAlignment alignment;
        Vector2 box;
        float left, bottom;  // of the first glyph of "AB"
    };
    const Case cases[] = {
        {TextAlignment::TopLeft, {0, 0}, 0, -5},      {TextAlignment::Center, {0, 0}, -4, -2},
        {TextAlignment::BottomRight, {0, 0}, -7, 0},  {TextAlignment::TopLeft, {20, 12}, -10, 1},
        {TextAlignment::Right, {20, 12}, 3, -2},      {TextAlignment::Center, {20, 12}, -4, -2},
        {TextAlignment::Bottom, {20, 12}, -4, -6},    {TextAlignment::BottomLeft, {20, 12}, -10, -6},
    };
    for (const auto& c : cases) {
        TextLayoutSettings s;
        s.alignment = c.alignment;
        s.box = c.box;
        TextLayout l = Layout("AB", s);
        ASSERT_EQ(l.quads.size(), 2u);
        EXPECT_FLOAT_EQ(l.quads[0].x, c.left) << static_cast<int>(c.alignment) << " box " << c.box.x;
        EXPECT_FLOAT_EQ(l.quads[0].y, c.bottom) << static_cast<int>(c.alignment) << " box " << c.box.x;
        EXPECT_FLOAT_EQ(l.quads[1].x, c.left + 4);
    }
}

TEST_F(TextLayoutTest, EachLineIsAlignedOnItsOwn) {
    TextLayoutSettings s;
    s.alignment = TextAlignment::Right;
    s.box = {20, 0};
    TextLayout l = Layout("AB\nA", s);
    ASSERT_EQ(l.quads.size(), 3u);
    EXPECT_FLOAT_EQ(l.quads[0].x, 3);
    // The right edge is at 10 and a lone A is 3 wide, so it starts at 7.
    EXPECT_FLOAT_EQ(l.quads[2].x, 7) << "the short line ends at the right edge too";
    EXPECT_FLOAT_EQ(l.quads[2].y, l.quads[0].y - 6);
}

TEST_F(TextLayoutTest, SpritesSitInTheLineLikeGlyphs) {
    TextLayoutSettings s;
    s.alignment = TextAlignment::TopLeft;
    TextLayout l = Layout("A<sprite=0 color=#FF0000>B", s);
    ASSERT_EQ(l.quads.size(), 3u);
    EXPECT_TRUE(l.quads[1].sprite);
    EXPECT_FLOAT_EQ(l.quads[1].x, 4);
    EXPECT_FLOAT_EQ(l.quads[1].width, 5);
    EXPECT_EQ(l.quads[1].color, Color::FromBytes(255, 0, 0));
    // A's advance of 4 plus the sprite's 6, which is one more than its width.
    EXPECT_FLOAT_EQ(l.quads[2].x, 10) << "the pen moves on by the sprite's advance";
    EXPECT_EQ(Layout("<sprite=7>", s).quads.size(), 0u) << "a sprite the sheet lacks draws nothing";
}

TEST_F(TextLayoutTest, ColoursFollowTheMarkup) {
    // Calls LayoutText directly because the fixture's helper takes no base colour.
    TextLayout l = LayoutText("A<color=#00FF00>B</color>A", fonts, {}, Color::FromBytes(10, 20, 30));
    ASSERT_EQ(l.quads.size(), 3u);
    EXPECT_EQ(l.quads[0].color, Color::FromBytes(10, 20, 30));
    EXPECT_EQ(l.quads[1].color, Color::FromBytes(0, 255, 0));
    EXPECT_EQ(l.quads[2].color, Color::FromBytes(10, 20, 30));
}

TEST_F(TextLayoutTest, TextMeshIsLaidOutInWorldUnits) {
    EngineOptions o;
    o.contentDir = WOMPY_TEST_DATA_DIR "/render";
    o.dataDir = ::testing::TempDir() + "/text_mesh_layout";
    Engine e(o);
    TextMesh* t = e.CreateObject("Text")->AddComponent<TextMesh>();
    t->text = "AB AB";
    t->fontSize = 1.2f;  // one line is 1.2 world units: 0.2 per font pixel
    t->boxSize = {2, 0};  // 10 font pixels: "AB AB" (18) wraps
    TextLayout l = LayoutTextMesh(*t, fonts);
    EXPECT_FLOAT_EQ(l.scale, 0.2f);
    EXPECT_EQ(l.lines.size(), 2u);
    EXPECT_NEAR(l.width, 1.4f, 1e-5f);
    EXPECT_NEAR(l.quads[0].height, 1.0f, 1e-5f);
}

// Apart from the first and last, each error must hold the path of the faulty entry or say what is
// wrong with it. Glyph keys are decimal character codes, so "65" is accepted where "A" is not. The
// glyph outside the image starts at 6 and is 3 wide, which ends at 9 in an image of 8.
TEST(FontFiles, BadDescriptionsAreRefusedWithTheirPlace) {
    struct Case {
        const char* json;
        const char* errorPart;
    };
    const Case cases[] = {
        {"[1]", "expected an object"},
        {R"({"ImageWidth": 8, "ImageHeight": 8, "CellHeight": 5, "Baseline": 4})", "/LineHeight"},
        {R"({"ImageWidth": 8, "ImageHeight": 8, "CellHeight": 5, "Baseline": 4, "LineHeight": 6})", "/Glyphs"},
        {R"({"ImageWidth": 8, "ImageHeight": 8, "CellHeight": 5, "Baseline": 4, "LineHeight": 6,
             "Glyphs": {"A": {"X": 0, "Y": 0, "Width": 1, "Height": 5, "Advance": 2}}})", "/Glyphs/A"},
        {R"({"ImageWidth": 8, "ImageHeight": 8, "CellHeight": 5, "Baseline": 4, "LineHeight": 6,
             "Glyphs": {"65": {"X": 6, "Y": 0, "Width": 3, "Height": 5, "Advance": 4}}})", "outside the image"},
        {"{", "font.json"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(BitmapFont::Parse(c.json, "font.json", error)) << c.json;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

TEST(FontFiles, TheGamesFontMeasuresText) {
    Resources res(WOMPY_CONTENT_DIR);
    std::string error;
    auto fonts = LoadFontSet(res, error);
    ASSERT_TRUE(fonts) << error;
    // Every printable ASCII character has a glyph of the font's cell height.
    for (char32_t c = 32; c < 127; ++c) {
        const AtlasCell* g = fonts->font.Glyph(c);
        ASSERT_NE(g, nullptr) << static_cast<int>(c);
        // A missing character returns the fallback glyph instead of null, so the null check alone
        // would not notice a gap in the font.
        EXPECT_NE(g, fonts->font.Glyph(0xFFFD)) << static_cast<int>(c);
        EXPECT_EQ(g->height, fonts->font.cellHeight);
    }
    // The sprite sheet may be absent, so it is tested before anything is looked up in it.
    ASSERT_TRUE(fonts->sprites && fonts->sprites->Sprite(0) && fonts->sprites->Sprite(1)) << "the sound toggle's sprites";
    TextLayout one = LayoutText("Hello there", *fonts, {});
    TextLayoutSettings narrow;
    // One pixel less than the whole line needs forces a break at the only space, whatever the
    // font's measurements are.
    narrow.maxWidth = one.width - 1;
    EXPECT_EQ(LayoutText("Hello there", *fonts, narrow).lines.size(), 2u);
}

}  // namespace
}  // namespace engine
