#include "engine/nrbf/flat_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "engine/nrbf/internal/wire.h"
#include "engine/nrbf/utf8.h"

namespace engine::nrbf {
namespace {

using namespace internal;

// Stands for "no object" and "no waiting fixup" in an id slot and ends a chain of fixups. It has
// all bits set, which is what the memset in the constructor relies on.
constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

// Thrown inside the reader only; ReadFlat() turns it into an Error.
struct Failure {
    nrbf::Error error;
};

// True for the records ReadObject() is meant to handle. The two class records without member types
// are included so that they reach its "not supported" message.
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

// Nearly every string of a save is short ASCII, which needs no call to the
// full check: a word at a time, the tail byte by byte.
inline bool IsAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    std::uint64_t bits = 0;
    if (left >= 8) {
        // Stops with one to eight bytes left, so the load below ends exactly at the end of the
        // text. For 11 bytes the loop takes bytes 0 to 7, and the last load takes bytes 3 to 10.
        for (; left > 8; left -= 8, p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            bits |= word;
        }
        // The last eight bytes, some of them seen already.
        std::uint64_t word;
        std::memcpy(&word, p + left - 8, sizeof word);
        bits |= word;
    } else {
        // A text shorter than a word cannot be loaded whole without leaving its bounds.
        for (; left > 0; --left, ++p) bits |= static_cast<unsigned char>(*p);
    }
    // Bytes above 0x7F have their top bit set, and the OR of all words keeps such a bit wherever
    // it occurred.
    return (bits & 0x8080808080808080ULL) == 0;
}

// Only chooses the wording in Unexpected(): 18 to 20 and anything above 22 are called unknown, the
// rest not allowed in their place.
bool IsKnownRecord(std::uint8_t type) { return type <= 17 || type == 21 || type == 22; }

// Whether an object of `object`'s kind may stand where `kind` is declared;
// the flat twin of Mismatch().
bool Fits(TypeKind kind, PrimitiveType primitive, const FlatObject& object) {
    bool isArray = object.kind == FlatKind::Array;
    switch (kind) {
        case TypeKind::Primitive:
            // A primitive lives in the value slot itself, so no object can stand for one.
            return false;
        case TypeKind::String:
            return object.kind == FlatKind::String;
        case TypeKind::Object:
            return true;
        case TypeKind::SystemClass:
        case TypeKind::Class:
            // Arrays pass as well, because a declared class may be an array type such as
            // `Level[]`. Class names are not compared.
            return object.kind != FlatKind::String;
        case TypeKind::ObjectArray:
            return isArray && object.elementKind == TypeKind::Object;
        case TypeKind::StringArray:
            return isArray && object.elementKind == TypeKind::String;
        case TypeKind::PrimitiveArray:
            return isArray && object.elementKind == TypeKind::Primitive && object.elementPrimitive == primitive;
    }
    return false;
}

// Objects that hold no reference to a class or an array cannot lie on a
// reference cycle.
bool MayHoldReferences(const FlatObject& object) {
    if (object.kind == FlatKind::String) return false;
    if (object.kind == FlatKind::Array)
        return object.elementKind != TypeKind::Primitive && object.elementKind != TypeKind::String;
    return true;
}

// Copies the names out of the flat type. It is called while an error message is being built, so a
// good stream does not pay for the copies.
MemberType ToMemberType(const FlatType& type) {
    MemberType out;
    out.kind = type.kind;
    out.primitive = type.primitive;
    out.className = std::string(type.className);
    out.library = std::string(type.library);
    return out;
}

// The text bytes that a MemberType made from this type would hold, for charging against the
// budget.
std::size_t Cost(const FlatType& type) { return type.className.size() + type.library.size(); }

using IdSlot = FlatIdSlot;
using Fixup = FlatFixup;

class FlatReader {
  public:
    FlatReader(std::span<const std::uint8_t> bytes, FlatStream& into, std::size_t most)
        // Each input byte may cost this much memory once read into a Graph
        // (member names copied into every instance, nulls in runs); the
        // runtime's own files need at most half of it.
        : input(bytes),
          budget(std::min(64 * bytes.size() + (1U << 16), most)),
          capped(most < 64 * bytes.size() + (1U << 16)),
          stream(into),
          libraries(into.libraries),
          dense(into.ids),
          negative(into.negativeIds),
          fixups(into.fixups) {
        stream.input = bytes;
        stream.layouts.clear();
        stream.members.clear();
        stream.arrayTypes.clear();
        stream.root = 0;
        fixups.clear();
        libraries.clear();
        // Enough for the runtime's save files without growing; more only
        // when the stream is made of smaller records.
        if (stream.objects.size() < bytes.size() / 24 + 8) stream.objects.resize(bytes.size() / 24 + 8);
        if (stream.values.size() < bytes.size() / 12 + 16) stream.values.resize(bytes.size() / 12 + 16);
        stream.layouts.reserve(8);
        stream.members.reserve(48);
        stream.arrayTypes.reserve(8);
        fixups.reserve(bytes.size() / 48 + 8);
        // Ids up to this many either way are looked up by index; the formatter numbers
        // objects from 1 up, each with a record of at least five bytes.
        denseLimit = bytes.size() / 4 + 64;
        // Every byte set is a free slot (both fields UINT32_MAX), which one
        // memset makes faster than filling slot by slot.
        static_assert(std::is_trivially_copyable_v<IdSlot> && sizeof(IdSlot) == 2 * sizeof(std::uint32_t));
        dense.resize(std::min<std::size_t>(denseLimit, bytes.size() / 16 + 64));
        std::memset(static_cast<void*>(dense.data()), 0xFF, dense.size() * sizeof(IdSlot));
        // The formatter numbers the value types it writes inline from -1 down.
        negative.resize(std::min<std::size_t>(denseLimit, 64));
        std::memset(static_cast<void*>(negative.data()), 0xFF, negative.size() * sizeof(IdSlot));
    }

