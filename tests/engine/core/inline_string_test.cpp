/*
 * Checks engine::InlineString with a limit of 16 characters: texts up to that length sit inside
 * the object and longer ones in a heap block. Text() makes predictable strings whose length
 * decides the storage, and the construction and assignment tests share LENGTHS to cover both
 * storages. The later tests pin down reuse of a heap block, assignment from the string's own
 * characters, and comparison with other string types.
 */
#include "engine/core/inline_string.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

using Small = engine::InlineString<16>;

// Texts on either side of the inline limit, and the far ends.
std::string Text(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

// 15, 16 and 17 bracket the limit: 16 characters still fit in place, and 17 is the first length
// that needs the heap.
const std::size_t LENGTHS[] = {0, 1, 15, 16, 17, 40};

TEST(InlineString, HoldsAnyLengthInPlaceUpToItsLimitAndOnTheHeapPast) {
    for (std::size_t length : LENGTHS) {
        SCOPED_TRACE(length);
        const std::string text = Text(length);
        Small fromView{std::string_view(text)};
        Small fromString{text};
        // A bare pointer carries no length, so this one is found from the terminating NUL; Text()
        // yields letters only, so nothing is cut off.
        Small fromChars{text.c_str()};
        for (const Small* made : {&fromView, &fromString, &fromChars}) {
            EXPECT_EQ(made->view(), text);
            EXPECT_EQ(made->size(), length);
            EXPECT_EQ(made->empty(), length == 0);
            EXPECT_EQ(made->on_heap(), length > 16);
            EXPECT_EQ(made->str(), text);
        }
    }
    EXPECT_TRUE(Small().empty());
    EXPECT_EQ(Small().view(), "");
}

TEST(InlineString, KeepsEveryByteIncludingNulsAndNonAscii) {
    // The explicit 7 matters: built from the pointer alone, the text would stop at the first NUL
    // and hold just "a".
    const std::string text("a\0b\xff\xc3\xa4\0", 7);
    Small held{text};
    EXPECT_EQ(held.size(), 7u);
    EXPECT_EQ(held.str(), text);
    // Three times 7 is 21 bytes, past the limit, so the same awkward bytes are also checked in
    // heap storage.
    const std::string longer = text + text + text;
    held = longer;
    EXPECT_TRUE(held.on_heap());
    EXPECT_EQ(held.str(), longer);
}

// Every move from one length to another, both ways over the limit.
TEST(InlineString, CopiesMovesAndAssignsAcrossTheLimit) {
    for (std::size_t from : LENGTHS) {
        for (std::size_t to : LENGTHS) {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            const std::string before = Text(from);
            const std::string after = std::string(to, 'Z');

            Small assigned{before};
            assigned = after;
            EXPECT_EQ(assigned.view(), after);
            EXPECT_EQ(assigned.on_heap(), to > 16);

            Small copied{before};
            const Small source{after};
            copied = source;
            EXPECT_EQ(copied.view(), after);
            EXPECT_EQ(source.view(), after);

            Small moved{before};
            Small donor{after};
            moved = std::move(donor);
            EXPECT_EQ(moved.view(), after);
            EXPECT_TRUE(donor.empty());  // NOLINT: a moved-from string is empty and usable
            donor = before;
            EXPECT_EQ(donor.view(), before);

            Small built{Small{after}};
            EXPECT_EQ(built.view(), after);
            Small copy{built};
            EXPECT_EQ(copy.view(), after);
            // Different addresses show that the copy has characters of its own, on the heap as
            // well as in place.
            EXPECT_NE(copy.data(), built.data());
        }
    }
}

TEST(InlineString, ReusesItsHeapBlockWhenTheNewTextFits) {
    Small held{Text(40)};
    const char* block = held.data();
    // 20 is over the inline limit but fits the block made for 40, so the address must not change.
    held = Text(20);
    EXPECT_EQ(held.data(), block);
    EXPECT_EQ(held.view(), Text(20));
    held = Text(41);
    EXPECT_EQ(held.view(), Text(41));
}

// Assigning a part of itself, in place and on the heap.
TEST(InlineString, TakesATextThatPointsIntoItself) {
    const struct {
        std::size_t length, start, count;
    } cases[] = {{10, 2, 5}, {16, 0, 16}, {40, 3, 30}, {40, 5, 10}, {40, 0, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + "/" + std::to_string(c.start) + "/" + std::to_string(c.count));
        Small held{Text(c.length)};
        // The argument views held's own characters, so they must be read before they are
        // overwritten or released. In {40, 3, 30} source and target overlap, shifted by 3; in {40,
        // 5, 10} a heap text shrinks to a length that would fit in place.
        held.assign(held.view().substr(c.start, c.count));
        EXPECT_EQ(held.view(), Text(c.length).substr(c.start, c.count));
        held = held;  // NOLINT: self-assignment is the case under test
        EXPECT_EQ(held.view(), Text(c.length).substr(c.start, c.count));
    }
}

TEST(InlineString, ComparesWithStringsOfEveryKind) {
    const Small text{"2026-12-25"};
    EXPECT_TRUE(text == "2026-12-25");
    EXPECT_TRUE("2026-12-25" == text);
    EXPECT_TRUE(text == std::string("2026-12-25"));
    EXPECT_TRUE(std::string("2026-12-25") == text);
    EXPECT_TRUE(text == std::string_view("2026-12-25"));
    EXPECT_TRUE(text == Small("2026-12-25"));
    EXPECT_TRUE(text != "2026-12-26");
    // A proper prefix must differ too, so comparing only the shared characters would not do.
    EXPECT_TRUE(text != "2026-12-2");
    EXPECT_TRUE(text != Small(Text(30)));
    EXPECT_TRUE(Small(Text(30)) == Small(Text(30)));

    const std::optional<Small> held = Small("x");
    EXPECT_EQ(held, "x");
    EXPECT_NE(held, std::nullopt);
    EXPECT_NE(held, std::optional<Small>(Small("y")));

    std::ostringstream out;
    out << text;
    EXPECT_EQ(out.str(), "2026-12-25");
}

}  // namespace
