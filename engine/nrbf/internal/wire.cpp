/*
 * Holds the checks and message texts shared by both directions of stream translation. Small
 * predicates judge single bytes, decimal texts and primitive values; Mismatch compares a declared
 * type with the object found there and builds its message from the Describe helpers. FindCycle
 * walks a whole graph and needs its references to be valid already. Failed checks come back as
 * optional strings, where an empty optional means the value is acceptable.
 */
#include "engine/nrbf/internal/wire.h"

#include <vector>

namespace engine::nrbf::internal {

// The numbering runs from 1 to 16 with no enumerator for 4, so a byte that passes can be cast to
// PrimitiveType.
bool IsPrimitiveType(std::uint8_t byte) { return byte >= 1 && byte <= 16 && byte != 4; }

std::size_t MinimumSize(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte:
        // A char is stored as UTF-8, so one byte is its minimum, though a non-ASCII one takes two
        // or three.
        case PrimitiveType::Char:
            return 1;
        case PrimitiveType::Decimal:
            return 2;  // length byte and at least one digit
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            return 4;
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::Double:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
            return 8;
    }
    return 1;
}

bool IsValidDecimalText(std::string_view text) {
    // decimal.ToString() with the invariant culture: an optional minus, digits,
    // and an optional fraction; never an exponent. 29 digits is the most a
    // decimal can carry.
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digits = 0;
    std::size_t integerDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++integerDigits;
    }
    // At least one digit must come before the point, so an empty text, "-" and ".5" all fail here.
    if (integerDigits == 0) return false;
    digits += integerDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++fraction;
        }
        // A point needs a digit after it: "1." is refused.
        if (fraction == 0) return false;
        digits += fraction;
    }
    // Stopping short of the end means a stray character: "1e5" leaves i at 1 of 3. For "-12.50", i
    // reaches 6 of 6 with 2 + 2 = 4 digits, so it passes. Leading and trailing zeros count towards
    // the 29.
    return i == text.size() && digits <= 29;
}

std::optional<std::string> CheckPrimitive(const Value& value) {
    // Only these three types have bit patterns or texts that a stream cannot hold; other
    // alternatives, Null and references included, pass without a check.
    if (const auto* c = std::get_if<Char>(&value)) {
        if (c->unit >= 0xD800 && c->unit <= 0xDFFF) return "a char cannot be a lone surrogate";
    } else if (const auto* d = std::get_if<Decimal>(&value)) {
        // The quoted text is cut to 40 bytes so that a huge bad value cannot blow up the message.
        if (!IsValidDecimalText(d->text)) return "\"" + d->text.substr(0, 40) + "\" is not a decimal";
    } else if (const auto* t = std::get_if<DateTime>(&value)) {
        // The mask drops the two kind bits first; otherwise a UTC or local time would look like an
        // enormous tick count.
        if ((t->bits & DATE_TIME_TICKS_MASK) > MAX_DATE_TIME_TICKS) return "DateTime ticks beyond year 9999";
    }
    return std::nullopt;
}

std::string RecordName(std::uint8_t type) {
    // RecordType has a fixed underlying type, so casting any byte is well defined. Numbers without
    // an enumerator match no case and reach the last line: 18 gives "unknown record type 18".
    switch (static_cast<RecordType>(type)) {
        case RecordType::SerializedStreamHeader:
            return "SerializedStreamHeader";
        case RecordType::ClassWithId:
            return "ClassWithId";
        case RecordType::SystemClassWithMembers:
            return "SystemClassWithMembers";
        case RecordType::ClassWithMembers:
            return "ClassWithMembers";
        case RecordType::SystemClassWithMembersAndTypes:
            return "SystemClassWithMembersAndTypes";
        case RecordType::ClassWithMembersAndTypes:
            return "ClassWithMembersAndTypes";
        case RecordType::BinaryObjectString:
            return "BinaryObjectString";
        case RecordType::BinaryArray:
            return "BinaryArray";
        case RecordType::MemberPrimitiveTyped:
            return "MemberPrimitiveTyped";
        case RecordType::MemberReference:
            return "MemberReference";
        case RecordType::ObjectNull:
            return "ObjectNull";
        case RecordType::MessageEnd:
            return "MessageEnd";
        case RecordType::BinaryLibrary:
            return "BinaryLibrary";
        case RecordType::ObjectNullMultiple256:
            return "ObjectNullMultiple256";
        case RecordType::ObjectNullMultiple:
            return "ObjectNullMultiple";
        case RecordType::ArraySinglePrimitive:
            return "ArraySinglePrimitive";
        case RecordType::ArraySingleObject:
            return "ArraySingleObject";
        case RecordType::ArraySingleString:
            return "ArraySingleString";
        case RecordType::MethodCall:
            return "MethodCall";
        case RecordType::MethodReturn:
            return "MethodReturn";
    }
    return "unknown record type " + std::to_string(type);
}

namespace {

const char* PrimitiveName(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Boolean:
            return "Boolean";
        case PrimitiveType::Byte:
            return "Byte";
        case PrimitiveType::Char:
            return "Char";
        case PrimitiveType::Decimal:
            return "Decimal";
        case PrimitiveType::Double:
            return "Double";
        case PrimitiveType::Int16:
            return "Int16";
        case PrimitiveType::Int32:
            return "Int32";
        case PrimitiveType::Int64:
            return "Int64";
        case PrimitiveType::SByte:
            return "SByte";
        case PrimitiveType::Single:
            return "Single";
        case PrimitiveType::TimeSpan:
            return "TimeSpan";
        case PrimitiveType::DateTime:
            return "DateTime";
        case PrimitiveType::UInt16:
            return "UInt16";
        case PrimitiveType::UInt32:
            return "UInt32";
        case PrimitiveType::UInt64:
            return "UInt64";
    }
    return "?";
}

