/*
 * Tests the helpers that recognise lists and enumerations of the .NET runtime among the plain
 * objects of a graph. List type names are parsed from a table of good and malformed spellings, and
 * also built and parsed back. List contents are read from graphs made by ListWithSize, where the
 * claimed size and the real array length are set apart so that they can disagree.
 */
#include "engine/nrbf/dotnet.h"

#include <gtest/gtest.h>

namespace {

using namespace engine::nrbf;

// A type name and the element type it should yield, or nullopt where the name must not be taken
// for a list.
struct ListNameCase {
    const char* typeName;
    std::optional<std::string_view> element;
};

// The element ends at the first comma outside nested brackets, which drops the library. The last
// five rows are refusals: two arguments, an empty argument, a missing bracket, surplus brackets
// and no generic type.
const ListNameCase LIST_NAMES[] = {
    {"System.Collections.Generic.List`1[[AppDataLevel, Game, Version=0.0.0.0, Culture=neutral, "
     "PublicKeyToken=null]]",
     "AppDataLevel"},
    {"System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0]]", "System.String"},
    {"System.Collections.Generic.List`1[[Name.Space.Thing]]", "Name.Space.Thing"},
    // A generic argument that is itself generic keeps its own commas.
    {"System.Collections.Generic.List`1[[System.Collections.Generic.List`1[[System.Int32, mscorlib]], "
     "mscorlib]]",
     "System.Collections.Generic.List`1[[System.Int32, mscorlib]]"},
    {"System.Collections.Generic.Dictionary`2[[A],[B]]", std::nullopt},
    {"System.Collections.Generic.List`1[[]]", std::nullopt},
    {"System.Collections.Generic.List`1[[A, lib]", std::nullopt},
    {"System.Collections.Generic.List`1[[A]]]]", std::nullopt},
    {"AppData", std::nullopt},
};

TEST(ListElementTypeName, ReadsTheGenericArgument) {
    for (const ListNameCase& c : LIST_NAMES)
        EXPECT_EQ(ListElementTypeName(c.typeName), c.element) << c.typeName;
}

TEST(ListTypeName, NamesTheElementWithItsLibrary) {
    EXPECT_EQ(ListTypeName(MemberType::String()),
              "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
              "PublicKeyToken=b77a5c561934e089]]");
    // Building and parsing back gives the bare element name; the library "Game" is written into
    // the list's name but is not part of the element.
    EXPECT_EQ(ListElementTypeName(ListTypeName(MemberType::Class("Level", "Game"))), "Level");
    EXPECT_EQ(ListElementTypeName(ListTypeName(MemberType::Of(PrimitiveType::Int64))), "System.Int64");
}

// A list whose item array has spare room, as the runtime's lists do.
Graph ListWithSize(Value size, std::size_t slots) {
    Graph graph;
    std::vector<Value> items(slots, Null{});
    for (std::size_t i = 0; i < slots; ++i) items[i] = graph.AddString("item" + std::to_string(i));
    ObjectRef array = graph.AddArray(ArrayObject{MemberType::String(), std::move(items)});
    ClassObject list;
    list.name = ListTypeName(MemberType::String());
    // The size is stored as given, with Int32 as the declared type even if the value is of another
    // kind, so tests can build lists that contradict themselves.
    list.Add("_items", MemberType::StringArray(), array)
        .Add("_size", MemberType::Of(PrimitiveType::Int32), size);
    graph.SetRoot(graph.AddClass(std::move(list)));
    return graph;
}

TEST(ListItems, GivesOnlyTheLiveItems) {
    // The two spare slots hold strings, not nulls, so the count can only come out as 2 if it is
    // taken from _size.
    Graph graph = ListWithSize(std::int32_t{2}, 4);
    auto items = ListItems(graph, *graph.Root());
    ASSERT_TRUE(items.Ok()) << items.Error().message;
    ASSERT_EQ(items.Value().size(), 2u);
    EXPECT_EQ(*graph.StringAt(items.Value()[1]), "item1");
}

TEST(ListItems, RefusesASizeThatDoesNotFit) {
    // 5 exceeds the 4 slots and -1 is negative; the Int64 1 would fit by number but is of the
    // wrong kind.
    for (Value size : {Value{std::int32_t{5}}, Value{std::int32_t{-1}}, Value{std::int64_t{1}}}) {
        Graph graph = ListWithSize(size, 4);
        auto items = ListItems(graph, *graph.Root());
        EXPECT_FALSE(items.Ok());
    }
    // This list is consistent, 0 of 0, so the refusal below is due to the Null passed in its
    // place.
    Graph graph = ListWithSize(std::int32_t{0}, 0);
    EXPECT_FALSE(ListItems(graph, Null{}).Ok());
}

TEST(EnumValue, ReadsOnlyEnumerationShapedObjects) {
    Graph graph;
    ObjectRef colour = AddEnum(graph, "Colour", "Game", -5);
    EXPECT_EQ(EnumValue(graph, colour), -5);
    ClassObject notEnum;
    notEnum.name = "Pair";
    // A value__ member is not enough: the second member makes this an ordinary class. The string
    // "5" below is likewise refused, not parsed.
    notEnum.Add("value__", MemberType::Of(PrimitiveType::Int32), std::int32_t{1});
    notEnum.Add("other", MemberType::Of(PrimitiveType::Int32), std::int32_t{2});
    EXPECT_EQ(EnumValue(graph, graph.AddClass(std::move(notEnum))), std::nullopt);
    EXPECT_EQ(EnumValue(graph, graph.AddString("5")), std::nullopt);
}

}  // namespace
