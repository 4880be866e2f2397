/*
 * Builds object graphs, writes them with Write, reads the bytes back with Read and compares the
 * two graphs with GraphDifference, which returns an empty string when they match. Stored files
 * take a second path: they are read, written again and compared byte for byte. Graphs the writer
 * must refuse are checked by a piece of the error text. A graph is assembled bottom up, since
 * adding an object returns the reference its owner needs, and SetRoot must name an object before
 * the graph can be written.
 */
#include "engine/nrbf/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/nrbf/dotnet.h"
#include "engine/nrbf/reader.h"
#include "tests/engine/nrbf/graph_compare.h"
#include "tests/engine/nrbf/stream_bytes.h"

namespace {

using namespace engine::nrbf;
using nrbf_test::GraphDifference;
using nrbf_test::ReadTestFile;

constexpr const char* LIBRARY = "Tests, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";

// Uses EXPECT rather than ASSERT because a function that returns a value cannot use gtest's fatal
// checks. After a failed write or read it hands back an empty graph, so the caller carries on with
// a failure already recorded.
Graph RoundTrip(const Graph& graph) {
    auto bytes = Write(graph);
    EXPECT_TRUE(bytes.Ok()) << bytes.Error().message;
    if (!bytes.Ok()) return {};
    auto read = Read(bytes.Value());
    EXPECT_TRUE(read.Ok()) << read.Error().message;
    return read.Ok() ? std::move(read).Value() : Graph{};
}

// What we write for the runtime's own file must not change unnoticed: the
// committed bytes were checked by reading them with the runtime's formatter.
TEST(WriteGolden, RewritingTheRuntimesFileGivesTheCommittedBytes) {
    auto reference = Read(ReadTestFile("nrbf/all_types.bin"));
    ASSERT_TRUE(reference.Ok()) << reference.Error().message;
    auto bytes = Write(reference.Value());
    ASSERT_TRUE(bytes.Ok()) << bytes.Error().message;
    // In update mode the file is rewritten before the comparison below reads it, so that
    // comparison then checks little more than that the bytes reached the disk.
    if (nrbf_test::UpdatingGolden()) nrbf_test::WriteTestFile("nrbf/ours_all_types.bin", bytes.Value());
    EXPECT_EQ(bytes.Value(), ReadTestFile("nrbf/ours_all_types.bin"));
    // Equal bytes only show that the output has not changed. Reading them again shows that they
    // still describe the graph they were made from.
    auto again = Read(bytes.Value());
    ASSERT_TRUE(again.Ok()) << again.Error().message;
    EXPECT_EQ(GraphDifference(reference.Value(), again.Value()), "");
}

// The runtime's files, read and written again, come back byte for byte: the same records, the
// same null runs, the same layouts and the object ids the runtime's formatter gives (it uses up
// an id whenever a value refers to an object seen before that is not the one the previous value
// referred to).
TEST(WriteReference, RewritingEachOfTheRuntimesFilesGivesItsBytes) {
    // Each name is a file under nrbf/ without its .bin ending. Adding a file to this list demands
    // exact bytes from the writer, not just an equal graph.
    for (const char* name : {"all_types", "fresh", "progress", "null_lists", "older_version", "wrong_root",
                             "levels_10", "levels_60", "levels_500", "shapes"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> theirs = ReadTestFile(std::string("nrbf/") + name + ".bin");
        auto graph = Read(theirs);
        ASSERT_TRUE(graph.Ok()) << graph.Error().message;
        auto ours = Write(graph.Value());
        ASSERT_TRUE(ours.Ok()) << ours.Error().message;
        // Compared inside EXPECT_TRUE so that a failure prints the first differing offset instead
        // of dumping two whole byte vectors.
        EXPECT_TRUE(ours.Value() == theirs) << nrbf_test::FirstDifference(ours.Value(), theirs);
    }
}

// The alternative held by value has to fit type: an Int32 member holding a bool, for instance, is
// refused by the writer, as the table of bad graphs further down expects.
struct PrimitiveCase {
    const char* name;
    PrimitiveType type;
    Value value;
};

// The values sit on encoding edges. In UTF-8, U+007F is the last one-byte char, U+0080 to U+07FF
// take two bytes and U+0800 starts the three-byte ones. Integers such as 0x8001 have the top bit
// set and differing bytes, so a lost sign or a swapped byte order changes them. The DateTime keeps
// its kind in the top two bits, above the ticks.
const PrimitiveCase PRIMITIVES[] = {
    {"false", PrimitiveType::Boolean, false},
    {"true", PrimitiveType::Boolean, true},
    {"byte", PrimitiveType::Byte, std::uint8_t{0xFF}},
    {"sbyte", PrimitiveType::SByte, std::int8_t{-1}},
    {"ascii char", PrimitiveType::Char, Char{u'\x7F'}},
    {"two-byte char", PrimitiveType::Char, Char{u'\x80'}},
    {"last two-byte char", PrimitiveType::Char, Char{u'\u07FF'}},
    {"three-byte char", PrimitiveType::Char, Char{u'\u0800'}},
    {"last char", PrimitiveType::Char, Char{u'\uFFFF'}},
    {"decimal", PrimitiveType::Decimal, Decimal{"-79228162514264337593543950335"}},
    {"small decimal", PrimitiveType::Decimal, Decimal{"0.0000000000000000000000000001"}},
    {"negative zero", PrimitiveType::Double, -0.0},
    {"NaN", PrimitiveType::Double, std::numeric_limits<double>::quiet_NaN()},
    {"infinity", PrimitiveType::Single, std::numeric_limits<float>::infinity()},
    {"int16", PrimitiveType::Int16, std::int16_t{-2}},
    {"uint16", PrimitiveType::UInt16, std::uint16_t{0x8001}},
    {"int32", PrimitiveType::Int32, std::int32_t{-123456789}},
    {"uint32", PrimitiveType::UInt32, std::uint32_t{0x80000001u}},
    {"int64", PrimitiveType::Int64, std::int64_t{INT64_MIN + 1}},
    {"uint64", PrimitiveType::UInt64, std::uint64_t{0x8000000000000001ULL}},
    {"timespan", PrimitiveType::TimeSpan, TimeSpan{INT64_MIN}},
    {"latest local datetime", PrimitiveType::DateTime, DateTime{3155378975999999999ULL | (2ULL << 62)}},
};

// Each primitive as a typed member and boxed in an object array comes back
// bit for bit.
TEST(WriteRoundTrip, EveryPrimitiveAsMemberAndBoxed) {
    for (const PrimitiveCase& c : PRIMITIVES) {
        Graph graph;
        // The value stands on both sides of a null, so a reader that miscounts the null loses its
        // place before the second copy.
        ObjectRef boxes = graph.AddArray(ArrayObject{MemberType::Object(), {c.value, Null{}, c.value}});
        ClassObject holder;
        holder.name = "Holder";
        holder.library = LIBRARY;
        // The same value goes out with its type declared by the member, and below as a boxed
        // object, where the type has to travel with the value.
        holder.Add("typed", MemberType::Of(c.type), c.value);
        holder.Add("boxed", MemberType::Object(), c.value);
        holder.Add("boxes", MemberType::ObjectArray(), boxes);
        graph.SetRoot(graph.AddClass(std::move(holder)));
        Graph back = RoundTrip(graph);
        EXPECT_EQ(GraphDifference(graph, back), "") << c.name;
    }
}

TEST(WriteRoundTrip, NullRunsOfEveryEncodedLength) {
    // The format has a record for one null, one with a one-byte count and one with a four-byte
    // count. The lengths 1, 2, 255 and 256 lie on both sides of each switch, and 300 is well
    // inside the last form.
    for (std::size_t run : {1u, 2u, 255u, 256u, 300u}) {
        Graph graph;
        std::vector<Value> words;
        words.emplace_back(graph.AddString("before"));
        // One word is already there, so growing to 1 + run adds exactly run nulls. With run = 300
        // the list grows from 1 to 301, then 302 with the second word, and ends at 602.
        words.resize(1 + run, Null{});
        words.emplace_back(graph.AddString("after"));
        words.resize(words.size() + run, Null{});  // and a run at the very end
        graph.SetRoot(graph.AddArray(ArrayObject{MemberType::String(), std::move(words)}));
        Graph back = RoundTrip(graph);
        EXPECT_EQ(GraphDifference(graph, back), "") << run << " nulls";
    }
}

// What is shared stays shared, what is a value type is copied: the reader
// must see the same graph as the one written.
TEST(WriteRoundTrip, SharingAndValueTypes) {
    Graph graph;
    ObjectRef text = graph.AddString("shared");
    ObjectRef numbers = graph.AddArray(ArrayObject{MemberType::Of(PrimitiveType::Int32), {std::int32_t{1}}});
    ObjectRef first = AddEnum(graph, "Colour", LIBRARY, 2);
    ObjectRef second = AddEnum(graph, "Colour", LIBRARY, 3);
    ClassObject child;
    child.name = "Child";
    child.library = LIBRARY;
    child.Add("text", MemberType::String(), text)
        .Add("numbers", MemberType::PrimitiveArray(PrimitiveType::Int32), numbers);
    ObjectRef childRef = graph.AddClass(std::move(child));
    ClassObject root;
    root.name = "Root";
    root.library = LIBRARY;
    root.Add("text", MemberType::String(), text)
        .Add("again", MemberType::String(), text)
        .Add("numbers", MemberType::PrimitiveArray(PrimitiveType::Int32), numbers)
        .Add("child", MemberType::Class("Child", LIBRARY), childRef)
        .Add("sameChild", MemberType::Class("Child", LIBRARY), childRef)
        .Add("colour", EnumType("Colour", LIBRARY), first)
        .Add("otherColour", EnumType("Colour", LIBRARY), second)
        .Add("colours", ListType(EnumType("Colour", LIBRARY)),
             AddList(graph, EnumType("Colour", LIBRARY), {first, second}))
        .Add("nothing", MemberType::Class("Child", LIBRARY), Null{});
    graph.SetRoot(graph.AddClass(std::move(root)));

    Graph back = RoundTrip(graph);
    const auto& read = std::get<ClassObject>(back.Get(*back.Root()));
    // Members that refer to objects hold references, so equal values here mean one and the same
    // object, not two with equal text.
    EXPECT_EQ(read.Find("text")->value, read.Find("again")->value);
    EXPECT_EQ(read.Find("child")->value, read.Find("sameChild")->value);
    EXPECT_EQ(EnumValue(back, read.Find("otherColour")->value), 3);
    // The enum object used twice in the source comes back as two copies,
    // which is what the runtime makes of a value type.
    auto colours = ListItems(back, read.Find("colours")->value);
    ASSERT_TRUE(colours.Ok());
    EXPECT_NE(colours.Value()[0], read.Find("colour")->value);
    EXPECT_EQ(EnumValue(back, colours.Value()[0]), 2);
}

// The graph is made by a function, not stored, so it is built inside the running test. The message
// is a fragment to be found in the error, not the whole text.
struct BadGraph {
    const char* name;
    Graph (*make)();
    const char* message;
};

Graph WithMember(MemberType type, Value value) {
    Graph graph;
    ClassObject holder;
    holder.name = "Holder";
    holder.Add("m", std::move(type), std::move(value));
    graph.SetRoot(graph.AddClass(std::move(holder)));
    return graph;
}

const BadGraph BAD_GRAPHS[] = {
    {"no root", [] { return Graph(); }, "no root"},
    {"root from elsewhere",
     [] {
         Graph g;
         g.SetRoot(ObjectRef{3});
         return g;
     },
     "not an object of this graph"},
    {"dangling reference", [] { return WithMember(MemberType::Object(), ObjectRef{9}); }, "does not hold"},
    {"primitive of the wrong type", [] { return WithMember(MemberType::Of(PrimitiveType::Int32), true); },
     "does not match the declared type Int32"},
    {"primitive in a string member", [] { return WithMember(MemberType::String(), std::int32_t{1}); },
     "a primitive where string is declared"},
    {"array in a string member",
     [] {
         // The array has to belong to the same graph as its holder, which does not exist until
         // WithMember returns. So the member starts as null and is patched afterwards.
         Graph g = WithMember(MemberType::String(), Null{});
         ObjectRef array = g.AddArray(ArrayObject{MemberType::String(), {}});
         std::get<ClassObject>(g.Get(*g.Root())).members[0].value = array;
         return g;
     },
     "an array of string where string is declared"},
    {"broken UTF-8",
     [] {
         // The byte 0xFF cannot occur anywhere in valid UTF-8.
         Graph g = WithMember(MemberType::String(), Null{});
         ObjectRef text = g.AddString("\xFF");
         std::get<ClassObject>(g.Get(*g.Root())).members[0].value = text;
         return g;
     },
     "not valid UTF-8"},
    {"lone surrogate char", [] { return WithMember(MemberType::Of(PrimitiveType::Char), Char{0xD800}); },
     "lone surrogate"},
    {"decimal text", [] { return WithMember(MemberType::Of(PrimitiveType::Decimal), Decimal{"1,5"}); },
     "is not a decimal"},
    {"class without library", [] { return WithMember(MemberType::Class("X", ""), Null{}); },
     "needs its library"},
    {"cycle",
     [] {
         // The root's own reference is known only once it has been added, so the loop is closed by
         // patching its member afterwards.
         Graph g = WithMember(MemberType::Object(), Null{});
         std::get<ClassObject>(g.Get(*g.Root())).members[0].value = *g.Root();
         return g;
     },
     "reference cycle"},
};

class WriteBadGraph : public ::testing::TestWithParam<BadGraph> {};

TEST_P(WriteBadGraph, IsRefused) {
    Graph graph = GetParam().make();
    auto bytes = Write(graph);
    ASSERT_FALSE(bytes.Ok());
    EXPECT_NE(bytes.Error().message.find(GetParam().message), std::string::npos) << bytes.Error().message;
}

INSTANTIATE_TEST_SUITE_P(Table, WriteBadGraph, ::testing::ValuesIn(BAD_GRAPHS), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores: "broken UTF-8" becomes
    // "broken_UTF_8". The cast matters because isalnum is undefined for negative char values.
    // Names that differ only in punctuation would collide here.
    for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