    void Run() {
        // Offsets and lengths are stored in 32 bits, so a longer input could not be addressed.
        if (input.size() > std::numeric_limits<std::uint32_t>::max())
            Fail(0, "a stream larger than 4 GiB is not read");
        std::int32_t rootId = ReadHeader();
        for (;;) {
            // Kept before the type byte is consumed: it becomes the object's offset and the
            // position given in errors.
            std::size_t at = pos;
            std::uint8_t type = U8("a record");
            if (type == static_cast<std::uint8_t>(RecordType::MessageEnd)) break;
            // Libraries may stand between objects; they define no object and only extend the list
            // that later type names look into.
            if (type == static_cast<std::uint8_t>(RecordType::BinaryLibrary)) {
                ReadLibrary();
                continue;
            }
            if (!IsObjectRecord(type)) Fail(at, Unexpected(type, "at the top level"));
            ReadObject(type, at, false);
        }
        if (pos != input.size())
            Fail(pos, std::to_string(Remaining()) + " bytes follow the end of the message");
        // The counter spares a good stream this scan. Resolved fixups stay in the vector, so each
        // id has to be looked up again to find one still open.
        if (unresolved > 0) {
            // Fixups are in stream order: the first one still open is the
            // first reference that went nowhere.
            for (const Fixup& fixup : fixups) {
                IdSlot* target = Find(fixup.id);
                if (target == nullptr || target->object == NONE) {
                    Fail(fixup.offset, "reference to object id " + std::to_string(fixup.id) +
                                           ", which the stream never defines");
                }
            }
        }
        // The root may be defined anywhere in the stream, so it can be looked up only now. The 1
        // in the message is the offset of the root id, just after the header's type byte.
        IdSlot* root = Find(rootId);
        if (root == nullptr || root->object == NONE)
            Fail(1, "the root object id " + std::to_string(rootId) + " is never defined");
        stream.root = root->object;
        // Must come before CheckCycles(), which takes `objects.size()` as the number of objects;
        // the spare entries hold nothing meaningful.
        stream.objects.resize(objectCount);
        stream.values.resize(valueCount);
        if (maybeCycle) CheckCycles();
    }

