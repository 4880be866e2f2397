#pragma once

// The shapes the runtime gives a few of its own types inside a stream, so that
// callers can build and read them without knowing their members: enumerations
// (a value type with one member `value__`) and `List<T>` (the object with
// `_items`, `_size` and `_version`, and its item array).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nrbf/graph.h"
#include "engine/nrbf/result.h"

namespace engine::nrbf {

/// The system library's full name, as the runtime records it in type names.
inline constexpr std::string_view SYSTEM_LIBRARY =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

/// The member type of an enumeration field of `typeName`, defined in `library`.
MemberType EnumType(std::string typeName, std::string library);
/// Adds a boxed value of an enumeration whose underlying type is `int`.
ObjectRef AddEnum(Graph& graph, std::string typeName, std::string library, std::int32_t value);
/// The value of an enumeration object, whatever its underlying integer type;
/// nothing when `value` does not refer to one.
std::optional<std::int64_t> EnumValue(const Graph& graph, const Value& value);

/// The full type name of `List<T>` for an element type that is a primitive,
/// `string`, `object`, or a class (system or not).
std::string ListTypeName(const MemberType& element);
/// The member type of a `List<T>` field.
MemberType ListType(const MemberType& element);
/// Adds a `List<T>` holding `items` (each of the element type) and its item
/// array, sized to the items.
ObjectRef AddList(Graph& graph, const MemberType& element, std::vector<Value> items);
/// Adds a `List<T>` over an item array already in the graph, of which the
/// first `size` elements are the items; its change counter is `version`, or
/// `size` (a list filled by adding each item) when not given. The runtime's
/// lists that never held an item all share one empty array of their element
/// type; this is how to write them alike.
ObjectRef AddList(Graph& graph, const MemberType& element, ObjectRef items, std::int32_t size,
                  std::optional<std::int32_t> version = std::nullopt);
/// The element type name of a `List<T>` type name, without its library:
/// "AppDataLevel" for "System.Collections.Generic.List`1[[AppDataLevel, lib]]";
/// nothing for other names.
std::optional<std::string_view> ListElementTypeName(std::string_view listTypeName);
/// The live items of the list `value` refers to: the first `_size` elements
/// of `_items`. Valid until the graph changes.
Result<std::span<const Value>> ListItems(const Graph& graph, const Value& value);

}  // namespace engine::nrbf
