/*
 * Tests the reader of binary-formatter streams with intact files, damaged copies of them and
 * streams built byte by byte. The AllTypesFile tests each read one file afresh and check its
 * fields. The damage tests cut every fixture at every length, then garble it at random and send
 * whatever still reads through the writer and the reader again. The table of bad streams pairs
 * each stream with part of its error message and, where marked, the byte the error must point at.
 * The last tests cover nesting depth, long reference chains and library names.
 */
#include "engine/nrbf/reader.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/nrbf/dotnet.h"
#include "engine/nrbf/writer.h"
#include "tests/engine/nrbf/graph_compare.h"
#include "tests/engine/nrbf/stream_bytes.h"

namespace {

using namespace engine::nrbf;
using nrbf_test::ReadTestFile;
using nrbf_test::StreamBytes;

// Every file the runtime's formatter wrote for us, and our writer's goldens.
const char* const FIXTURES[] = {"nrbf/all_types.bin",     "nrbf/fresh.bin",      "nrbf/progress.bin",
                                "nrbf/older_version.bin", "nrbf/wrong_root.bin", "nrbf/ours_all_types.bin",
                                "nrbf/ours_progress.bin"};

// A missing member is recorded as a failure and answered with an empty Member, so the calling test
// goes on without a null pointer. EXPECT is needed here because ASSERT works only in functions
// returning void.
const Member& MemberOf(const ClassObject& object, std::string_view name) {
    const Member* member = object.Find(name);
    EXPECT_NE(member, nullptr) << name;
    static const Member none{};
    return member != nullptr ? *member : none;
}

class AllTypesFile : public ::testing::Test {
  protected:
    void SetUp() override {
        auto read = Read(ReadTestFile("nrbf/all_types.bin"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // graph and root.
        ASSERT_TRUE(read.Ok()) << read.Error().message;
        graph = std::move(read).Value();
        // The root points into graph, so it is taken only after the result has been moved into the
        // member; replacing graph later would leave it dangling.
        root = &std::get<ClassObject>(graph.Get(*graph.Root()));
    }

    const Value& Get(std::string_view name) { return MemberOf(*root, name).value; }

    Graph graph;
    const ClassObject* root = nullptr;
};

TEST_F(AllTypesFile, ReadsEveryPrimitiveTheRuntimeWrote) {
    EXPECT_EQ(root->name, "AllTypes");
    EXPECT_TRUE(root->library.starts_with("nrbf_reference, "));
    EXPECT_EQ(Get("flag"), Value{true});
    // Comparing Values compares the kind as well as the number, so a 255 read as Int32 would fail
    // here. The integer extremes below catch mistakes of sign and width.
    EXPECT_EQ(Get("u8"), Value{std::uint8_t{255}});
    EXPECT_EQ(Get("i8"), Value{std::int8_t{-128}});
    EXPECT_EQ(Get("letter"), Value{Char{u'A'}});
    // The euro sign takes three bytes in UTF-8 but one UTF-16 unit, so it still fits a Char.
    EXPECT_EQ(Get("wideLetter"), Value{Char{u'\u20AC'}});
    // Decimals are kept as text, so the two trailing zeros are part of the value.
    EXPECT_EQ(Get("money"), Value{Decimal{"-1234.5600"}});
    EXPECT_EQ(Get("real"), Value{-0.1});
    EXPECT_EQ(Get("i16"), Value{std::int16_t{-32768}});
    EXPECT_EQ(Get("i32"), Value{std::int32_t{INT32_MIN}});
    EXPECT_EQ(Get("i64"), Value{std::int64_t{INT64_MIN}});
    EXPECT_EQ(Get("f32"), Value{3.25f});
    // Counted in ticks of 100 nanoseconds, so this is -0.1234567 seconds.
    EXPECT_EQ(Get("span"), Value{TimeSpan{-1234567}});
    // UTC kind in the top bits over the ticks of 2026-12-17T16:40:47.1234567.
    EXPECT_EQ(Get("when"), Value{DateTime{639331224471234567ULL | (1ULL << 62)}});
    EXPECT_EQ(Get("u16"), Value{std::uint16_t{65535}});
    EXPECT_EQ(Get("u32"), Value{std::uint32_t{UINT32_MAX}});
    EXPECT_EQ(Get("u64"), Value{std::uint64_t{UINT64_MAX}});
    EXPECT_EQ(MemberOf(*root, "u64").type, MemberType::Of(PrimitiveType::UInt64));
}

TEST_F(AllTypesFile, StringsKeepTheirIdentityAndNull) {
    const std::string* text = graph.StringAt(Get("text"));
    ASSERT_NE(text, nullptr);
    // The text mixes UTF-8 sequences of one, two, three and four bytes.
    EXPECT_EQ(*text, "Grüße, 世界 😀");
    // A null says nothing about its type; that the member is a string is known only from its
    // declaration, checked next.
    EXPECT_EQ(Get("nothing"), Value{Null{}});
    EXPECT_EQ(MemberOf(*root, "nothing").type, MemberType::String());
    // One string instance in two fields is one object, written once.
    EXPECT_EQ(Get("same"), Get("text"));
}

TEST_F(AllTypesFile, ReadsArraysOfEachKind) {
    const ArrayObject* numbers = graph.ArrayAt(Get("numbers"));
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->elementType, MemberType::Of(PrimitiveType::Int32));
    EXPECT_EQ(numbers->elements, (std::vector<Value>{std::int32_t{1}, std::int32_t{-2}, std::int32_t{3}}));

    const ArrayObject* words = graph.ArrayAt(Get("words"));
    ASSERT_NE(words, nullptr);
    // One string, 300 nulls and two more strings. A run of 300 is more than the one-byte count of
    // a type 13 record can hold, so the wider form gets read too.
    ASSERT_EQ(words->elements.size(), 303u);
    EXPECT_EQ(*graph.StringAt(words->elements[0]), "first");
    for (std::size_t i = 1; i < 301; ++i) ASSERT_EQ(words->elements[i], Value{Null{}}) << i;
    EXPECT_EQ(words->elements[301], Get("text"));
    EXPECT_EQ(*graph.StringAt(words->elements[302]), "last");

    const ArrayObject* bytes = graph.ArrayAt(Get("bytes"));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->elements,
              (std::vector<Value>{std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{254}, std::uint8_t{255}}));
    const ArrayObject* reals = graph.ArrayAt(Get("reals"));
    ASSERT_NE(reals, nullptr);
    // With no elements to look at, the element type can only come from the array's own record.
    EXPECT_TRUE(reals->elements.empty());
    EXPECT_EQ(reals->elementType, MemberType::Of(PrimitiveType::Double));
}

TEST_F(AllTypesFile, ReadsBoxedValuesInAnObjectArray) {
    const ArrayObject* boxes = graph.ArrayAt(Get("boxes"));
    ASSERT_NE(boxes, nullptr);
    ASSERT_EQ(boxes->elements.size(), 7u);
    // Boxed primitives come out as bare values, while the boxed struct and enumeration below are
    // objects that must be looked up in the graph.
    EXPECT_EQ(boxes->elements[0], Value{std::int32_t{42}});
    EXPECT_EQ(*graph.StringAt(boxes->elements[1]), "boxed");
    EXPECT_EQ(boxes->elements[2], Value{Null{}});
    EXPECT_EQ(boxes->elements[3], Value{Null{}});
    const ClassObject* point = graph.ClassAt(boxes->elements[4]);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->name, "Point");
    EXPECT_EQ(MemberOf(*point, "x").value, Value{std::int32_t{7}});
    EXPECT_EQ(MemberOf(*point, "y").value, Value{std::int16_t{-7}});
    EXPECT_EQ(EnumValue(graph, boxes->elements[5]), 200);
    EXPECT_EQ(boxes->elements[6], Value{2.5});
    EXPECT_EQ(Get("boxedInt"), Value{std::int32_t{99}});
}