std::string DescribeObject(const Object& object) {
    if (std::holds_alternative<StringObject>(object)) return "a string";
    if (const auto* c = std::get_if<ClassObject>(&object)) return "an instance of " + c->name;
    // Describe does not recurse, so an array whose elements are declared StringArray reads "an
    // array of string[]".
    return "an array of " + Describe(std::get<ArrayObject>(object).elementType);
}

}  // namespace

std::string Describe(const MemberType& type) {
    switch (type.kind) {
        case TypeKind::Primitive:
            return PrimitiveName(type.primitive);
        case TypeKind::String:
            return "string";
        case TypeKind::Object:
            return "object";
        case TypeKind::SystemClass:
        case TypeKind::Class:
            // The library is left out, so types of the same name from two libraries read alike in
            // messages.
            return type.className;
        case TypeKind::ObjectArray:
            return "object[]";
        case TypeKind::StringArray:
            return "string[]";
        case TypeKind::PrimitiveArray:
            return std::string(PrimitiveName(type.primitive)) + "[]";
    }
    return "?";
}

std::optional<std::string> Mismatch(const MemberType& declared, const Object& object) {
    const auto* array = std::get_if<ArrayObject>(&object);
    bool fits = false;
    switch (declared.kind) {
        case TypeKind::Primitive:
            // Primitives are held directly in a Value and never as a graph object, so no object
            // can fit such a declaration.
            fits = false;
            break;
        case TypeKind::String:
            fits = std::holds_alternative<StringObject>(object);
            break;
        case TypeKind::Object:
            fits = true;
            break;
        case TypeKind::SystemClass:
        case TypeKind::Class:
            // Arrays are let through as well, because a class name can itself denote an array
            // type, such as "AppDataLevel[]". Only strings are refused.
            fits = !std::holds_alternative<StringObject>(object);
            break;
        case TypeKind::ObjectArray:
            fits = array != nullptr && array->elementType.kind == TypeKind::Object;
            break;
        case TypeKind::StringArray:
            fits = array != nullptr && array->elementType.kind == TypeKind::String;
            break;
        case TypeKind::PrimitiveArray:
            // The element type must match exactly: an array of Byte does not fit a declared
            // SByte[].
            fits = array != nullptr && array->elementType.kind == TypeKind::Primitive &&
                   array->elementType.primitive == declared.primitive;
            break;
    }
    if (fits) return std::nullopt;
    // A string object found where an Int32 array is declared gives "a string where Int32[] is
    // declared".
    return DescribeObject(object) + " where " + Describe(declared) + " is declared";
}

std::optional<std::uint32_t> FindCycle(const Graph& graph) {
    // Iterative depth-first walk: a hostile stream can chain objects far deeper
    // than the call stack would allow.
    enum class Mark : std::uint8_t { Unseen, Open, Done };
    // Open means the object is on the path now being walked; Done means everything below it was
    // explored without meeting a cycle.
    std::vector<Mark> marks(graph.ObjectCount(), Mark::Unseen);
    struct Frame {
        std::uint32_t index;
        std::size_t next;
    };
    // The reference held in slot `i` of an object; nothing once past its last
    // slot, a null handle for slots that hold no reference.
    auto slot = [&graph](std::uint32_t index, std::size_t i, bool& past) -> const ObjectRef* {
        const Object& object = graph.Get(ObjectRef{index});
        const Value* value = nullptr;
        if (const auto* c = std::get_if<ClassObject>(&object); c != nullptr && i < c->members.size()) {
            value = &c->members[i].value;
        } else if (const auto* a = std::get_if<ArrayObject>(&object);
                   a != nullptr && i < a->elements.size()) {
            value = &a->elements[i];
        }
        past = value == nullptr;
        return value != nullptr ? std::get_if<ObjectRef>(value) : nullptr;
    };
    std::vector<Frame> stack;
    // Starting from every index, not just the root, also finds cycles among objects the root
    // cannot reach.
    for (std::uint32_t start = 0; start < graph.ObjectCount(); ++start) {
        if (marks[start] != Mark::Unseen) continue;
        marks[start] = Mark::Open;
        stack.push_back(Frame{start, 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            bool past = false;
            // The slot counter moves on before any push, so the walk resumes at the next slot when
            // this frame is on top again. The push below may reallocate the stack, so `top` must
            // not be used after it.
            const ObjectRef* child = slot(top.index, top.next++, past);
            // This has to be tested before the null check: child is null in both cases, and a
            // finished object would otherwise never be popped.
            if (past) {
                marks[top.index] = Mark::Done;
                stack.pop_back();
                continue;
            }
            if (child == nullptr) continue;
            // An Open child is an ancestor or the object itself, so this reference closes a loop.
            // With 0 referring to 1 and 1 back to 0, the walk returns 0. A Done child is merely
            // shared and is skipped, so each object is expanded at most once.
            if (marks[child->index] == Mark::Open) return child->index;
            if (marks[child->index] == Mark::Unseen) {
                marks[child->index] = Mark::Open;
                stack.push_back(Frame{child->index, 0});
            }
        }
    }
    return std::nullopt;
}

}  // namespace engine::nrbf::internal
