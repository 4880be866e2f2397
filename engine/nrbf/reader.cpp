#include "engine/nrbf/reader.h"

#include <bit>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/nrbf/internal/wire.h"

namespace engine::nrbf {
namespace {

using internal::RecordType;

// Thrown inside the reader only; Read() turns it into an Error.
struct Failure {
    nrbf::Error error;
};

struct ClassLayout {
    std::string name;
    std::string library;
    std::vector<std::string> memberNames;
    std::vector<MemberType> memberTypes;
};

// What one record in a value position stood for.
struct Slot {
    Value value;
    std::uint32_t nullRun = 0;  // > 0: that many nulls
    bool isReference = false;   // value still to be filled from referenceId
    std::int32_t referenceId = 0;
};

// A MemberReference waiting for the whole stream to be read, since it may
// point forward.
struct Fixup {
    ObjectRef owner;
    std::size_t slot;
    std::int32_t id;
    std::size_t offset;
};

bool IsObjectRecord(std::uint8_t type) {
    switch (static_cast<RecordType>(type)) {
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes:
        case RecordType::BinaryObjectString:
        case RecordType::BinaryArray:
        case RecordType::ArraySinglePrimitive:
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString:
            return true;
        default:
            return false;
    }
}

bool IsKnownRecord(std::uint8_t type) { return type <= 17 || type == 21 || type == 22; }

class StreamReader {
  public:
    explicit StreamReader(std::span<const std::uint8_t> bytes)
        // Each input byte may cost this much memory in our model (member
        // names copied into every instance, nulls in runs); the runtime's
        // own files need at most half of it.
        : input(bytes), budget(64 * bytes.size() + (1U << 16)) {}

    Graph Run() {
        std::int32_t rootId = ReadHeader();
        for (;;) {
            std::size_t at = pos;
            std::uint8_t type = U8("a record");
            if (type == static_cast<std::uint8_t>(RecordType::MessageEnd)) break;
            if (type == static_cast<std::uint8_t>(RecordType::BinaryLibrary)) {
                ReadLibrary();
                continue;
            }
            if (!IsObjectRecord(type)) Fail(at, Unexpected(type, "at the top level"));
            ReadObject(type, at);
        }
        if (pos != input.size())
            Fail(pos, std::to_string(Remaining()) + " bytes follow the end of the message");
        ResolveReferences();
        auto root = objectsById.find(rootId);
        if (root == objectsById.end())
            Fail(1, "the root object id " + std::to_string(rootId) + " is never defined");
        graph.SetRoot(root->second);
        if (auto looped = internal::FindCycle(graph)) {
            Fail(recordOffsets[*looped],
                 "object id " + std::to_string(streamIds[*looped]) + " is part of a reference cycle");
        }
        return std::move(graph);
    }

  private:
    [[noreturn]] static void Fail(std::size_t at, const std::string& what) {
        throw Failure{nrbf::Error::AtOffset(at, what)};
    }

    static std::string Unexpected(std::uint8_t type, const char* where) {
        if (!IsKnownRecord(type)) return "unknown record type " + std::to_string(type);
        return internal::RecordName(type) + " record is not allowed " + where;
    }

    std::size_t Remaining() const { return input.size() - pos; }

    void Need(std::size_t count, const char* what) {
        if (Remaining() < count) Fail(pos, std::string("the input ends inside ") + what);
    }

    void Charge(std::size_t bytes, std::size_t at) {
        if (bytes > budget) Fail(at, "the stream describes more data than its size can hold");
        budget -= bytes;
    }

    template <typename T>
    T Fixed(const char* what) {
        Need(sizeof(T), what);
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value = static_cast<T>(value | static_cast<T>(static_cast<T>(input[pos + i]) << (8 * i)));
        }
        pos += sizeof(T);
        return value;
    }

    std::uint8_t U8(const char* what) { return Fixed<std::uint8_t>(what); }
    std::int32_t I32(const char* what) { return static_cast<std::int32_t>(Fixed<std::uint32_t>(what)); }