TEST_F(AllTypesFile, ReadsStructsEnumsListsAndNestedObjects) {
    const ClassObject* point = graph.ClassAt(Get("point"));
    ASSERT_NE(point, nullptr);
    // The flag separates the struct from the child object further down, which is a class and must
    // have it false.
    EXPECT_TRUE(point->isValueType);
    EXPECT_EQ(MemberOf(*point, "x").value, Value{std::int32_t{-1}});
    EXPECT_EQ(EnumValue(graph, Get("small")), 1);

    const ClassObject* ints = graph.ClassAt(Get("ints"));
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(ListElementTypeName(ints->name), "System.Int32");
    // Goes through ListItems and not the raw _items array, which may have more slots than the list
    // has items.
    auto items = ListItems(graph, Get("ints"));
    ASSERT_TRUE(items.Ok()) << items.Error().message;
    EXPECT_EQ(std::vector<Value>(items.Value().begin(), items.Value().end()),
              (std::vector<Value>{std::int32_t{5}, std::int32_t{6}, std::int32_t{7}}));

    const ClassObject* child = graph.ClassAt(Get("child"));
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->isValueType);
    EXPECT_EQ(*graph.StringAt(MemberOf(*child, "text").value), "child");
    // The child shares the parent's array rather than holding a copy.
    EXPECT_EQ(MemberOf(*child, "numbers").value, Get("numbers"));
    EXPECT_EQ(MemberOf(*child, "child").value, Value{Null{}});
}