  private:
    // Failing is rare: its messages are built out of line, so that the
    // paths that read a good stream keep their registers and short frames.
    [[noreturn, gnu::cold, gnu::noinline]] static void Fail(std::size_t at, const std::string& what) {
        throw Failure{nrbf::Error::AtOffset(at, what)};
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void Fail(std::size_t at, const char* what) {
        Fail(at, std::string(what));
    }
    [[noreturn, gnu::cold, gnu::noinline]] void FailEndsInside(const char* what) const {
        Fail(pos, std::string("the input ends inside ") + what);
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void FailNegative(std::size_t at, const char* what,
                                                                    std::int32_t count) {
        Fail(at, std::string("negative ") + what + " " + std::to_string(count));
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void FailTooLong(std::size_t at, const char* what,
                                                                   std::size_t length) {
        Fail(at, std::string(what) + " of " + std::to_string(length) +
                     " bytes is longer than the rest of the input");
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void FailNotUtf8(std::size_t at, const char* what) {
        Fail(at, std::string(what) + " is not valid UTF-8");
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void FailEmpty(std::size_t at, const char* what) {
        Fail(at, std::string(what) + " is empty");
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void FailDefinedTwice(std::size_t at, std::int32_t id) {
        Fail(at, "object id " + std::to_string(id) + " defined twice");
    }
    [[noreturn, gnu::cold, gnu::noinline]] void FailMembersEnd(std::uint32_t layoutIndex) const {
        Fail(pos, "the input ends inside the members of " + std::string(stream.layouts[layoutIndex].name));
    }

    static std::string Unexpected(std::uint8_t type, const char* where) {
        if (!IsKnownRecord(type)) return "unknown record type " + std::to_string(type);
        return RecordName(type) + " record is not allowed " + where;
    }

    // Cannot wrap, because `pos` moves forward only over bytes already checked to exist.
    std::size_t Remaining() const { return input.size() - pos; }

    // Compares with what is left rather than adding to `pos`, so a huge count cannot overflow.
    void Need(std::size_t count, const char* what) {
        if (Remaining() < count) FailEndsInside(what);
    }

    void Charge(std::size_t bytes, std::size_t at) {
        if (bytes > budget) FailOverBudget(at);
        budget -= bytes;
    }

    // Not the input's fault as such: a sound stream may describe that much.
    [[noreturn, gnu::cold, gnu::noinline]] void FailOverBudget(std::size_t at) const {
        throw Failure{nrbf::Error::TooLarge(capped ? "the stream describes more data than a read may take"
                                                   : "the stream describes more data than its size can hold",
                                            at)};
    }

    template <typename T>
    T Fixed(const char* what) {
        Need(sizeof(T), what);
        T value = 0;
        // The stream is little-endian, so here its bytes already have the native order. `T` is an
        // unsigned type at each call; signed values are converted by the callers.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, input.data() + pos, sizeof(T));
        } else {
            // The byte at offset i carries weight 256^i: 01 02 gives 1 + 2 * 256 = 513.
            for (std::size_t i = 0; i < sizeof(T); ++i)
                value = static_cast<T>(value | static_cast<T>(static_cast<T>(input[pos + i]) << (8 * i)));
        }
        pos += sizeof(T);
        return value;
    }

    std::uint8_t U8(const char* what) {
        Need(1, what);
        return input[pos++];
    }
    // Reads the bits unsigned and then reinterprets them, so FF FF FF FF becomes -1.
    std::int32_t I32(const char* what) { return static_cast<std::int32_t>(Fixed<std::uint32_t>(what)); }

    std::int32_t Count(const char* what) {
        // Remembered because I32() moves `pos` past the number the message should point at.
        std::size_t at = pos;
        std::int32_t count = I32(what);
        if (count < 0) FailNegative(at, what, count);
        return count;
    }

    // Length prefix of a string: 7 bits a byte, low bits first, at most five
    // bytes, shortest form only.
    std::size_t StringLength(const char* what) {
        // A byte below 0x80 is the whole length. Empty input also goes to the long path, where
        // U8() reports it.
        if (pos < input.size() && input[pos] < 0x80) return input[pos++];
        return LongStringLength(what);
    }

    // Lengths of 128 and more, and the errors.
    [[gnu::noinline]] std::size_t LongStringLength(const char* what) {
        std::size_t at = pos;
        std::uint32_t length = 0;
        for (int i = 0; i < 5; ++i) {
            std::uint8_t byte = U8(what);
            // The fifth byte supplies bits 28 to 30, so only 0 to 7 fit. The test also refuses a
            // continuation bit there.
            if (i == 4 && byte > 0x07) Fail(at, std::string("length of ") + what + " exceeds 2^31 - 1");
            // For AC 02 the first byte gives 0x2C = 44 and the second 2 << 7 = 256, together 300.
            length |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) {
                // A final zero byte adds nothing: 85 00 would say 5, as 05 does. Refusing it
                // leaves one encoding for each length.
                if (i > 0 && byte == 0)
                    Fail(at, std::string("length of ") + what + " is not in its shortest form");
                return length;
            }
        }
        Fail(at, std::string("length of ") + what + " runs past five bytes");
    }

    // The text of a length-prefixed string, left in the input.
    std::string_view String(const char* what) {
        std::size_t at = pos;
        std::size_t length = StringLength(what);
        // Must precede the view below, which would otherwise reach beyond the input.
        if (length > Remaining()) FailTooLong(at, what, length);
        // The text is not copied here, but it is counted as if it were, because a Graph made from
        // the stream holds its own copy.
        Charge(length, at);
        std::string_view text(reinterpret_cast<const char*>(input.data() + pos), length);
        // The full check runs only for text with a byte outside ASCII.
        if (!IsAscii(text) && !IsValidUtf8(text)) FailNotUtf8(at, what);
        pos += length;
        return text;
    }

    // String() accepts an empty text, which is a valid value; names of classes, members and
    // libraries may not be empty.
    std::string_view Name(const char* what) {
        std::size_t at = pos;
        std::string_view text = String(what);
        if (text.empty()) FailEmpty(at, what);
        return text;
    }

    std::int32_t ReadHeader() {
        std::uint8_t type = U8("the stream header");
        if (type != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader)) {
            Fail(0, "not a binary-formatter stream: it starts with " + Unexpected(type, "first"));
        }
        // This is 1, after the type byte. The root id fills offsets 1 to 4, the header id 5 to 8
        // and the major version 9 to 12, hence `at + 8` in the version error.
        std::size_t at = pos;
        std::int32_t rootId = I32("the stream header");
        // The result is dropped, but the call must stay: it moves `pos` on to the version numbers.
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
        std::string_view name = Name("a library name");
        // A plain search through the list keeps library ids apart from object ids, which have
        // slots of their own, so one number may serve as both.
        for (const auto& library : libraries) {
            if (library.first == id) Fail(at, "library id " + std::to_string(id) + " defined twice");
        }
        libraries.emplace_back(id, name);
    }

    // Unlike an object, a library cannot be referred to before its record; there is no fixup for
    // it.
    std::string_view Library(std::size_t at, std::int32_t id) {
        for (const auto& library : libraries) {
            if (library.first == id) return library.second;
        }
        Fail(at, "library id " + std::to_string(id) + " is not defined before its use");
    }

    PrimitiveType PrimitiveTypeByte(const char* what) {
        std::size_t at = pos;
        std::uint8_t byte = U8(what);
        // Checked before the cast, so the switches over PrimitiveType get only values that
        // IsPrimitiveType() accepts.
        if (!IsPrimitiveType(byte))
            Fail(at, "primitive type " + std::to_string(byte) + " is not one a value can have");
        return static_cast<PrimitiveType>(byte);
    }

    // The extra information of a type code, read after all the codes of a
    // record as the stream lays them out.
    FlatType TypeExtra(TypeKind kind) {
        FlatType type;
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
                // Taken in a statement of its own: the order in which call arguments are evaluated
                // is not fixed, so passing `pos` beside I32() could give the offset after the id.
                std::size_t at = pos;
                type.library = Library(at, I32("a type's library id"));
                break;
            }
            // The String, Object, ObjectArray and StringArray codes say everything themselves and
            // are followed by no extra bytes.
            default:
                break;
        }
        return type;
    }

    TypeKind TypeCode(const char* what) {
        std::size_t at = pos;
        std::uint8_t byte = U8(what);
        // The byte is cast as it stands, so the numbering of TypeKind has to stay equal to the
        // stream's codes 0 to 7.
        if (byte > 7) Fail(at, "unknown member type code " + std::to_string(byte));
        return static_cast<TypeKind>(byte);
    }

    static std::size_t Magnitude(std::int32_t id) {
        // Widened before the sign is changed, because 2147483648, the magnitude of the smallest
        // id, does not fit an int32.
        return static_cast<std::size_t>(id < 0 ? -static_cast<std::int64_t>(id) : id);
    }

    // Looks an id up without making a slot; null means that no slot was ever made for it. It must
    // search the same places as Slot().
    IdSlot* Find(std::int32_t id) {
        if (id > 0 && static_cast<std::size_t>(id) < dense.size()) return &dense[static_cast<std::size_t>(id)];
        if (id < 0 && Magnitude(id) < negative.size()) return &negative[Magnitude(id)];
        // Id 0 has no place in either vector. A reference to it waits in the map and is reported
        // at the end of Run(), as NewObject() refuses to define it.
        auto found = sparse.find(id);
        return found != sparse.end() ? &found->second : nullptr;
    }

    // Gives the id's slot, made on demand. Another call may grow the vector and move the slots, so
    // the reference has to be finished with before more of the stream is read.
    IdSlot& Slot(std::int32_t id) {
        if (id > 0 && static_cast<std::size_t>(id) < dense.size()) return dense[static_cast<std::size_t>(id)];
        if (id < 0 && Magnitude(id) < negative.size()) return negative[Magnitude(id)];
        return FarSlot(id);
    }

    // Ids past the slots made so far: more slots, or the map for ids no
    // stream of ours uses.
    [[gnu::noinline]] IdSlot& FarSlot(std::int32_t id) {
        // Ids below `denseLimit` never enter the map. Otherwise a later growth of the vector would
        // hide an entry made there earlier.
        if (id > 0 && static_cast<std::size_t>(id) < denseLimit) {
            auto index = static_cast<std::size_t>(id);
            // Id 1000 grows the vector to 2001 slots, or to `denseLimit` if that is less; both
            // exceed the index. No memset follows, so a default FlatIdSlot has to mean a free
            // slot.
            if (index >= dense.size()) dense.resize(std::min(denseLimit, 2 * index + 1));
            return dense[index];
        }
        // The mirror image for negative ids, indexed by magnitude.
        if (id < 0 && Magnitude(id) < denseLimit) {
            std::size_t index = Magnitude(id);
            if (index >= negative.size()) negative.resize(std::min(denseLimit, 2 * index + 1));
            return negative[index];
        }
        return sparse[id];
    }

    std::string DescribeObject(const FlatObject& object) const {
        if (object.kind == FlatKind::String) return "a string";
        if (object.kind == FlatKind::Class)
            return "an instance of " + std::string(stream.layouts[object.extra].name);
        return "an array of " + Describe(ToMemberType(stream.ElementType(object)));
    }

    // The declared type of value `value` of `owner`, for messages.
    FlatType DeclaredAt(std::uint32_t owner, std::uint32_t value) const {
        const FlatObject& object = stream.objects[owner];
        // All elements of an array share one declared type, so the slot number does not matter.
        if (object.kind == FlatKind::Array) return stream.ElementType(object);
        const FlatLayout& layout = stream.layouts[object.extra];
        // `value` counts slots over the whole stream. For an object whose first slot is 40, slot
        // 42 belongs to its third member.
        return stream.members[layout.firstMember + (value - object.first)].type;
    }

    [[noreturn, gnu::cold, gnu::noinline]] void FailLink(std::uint32_t value, std::uint32_t owner,
                                                         const FlatObject& object, std::int32_t id,
                                                         std::size_t at) const {
        if (object.isValueType)
            Fail(at, "reference to object id " + std::to_string(id) + ", which was written inline");
        Fail(at, "reference to object id " + std::to_string(id) + ": " + DescribeObject(object) + " where " +
                     Describe(ToMemberType(DeclaredAt(owner, value))) + " is declared");
    }

    // The next `count` value slots. `values` is kept longer than what is
    // taken while reading (cut to length at the end), so taking slots is no
    // call into the vector. They hold what an earlier read left unless
    // `nulls`: members and primitive elements are each written as they are
    // read (a reference still waiting as null), object elements may come in
    // runs of nulls that are never written.
    std::uint32_t TakeValues(std::size_t count, bool nulls) {
        std::size_t first = valueCount;
        // Written as a subtraction because `first + count` might overflow, while `first` never
        // exceeds the vector's size.
        if (count > stream.values.size() - first) GrowValues(first + count);
        // Follows the growth, which may move the storage.
        if (nulls) std::fill_n(stream.values.data() + first, count, FlatValue{});
        valueCount = first + count;
        return static_cast<std::uint32_t>(first);
    }

    // `objects`, like `values`, is longer than what it holds until the end;
    // every field of an object is set as it is read.
    [[gnu::noinline]] void GrowObjects() { stream.objects.resize(2 * stream.objects.size() + 8); }

    [[gnu::noinline]] void GrowValues(std::size_t needed) {
        // At least doubles, so that many small requests cause few reallocations, and takes the
        // exact need when one request is larger still.
        stream.values.resize(std::max(needed, 2 * stream.values.size()));
    }

    // Links value `value` of `owner` to `target`, checking it may stand there.
    void Link(std::uint32_t value, std::uint32_t owner, std::uint32_t target, TypeKind declared,
              PrimitiveType primitive, std::int32_t id, std::size_t at) {
        // Also called from Resolve(), where the target has only just been created. Its kind,
        // element type and value-type flag have to be set by then.
        const FlatObject& object = stream.objects[target];
        // The formatter writes value types inline and never refers back to
        // them; a reference to one would make a copy and a shared object
        // indistinguishable.
        if (object.isValueType || !Fits(declared, primitive, object)) FailLink(value, owner, object, id, at);
        // Every cycle has a link to an object that came no later than the
        // one holding it; without one, the cycle search is skipped.
        if (target <= owner && MayHoldReferences(object)) maybeCycle = true;
        // Stores the target's index, not its id, so following the link later needs no lookup.
        stream.values[value] = FlatValue{FlatTag::Ref, 0, target};
    }

    // The object's fields come one by one and are stored where the object
    // stays: a record built on the stack and copied whole would be read back
    // before its parts' stores have landed, which stalls on every object.
    struct NewFields {
        std::int32_t id;
        FlatKind kind;
        // For a string, the offset of its text in the input, with `count` its length in bytes. For
        // classes and arrays, the first value slot and the number of slots.
        std::uint32_t first;
        std::uint32_t count;
        // The index of the layout for a class, or of the entry in `arrayTypes` for an array of
        // class elements.
        std::uint32_t extra = 0;
        bool isValueType = false;
        TypeKind elementKind = TypeKind::Object;
        PrimitiveType elementPrimitive = PrimitiveType::Int32;
    };

    [[gnu::always_inline]] std::uint32_t NewObject(const NewFields& fields, std::size_t at) {
        if (fields.id == 0) Fail(at, "object id 0 is not allowed");
        auto index = static_cast<std::uint32_t>(objectCount);
        IdSlot& slot = Slot(fields.id);
        // Ids are unique over the whole stream, inline objects included.
        if (slot.object != NONE) FailDefinedTwice(at, fields.id);
        // Growth must come before the reference on the next line is taken, since it moves the
        // objects.
        if (objectCount == stream.objects.size()) GrowObjects();
        FlatObject& object = stream.objects[objectCount++];
        object.offset = static_cast<std::uint32_t>(at);
        object.id = fields.id;
        object.first = fields.first;
        object.count = fields.count;
        object.extra = fields.extra;
        object.kind = fields.kind;
        object.isValueType = fields.isValueType;
        object.elementKind = fields.elementKind;
        object.elementPrimitive = fields.elementPrimitive;
        // Set before the caller reads the contents, so a member that refers to its own object
        // links at once and shows up as a possible cycle.
        slot.object = index;
        // Has to be last: Link() reads the fields of the object stored above.
        if (slot.pending != NONE) Resolve(slot, index);
        return index;
    }

    // Links the references that came before the object they name.
    void Resolve(IdSlot& slot, std::uint32_t index) {
        // The chain runs from the newest fixup to the oldest. If fixups 0 and 4 wait for this id,
        // `pending` is 4, its `next` is 0, and that one's `next` is NONE.
        for (std::uint32_t f = slot.pending; f != NONE; f = fixups[f].next) {
            const Fixup& fixup = fixups[f];
            Link(fixup.value, fixup.owner, index, fixup.declared, fixup.primitive, fixup.id, fixup.offset);
            --unresolved;
        }
        // From here on Reference() finds the object in the slot and links directly.
        slot.pending = NONE;
    }

    // A member reference in value slot `value` of `owner`.
    void Reference(std::uint32_t value, std::uint32_t owner, TypeKind declared, PrimitiveType primitive,
                   std::int32_t id, std::size_t at) {
        IdSlot& slot = Slot(id);
        if (slot.object != NONE) {
            Link(value, owner, slot.object, declared, primitive, id, at);
            return;
        }
        auto index = static_cast<std::uint32_t>(fixups.size());
        // A reference costs five bytes of input but a larger fixup in memory, so the growth is
        // charged.
        Charge(sizeof(Fixup), at);
        // The old head becomes this entry's `next`, so it must be stored before `pending` is
        // replaced.
        fixups.push_back(Fixup{value, owner, static_cast<std::uint32_t>(at), slot.pending, id, declared, primitive});
        slot.pending = index;
        ++unresolved;
        // Clears what an earlier read may have left in the slot; Resolve() puts the link there
        // later.
        stream.values[value] = FlatValue{};
    }

    // The type byte has already been read and `at` is its offset. `inlined` matters only to class
    // records, where it marks the instance as a value type that may not be referred to.
    std::uint32_t ReadObject(std::uint8_t type, std::size_t at, bool inlined) {
        switch (static_cast<RecordType>(type)) {
            case RecordType::ClassWithId: {
                std::int32_t id = I32("a ClassWithId record");
                std::size_t metadataAt = pos;
                std::int32_t metadataId = I32("a ClassWithId record");
                // Only the record that declared a layout lends it.
                IdSlot* owner = Find(metadataId);
                // `extra` is a layout index only if the object is a class, so the kind is tested
                // first. If object 2 borrowed the layout of object 1, a record naming 2 is
                // refused, because the layout's owner is 1.
                if (owner == nullptr || owner->object == NONE ||
                    stream.objects[owner->object].kind != FlatKind::Class ||
                    stream.layouts[stream.objects[owner->object].extra].owner != owner->object) {
                    Fail(metadataAt, "ClassWithId refers to object id " + std::to_string(metadataId) +
                                         ", which has no class layout");
                }
                return ReadClassValues(id, stream.objects[owner->object].extra, at, inlined);
            }
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
                return ReadClassWithMembersAndTypes(type, at, inlined);
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
                Fail(at, RecordName(type) + " (members without types) is not supported");
            case RecordType::BinaryObjectString:
                return ReadString(at);
            case RecordType::BinaryArray: {
                std::int32_t id = I32("an array record");
                std::size_t shapeAt = pos;
                std::uint8_t shape = U8("an array record");
                // A jagged array is read like a single one: its elements are arrays, which arrive
                // as ordinary element records.
                if (shape != static_cast<std::uint8_t>(BinaryArrayType::Single) &&
                    shape != static_cast<std::uint8_t>(BinaryArrayType::Jagged)) {
                    Fail(shapeAt, "array shape " + std::to_string(shape) +
                                      " is not supported (only zero-based single-dimension arrays)");
                }
                std::size_t rankAt = pos;
                std::int32_t rank = I32("an array record");
                if (rank != 1) Fail(rankAt, "array rank " + std::to_string(rank) + " is not supported");
                std::int32_t length = Count("array length");
                // The code comes before its extra information in the stream, and TypeCode() runs
                // first here because it is the argument.
                FlatType element = TypeExtra(TypeCode("an array's element type"));
                return ReadArray(id, element, length, at);
            }
            case RecordType::ArraySinglePrimitive: {
                std::int32_t id = I32("an array record");
                std::int32_t length = Count("array length");
                FlatType element;
                element.kind = TypeKind::Primitive;
                // This record gives the primitive type directly after the length, with no type
                // code before it.
                element.primitive = PrimitiveTypeByte("an array's element type");
                return ReadArray(id, element, length, at);
            }
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString: {
                std::int32_t id = I32("an array record");
                std::int32_t length = Count("array length");
                FlatType element;
                element.kind = type == static_cast<std::uint8_t>(RecordType::ArraySingleObject) ? TypeKind::Object
                                                                                                 : TypeKind::String;
                return ReadArray(id, element, length, at);
            }
            default:
                Fail(at, Unexpected(type, "here"));
        }
    }

    std::uint32_t ReadString(std::size_t at) {
        std::int32_t id = I32("a string record");
        std::string_view text = String("a string");
        // String() has charged the text; this adds the Graph object that will hold it.
        Charge(sizeof(Object), at);
        NewFields object{};
        object.id = id;
        object.kind = FlatKind::String;
        object.first = static_cast<std::uint32_t>(text.data() - reinterpret_cast<const char*>(input.data()));
        // In bytes, not characters.
        object.count = static_cast<std::uint32_t>(text.size());
        return NewObject(object, at);
    }

    // Once per class in a stream: kept out of ReadObject, which every
    // instance passes through.
    [[gnu::noinline]] std::uint32_t ReadClassWithMembersAndTypes(std::uint8_t type, std::size_t at, bool inlined) {
        std::int32_t id = I32("a class record");
        FlatLayout layout;
        layout.name = Name("a class name");
        std::size_t countAt = pos;
        std::int32_t count = Count("member count");
        // Each member needs at least a name byte and a type byte.
        if (static_cast<std::size_t>(count) > Remaining() / 2) {
            Fail(countAt,
                 "member count " + std::to_string(count) + " is more than the rest of the input can hold");
        }
        auto members = static_cast<std::size_t>(count);
        // Comes before the resize, so that a large count has to be paid for before memory is
        // taken.
        Charge(members * (sizeof(std::string) + sizeof(MemberType)), countAt);
        layout.firstMember = static_cast<std::uint32_t>(stream.members.size());
        layout.memberCount = static_cast<std::uint32_t>(members);
        stream.members.resize(stream.members.size() + members);
        // Stays valid through the loops below, because `stream.members` grows again only when
        // ReadClassValues() meets nested classes.
        FlatMember* declared = stream.members.data() + layout.firstMember;
        std::unordered_set<std::string_view> seen;  // only for classes too large to compare pairwise
        for (std::size_t i = 0; i < members; ++i) {
            std::size_t nameAt = pos;
            std::string_view name = Name("a member name");
            bool twice = false;
            // Up to 32 members need at most 496 comparisons; larger classes go through the hash
            // set, where the pairwise work would grow with the square of the count.
            if (members <= 32) {
                for (std::size_t j = 0; j < i && !twice; ++j) twice = declared[j].name == name;
            } else {
                twice = !seen.insert(name).second;
            }
            if (twice) {
                Fail(nameAt, "member \"" + std::string(name) + "\" appears twice in " + std::string(layout.name));
            }
            declared[i].name = name;
        }
        // The stream holds all names, then all type codes, then all extra information, so three
        // passes are needed and cannot be merged.
        for (std::size_t i = 0; i < members; ++i) declared[i].type.kind = TypeCode("member types");
        // What one instance takes in a Graph apart from its values. It is summed up once here and
        // charged for every instance in ReadClassValues().
        layout.instanceCost = sizeof(Object) + layout.name.size();
        for (std::size_t i = 0; i < members; ++i) {
            // Replaces the whole type, so the kind from the loop before is passed in and comes
            // back inside the result.
            declared[i].type = TypeExtra(declared[i].type.kind);
            std::size_t cost = Cost(declared[i].type);
            Charge(cost, at);
            layout.instanceCost += sizeof(Member) + declared[i].name.size() + cost;
        }
        // A system class record has no library id, so its layout keeps the library it was
        // constructed with.
        if (type == static_cast<std::uint8_t>(RecordType::ClassWithMembersAndTypes)) {
            std::size_t libraryAt = pos;
            layout.library = Library(libraryAt, I32("a class's library id"));
            layout.instanceCost += layout.library.size();
        }
        auto index = static_cast<std::uint32_t>(stream.layouts.size());
        // The index the object of this very record will get: ReadClassValues() creates it before
        // it reads anything nested. ClassWithId relies on this to tell an owner from a borrower.
        layout.owner = static_cast<std::uint32_t>(objectCount);
        stream.layouts.push_back(layout);
        return ReadClassValues(id, index, at, inlined);
    }

    // Shared by the record that declares a layout and the records that borrow it. The object is
    // registered first, then each member's value is read into its slot in declared order.
    std::uint32_t ReadClassValues(std::int32_t id, std::uint32_t layoutIndex, std::size_t at, bool inlined) {
        const FlatLayout& layout = stream.layouts[layoutIndex];
        std::size_t count = layout.memberCount;
        // Every member value takes at least one byte.
        if (count > Remaining()) FailMembersEnd(layoutIndex);
        // A few bytes of input can stand for an instance whose names are copied again in a Graph,
        // so the full instance cost is charged each time.
        Charge(layout.instanceCost + count * sizeof(Value), at);
        NewFields object{};
        object.id = id;
        object.kind = FlatKind::Class;
        object.isValueType = inlined;
        object.extra = layoutIndex;
        // All slots of the object are taken together before any nested object takes its own, which
        // keeps the members side by side.
        object.first = TakeValues(count, false);
        object.count = static_cast<std::uint32_t>(count);
        std::uint32_t self = NewObject(object, at);
        // Copied before the loop, because a nested class may grow `stream.layouts` and leave
        // `layout` dangling.
        std::uint32_t firstMember = layout.firstMember;
        for (std::size_t i = 0; i < count; ++i) {
            // Looked up each time: reading an inline object may grow the list.
            const FlatType& type = stream.members[firstMember + i].type;
            // Kind and primitive type are copied before anything is read, since `type` may dangle
            // afterwards.
            TypeKind kind = type.kind;
            PrimitiveType primitive = type.primitive;
            auto value = static_cast<std::uint32_t>(object.first + i);
            // The shapes nearly every member of a save takes are read here
            // directly; everything else, and every error, takes the long way.
            if (kind == TypeKind::Primitive) {
                // With fewer than four bytes left, ReadPrimitive() takes over and reports the end
                // of the input.
                if (primitive == PrimitiveType::Int32 && Remaining() >= 4) {
                    stream.values[value] = Primitive(primitive, Fixed<std::uint32_t>("an Int32"));
                } else if (primitive == PrimitiveType::Boolean && pos < input.size() && input[pos] <= 1) {
                    // A byte other than 0 or 1 is left in place for ReadPrimitive() to refuse.
                    stream.values[value] = Primitive(primitive, input[pos++]);
                } else {
                    stream.values[value] = ReadPrimitive(primitive);
                }
                continue;
            }
            if (pos < input.size()) {
                // Only looked at, not consumed: ReadSlot() expects `pos` still to be at the type
                // byte when no short path applies.
                std::uint8_t record = input[pos];
                if (record == static_cast<std::uint8_t>(RecordType::ObjectNull)) {
                    ++pos;
                    stream.values[value] = FlatValue{};
                    continue;
                }
                // Five bytes are the type byte and a four-byte id, so I32() below cannot run out.
                if (record == static_cast<std::uint8_t>(RecordType::MemberReference) && Remaining() >= 5) {
                    std::size_t at = pos++;
                    Reference(value, self, kind, primitive, I32("a reference"), at);
                    continue;
                }
                // ReadSlot() counts a string as one level of nesting. The same depth test here
                // makes both ways refuse the same streams.
                if (record == static_cast<std::uint8_t>(RecordType::BinaryObjectString) && depth < MAX_INLINE_DEPTH &&
                    (kind == TypeKind::String || kind == TypeKind::Object)) {
                    std::size_t at = pos++;
                    std::uint32_t text = ReadString(at);
                    // Needs no Link(): the kind was tested above, and a string cannot lie on a
                    // cycle.
                    stream.values[value] = FlatValue{FlatTag::Ref, 0, text};
                    continue;
                }
            }
            // `false` makes a run of nulls an error, since each member must have a record of its
            // own.
            ReadSlot(value, self, kind, primitive, false);
        }
        return self;
    }

    std::uint32_t ReadArray(std::int32_t id, FlatType element, std::int32_t length, std::size_t at) {
        Charge(sizeof(Object) + Cost(element), at);
        NewFields object{};
        object.id = id;
        object.kind = FlatKind::Array;
        object.elementKind = element.kind;
        object.elementPrimitive = element.primitive;
        if (element.kind == TypeKind::Class || element.kind == TypeKind::SystemClass) {
            object.extra = static_cast<std::uint32_t>(stream.arrayTypes.size());
            stream.arrayTypes.push_back(element);
        }
        auto count = static_cast<std::size_t>(length);
        if (element.kind == TypeKind::Primitive) {
            std::size_t size = MinimumSize(element.primitive);
            if (count > Remaining() / size) {
                Fail(pos, "array of " + std::to_string(count) + " " + Describe(ToMemberType(element)) +
                              " values is longer than the rest of the input");
            }
            Charge(count * sizeof(Value), at);
            object.first = TakeValues(count, false);
            object.count = static_cast<std::uint32_t>(count);
            std::uint32_t self = NewObject(object, at);
            for (std::size_t i = 0; i < count; ++i) stream.values[object.first + i] = ReadPrimitive(element.primitive);
            return self;
        }
        // A run of nulls is a few bytes for any count, so the length alone
        // justifies nothing: the slots are taken as far as the budget goes,
        // and an element past them has run out of budget.
        std::size_t affordable = std::min(count, budget / sizeof(Value));
        Charge(affordable * sizeof(Value), at);
        object.first = TakeValues(affordable, true);
        object.count = static_cast<std::uint32_t>(affordable);
        std::uint32_t self = NewObject(object, at);
        std::size_t filled = 0;
        while (filled < count) {
            std::size_t valueAt = pos;
            if (filled >= affordable) FailOverBudget(valueAt);
            std::uint32_t run =
                ReadSlot(static_cast<std::uint32_t>(object.first + filled), self, element.kind, element.primitive, true);
            if (run > 0) {
                if (run > count - filled) {
                    Fail(valueAt, "a run of " + std::to_string(run) + " nulls overruns the array's " +
                                      std::to_string(count) + " elements");
                }
                if (run > affordable - filled)
                    Fail(valueAt, "the stream describes more data than its size can hold");
                filled += run;  // the slots are null already
                continue;
            }
            ++filled;
        }
        return self;
    }

    // Reads the record in value slot `value` of `owner`; gives the length of
    // a null run (the slots stay null), 0 for anything else.
    std::uint32_t ReadSlot(std::uint32_t value, std::uint32_t owner, TypeKind declared, PrimitiveType primitive,
                           bool inArray) {
        // Repeats only after a library record, which may precede the value it belongs to; every
        // other record returns, fails or leaves the switch.
        for (;;) {
            std::size_t at = pos;
            std::uint8_t type = U8("a value");
            switch (static_cast<RecordType>(type)) {
                case RecordType::BinaryLibrary:
                    ReadLibrary();
                    continue;
                case RecordType::ObjectNull:
                    stream.values[value] = FlatValue{};
                    return 0;
                case RecordType::ObjectNullMultiple256:
                case RecordType::ObjectNullMultiple: {
                    if (!inArray) Fail(at, Unexpected(type, "outside an array"));
                    // Widened to 64 bits so that the one-byte and four-byte counts share the test
                    // below, negative ones included.
                    std::int64_t run = type == static_cast<std::uint8_t>(RecordType::ObjectNullMultiple256)
                                           ? std::int64_t{U8("a null run")}
                                           : std::int64_t{I32("a null run")};
                    // A run of 0 must not get through: ReadArray() takes a result of 0 to mean
                    // that one element was read.
                    if (run <= 0) Fail(at, "a run of " + std::to_string(run) + " nulls");
                    return static_cast<std::uint32_t>(run);
                }
                case RecordType::MemberReference:
                    Reference(value, owner, declared, primitive, I32("a reference"), at);
                    return 0;
                case RecordType::BinaryObjectString:
                    // The most common value of all, where it may stand.
                    if (depth < MAX_INLINE_DEPTH && (declared == TypeKind::String || declared == TypeKind::Object)) {
                        stream.values[value] = FlatValue{FlatTag::Ref, 0, ReadString(at)};
                        return 0;
                    }
                    // Too deep or in the wrong place: the general path below produces the matching
                    // error.
                    break;
                case RecordType::MemberPrimitiveTyped: {
                    // Only a slot declared as object can hold a boxed primitive; a primitive
                    // member has no type byte before its value.
                    if (declared != TypeKind::Object) {
                        Fail(at, "a boxed primitive where " + Describe(ToMemberType(DeclaredAt(owner, value))) +
                                     " is declared");
                    }
                    // The value goes straight into the slot with its own type tag, and no object
                    // is created for the box.
                    FlatValue boxed = ReadPrimitive(PrimitiveTypeByte("a boxed primitive"));
                    stream.values[value] = boxed;
                    return 0;
                }
                default:
                    break;
            }
            if (!IsObjectRecord(type)) Fail(at, Unexpected(type, "as a value"));
            // Each inline object is one more level of recursion between ReadObject() and
            // ReadSlot(), so the limit protects the call stack. A throw leaves `depth` raised,
            // which does not matter because reading ends there.
            if (++depth > MAX_INLINE_DEPTH)
                Fail(at, "objects nested deeper than " + std::to_string(MAX_INLINE_DEPTH));
            std::uint32_t child = ReadObject(type, at, true);
            --depth;
            // Taken after ReadObject(), which may have moved the objects by adding to them.
            const FlatObject& object = stream.objects[child];
            // What was read is known only now, so the check follows the reading; a misfit ends the
            // whole read.
            if (!Fits(declared, primitive, object)) {
                Fail(at, DescribeObject(object) + " where " + Describe(ToMemberType(DeclaredAt(owner, value))) +
                             " is declared");
            }
            // The child was created after its owner and has the higher index, so this link alone
            // does not call for the cycle search.
            stream.values[value] = FlatValue{FlatTag::Ref, 0, child};
            return 0;
        }
    }

    // The tag is the primitive type's own number, which ToValue() switches on later. Bits arrive
    // zero-extended: an Int16 of -2 is held as 0xFFFE and gets its sign back there.
    FlatValue Primitive(PrimitiveType type, std::uint64_t bits) {
        return FlatValue{static_cast<FlatTag>(type), 0, bits};
    }

    FlatValue ReadPrimitive(PrimitiveType type) {
        std::size_t at = pos;
        switch (type) {
            case PrimitiveType::Boolean: {
                std::uint8_t byte = U8("a Boolean");
                if (byte > 1) Fail(at, "Boolean byte " + std::to_string(byte) + " is neither 0 nor 1");
                return Primitive(type, byte);
            }
            case PrimitiveType::Byte:
                return Primitive(type, U8("a Byte"));
            case PrimitiveType::SByte:
                return Primitive(type, U8("an SByte"));
            case PrimitiveType::Int16:
                return Primitive(type, Fixed<std::uint16_t>("an Int16"));
            case PrimitiveType::UInt16:
                return Primitive(type, Fixed<std::uint16_t>("a UInt16"));
            case PrimitiveType::Int32:
                return Primitive(type, Fixed<std::uint32_t>("an Int32"));
            case PrimitiveType::UInt32:
                return Primitive(type, Fixed<std::uint32_t>("a UInt32"));
            case PrimitiveType::Int64:
                return Primitive(type, Fixed<std::uint64_t>("an Int64"));
            case PrimitiveType::UInt64:
                return Primitive(type, Fixed<std::uint64_t>("a UInt64"));
            case PrimitiveType::Single:
                return Primitive(type, Fixed<std::uint32_t>("a Single"));
            case PrimitiveType::Double:
                return Primitive(type, Fixed<std::uint64_t>("a Double"));
            case PrimitiveType::TimeSpan:
                return Primitive(type, Fixed<std::uint64_t>("a TimeSpan"));
            case PrimitiveType::DateTime: {
                DateTime value{Fixed<std::uint64_t>("a DateTime")};
                // The 64 bits are checked as a DateTime while the offset for an error is still at
                // hand.
                if (auto bad = CheckPrimitive(value)) Fail(at, *bad);
                return Primitive(type, value.bits);
            }
            case PrimitiveType::Decimal: {
                // A Decimal travels as text. The slot keeps its length and its offset in the
                // input, from which ToValue() fetches it.
                std::string_view text = String("a Decimal");
                if (!IsValidDecimalText(text))
                    Fail(at, "\"" + std::string(text.substr(0, 40)) + "\" is not a decimal");
                auto offset = static_cast<std::uint64_t>(text.data() - reinterpret_cast<const char*>(input.data()));
                return FlatValue{static_cast<FlatTag>(type), static_cast<std::uint32_t>(text.size()), offset};
            }
            case PrimitiveType::Char: {
                std::uint8_t lead = U8("a Char");
                // The lead byte tells the length. Four-byte sequences are refused, because they
                // encode code points above 0xFFFF, which do not fit one 16-bit Char.
                std::size_t length = lead < 0x80             ? 1
                                     : (lead & 0xE0) == 0xC0 ? 2
                                     : (lead & 0xF0) == 0xE0 ? 3
                                                             : 0;
                if (length == 0) Fail(at, "Char is not a UTF-8 sequence of one to three bytes");
                // The lead byte is already consumed, so only the rest is asked for.
                Need(length - 1, "a Char");
                std::string_view bytes(reinterpret_cast<const char*>(input.data() + at), length);
                if (!IsValidUtf8(bytes)) Fail(at, "Char is not valid UTF-8");
                pos = at + length;
                // For E2 82 AC the lead leaves 2; adding 82 gives 2 * 64 + 2 = 130, and AC gives
                // 130 * 64 + 44 = 8364, which is U+20AC.
                std::uint32_t point = length == 1 ? lead : length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
                for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (input[at + i] & 0x3Fu);
                return Primitive(type, point);
            }
        }
        Fail(at, "unknown primitive type");
    }

    // Iterative depth-first walk: a hostile stream can chain objects far
    // deeper than the call stack would allow.
    void CheckCycles() {
        // Open objects are on the path being walked, Done ones have been followed completely.
        enum class Mark : std::uint8_t { Unseen, Open, Done };
        const auto& objects = stream.objects;
        std::vector<Mark> marks(objects.size(), Mark::Unseen);
        struct Frame {
            std::uint32_t index;
            std::uint32_t next;
        };
        std::vector<Frame> stack;
        // Every object is tried as a start, since a cycle need not be reachable from the root.
        for (std::uint32_t start = 0; start < objects.size(); ++start) {
            if (marks[start] != Mark::Unseen) continue;
            marks[start] = Mark::Open;
            stack.push_back(Frame{start, 0});
            while (!stack.empty()) {
                Frame& top = stack.back();
                const FlatObject& object = objects[top.index];
                // The kind is tested first, because a string's `count` is a number of bytes, not
                // of slots.
                if (object.kind == FlatKind::String || top.next >= object.count) {
                    marks[top.index] = Mark::Done;
                    stack.pop_back();
                    continue;
                }
                // `next` moves on before the child is entered, so the walk resumes with the
                // following slot when the child is done.
                const FlatValue& value = stream.values[object.first + top.next++];
                if (!value.IsRef()) continue;
                auto child = static_cast<std::uint32_t>(value.bits);
                // Meeting an object on the current path closes a cycle, as in A to B to A. A Done
                // child is merely shared, and is passed over.
                if (marks[child] == Mark::Open) {
                    Fail(objects[child].offset,
                         "object id " + std::to_string(objects[child].id) + " is part of a reference cycle");
                }
                if (marks[child] == Mark::Unseen) {
                    marks[child] = Mark::Open;
                    // May reallocate the stack and leave `top` dangling, so it has to be the last
                    // step of the round.
                    stack.push_back(Frame{child, 0});
                }
            }
        }
    }

    std::span<const std::uint8_t> input;
    std::size_t pos = 0;
    std::size_t budget;
    bool capped;  // the caller's bound, not the input's size, sets the budget
    // Inline objects currently being read, counted by ReadSlot(); top-level ones do not count.
    int depth = 0;
    FlatStream& stream;
    std::vector<std::pair<std::int32_t, std::string_view>>& libraries;
    std::size_t denseLimit = 0;
    std::vector<IdSlot>& dense;
    std::vector<IdSlot>& negative;  // by the id's magnitude
    // Ids whose magnitude is `denseLimit` or more, so that one large id does not force a large
    // vector.
    std::unordered_map<std::int32_t, IdSlot> sparse;
    std::vector<Fixup>& fixups;
    // Fixups still waiting for their object: raised in Reference(), lowered in Resolve().
    std::size_t unresolved = 0;
    std::size_t objectCount = 0;  // the objects of `stream.objects` read so far
    std::size_t valueCount = 0;   // the slots of `stream.values` taken
    // Set when a link leads to an earlier object or to the owner itself and that object could
    // refer onward; only then does Run() search for cycles.
    bool maybeCycle = false;
};

}  // namespace

// Class element types are kept whole in `arrayTypes`; for the others, kind and primitive type are
// enough to rebuild one.
FlatType FlatStream::ElementType(const FlatObject& array) const {
    if (array.elementKind == TypeKind::Class || array.elementKind == TypeKind::SystemClass)
        return arrayTypes[array.extra];
    FlatType type;
    type.kind = array.elementKind;
    type.primitive = array.elementPrimitive;
    return type;
}

std::optional<Error> ReadFlatInto(std::span<const std::uint8_t> bytes, FlatStream& stream, std::size_t most) {
    try {
        FlatReader reader(bytes, stream, most);
        reader.Run();
        return std::nullopt;
    } catch (const Failure& failure) {
        return failure.error;
    } catch (const std::bad_alloc&) {
        return nrbf::Error::TooLarge("out of memory while reading the stream");
    } catch (const std::exception& e) {
        return nrbf::Error::Plain(std::string("reading the stream failed: ") + e.what());
    }
}

Result<FlatStream> ReadFlat(std::span<const std::uint8_t> bytes) {
    FlatStream stream;
    // On failure the half-read stream is dropped and only the error is returned.
    if (auto error = ReadFlatInto(bytes, stream)) return *error;
    return stream;
}

// Counts reserved memory rather than used entries, so it shows what a stream kept for further
// reads holds on to.
std::size_t FlatStream::Capacity() const {
    return objects.capacity() * sizeof(FlatObject) + values.capacity() * sizeof(FlatValue) +
           layouts.capacity() * sizeof(FlatLayout) + members.capacity() * sizeof(FlatMember) +
           arrayTypes.capacity() * sizeof(FlatType) + ids.capacity() * sizeof(FlatIdSlot) +
           negativeIds.capacity() * sizeof(FlatIdSlot) + fixups.capacity() * sizeof(FlatFixup) + libraries.capacity() * sizeof(libraries[0]);
}

Value ToValue(const FlatStream& stream, const FlatValue& value) {
    // Null and references are sorted out first, because only the remaining tags are primitive type
    // numbers.
    if (value.IsNull()) return Null{};
    // The flat index becomes the ObjectRef unchanged, so it fits only a graph that holds the
    // objects in the same order.
    if (value.IsRef()) return ObjectRef{static_cast<std::uint32_t>(value.bits)};
    const std::uint64_t bits = value.bits;
    switch (value.Primitive()) {
        case PrimitiveType::Boolean:
            return bits != 0;
        case PrimitiveType::Byte:
            return static_cast<std::uint8_t>(bits);
        case PrimitiveType::SByte:
            // Cut to its own width first, then given its sign: 0xFE becomes -2.
            return static_cast<std::int8_t>(static_cast<std::uint8_t>(bits));
        case PrimitiveType::Int16:
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
        case PrimitiveType::UInt16:
            return static_cast<std::uint16_t>(bits);
        case PrimitiveType::Int32:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        case PrimitiveType::UInt32:
            return static_cast<std::uint32_t>(bits);
        case PrimitiveType::Int64:
            return static_cast<std::int64_t>(bits);
        case PrimitiveType::UInt64:
            return bits;
        case PrimitiveType::Single:
            // The bit pattern is taken over rather than converted as a number, so 0x3F800000 gives
            // 1.0.
            return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        case PrimitiveType::Double:
            return std::bit_cast<double>(bits);
        case PrimitiveType::TimeSpan:
            return TimeSpan{static_cast<std::int64_t>(bits)};
        case PrimitiveType::DateTime:
            return DateTime{bits};
        case PrimitiveType::Decimal:
            // Copies the digits out of the input, so the resulting value no longer depends on it.
            return Decimal{std::string(stream.DecimalText(value))};
        case PrimitiveType::Char:
            return Char{static_cast<char16_t>(bits)};
    }
    return Null{};
}

}  // namespace engine::nrbf