    std::int32_t Count(const char* what) {
        std::size_t at = pos;
        std::int32_t count = I32(what);
        if (count < 0) Fail(at, std::string("negative ") + what + " " + std::to_string(count));
        return count;
    }

    // Length prefix of a string: 7 bits a byte, low bits first, at most five
    // bytes, shortest form only.
    std::size_t StringLength(const char* what) {
        std::size_t at = pos;
        std::uint32_t length = 0;
        for (int i = 0; i < 5; ++i) {
            std::uint8_t byte = U8(what);
            if (i == 4 && byte > 0x07) Fail(at, std::string("length of ") + what + " exceeds 2^31 - 1");
            length |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) {
                if (i > 0 && byte == 0)
                    Fail(at, std::string("length of ") + what + " is not in its shortest form");
                return length;
            }
        }
        Fail(at, std::string("length of ") + what + " runs past five bytes");
    }

    std::string String(const char* what) {
        std::size_t at = pos;
        std::size_t length = StringLength(what);
        if (length > Remaining()) {
            Fail(at, std::string(what) + " of " + std::to_string(length) +
                         " bytes is longer than the rest of the input");
        }
        Charge(length, at);
        std::string text(reinterpret_cast<const char*>(input.data() + pos), length);
        if (!IsValidUtf8(text)) Fail(at, std::string(what) + " is not valid UTF-8");
        pos += length;
        return text;
    }

    std::string Name(const char* what) {
        std::size_t at = pos;
        std::string text = String(what);
        if (text.empty()) Fail(at, std::string(what) + " is empty");
        return text;
    }