// Cutting a valid file anywhere must give an error that points inside what
// is left, never a crash or a success.
TEST(ReadTruncated, EveryPrefixOfEveryFixtureFails) {
    for (const char* name : FIXTURES) {
        std::vector<std::uint8_t> bytes = ReadTestFile(name);
        ASSERT_FALSE(bytes.empty()) << name;
        // The whole file must read first; otherwise a fixture that is broken anyway would pass,
        // since all its prefixes fail as well.
        ASSERT_TRUE(Read(bytes).Ok()) << name;
        // Runs from empty input to one byte short of the whole file.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            auto read = Read(std::span(bytes.data(), length));
            ASSERT_FALSE(read.Ok()) << name << " cut to " << length;
            ASSERT_TRUE(read.Error().offset.has_value()) << read.Error().message;
            // The offset may equal the length: that is where an error lies when the input simply
            // ends.
            ASSERT_LE(*read.Error().offset, length) << name << ": " << read.Error().message;
        }
    }
}

// Random damage to a valid file: whatever the reader makes of it, it must
// either refuse it or give a graph the writer can write and the reader read
// back the same.
TEST(ReadGarbled, RandomDamageIsRefusedOrReadsConsistently) {
    // The seed is fixed, and the values are reduced with % rather than a distribution, whose
    // results differ between standard libraries, so the same damage is done in every run.
    std::mt19937 random(20261217);
    for (const char* name : FIXTURES) {
        const std::vector<std::uint8_t> original = ReadTestFile(name);
        for (int round = 0; round < 400; ++round) {
            std::vector<std::uint8_t> bytes = original;
            int damage = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < damage; ++i) {
                // Taken from the current size, because an earlier erase in this round may have
                // shortened the data.
                std::size_t at = random() % bytes.size();
                switch (random() % 3) {
                    // One of three kinds of damage: overwrite a byte, flip one bit, or delete a
                    // byte, which shifts all that follows. Overwrites can hit the old value and
                    // flips can cancel out, so a successful read is no failure in itself.
                    case 0:
                        bytes[at] = static_cast<std::uint8_t>(random());
                        break;
                    case 1:
                        bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                        break;
                    default:
                        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                        break;
                }
            }
            auto read = Read(bytes);
            if (!read.Ok()) {
                ASSERT_FALSE(read.Error().message.empty());
                continue;
            }
            // Whatever the reader accepts the writer must accept too, so a rule enforced only on
            // the writing side shows up here.
            auto written = Write(read.Value());
            ASSERT_TRUE(written.Ok()) << name << ": " << written.Error().message;
            auto again = Read(written.Value());
            ASSERT_TRUE(again.Ok()) << name << ": " << again.Error().message;
            ASSERT_EQ(nrbf_test::GraphDifference(read.Value(), again.Value()), "") << name;
        }
    }
}

