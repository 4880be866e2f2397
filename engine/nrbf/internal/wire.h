#pragma once

// What the reader and the writer must agree on beyond the public model: record
// numbers, limits, and the checks a primitive value must pass on both sides so
// that we never write what we would refuse to read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/nrbf/graph.h"
#include "engine/nrbf/result.h"
#include "engine/nrbf/utf8.h"

namespace engine::nrbf::internal {

enum class RecordType : std::uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

enum class BinaryArrayType : std::uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

/// Objects nested inline (structs inside structs) deeper than this are refused;
/// it bounds the reader's and the writer's recursion.
inline constexpr int MAX_INLINE_DEPTH = 64;

/// Largest tick count a DateTime may hold (9999-12-31T23:59:59.9999999).
inline constexpr std::uint64_t MAX_DATE_TIME_TICKS = 3155378975999999999ULL;
inline constexpr std::uint64_t DATE_TIME_TICKS_MASK = 0x3FFFFFFFFFFFFFFFULL;

/// Whether `byte` names one of the primitive types a member may have.
bool IsPrimitiveType(std::uint8_t byte);
/// Fewest bytes one value of `type` takes in the stream.
std::size_t MinimumSize(PrimitiveType type);
/// Whether `text` is how the runtime writes a decimal.
bool IsValidDecimalText(std::string_view text);
/// A reason `value` cannot stand in a stream, or nothing when it can.
std::optional<std::string> CheckPrimitive(const Value& value);
/// Name of a record type for messages.
std::string RecordName(std::uint8_t type);
/// A declared type as a reader of C# would write it: "Int32", "string[]",
/// "AppDataLevel".
std::string Describe(const MemberType& type);
/// Why `object` cannot be the value of something declared `declared`, or
/// nothing when it can. Subclasses are not checked: a class-typed member may
/// hold any class instance, as the runtime allows.
std::optional<std::string> Mismatch(const MemberType& declared, const Object& object);

/// The index of an object that lies on a reference cycle, or nothing when the
/// graph has none. Every reference in `graph` must be valid.
std::optional<std::uint32_t> FindCycle(const Graph& graph);

}  // namespace engine::nrbf::internal