    std::int32_t ReadHeader() {
        std::uint8_t type = U8("the stream header");
        if (type != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader)) {
            Fail(0, "not a binary-formatter stream: it starts with " + Unexpected(type, "first"));
        }
        std::size_t at = pos;
        std::int32_t rootId = I32("the stream header");
        I32("the stream header");  // header id: only remoting gives it meaning
        std::int32_t major = I32("the stream header");
        std::int32_t minor = I32("the stream header");
        if (major != 1 || minor != 0) {
            Fail(at + 8,
                 "format version " + std::to_string(major) + "." + std::to_string(minor) + " is not 1.0");
        }
        if (rootId == 0) Fail(at, "the header names no root object");
        return rootId;
    }

    void ReadLibrary() {
        std::size_t at = pos;
        std::int32_t id = I32("a library record");
        std::string name = Name("a library name");
        if (!libraries.emplace(id, std::move(name)).second)
            Fail(at, "library id " + std::to_string(id) + " defined twice");
    }

    const std::string& Library(std::size_t at, std::int32_t id) {
        auto found = libraries.find(id);
        if (found == libraries.end())
            Fail(at, "library id " + std::to_string(id) + " is not defined before its use");
        return found->second;
    }

    PrimitiveType PrimitiveTypeByte(const char* what) {
        std::size_t at = pos;
        std::uint8_t byte = U8(what);
        if (!internal::IsPrimitiveType(byte))
            Fail(at, "primitive type " + std::to_string(byte) + " is not one a value can have");
        return static_cast<PrimitiveType>(byte);
    }

    // The type code and its extra information, read in two passes as the
    // stream lays them out: all codes first, then the extras in order.
    MemberType TypeExtra(TypeKind kind) {
        MemberType type;
        type.kind = kind;
        switch (kind) {
            case TypeKind::Primitive:
            case TypeKind::PrimitiveArray:
                type.primitive = PrimitiveTypeByte("a member type");
                break;
            case TypeKind::SystemClass:
                type.className = Name("a type name");
                break;
            case TypeKind::Class: {
                type.className = Name("a type name");
                std::size_t at = pos;
                type.library = Library(at, I32("a type's library id"));
                break;
            }
            default:
                break;
        }
        return type;
    }

    TypeKind TypeCode(const char* what) {
        std::size_t at = pos;
        std::uint8_t byte = U8(what);
        if (byte > 7) Fail(at, "unknown member type code " + std::to_string(byte));
        return static_cast<TypeKind>(byte);
    }

    void RegisterObject(std::int32_t id, ObjectRef ref, std::size_t at) {
        if (id == 0) Fail(at, "object id 0 is not allowed");
        if (!objectsById.emplace(id, ref).second)
            Fail(at, "object id " + std::to_string(id) + " defined twice");
        streamIds.resize(graph.ObjectCount());
        recordOffsets.resize(graph.ObjectCount());
        streamIds[ref.index] = id;
        recordOffsets[ref.index] = at;
    }

    static std::size_t Cost(const MemberType& type) { return type.className.size() + type.library.size(); }

    ObjectRef ReadObject(std::uint8_t type, std::size_t at) {
        switch (static_cast<RecordType>(type)) {
            case RecordType::ClassWithId: {
                std::int32_t id = I32("a ClassWithId record");
                std::size_t metadataAt = pos;
                std::int32_t metadataId = I32("a ClassWithId record");
                auto layout = layoutsById.find(metadataId);
                if (layout == layoutsById.end()) {
                    Fail(metadataAt, "ClassWithId refers to object id " + std::to_string(metadataId) +
                                         ", which has no class layout");
                }
                return ReadClassValues(id, *layout->second, at);
            }
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes: {
                std::int32_t id = I32("a class record");
                ClassLayout layout;
                layout.name = Name("a class name");
                std::size_t countAt = pos;
                std::int32_t count = Count("member count");
                // Each member needs at least a name byte and a type byte.
                if (static_cast<std::size_t>(count) > Remaining() / 2) {
                    Fail(countAt, "member count " + std::to_string(count) +
                                      " is more than the rest of the input can hold");
                }
                Charge(static_cast<std::size_t>(count) * (sizeof(std::string) + sizeof(MemberType)), countAt);
                layout.memberNames.reserve(static_cast<std::size_t>(count));
                std::unordered_set<std::string_view> seen;
                for (std::int32_t i = 0; i < count; ++i) {
                    std::size_t nameAt = pos;
                    layout.memberNames.push_back(Name("a member name"));
                    if (!seen.insert(layout.memberNames.back()).second) {
                        Fail(nameAt,
                             "member \"" + layout.memberNames.back() + "\" appears twice in " + layout.name);
                    }
                }
                std::vector<TypeKind> kinds;
                kinds.reserve(static_cast<std::size_t>(count));
                for (std::int32_t i = 0; i < count; ++i) kinds.push_back(TypeCode("member types"));
                layout.memberTypes.reserve(static_cast<std::size_t>(count));
                for (TypeKind kind : kinds) {
                    layout.memberTypes.push_back(TypeExtra(kind));
                    Charge(Cost(layout.memberTypes.back()), at);
                }
                if (type == static_cast<std::uint8_t>(RecordType::ClassWithMembersAndTypes)) {
                    std::size_t libraryAt = pos;
                    layout.library = Library(libraryAt, I32("a class's library id"));
                }
                layouts.push_back(std::move(layout));
                layoutsById[id] = &layouts.back();
                return ReadClassValues(id, layouts.back(), at);
            }
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
                Fail(at, internal::RecordName(type) + " (members without types) is not supported");
            case RecordType::BinaryObjectString: {
                std::int32_t id = I32("a string record");
                std::string text = String("a string");
                Charge(sizeof(Object), at);
                ObjectRef ref = graph.AddString(std::move(text));
                RegisterObject(id, ref, at);
                return ref;
            }
            case RecordType::BinaryArray: {
                std::int32_t id = I32("an array record");
                std::size_t shapeAt = pos;
                std::uint8_t shape = U8("an array record");
                if (shape != static_cast<std::uint8_t>(internal::BinaryArrayType::Single) &&
                    shape != static_cast<std::uint8_t>(internal::BinaryArrayType::Jagged)) {
                    Fail(shapeAt, "array shape " + std::to_string(shape) +
                                      " is not supported (only zero-based single-dimension arrays)");
                }
                std::size_t rankAt = pos;
                std::int32_t rank = I32("an array record");
                if (rank != 1) Fail(rankAt, "array rank " + std::to_string(rank) + " is not supported");
                std::int32_t length = Count("array length");
                MemberType element = TypeExtra(TypeCode("an array's element type"));
                return ReadArray(id, std::move(element), length, at);
            }
            case RecordType::ArraySinglePrimitive: {
                std::int32_t id = I32("an array record");
                std::int32_t length = Count("array length");
                MemberType element = MemberType::Of(PrimitiveTypeByte("an array's element type"));
                return ReadArray(id, std::move(element), length, at);
            }
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString: {
                std::int32_t id = I32("an array record");
                std::int32_t length = Count("array length");
                MemberType element = type == static_cast<std::uint8_t>(RecordType::ArraySingleObject)
                                         ? MemberType::Object()
                                         : MemberType::String();
                return ReadArray(id, std::move(element), length, at);
            }
            default:
                Fail(at, Unexpected(type, "here"));
        }
    }

    ObjectRef ReadClassValues(std::int32_t id, const ClassLayout& layout, std::size_t at) {
        std::size_t count = layout.memberNames.size();
        // Every member value takes at least one byte.
        if (count > Remaining()) Fail(pos, "the input ends inside the members of " + layout.name);
        Charge(sizeof(Object) + layout.name.size() + layout.library.size(), at);
        ObjectRef self = graph.AddClass(ClassObject{});
        RegisterObject(id, self, at);
        ClassObject object;
        object.name = layout.name;
        object.library = layout.library;
        object.members.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const MemberType& type = layout.memberTypes[i];
            Charge(sizeof(Member) + layout.memberNames[i].size() + Cost(type), pos);
            object.members.push_back(Member{layout.memberNames[i], type, Null{}});
            if (type.kind == TypeKind::Primitive) {
                object.members.back().value = ReadPrimitive(type.primitive);
                continue;
            }
            std::size_t valueAt = pos;
            Slot slot = ReadSlot(type, false);
            if (slot.isReference) {
                fixups.push_back(Fixup{self, i, slot.referenceId, valueAt});
            } else {
                object.members.back().value = std::move(slot.value);
            }
        }
        graph.Get(self) = std::move(object);
        return self;
    }

    ObjectRef ReadArray(std::int32_t id, MemberType element, std::int32_t length, std::size_t at) {
        Charge(sizeof(Object) + Cost(element), at);
        ObjectRef self = graph.AddArray(ArrayObject{});
        RegisterObject(id, self, at);
        ArrayObject array;
        array.elementType = std::move(element);
        auto count = static_cast<std::size_t>(length);
        if (array.elementType.kind == TypeKind::Primitive) {
            std::size_t size = internal::MinimumSize(array.elementType.primitive);
            if (count > Remaining() / size) {
                Fail(pos, "array of " + std::to_string(count) + " " + internal::Describe(array.elementType) +
                              " values is longer than the rest of the input");
            }
            Charge(count * sizeof(Value), at);
            array.elements.reserve(count);
            for (std::size_t i = 0; i < count; ++i)
                array.elements.push_back(ReadPrimitive(array.elementType.primitive));
        } else {
            // No reserve: a run of nulls is a few bytes for any count, so the
            // length alone justifies nothing.
            while (array.elements.size() < count) {
                std::size_t valueAt = pos;
                Slot slot = ReadSlot(array.elementType, true);
                if (slot.nullRun > 0) {
                    if (slot.nullRun > count - array.elements.size()) {
                        Fail(valueAt, "a run of " + std::to_string(slot.nullRun) +
                                          " nulls overruns the array's " + std::to_string(count) +
                                          " elements");
                    }
                    Charge(std::size_t{slot.nullRun} * sizeof(Value), valueAt);
                    array.elements.resize(array.elements.size() + slot.nullRun, Null{});
                    continue;
                }
                Charge(sizeof(Value), valueAt);
                if (slot.isReference)
                    fixups.push_back(Fixup{self, array.elements.size(), slot.referenceId, valueAt});
                array.elements.push_back(std::move(slot.value));
            }
        }
        graph.Get(self) = std::move(array);
        return self;
    }

    Slot ReadSlot(const MemberType& declared, bool inArray) {
        for (;;) {
            std::size_t at = pos;
            std::uint8_t type = U8("a value");
            switch (static_cast<RecordType>(type)) {
                case RecordType::BinaryLibrary:
                    ReadLibrary();
                    continue;
                case RecordType::ObjectNull:
                    return Slot{Null{}};
                case RecordType::ObjectNullMultiple256:
                case RecordType::ObjectNullMultiple: {
                    if (!inArray) Fail(at, Unexpected(type, "outside an array"));
                    std::int64_t run = type == static_cast<std::uint8_t>(RecordType::ObjectNullMultiple256)
                                           ? std::int64_t{U8("a null run")}
                                           : std::int64_t{I32("a null run")};
                    if (run <= 0) Fail(at, "a run of " + std::to_string(run) + " nulls");
                    Slot slot{Null{}};
                    slot.nullRun = static_cast<std::uint32_t>(run);
                    return slot;
                }
                case RecordType::MemberReference: {
                    Slot slot{Null{}};
                    slot.isReference = true;
                    slot.referenceId = I32("a reference");
                    return slot;
                }
                case RecordType::MemberPrimitiveTyped: {
                    if (declared.kind != TypeKind::Object) {
                        Fail(at, "a boxed primitive where " + internal::Describe(declared) + " is declared");
                    }
                    return Slot{ReadPrimitive(PrimitiveTypeByte("a boxed primitive"))};
                }
                default:
                    break;
            }
            if (!IsObjectRecord(type)) Fail(at, Unexpected(type, "as a value"));
            if (++depth > internal::MAX_INLINE_DEPTH)
                Fail(at, "objects nested deeper than " + std::to_string(internal::MAX_INLINE_DEPTH));
            ObjectRef ref = ReadObject(type, at);
            --depth;
            if (auto* object = std::get_if<ClassObject>(&graph.Get(ref))) object->isValueType = true;
            if (auto mismatch = internal::Mismatch(declared, graph.Get(ref))) Fail(at, *mismatch);
            return Slot{ref};
        }
    }

    Value ReadPrimitive(PrimitiveType type) {
        std::size_t at = pos;
        switch (type) {
            case PrimitiveType::Boolean: {
                std::uint8_t byte = U8("a Boolean");
                if (byte > 1) Fail(at, "Boolean byte " + std::to_string(byte) + " is neither 0 nor 1");
                return byte == 1;
            }
            case PrimitiveType::Byte:
                return Fixed<std::uint8_t>("a Byte");
            case PrimitiveType::SByte:
                return static_cast<std::int8_t>(Fixed<std::uint8_t>("an SByte"));
            case PrimitiveType::Int16:
                return static_cast<std::int16_t>(Fixed<std::uint16_t>("an Int16"));
            case PrimitiveType::UInt16:
                return Fixed<std::uint16_t>("a UInt16");
            case PrimitiveType::Int32:
                return static_cast<std::int32_t>(Fixed<std::uint32_t>("an Int32"));
            case PrimitiveType::UInt32:
                return Fixed<std::uint32_t>("a UInt32");
            case PrimitiveType::Int64:
                return static_cast<std::int64_t>(Fixed<std::uint64_t>("an Int64"));
            case PrimitiveType::UInt64:
                return Fixed<std::uint64_t>("a UInt64");
            case PrimitiveType::Single:
                return std::bit_cast<float>(Fixed<std::uint32_t>("a Single"));
            case PrimitiveType::Double:
                return std::bit_cast<double>(Fixed<std::uint64_t>("a Double"));
            case PrimitiveType::TimeSpan:
                return TimeSpan{static_cast<std::int64_t>(Fixed<std::uint64_t>("a TimeSpan"))};
            case PrimitiveType::DateTime: {
                DateTime value{Fixed<std::uint64_t>("a DateTime")};
                if (auto bad = internal::CheckPrimitive(value)) Fail(at, *bad);
                return value;
            }
            case PrimitiveType::Decimal: {
                Decimal value{String("a Decimal")};
                if (auto bad = internal::CheckPrimitive(value)) Fail(at, *bad);
                return value;
            }
            case PrimitiveType::Char: {
                std::uint8_t lead = U8("a Char");
                std::size_t length = lead < 0x80             ? 1
                                     : (lead & 0xE0) == 0xC0 ? 2
                                     : (lead & 0xF0) == 0xE0 ? 3
                                                             : 0;
                if (length == 0) Fail(at, "Char is not a UTF-8 sequence of one to three bytes");
                Need(length - 1, "a Char");
                std::string_view bytes(reinterpret_cast<const char*>(input.data() + at), length);
                if (!IsValidUtf8(bytes)) Fail(at, "Char is not valid UTF-8");
                pos = at + length;
                std::uint32_t point = length == 1 ? lead : length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
                for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (input[at + i] & 0x3Fu);
                return Char{static_cast<char16_t>(point)};
            }
        }
        Fail(at, "unknown primitive type");
    }

    void ResolveReferences() {
        for (const Fixup& fixup : fixups) {
            auto target = objectsById.find(fixup.id);
            if (target == objectsById.end()) {
                Fail(fixup.offset, "reference to object id " + std::to_string(fixup.id) +
                                       ", which the stream never defines");
            }
            Object& owner = graph.Get(fixup.owner);
            Value* slot = nullptr;
            const MemberType* declared = nullptr;
            if (auto* c = std::get_if<ClassObject>(&owner)) {
                slot = &c->members[fixup.slot].value;
                declared = &c->members[fixup.slot].type;
            } else {
                auto& array = std::get<ArrayObject>(owner);
                slot = &array.elements[fixup.slot];
                declared = &array.elementType;
            }
            // The formatter writes value types inline and never refers back to
            // them; a reference to one would make a copy and a shared object
            // indistinguishable.
            if (const auto* c = std::get_if<ClassObject>(&graph.Get(target->second));
                c != nullptr && c->isValueType) {
                Fail(fixup.offset,
                     "reference to object id " + std::to_string(fixup.id) + ", which was written inline");
            }
            if (auto mismatch = internal::Mismatch(*declared, graph.Get(target->second))) {
                Fail(fixup.offset, "reference to object id " + std::to_string(fixup.id) + ": " + *mismatch);
            }
            *slot = target->second;
        }
    }

    std::span<const std::uint8_t> input;
    std::size_t pos = 0;
    std::size_t budget;
    int depth = 0;
    Graph graph;
    std::unordered_map<std::int32_t, ObjectRef> objectsById;
    std::unordered_map<std::int32_t, std::string> libraries;
    std::deque<ClassLayout> layouts;  // deque: layoutsById points into it
    std::unordered_map<std::int32_t, const ClassLayout*> layoutsById;
    std::vector<Fixup> fixups;
    std::vector<std::int32_t> streamIds;     // by object index
    std::vector<std::size_t> recordOffsets;  // by object index
};

}  // namespace

Result<Graph> Read(std::span<const std::uint8_t> bytes) {
    try {
        StreamReader reader(bytes);
        return reader.Run();
    } catch (const Failure& failure) {
        return failure.error;
    } catch (const std::bad_alloc&) {
        return nrbf::Error::Plain("out of memory while reading the stream");
    } catch (const std::exception& e) {
        return nrbf::Error::Plain(std::string("reading the stream failed: ") + e.what());
    }
}

}  // namespace engine::nrbf
