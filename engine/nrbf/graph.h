#pragma once

// The in-memory form of a .NET binary-formatter stream: a graph of strings,
// class instances and arrays joined by references. It knows nothing of record
// layouts; `Read` and `Write` (reader.h, writer.h) translate between this and
// the bytes.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine::nrbf {

/// The runtime's primitive types, numbered as the stream numbers them.
enum class PrimitiveType : std::uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
};

/// The absent value: a null reference.
struct Null {
    bool operator==(const Null&) const = default;
};

/// One UTF-16 code unit that is not a surrogate (the runtime's `char`).
struct Char {
    char16_t unit = 0;
    bool operator==(const Char&) const = default;
};

/// A `decimal` in the text form the runtime writes: "-12.50", "0".
struct Decimal {
    std::string text;
    bool operator==(const Decimal&) const = default;
};

/// A `TimeSpan` in 100-nanosecond ticks.
struct TimeSpan {
    std::int64_t ticks = 0;
    bool operator==(const TimeSpan&) const = default;
};

/// A `DateTime` as the runtime stores it: ticks since 0001-01-01 in the low 62
/// bits, the kind (unspecified, UTC, local) in the top two.
struct DateTime {
    std::uint64_t bits = 0;
    bool operator==(const DateTime&) const = default;
};

/// Handle of an object inside one `Graph`; valid for the life of that graph.
struct ObjectRef {
    std::uint32_t index = 0;
    auto operator<=>(const ObjectRef&) const = default;
};

/// A member or element value: null, a primitive, or a reference to an object
/// of the same graph. Strings are objects, so a string value is an `ObjectRef`.
using Value = std::variant<Null, bool, std::uint8_t, std::int8_t, std::int16_t, std::uint16_t, std::int32_t,
                           std::uint32_t, std::int64_t, std::uint64_t, float, double, Char, Decimal, TimeSpan,
                           DateTime, ObjectRef>;

/// The primitive type a value holds, or nothing for null and references.
std::optional<PrimitiveType> PrimitiveTypeOf(const Value& value);

/// How a declared type is described in the stream.
enum class TypeKind : std::uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

/// The declared type of a member or of array elements. This is the field's
/// type, not the value's: a null string member is still declared `String`.
struct MemberType {
    TypeKind kind = TypeKind::Object;
    /// For `Primitive` and `PrimitiveArray`.
    PrimitiveType primitive = PrimitiveType::Int32;
    /// For `SystemClass` and `Class`: the full type name, "SessionType",
    /// "AppDataLevel[]", "System.Collections.Generic.List`1[[...]]".
    std::string className;
    /// For `Class`: the full name of the library that defines the type.
    std::string library;

    /// A primitive field.
    static MemberType Of(PrimitiveType type) { return {TypeKind::Primitive, type, {}, {}}; }
    /// A `string` field.
    static MemberType String() { return {TypeKind::String, {}, {}, {}}; }
    /// An `object` field.
    static MemberType Object() { return {TypeKind::Object, {}, {}, {}}; }
    /// A field whose type lives in the system library.
    static MemberType SystemClass(std::string name) {
        return {TypeKind::SystemClass, {}, std::move(name), {}};
    }
    /// A field whose type lives in `library`.
    static MemberType Class(std::string name, std::string library) {
        return {TypeKind::Class, {}, std::move(name), std::move(library)};
    }
    /// An `object[]` field.
    static MemberType ObjectArray() { return {TypeKind::ObjectArray, {}, {}, {}}; }
    /// A `string[]` field.
    static MemberType StringArray() { return {TypeKind::StringArray, {}, {}, {}}; }
    /// An array-of-primitive field.
    static MemberType PrimitiveArray(PrimitiveType type) { return {TypeKind::PrimitiveArray, type, {}, {}}; }

    /// Equal when the kind and what that kind uses are equal.
    bool operator==(const MemberType& other) const;
};

/// One named field of a class instance.
struct Member {
    std::string name;
    MemberType type;
    Value value;
};

/// An instance of a class (or a boxed struct or enumeration).
struct ClassObject {
    /// Full type name, with its namespace if it has one.
    std::string name;
    /// Full library name; empty for the system library.
    std::string library;
    /// Value types (structs, enumerations) are written inline wherever they are
    /// referenced, a copy each time; reference types once, then by reference.
    bool isValueType = false;
    /// In declaration order, which is also the order in the stream.
    std::vector<Member> members;

    /// Appends a member; returns this object for chaining.
    ClassObject& Add(std::string memberName, MemberType type, Value value);
    /// The member called `memberName`, or nullptr; valid until `members` changes.
    const Member* Find(std::string_view memberName) const;
};

/// A single-dimension, zero-based array.
struct ArrayObject {
    MemberType elementType;
    std::vector<Value> elements;
};

/// A string object; its text is UTF-8.
struct StringObject {
    std::string text;
};

using Object = std::variant<StringObject, ClassObject, ArrayObject>;

/// Owns every object of one stream and names the root.
class Graph {
  public:
    /// Adds a string object; `text` must be UTF-8.
    ObjectRef AddString(std::string text);
    /// Adds a string object for `text`, or gives null when it is absent.
    Value AddOptionalString(const std::optional<std::string>& text);
    /// Adds a class instance.
    ObjectRef AddClass(ClassObject object);
    /// Adds an array.
    ObjectRef AddArray(ArrayObject array);

    /// Makes `root` the object the stream starts from.
    void SetRoot(ObjectRef root) { rootRef = root; }
    /// The root object; empty until `SetRoot`.
    std::optional<ObjectRef> Root() const { return rootRef; }

    /// How many objects the graph holds; every index below it is a valid handle.
    std::size_t ObjectCount() const { return objects.size(); }
    /// Whether `ref` names an object of this graph.
    bool Contains(ObjectRef ref) const { return ref.index < objects.size(); }
    /// The object behind `ref`, which must be valid; valid until the next Add.
    const Object& Get(ObjectRef ref) const;
    /// The object behind `ref`, which must be valid; valid until the next Add.
    Object& Get(ObjectRef ref);

    /// The text of the string `value` refers to, or nullptr (null, not a
    /// string); valid until the next Add.
    const std::string* StringAt(const Value& value) const;
    /// The class instance `value` refers to, or nullptr; valid until the next Add.
    const ClassObject* ClassAt(const Value& value) const;
    /// The array `value` refers to, or nullptr; valid until the next Add.
    const ArrayObject* ArrayAt(const Value& value) const;

  private:
    std::vector<Object> objects;
    std::optional<ObjectRef> rootRef;
};

}  // namespace engine::nrbf