// One row of the table. The stream is built by a plain function pointer, so the lambdas in the
// rows cannot capture anything.
struct BadStream {
    const char* name;
    StreamBytes (*make)();
    const char* message;  // part of the error message
};

// A stream holding one `Holder` instance (system class, one member of
// `code`) and whatever `value` appends as the member's value.
StreamBytes OneMember(std::uint8_t code, std::initializer_list<std::uint8_t> extra, StreamBytes value) {
    StreamBytes s;
    s.Header().SystemClass1(1, "Holder", "m", code).Raw(extra);
    // The value's mark counts from its own first byte and is moved by what precedes it: after 40
    // bytes, a mark at 0 becomes 40. This has to happen before the insert, which changes the size.
    s.mark = value.mark ? std::optional(s.bytes.size() + *value.mark) : std::nullopt;
    s.bytes.insert(s.bytes.end(), value.bytes.begin(), value.bytes.end());
    return s;
}

// Mark stands just before the bytes the error must point at. Rows without one, such as "root never
// defined", have only their message checked.
const BadStream BAD_STREAMS[] = {
    {"empty input", [] { return StreamBytes().Mark(); }, "the input ends inside the stream header"},
    {"not a stream",
     [] {
         // The very first byte is already wrong, so the error belongs at byte 0.
         return StreamBytes().Mark().Raw({'P', 'K', 3, 4});
     },
     "not a binary-formatter stream"},
    {"format version 2.0", [] { return StreamBytes().U8(0).I32(1).I32(-1).Mark().I32(2).I32(0).End(); },
     "format version 2.0"},
    {"no root id", [] { return StreamBytes().U8(0).Mark().I32(0).I32(-1).I32(1).I32(0).End(); },
     "names no root object"},
    {"root never defined", [] { return StreamBytes().Header(5).String(1, "x").End(); }, "root object id 5"},
    {"unknown record type", [] { return StreamBytes().Header().Mark().U8(0x30); }, "unknown record type 48"},
    {"remoting call", [] { return StreamBytes().Header().Mark().U8(21); },
     "MethodCall record is not allowed"},
    {"reference at top level", [] { return StreamBytes().Header().Mark().Reference(1); },
     "MemberReference record is not allowed"},
    {"members without types", [] { return StreamBytes().Header().Mark().U8(2).I32(1).Str("C").I32(0).End(); },
     "not supported"},
    {"bytes after the end", [] { return StreamBytes().Header().String(1, "x").End().Mark().U8(0); },
     "1 bytes follow"},
    {"string longer than input",
     [] {
         // The prefix 0x10 promises 16 bytes and only two follow.
         return StreamBytes().Header().U8(6).I32(1).Mark().Raw({0x10, 'a', 'b'});
     },
     "longer than the rest of the input"},
    {"length prefix of six bytes",
     [] {
         // Each prefix byte carries seven bits, lowest first. Four bytes of 0xFF fill 28 bits;
         // 0x8F then sets bit 31, above the limit, and its top bit asks for a sixth byte.
         return StreamBytes().Header().U8(6).I32(1).Mark().Raw({0xFF, 0xFF, 0xFF, 0xFF, 0x8F});
     },
     "exceeds 2^31 - 1"},
    {"length prefix not shortest",
     [] {
         // 0x81 0x00 decodes to 1 + 0 * 128 = 1, and one byte does follow, so only the spelling is
         // wrong: 0x01 says the same in one byte.
         return StreamBytes().Header().U8(6).I32(1).Mark().Raw({0x81, 0x00, 'a'}).End();
     },
     "shortest form"},
    {"overlong UTF-8", [] { return StreamBytes().Header().U8(6).I32(1).Mark().Str("\xC0\x80").End(); },
     "not valid UTF-8"},
    {"UTF-8 surrogate", [] { return StreamBytes().Header().U8(6).I32(1).Mark().Str("\xED\xA0\x80").End(); },
     "not valid UTF-8"},
    {"cut UTF-8 sequence", [] { return StreamBytes().Header().U8(6).I32(1).Mark().Str("ab\xE2\x82").End(); },
     "not valid UTF-8"},
    {"object id 0", [] { return StreamBytes().Header().Mark().String(0, "x").End(); }, "object id 0"},
    {"object id twice", [] { return StreamBytes().Header().String(1, "x").Mark().String(1, "y").End(); },
     "object id 1 defined twice"},
    {"library id twice",
     [] { return StreamBytes().Header().Library(2, "a").U8(12).Mark().I32(2).Str("b").String(1, "x").End(); },
     "library id 2 defined twice"},
    {"class of an unknown library",
     [] { return StreamBytes().Header().U8(5).I32(1).Str("C").I32(0).Mark().I32(7).End(); },
     "library id 7 is not defined"},
    {"member count beyond input",
     [] { return StreamBytes().Header().U8(4).I32(1).Str("C").Mark().I32(0x7FFFFFFF); },
     "member count 2147483647"},
    {"negative member count", [] { return StreamBytes().Header().U8(4).I32(1).Str("C").Mark().I32(-1); },
     "negative member count"},
    {"member named twice",
     [] {
         // The bytes after the names are complete type information for two Int32 members, which
         // leaves the repeated name as the only mistake. The mark is on the second "a", not on the
         // class.
         return StreamBytes().Header().U8(4).I32(1).Str("C").I32(2).Str("a").Mark().Str("a").Raw(
             {0, 0, 8, 8});
     },
     "member \"a\" appears twice"},
    {"empty class name", [] { return StreamBytes().Header().U8(4).I32(1).Mark().Str("").I32(0).End(); },
     "class name is empty"},
    {"unknown member type code",
     [] { return StreamBytes().Header().U8(4).I32(1).Str("C").I32(1).Str("a").Mark().U8(9); },
     "unknown member type code 9"},
    {"primitive type 4", [] { return OneMember(0, {}, StreamBytes()).Mark().U8(4); }, "primitive type 4"},
    {"string as a primitive type", [] { return OneMember(0, {}, StreamBytes()).Mark().U8(18); },
     "primitive type 18"},
    {"ClassWithId without layout", [] { return StreamBytes().Header().U8(1).I32(1).Mark().I32(9).End(); },
     "object id 9, which has no class layout"},
    {"Boolean byte 2", [] { return OneMember(0, {1}, StreamBytes().Mark().U8(2).End()); }, "Boolean byte 2"},
    {"Char that is no UTF-8", [] { return OneMember(0, {3}, StreamBytes().Mark().U8(0xFF).End()); },
     "Char is not"},
    {"Char beyond the basic plane",
     [] {
         // These four bytes are valid UTF-8 for U+1F600, but that needs two UTF-16 units and a
         // Char holds one.
         return OneMember(0, {3}, StreamBytes().Mark().Raw({0xF0, 0x9F, 0x98, 0x80}).End());
     },
     "Char is not"},
    {"Decimal with an exponent", [] { return OneMember(0, {5}, StreamBytes().Mark().Str("1e5").End()); },
     "is not a decimal"},
    {"DateTime after year 9999",
     [] { return OneMember(0, {13}, StreamBytes().Mark().U64(3155378976000000000ULL).End()); },
     "beyond year 9999"},
    {"reference never defined", [] { return OneMember(1, {}, StreamBytes().Mark().Reference(7).End()); },
     "object id 7, which the stream never defines"},
    {"string member referring to a class",
     [] {
         // Object 2 is defined only after the reference to it, so the mismatch cannot be known
         // when the reference is read. The error must still point back at the reference, not at
         // the class.
         return OneMember(1, {}, StreamBytes().Mark().Reference(2))
             .SystemClass1(2, "Other", "x", 0)
             .U8(8)
             .I32(0)
             .End();
     },
     "an instance of Other where string is declared"},
    {"string member holding an array",
     [] { return OneMember(1, {}, StreamBytes().Mark().U8(17).I32(2).I32(0).End()); },
     "an array of string where string is declared"},
    {"Int32[] member holding a Byte[]",
     [] { return OneMember(7, {8}, StreamBytes().Mark().U8(15).I32(2).I32(1).U8(2).U8(0).End()); },
     "an array of Byte where Int32[] is declared"},
    {"boxed primitive in a string member",
     [] { return OneMember(1, {}, StreamBytes().Mark().U8(8).U8(8).I32(5).End()); },
     "a boxed primitive where string is declared"},
    {"null run outside an array", [] { return OneMember(2, {}, StreamBytes().Mark().U8(13).U8(2).End()); },
     "outside an array"},
    {"null run of zero", [] { return StreamBytes().Header().U8(16).I32(1).I32(2).Mark().U8(13).U8(0).End(); },
     "a run of 0 nulls"},
    {"null run past the array's end",
     [] { return StreamBytes().Header().U8(16).I32(1).I32(2).Mark().U8(13).U8(3).End(); },
     "a run of 3 nulls overruns"},
    {"nulls beyond what the input can justify",
     [] { return StreamBytes().Header().U8(16).I32(1).I32(0x7FFFFFFF).Mark().U8(14).I32(0x7FFFFFFF).End(); },
     "more data than its size can hold"},
    {"primitive array longer than the input",
     [] { return StreamBytes().Header().U8(15).I32(1).I32(0x10000000).U8(8).Mark().I32(1); },
     "longer than the rest of the input"},
    {"negative array length", [] { return StreamBytes().Header().U8(17).I32(1).Mark().I32(-1); },
     "negative array length"},
    {"rectangular array",
     [] { return StreamBytes().Header().U8(7).I32(1).Mark().U8(2).I32(2).I32(1).I32(1).U8(2); },
     "array shape 2"},
    {"two-dimensional array",
     [] { return StreamBytes().Header().U8(7).I32(1).U8(0).Mark().I32(2).I32(1).I32(1).U8(2); },
     "array rank 2"},
    {"object referring to itself",
     [] { return StreamBytes().Header().Mark().SystemClass1(1, "Node", "next", 2).Reference(1).End(); },
     "object id 1 is part of a reference cycle"},
    {"two objects referring to each other",
     [] {
         // Object 1 refers ahead to 3, and 3, a type 1 record that borrows the layout of object 1,
         // refers back to 1. The error is expected at the record of object 1, where the cycle
         // starts.
         return StreamBytes()
             .Header()
             .Mark()
             .SystemClass1(1, "Node", "next", 2)
             .Reference(3)
             .U8(1)
             .I32(3)
             .I32(1)
             .Reference(1)
             .End();
     },
     "part of a reference cycle"},
};

