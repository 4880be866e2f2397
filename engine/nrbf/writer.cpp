/*
 * Turns a graph into stream bytes, held in memory until the end record is written. `Write` runs
 * one `StreamWriter`, which first rejects a missing root, dangling references and cycles, then
 * writes objects from a queue that starts with the root. Writing an object can queue others: class
 * instances and arrays are referred to first and written later, while strings and value types are
 * written in place. Ids for objects, libraries and inline copies come from one counter, so the
 * order of calls decides the numbers in the output. Problems found at any depth are thrown as
 * `Failure` and become an `Error` in `Write`.
 */
#include "engine/nrbf/writer.h"

#include <bit>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/nrbf/internal/wire.h"

namespace engine::nrbf {
namespace {

using internal::RecordType;

// Carries an error out of nested calls to `Write`. It does not derive from std::exception, so it
// needs a catch clause of its own.
struct Failure {
    nrbf::Error error;
};

// Holds the state of one output stream. The graph is kept by reference and must outlive the writer
// unchanged, since `ids` is sized once from its object count.
class StreamWriter {
  public:
    explicit StreamWriter(const Graph& source) : graph(source), ids(source.ObjectCount(), 0) {}

    // Good for a single call, because the output is moved out and the ids and queue are not reset.
    std::vector<std::uint8_t> Run() {
        auto root = graph.Root();
        if (!root) Fail("the graph has no root");
        if (!graph.Contains(*root)) Fail("the root handle is not an object of this graph");
        // Must come before `FindCycle`, which requires valid references; later `graph.Get` calls
        // rely on it too.
        CheckReferences();
        if (auto looped = internal::FindCycle(graph))
            Fail("object " + std::to_string(*looped) + " is part of a reference cycle");

        Record(RecordType::SerializedStreamHeader);
        I32(1);   // root id
        I32(-1);  // header id, as the formatter writes it when there are no headers
        I32(1);
        I32(0);
        // The counter starts at 1, so the root gets the id the header has just stated. Nothing may
        // draw an id before this. For a root class with a library and one string member, the root
        // is 1, the library 2 and the string 3.
        ids[root->index] = nextId++;
        pending.push_back(*root);
        while (!pending.empty()) {
            ObjectRef next = pending.front();
            pending.pop_front();
            // Queued objects start at depth 0 again; only value types nested in place add to it.
            WriteObject(next, ids[next.index], 0);
        }
        Record(RecordType::MessageEnd);
        return std::move(out);
    }

  private:
    [[noreturn]] static void Fail(const std::string& what) { throw Failure{nrbf::Error::Plain(what)}; }

    // Checks the whole graph, including objects the root does not reach, so a dangling handle in
    // an unused object also fails the write.
    void CheckReferences() const {
        auto check = [this](const Value& value) {
            if (const auto* ref = std::get_if<ObjectRef>(&value); ref != nullptr && !graph.Contains(*ref)) {
                Fail("a reference to object " + std::to_string(ref->index) +
                     ", which the graph does not hold");
            }
        };
        for (std::uint32_t i = 0; i < graph.ObjectCount(); ++i) {
            const Object& object = graph.Get(ObjectRef{i});
            if (const auto* c = std::get_if<ClassObject>(&object)) {
                for (const Member& member : c->members) check(member.value);
            } else if (const auto* a = std::get_if<ArrayObject>(&object)) {
                for (const Value& element : a->elements) check(element);
            }
        }
    }

    void Record(RecordType type) { out.push_back(static_cast<std::uint8_t>(type)); }
    void U8(std::uint8_t value) { out.push_back(value); }

