#pragma once

// The format's numbers as the record's own reader and writer spell them: plain
// bytes for switch labels and byte comparisons, each taken from the engine's
// format code so the two can never disagree with it.

#include <cstdint>

#include "engine/nrbf/graph.h"
#include "engine/nrbf/internal/wire.h"

namespace game::wire {

namespace codes {
template <typename E>
constexpr std::uint8_t Byte(E e) {
    return static_cast<std::uint8_t>(e);
}
using RT = engine::nrbf::internal::RecordType;
using Kind = engine::nrbf::TypeKind;
using Primitive = engine::nrbf::PrimitiveType;
}  // namespace codes

// Record numbers.
inline constexpr std::uint8_t HEADER = codes::Byte(codes::RT::SerializedStreamHeader);
inline constexpr std::uint8_t CLASS_WITH_ID = codes::Byte(codes::RT::ClassWithId);
inline constexpr std::uint8_t SYSTEM_CLASS_WITH_MEMBERS_AND_TYPES = codes::Byte(codes::RT::SystemClassWithMembersAndTypes);
inline constexpr std::uint8_t CLASS_WITH_MEMBERS_AND_TYPES = codes::Byte(codes::RT::ClassWithMembersAndTypes);
inline constexpr std::uint8_t OBJECT_STRING = codes::Byte(codes::RT::BinaryObjectString);
inline constexpr std::uint8_t BINARY_ARRAY = codes::Byte(codes::RT::BinaryArray);
inline constexpr std::uint8_t MEMBER_REFERENCE = codes::Byte(codes::RT::MemberReference);
inline constexpr std::uint8_t OBJECT_NULL = codes::Byte(codes::RT::ObjectNull);
inline constexpr std::uint8_t MESSAGE_END = codes::Byte(codes::RT::MessageEnd);
inline constexpr std::uint8_t LIBRARY = codes::Byte(codes::RT::BinaryLibrary);
inline constexpr std::uint8_t NULL_RUN_256 = codes::Byte(codes::RT::ObjectNullMultiple256);
inline constexpr std::uint8_t NULL_RUN = codes::Byte(codes::RT::ObjectNullMultiple);
inline constexpr std::uint8_t ARRAY_SINGLE_STRING = codes::Byte(codes::RT::ArraySingleString);

// Member type codes.
inline constexpr std::uint8_t PRIMITIVE = codes::Byte(codes::Kind::Primitive);
inline constexpr std::uint8_t STRING = codes::Byte(codes::Kind::String);
inline constexpr std::uint8_t SYSTEM_CLASS = codes::Byte(codes::Kind::SystemClass);
inline constexpr std::uint8_t CLASS = codes::Byte(codes::Kind::Class);
inline constexpr std::uint8_t STRING_ARRAY = codes::Byte(codes::Kind::StringArray);

// The primitive numbers the record uses.
inline constexpr std::uint8_t BOOLEAN = codes::Byte(codes::Primitive::Boolean);
inline constexpr std::uint8_t INT32 = codes::Byte(codes::Primitive::Int32);

}  // namespace game::wire