class ReadBadStream : public ::testing::TestWithParam<BadStream> {};

TEST_P(ReadBadStream, FailsWithAClearError) {
    StreamBytes stream = GetParam().make();
    auto read = Read(stream.bytes);
    ASSERT_FALSE(read.Ok());
    EXPECT_NE(read.Error().message.find(GetParam().message), std::string::npos) << read.Error().message;
    // An unmarked stream leaves the offset unchecked.
    if (stream.mark) {
        EXPECT_EQ(read.Error().offset, stream.mark) << read.Error().message;
        // The offset is given twice, as a field and as the start of the message, and the two must
        // agree.
        EXPECT_TRUE(read.Error().message.starts_with("at byte " + std::to_string(*stream.mark) + ": "))
            << read.Error().message;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadBadStream, ::testing::ValuesIn(BAD_STREAMS), [](const auto& info) {
    std::string name;
    // GoogleTest allows only letters, digits and underscores in these names, so "UTF-8 surrogate"
    // becomes UTF_8_surrogate. Row names must stay distinct after this replacement. The cast is
    // needed because isalnum is undefined for negative char values.
    for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// Value types nested inline without end: the reader must stop at its depth
// limit rather than run out of stack.
TEST(ReadLimits, DeeplyNestedInlineObjectsAreRefused) {
    StreamBytes s;
    s.Header();
    // Defines class Box with one member, inner, declared as an object. Its value is whatever
    // record comes next, so every record added by the loop sits inside the one before.
    s.U8(4).I32(-1).Str("Box").I32(1).Str("inner").U8(2);
    // Adds 9998 levels, far beyond the limit of 64. The stream has no end record, so a reader that
    // missed the limit would fail with a different message.
    for (int i = 2; i < 10000; ++i) s.U8(1).I32(-i).I32(-1);
    auto read = Read(s.bytes);
    ASSERT_FALSE(read.Ok());
    EXPECT_NE(read.Error().message.find("nested deeper than 64"), std::string::npos) << read.Error().message;
}

// A long chain of references is legal and must not recurse per link.
TEST(ReadLimits, LongReferenceChainsRead) {
    constexpr int LINKS = 200000;
    StreamBytes s;
    s.Header();
    // The first node carries the full layout; the later ones are type 1 records that name object 1
    // and add only their own id and value.
    s.SystemClass1(1, "Node", "next", 2).Reference(2);
    // Each node refers to the next, which is not yet defined at that point, so the references can
    // be resolved only later.
    for (int i = 2; i < LINKS; ++i) s.U8(1).I32(i).I32(1).Reference(i + 1);
    // The last node holds a null, which ends the chain without a cycle.
    s.U8(1).I32(LINKS).I32(1).U8(10).End();
    auto read = Read(s.bytes);
    ASSERT_TRUE(read.Ok()) << read.Error().message;
    // Ids run from 1 to LINKS, one object each, so an exact count shows that none was dropped or
    // doubled.
    EXPECT_EQ(read.Value().ObjectCount(), static_cast<std::size_t>(LINKS));
}

TEST(ReadLibraries, AnyLibraryNameReads) {
    // The same class under two different library names reads the same but
    // for the name kept.
    auto make = [](std::string_view library) {
        // The class record names its library by id, so the I32(2) after the member types must
        // match the id given to Library. The 42 behind it is the value of v.
        return StreamBytes()
            .Header()
            .Library(2, library)
            .U8(5)
            .I32(1)
            .Str("C")
            .I32(1)
            .Str("v")
            .U8(0)
            .U8(8)
            .I32(2)
            .I32(42)
            .End();
    };
    auto a = Read(make("Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null").bytes);
    auto b = Read(make("other").bytes);
    ASSERT_TRUE(a.Ok() && b.Ok());
    // Both references point into the graphs held by a and b, which therefore have to stay alive
    // until the last check.
    const auto& ca = std::get<ClassObject>(a.Value().Get(*a.Value().Root()));
    const auto& cb = std::get<ClassObject>(b.Value().Get(*b.Value().Root()));
    EXPECT_EQ(ca.library, "Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_EQ(cb.library, "other");
    EXPECT_EQ(ca.members[0].value, cb.members[0].value);
}

}  // namespace
