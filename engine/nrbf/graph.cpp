/*
 * Keeps a graph's objects in one vector that grows only at its back, with an object's position
 * serving as its handle. The Add functions push and hand back the new index, so handles survive
 * growth while pointers into the vector may not. Get demands a valid handle, whereas StringAt,
 * ClassAt and ArrayAt accept any Value and answer nullptr when it leads to no object of the wanted
 * kind. The file also maps a held C++ type to its primitive tag and compares declared types.
 */
#include "engine/nrbf/graph.h"

#include <cassert>
#include <type_traits>

namespace engine::nrbf {
namespace {

template <typename T>
constexpr std::optional<PrimitiveType> TypeFor() {
    // The match is on exact types at compile time, so bool, uint8_t and int8_t stay distinct. Null
    // and ObjectRef fall through to nullopt, and so would any new alternative of Value that gets
    // no branch here.
    if constexpr (std::is_same_v<T, bool>)
        return PrimitiveType::Boolean;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return PrimitiveType::Byte;
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return PrimitiveType::SByte;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return PrimitiveType::Int16;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return PrimitiveType::UInt16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return PrimitiveType::Int32;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return PrimitiveType::UInt32;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return PrimitiveType::Int64;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return PrimitiveType::UInt64;
    else if constexpr (std::is_same_v<T, float>)
        return PrimitiveType::Single;
    else if constexpr (std::is_same_v<T, double>)
        return PrimitiveType::Double;
    else if constexpr (std::is_same_v<T, Char>)
        return PrimitiveType::Char;
    else if constexpr (std::is_same_v<T, Decimal>)
        return PrimitiveType::Decimal;
    else if constexpr (std::is_same_v<T, TimeSpan>)
        return PrimitiveType::TimeSpan;
    else if constexpr (std::is_same_v<T, DateTime>)
        return PrimitiveType::DateTime;
    else
        return std::nullopt;
}

}  // namespace

std::optional<PrimitiveType> PrimitiveTypeOf(const Value& value) {
    // The lambda sees a const reference; decay_t strips that, since is_same_v would otherwise
    // match no branch.
    return std::visit([](const auto& v) { return TypeFor<std::decay_t<decltype(v)>>(); }, value);
}

bool MemberType::operator==(const MemberType& other) const {
    if (kind != other.kind) return false;
    // Fields the kind does not use are ignored: two String types are equal even if their primitive
    // fields differ.
    switch (kind) {
        case TypeKind::Primitive:
        case TypeKind::PrimitiveArray:
            return primitive == other.primitive;
        case TypeKind::SystemClass:
            return className == other.className;
        case TypeKind::Class:
            return className == other.className && library == other.library;
        default:
            return true;
    }
}

ClassObject& ClassObject::Add(std::string memberName, MemberType type, Value value) {
    members.push_back(Member{std::move(memberName), std::move(type), std::move(value)});
    return *this;
}

const Member* ClassObject::Find(std::string_view memberName) const {
    for (const Member& member : members) {
        // Add does not look for duplicates, so when two members share a name the earlier one is
        // returned.
        if (member.name == memberName) return &member;
    }
    return nullptr;
}

ObjectRef Graph::AddString(std::string text) {
    objects.emplace_back(StringObject{std::move(text)});
    // The object has just been pushed, so it sits at size minus one: the first object of a graph
    // gets handle 0.
    return ObjectRef{static_cast<std::uint32_t>(objects.size() - 1)};
}

Value Graph::AddOptionalString(const std::optional<std::string>& text) {
    // An absent text adds no object; a present but empty one still gets its own.
    if (!text) return Null{};
    return AddString(*text);
}

ObjectRef Graph::AddClass(ClassObject object) {
    objects.emplace_back(std::move(object));
    return ObjectRef{static_cast<std::uint32_t>(objects.size() - 1)};
}

ObjectRef Graph::AddArray(ArrayObject array) {
    objects.emplace_back(std::move(array));
    return ObjectRef{static_cast<std::uint32_t>(objects.size() - 1)};
}

const Object& Graph::Get(ObjectRef ref) const {
    // Contains only compares the index with the object count, so callers must keep handles
    // together with the graph that issued them.
    assert(Contains(ref) && "ObjectRef from another graph or out of range");
    return objects[ref.index];
}

Object& Graph::Get(ObjectRef ref) {
    assert(Contains(ref) && "ObjectRef from another graph or out of range");
    return objects[ref.index];
}

const std::string* Graph::StringAt(const Value& value) const {
    const auto* ref = std::get_if<ObjectRef>(&value);
    // Null and primitives give a null pointer here, which must be tested before the handle is
    // dereferenced.
    if (ref == nullptr || !Contains(*ref)) return nullptr;
    const auto* string = std::get_if<StringObject>(&objects[ref->index]);
    return string != nullptr ? &string->text : nullptr;
}

const ClassObject* Graph::ClassAt(const Value& value) const {
    const auto* ref = std::get_if<ObjectRef>(&value);
    if (ref == nullptr || !Contains(*ref)) return nullptr;
    return std::get_if<ClassObject>(&objects[ref->index]);
}

const ArrayObject* Graph::ArrayAt(const Value& value) const {
    const auto* ref = std::get_if<ObjectRef>(&value);
    if (ref == nullptr || !Contains(*ref)) return nullptr;
    return std::get_if<ArrayObject>(&objects[ref->index]);
}

}  // namespace engine::nrbf