    // Writes the lowest byte first whatever the machine's byte order: 300 as 32 bits becomes 2C 01
    // 00 00. Callers pass unsigned types, so the shift brings in no sign bits.
    template <typename T>
    void Fixed(T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    void I32(std::int32_t value) { Fixed(static_cast<std::uint32_t>(value)); }

    void String(const std::string& text, const char* what) {
        if (!IsValidUtf8(text)) Fail(std::string(what) + " is not valid UTF-8");
        if (text.size() > static_cast<std::size_t>(INT32_MAX)) Fail(std::string(what) + " is too long");
        auto length = static_cast<std::uint32_t>(text.size());
        // The byte count goes out seven bits at a time, lowest first, with the top bit set while
        // more follow: 300 gives AC 02. The test sits at the end of the loop so that an empty
        // string still writes its single 0 byte.
        do {
            std::uint8_t byte = length & 0x7F;
            length >>= 7;
            out.push_back(length != 0 ? static_cast<std::uint8_t>(byte | 0x80) : byte);
        } while (length != 0);
        out.insert(out.end(), text.begin(), text.end());
    }

    // Returns the library's id and, on first use, also writes its record. It must therefore not be
    // called halfway through another record, or the library record would land inside it.
    std::int32_t LibraryId(const std::string& library) {
        auto found = libraryIds.find(library);
        if (found != libraryIds.end()) return found->second;
        std::int32_t id = nextId++;
        Record(RecordType::BinaryLibrary);
        I32(id);
        String(library, "a library name");
        libraryIds.emplace(library, id);
        return id;
    }

    // Libraries must be on record before a record that names them.
    void DeclareLibraries(const ClassObject& object) {
        if (!object.library.empty()) LibraryId(object.library);
        for (const Member& member : object.members) {
            if (member.type.kind == TypeKind::Class) LibraryId(member.type.library);
        }
    }

    // Writes only the kind byte; what the kind needs besides follows from `TypeExtra`. The name
    // checks sit here because this call comes first for a type.
    void TypeCode(const MemberType& type, const std::string& context) {
        if (type.kind == TypeKind::Class && type.library.empty())
            Fail(context + ": a class type needs its library");
        if ((type.kind == TypeKind::Class || type.kind == TypeKind::SystemClass) && type.className.empty()) {
            Fail(context + ": a class type needs its name");
        }
        U8(static_cast<std::uint8_t>(type.kind));
    }

    void TypeExtra(const MemberType& type) {
        switch (type.kind) {
            case TypeKind::Primitive:
            case TypeKind::PrimitiveArray:
                U8(static_cast<std::uint8_t>(type.primitive));
                break;
            case TypeKind::SystemClass:
                String(type.className, "a type name");
                break;
            case TypeKind::Class:
                String(type.className, "a type name");
                // The id must already exist: `at` throws for an unknown library.
                // `DeclareLibraries` sees to that for members, and `WriteArray` for element types.
                I32(libraryIds.at(type.library));
                break;
            default:
                break;
        }
    }

    static std::string LayoutKey(const ClassObject& object) {
        // Two instances share a layout record only when everything the record
        // states is the same; a type adds only what its kind uses.
        std::string key = object.name + '\0' + object.library;
        for (const Member& member : object.members) {
            const MemberType& type = member.type;
            // The zero bytes separate neighbouring names, so that "ab" next to "c" does not give
            // the same key as "a" next to "bc".
            key += '\0' + member.name + '\0' + std::to_string(static_cast<int>(type.kind));
            if (type.kind == TypeKind::Primitive || type.kind == TypeKind::PrimitiveArray) {
                key += ':' + std::to_string(static_cast<int>(type.primitive));
            } else if (type.kind == TypeKind::SystemClass || type.kind == TypeKind::Class) {
                key += ':' + type.className + '\0' + type.library;
            }
        }
        return key;
    }

    void WriteObject(ObjectRef ref, std::int32_t id, int depth) {
        const Object& object = graph.Get(ref);
        if (const auto* string = std::get_if<StringObject>(&object)) {
            Record(RecordType::BinaryObjectString);
            I32(id);
            String(string->text, "a string");
        } else if (const auto* c = std::get_if<ClassObject>(&object)) {
            WriteClass(*c, id, depth);
        } else {
            WriteArray(std::get<ArrayObject>(object), id, depth);
        }
    }

    // Writes the full layout the first time it is met and afterwards only the id of the object
    // that carried it. Member values follow in both cases.
    void WriteClass(const ClassObject& object, std::int32_t id, int depth) {
        if (object.name.empty()) Fail("a class without a name");
        // Comes before the class record is begun, since it may write library records of its own.
        DeclareLibraries(object);
        std::string key = LayoutKey(object);
        auto layout = layoutIds.find(key);
        if (layout != layoutIds.end()) {
            Record(RecordType::ClassWithId);
            I32(id);
            I32(layout->second);
        } else {
            // Registered before the member values are written, so a value type of the same layout
            // nested in this object can already refer to it. By then the layout is complete in the
            // output. The id is negative when the first instance was an inline copy.
            layoutIds.emplace(std::move(key), id);
            Record(object.library.empty() ? RecordType::SystemClassWithMembersAndTypes
                                          : RecordType::ClassWithMembersAndTypes);
            I32(id);
            String(object.name, "a class name");
            I32(static_cast<std::int32_t>(object.members.size()));
            for (const Member& member : object.members) {
                if (member.name.empty()) Fail("a member of " + object.name + " without a name");
                String(member.name, "a member name");
            }
            // The format groups this data: all names, then all kind bytes, then all extras.
            // Merging these loops would interleave them and change the stream.
            for (const Member& member : object.members)
                TypeCode(member.type, object.name + "." + member.name);
            for (const Member& member : object.members) TypeExtra(member.type);
            if (!object.library.empty()) I32(libraryIds.at(object.library));
        }
        for (const Member& member : object.members) {
            std::string context = object.name + "." + member.name;
            // A member declared primitive is written as bare bytes with no record number, as the
            // layout already gives its type.
            if (member.type.kind == TypeKind::Primitive) {
                Primitive(member.type.primitive, member.value, context);
            } else {
                ValueRecord(member.type, member.value, context, depth);
            }
        }
    }

    void WriteArray(const ArrayObject& array, std::int32_t id, int depth) {
        const MemberType& element = array.elementType;
        auto length = static_cast<std::int32_t>(array.elements.size());
        if (array.elements.size() > static_cast<std::size_t>(INT32_MAX))
            Fail("an array too long for the format");
        if (element.kind == TypeKind::Primitive) {
            Record(RecordType::ArraySinglePrimitive);
            I32(id);
            I32(length);
            U8(static_cast<std::uint8_t>(element.primitive));
            for (const Value& value : array.elements) Primitive(element.primitive, value, "an array element");
            return;
        }
        if (element.kind == TypeKind::String || element.kind == TypeKind::Object) {
            Record(element.kind == TypeKind::String ? RecordType::ArraySingleString
                                                    : RecordType::ArraySingleObject);
            I32(id);
            I32(length);
        } else {
            // The library record has to precede the array record, and `TypeExtra` below looks up
            // its id.
            if (element.kind == TypeKind::Class) LibraryId(element.library);
            Record(RecordType::BinaryArray);
            I32(id);
            bool ofArrays = element.kind == TypeKind::ObjectArray || element.kind == TypeKind::StringArray ||
                            element.kind == TypeKind::PrimitiveArray;
            U8(static_cast<std::uint8_t>(ofArrays ? internal::BinaryArrayType::Jagged
                                                  : internal::BinaryArrayType::Single));
            I32(1);  // rank
            I32(length);
            TypeCode(element, "an array element type");
            TypeExtra(element);
        }
        // Nulls are counted and written as one record when a value or the end of the array comes.
        // The elements null, null, x, null give a run of 2, x, then a single null.
        std::size_t nulls = 0;
        for (const Value& value : array.elements) {
            if (std::holds_alternative<Null>(value)) {
                ++nulls;
                continue;
            }
            NullRun(nulls);
            nulls = 0;
            ValueRecord(element, value, "an array element", depth);
        }
        // Writes the nulls at the end of the array; without it the stream would hold fewer
        // elements than the stated length.
        NullRun(nulls);
    }

    void NullRun(std::size_t count) {
        if (count == 0) return;
        if (count == 1) {
            Record(RecordType::ObjectNull);
        } else if (count < 256) {
            // The count takes one byte here, so 255 is the longest run this form can hold; 256 and
            // up need the four-byte form.
            Record(RecordType::ObjectNullMultiple256);
            U8(static_cast<std::uint8_t>(count));
        } else {
            Record(RecordType::ObjectNullMultiple);
            I32(static_cast<std::int32_t>(count));
        }
    }

    // Writes a value that needs a record of its own: a null, a primitive in an `object` slot, a
    // string or value type in place, or a reference.
    void ValueRecord(const MemberType& declared, const Value& value, const std::string& context, int depth) {
        if (std::holds_alternative<Null>(value)) {
            Record(RecordType::ObjectNull);
            return;
        }
        const auto* ref = std::get_if<ObjectRef>(&value);
        if (ref == nullptr) {
            if (declared.kind != TypeKind::Object)
                Fail(context + ": a primitive where " + internal::Describe(declared) + " is declared");
            // Never empty here, because null and references have been dealt with above. The type
            // byte is written since the declaration does not give it.
            auto type = PrimitiveTypeOf(value);
            Record(RecordType::MemberPrimitiveTyped);
            U8(static_cast<std::uint8_t>(*type));
            Primitive(*type, value, context);
            return;
        }
        const Object& object = graph.Get(*ref);
        if (auto mismatch = internal::Mismatch(declared, object)) Fail(context + ": " + *mismatch);
        // A reference into `ids`, so assigning it marks the object as seen. It stays valid through
        // the nested `WriteObject` call because `ids` is never resized.
        std::int32_t& id = ids[ref->index];
        if (std::holds_alternative<StringObject>(object)) {
            if (id != 0) {
                LookUp(id);
                Reference(id);
            } else {
                // The first use of a string writes the string itself; later uses write a reference
                // to this id.
                id = nextId++;
                lastLookedUp = id;
                WriteObject(*ref, id, depth);
            }
            return;
        }
        const auto* c = std::get_if<ClassObject>(&object);
        if (c != nullptr && c->isValueType) {
            // A fresh copy each time, with a negative id as the formatter gives
            // objects nothing refers back to.
            if (depth + 1 > internal::MAX_INLINE_DEPTH) Fail(context + ": value types nested too deep");
            // Draws on the shared counter and flips the sign: with `nextId` at 5 the copy gets -5
            // and the next id is 6. `ids` is left alone, so another reference to the object writes
            // another copy.
            WriteObject(*ref, -(nextId++), depth + 1);
            return;
        }
        if (id == 0) {
            id = nextId++;
            lastLookedUp = id;
            // Queued only when its id is assigned, so the object is written once however often it
            // is referred to. Queueing instead of descending also keeps long chains of objects
            // from deepening the recursion.
            pending.push_back(*ref);
        } else {
            LookUp(id);
        }
        Reference(id);
    }

    // The formatter remembers the object the last value referred to; a
    // value referring to any other object it has seen before uses up an id
    // (numbered as the runtime numbers them, the files come out the same).
    void LookUp(std::int32_t id) {
        // With `lastLookedUp` at 2 and `nextId` at 5, a reference to 3 moves `nextId` to 6; a
        // second reference to 3 straight after leaves it there.
        if (id != lastLookedUp) ++nextId;
        lastLookedUp = id;
    }

    void Reference(std::int32_t id) {
        Record(RecordType::MemberReference);
        I32(id);
    }

    // Writes the bare value. The caller has already put the type on record, in a layout, an array
    // header or a type byte.
    void Primitive(PrimitiveType type, const Value& value, const std::string& context) {
        // Null and references have no primitive type, so they fail here and the visit below needs
        // no branch for them.
        if (PrimitiveTypeOf(value) != type) {
            Fail(context + ": the value does not match the declared type " +
                 internal::Describe(MemberType::Of(type)));
        }
        if (auto bad = internal::CheckPrimitive(value)) Fail(context + ": " + *bad);
        std::visit(
            [this](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Has to be tested before the integral branch: bool counts as integral, but
                // std::make_unsigned does not accept it.
                if constexpr (std::is_same_v<T, bool>) {
                    U8(v ? 1 : 0);
                } else if constexpr (std::is_integral_v<T>) {
                    Fixed(static_cast<std::make_unsigned_t<T>>(v));
                } else if constexpr (std::is_same_v<T, float>) {
                    Fixed(std::bit_cast<std::uint32_t>(v));
                } else if constexpr (std::is_same_v<T, double>) {
                    Fixed(std::bit_cast<std::uint64_t>(v));
                } else if constexpr (std::is_same_v<T, TimeSpan>) {
                    Fixed(static_cast<std::uint64_t>(v.ticks));
                } else if constexpr (std::is_same_v<T, DateTime>) {
                    Fixed(v.bits);
                } else if constexpr (std::is_same_v<T, Decimal>) {
                    String(v.text, "a decimal");
                } else if constexpr (std::is_same_v<T, Char>) {
                    // A char is written as UTF-8 with no length before it, in one to three bytes:
                    // 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
                    auto unit = static_cast<std::uint32_t>(v.unit);
                    if (unit < 0x80) {
                        U8(static_cast<std::uint8_t>(unit));
                    } else if (unit < 0x800) {
                        U8(static_cast<std::uint8_t>(0xC0 | (unit >> 6)));
                        U8(static_cast<std::uint8_t>(0x80 | (unit & 0x3F)));
                    } else {
                        U8(static_cast<std::uint8_t>(0xE0 | (unit >> 12)));
                        U8(static_cast<std::uint8_t>(0x80 | ((unit >> 6) & 0x3F)));
                        U8(static_cast<std::uint8_t>(0x80 | (unit & 0x3F)));
                    }
                }
            },
            value);
    }

    const Graph& graph;
    std::vector<std::int32_t> ids;  // stream id by object index; 0 until assigned
    // Shared by objects, libraries and inline copies, and also advanced by `LookUp`, so the ids in
    // a stream may have gaps.
    std::int32_t nextId = 1;
    std::int32_t lastLookedUp = 0;  // the object the last reference value named
    // Objects that have an id but whose record is not written yet, in the order they were first
    // met.
    std::deque<ObjectRef> pending;
    std::map<std::string, std::int32_t> libraryIds;
    // From `LayoutKey` to the id of the object whose record spelled that layout out.
    std::unordered_map<std::string, std::int32_t> layoutIds;
    std::vector<std::uint8_t> out;
};

}  // namespace

// The caller gets a whole stream or an error; on failure the bytes written so far go away with the
// writer.
Result<std::vector<std::uint8_t>> Write(const Graph& graph) {
    try {
        StreamWriter writer(graph);
        return writer.Run();
    } catch (const Failure& failure) {
        return failure.error;
    } catch (const std::exception& e) {
        return nrbf::Error::Plain(std::string("writing the stream failed: ") + e.what());
    }
}

}  // namespace engine::nrbf
