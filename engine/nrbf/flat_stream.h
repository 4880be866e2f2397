#pragma once

// A stream as the reader first sees it: every object in record order, its
// members and elements in one flat array, text left where it lies in the
// input. Reading it links and checks everything in one pass, so what comes
// out is as trustworthy as a `Graph` (`Read` builds its graph from this) but
// costs a handful of allocations whatever the number of objects. For callers
// that map a stream straight onto their own records; everything it holds
// stays valid while the input bytes do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <string_view>
#include <vector>

#include "engine/nrbf/graph.h"
#include "engine/nrbf/result.h"

namespace engine::nrbf {

/// A declared type whose names are views into the input.
struct FlatType {
    TypeKind kind = TypeKind::Object;
    PrimitiveType primitive = PrimitiveType::Int32;
    std::string_view className;
    std::string_view library;
};

struct FlatMember {
    std::string_view name;
    FlatType type;
};

/// A class's member layout, shared by every instance that refers to it.
struct FlatLayout {
    std::string_view name;
    std::string_view library;
    std::uint32_t firstMember = 0;
    std::uint32_t memberCount = 0;
    /// What one instance costs once copied into a `Graph` (names and types
    /// are copied into every instance there).
    std::size_t instanceCost = 0;
    /// The object whose record declared the layout; later instances name it.
    std::uint32_t owner = 0;
};

enum class FlatKind : std::uint8_t { String, Class, Array };

/// What a `FlatValue` holds: null, a primitive (numbered as its
/// `PrimitiveType`), or a reference. Not a plain byte type, so that storing
/// one does not make the compiler assume any other memory changed.
enum class FlatTag : std::uint8_t { Null = 0, Ref = 32 };

/// A member or element value. Primitives keep their bits in `bits` (a Char
/// its code unit, a Decimal the input offset of its text and `aux` its
/// length); a reference keeps the object's index.
struct FlatValue {
    FlatTag tag = FlatTag::Null;
    std::uint32_t aux = 0;
    std::uint64_t bits = 0;

    bool IsNull() const { return tag == FlatTag::Null; }
    bool IsRef() const { return tag == FlatTag::Ref; }
    bool Is(PrimitiveType type) const { return tag == static_cast<FlatTag>(type); }
    /// The primitive type held; only when neither null nor a reference.
    PrimitiveType Primitive() const { return static_cast<PrimitiveType>(tag); }
};

struct FlatObject {
    std::uint32_t offset = 0;  // of its record
    std::int32_t id = 0;
    /// String: the text's input offset; class and array: the first value.
    std::uint32_t first = 0;
    /// String: the text's length; class: members; array: elements.
    std::uint32_t count = 0;
    /// Class: the layout; array of a class type: the index into `arrayTypes`.
    std::uint32_t extra = 0;
    FlatKind kind = FlatKind::String;
    bool isValueType = false;
    TypeKind elementKind = TypeKind::Object;  // array
    PrimitiveType elementPrimitive = PrimitiveType::Int32;
};

/// The reader's bookkeeping for an id: its object and the first reference
/// still waiting for it.
struct FlatIdSlot {
    std::uint32_t object = UINT32_MAX;
    std::uint32_t pending = UINT32_MAX;
};

/// A reference read before the object it names.
struct FlatFixup {
    std::uint32_t value;
    std::uint32_t owner;
    std::uint32_t offset;
    std::uint32_t next;
    std::int32_t id;
    TypeKind declared;
    PrimitiveType primitive;
};

struct FlatStream {
    std::span<const std::uint8_t> input;
    std::vector<FlatObject> objects;
    std::vector<FlatValue> values;
    std::vector<FlatLayout> layouts;
    std::vector<FlatMember> members;
    /// Class names and libraries of arrays whose elements are of a class type.
    std::vector<FlatType> arrayTypes;
    std::uint32_t root = 0;
    /// The reader's working storage, kept with the stream so that reading
    /// into the same stream again reuses it.
    std::vector<FlatIdSlot> ids;
    std::vector<FlatIdSlot> negativeIds;
    std::vector<FlatFixup> fixups;
    /// Library ids and names, in the order the stream defines them.
    std::vector<std::pair<std::int32_t, std::string_view>> libraries;

    /// Bytes of storage held, used or not.
    std::size_t Capacity() const;

    std::string_view Text(const FlatObject& string) const {
        return {reinterpret_cast<const char*>(input.data()) + string.first, string.count};
    }
    std::string_view DecimalText(const FlatValue& value) const {
        return {reinterpret_cast<const char*>(input.data()) + value.bits, value.aux};
    }
    std::span<const FlatValue> Values(const FlatObject& object) const {
        return {values.data() + object.first, object.count};
    }
    std::span<const FlatMember> Members(const FlatLayout& layout) const {
        return {members.data() + layout.firstMember, layout.memberCount};
    }
    FlatType ElementType(const FlatObject& array) const;
};

/// Reads and checks a whole stream under the rules `Read` (reader.h)
/// documents; object indexes are those `Read` gives the same objects. The
/// result points into `bytes`, which must outlive it.
Result<FlatStream> ReadFlat(std::span<const std::uint8_t> bytes);

/// As ReadFlat, into `stream`, whose storage is reused: a caller that reads
/// streams often keeps one and allocates nothing in the steady state. On
/// failure `stream` holds nothing usable. What the stream may make the
/// reader keep is bounded by a multiple of its size, and by `most` bytes
/// when that is less; a stream that needs more, or more than the system
/// gives, fails with an error of kind TooLarge.
std::optional<Error> ReadFlatInto(std::span<const std::uint8_t> bytes, FlatStream& stream,
                                  std::size_t most = SIZE_MAX);

/// `value` as a graph value; a reference keeps its object index.
Value ToValue(const FlatStream& stream, const FlatValue& value);

}  // namespace engine::nrbf
