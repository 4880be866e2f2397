/*
 * Checks how ParseRichText turns tagged UTF-8 text into a flat list of characters and sprites,
 * each carrying its final colour. Tests usually compare the visible result through Shown first and
 * then look at colours by index. Where that first comparison is an ASSERT, it also guards the
 * indexing that follows.
 */
#include <gtest/gtest.h>

#include "engine/render/text_layout.h"

namespace engine {
namespace {

constexpr Color WHITE{1, 1, 1, 1};
const Color RED = Color::FromBytes(255, 0, 0);
const Color GREEN = Color::FromBytes(0, 255, 0);

/// The characters of parsed rich text, with sprites written as "[N]".
std::string Shown(const std::vector<RichChar>& chars) {
    std::string s;
    // Anything beyond ASCII becomes one "?", so the cast to char never cuts a code point short. A
    // sprite is one entry in the list but three or more letters in the result, so positions in the
    // two differ.
    for (const auto& c : chars) {
        if (c.IsSprite())
            s += "[" + std::to_string(c.sprite) + "]";
        else if (c.ch < 0x80)
            s += static_cast<char>(c.ch);
        else
            s += "?";
    }
    return s;
}

TEST(RichText, PlainTextKeepsTheBaseColour) {
    auto chars = ParseRichText("Hi there", WHITE);
    EXPECT_EQ(Shown(chars), "Hi there");
    for (const auto& c : chars) EXPECT_EQ(c.color, WHITE);
}

// Open colours behave like a stack: red is pushed before b and green before c, the first closing
// tag brings red back for d, and the second brings back the base colour for e.
TEST(RichText, ColourTagsNestAndCloseInnermostFirst) {
    auto chars = ParseRichText("a<color=#FF0000>b<color=#00FF00>c</color>d</color>e", WHITE);
    ASSERT_EQ(Shown(chars), "abcde");
    EXPECT_EQ(chars[0].color, WHITE);
    EXPECT_EQ(chars[1].color, RED);
    EXPECT_EQ(chars[2].color, GREEN);
    EXPECT_EQ(chars[3].color, RED);
    EXPECT_EQ(chars[4].color, WHITE);
}

TEST(RichText, UnclosedColourRunsToTheEnd) {
    auto chars = ParseRichText("<color=#FF0000>red", WHITE);
    ASSERT_EQ(Shown(chars), "red");
    EXPECT_EQ(chars.back().color, RED);
}

TEST(RichText, TagColourKeepsTheTextsAlpha) {
    // A fading text fades its coloured words too.
    auto chars = ParseRichText("<color=#FF0000>a</color><color=#00FF0080>b", {1, 1, 1, 0.5f});
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_FLOAT_EQ(chars[0].color.a, 0.5f);
    // The tag's alpha multiplies the text's: 0x80 is 128 of 255, and half of that is about 0.251.
    // A tag with six digits counts as fully opaque, so the first letter keeps 0.5.
    EXPECT_NEAR(chars[1].color.a, 0.5f * 128 / 255, 1e-6f);
}

// A refused tag stays in the text whole, so in every row but the last the expected text equals the
// input. In the last row the inner tag is valid and is consumed, leaving only the brackets around
// it.
TEST(RichText, MalformedTagsAreShownAsTyped) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"a</color>b", "a</color>b"},                          // closing with nothing open
        {"<color=#GG0000>x", "<color=#GG0000>x"},              // not hex
        {"<color=#FF00>x", "<color=#FF00>x"},                  // too short
        {"<color=red>x", "<color=red>x"},                      // names are not colours here
        {"<colour=#FF0000>x", "<colour=#FF0000>x"},            // unknown tag
        {"<b>bold</b>", "<b>bold</b>"},                        // unknown tags
        {"<sprite=x>", "<sprite=x>"},                          // no index
        {"<sprite=1 colour=#FF0000>", "<sprite=1 colour=#FF0000>"},  // bad attribute
        {"<sprite=1 color=#FF>", "<sprite=1 color=#FF>"},      // bad colour
        {"1 < 2 > 0", "1 < 2 > 0"},                            // comparison, not markup
        {"<<color=#FF0000>>", "<>"},                           // a tag inside brackets
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(ParseRichText(c.text, WHITE)), c.shown) << c.text;
}

// "Hi " is 3 characters and the opening tag 15, so the tag is complete at 18 and still lacks its
// ">" at 17. The prefix of 23 ends just after "</".
TEST(RichText, HalfTypedTagsShowAsLettersUntilComplete) {
    // Typed text reveals markup character by character: each prefix must still parse.
    const std::string full = "Hi <color=#FF0000>you</color>";
    EXPECT_EQ(Shown(ParseRichText(full.substr(0, 5), WHITE)), "Hi <c");
    EXPECT_EQ(Shown(ParseRichText(full.substr(0, 17), WHITE)), "Hi <color=#FF0000");
    EXPECT_EQ(Shown(ParseRichText(full.substr(0, 18), WHITE)), "Hi ");
    EXPECT_EQ(Shown(ParseRichText(full.substr(0, 23), WHITE)), "Hi you</");
    // Runs up to and including the full length, so both the empty string and the finished text are
    // tried.
    for (size_t n = 0; n <= full.size(); ++n) EXPECT_NO_THROW(ParseRichText(full.substr(0, n), WHITE));
}

TEST(RichText, SpritesTakeTheirOwnColourOrTheOneInForce) {
    auto chars = ParseRichText("<sprite=1 color=#9F9F9F> <color=#FF0000><sprite=0></color>", WHITE);
    ASSERT_EQ(Shown(chars), "[1] [0]");
    EXPECT_EQ(chars[0].color, Color::FromBytes(0x9F, 0x9F, 0x9F));
    // Index 2 because the first sprite and the space are one entry each.
    EXPECT_EQ(chars[2].color, RED);
}

TEST(RichText, OffLeavesTagsAsText) {
    EXPECT_EQ(Shown(ParseRichText("<color=#FF0000>a</color>", WHITE, false)), "<color=#FF0000>a</color>");
}

// Nine bytes give five characters: a two-byte and a three-byte sequence, a byte that can never
// start one, "!", and the first two bytes of a three-byte sequence. That cut-off pair gives one
// replacement character, not one for each byte.
TEST(RichText, DecodesUtf8AndReplacesBadBytes) {
    auto chars = ParseRichText("\xC3\xA9\xE2\x80\xA6\xFF!\xE2\x80", WHITE);
    ASSERT_EQ(chars.size(), 5u);
    EXPECT_EQ(chars[0].ch, U'\u00E9');
    EXPECT_EQ(chars[1].ch, U'\u2026');
    EXPECT_EQ(chars[2].ch, U'\uFFFD');
    EXPECT_EQ(chars[3].ch, U'!');
    EXPECT_EQ(chars[4].ch, U'\uFFFD') << "a cut-off sequence";
}

}  // namespace
}  // namespace engine
