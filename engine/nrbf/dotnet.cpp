#include "engine/nrbf/dotnet.h"

#include <utility>

namespace engine::nrbf {
namespace {

// The outer bracket opens the argument list and the inner one the argument with its library, so a
// full name must close with "]]".
constexpr std::string_view LIST_PREFIX = "System.Collections.Generic.List`1[[";

const char* SystemName(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Boolean:
            return "System.Boolean";
        case PrimitiveType::Byte:
            return "System.Byte";
        case PrimitiveType::Char:
            return "System.Char";
        case PrimitiveType::Decimal:
            return "System.Decimal";
        case PrimitiveType::Double:
            return "System.Double";
        case PrimitiveType::Int16:
            return "System.Int16";
        case PrimitiveType::Int32:
            return "System.Int32";
        case PrimitiveType::Int64:
            return "System.Int64";
        case PrimitiveType::SByte:
            return "System.SByte";
        case PrimitiveType::Single:
            return "System.Single";
        case PrimitiveType::TimeSpan:
            return "System.TimeSpan";
        case PrimitiveType::DateTime:
            return "System.DateTime";
        case PrimitiveType::UInt16:
            return "System.UInt16";
        case PrimitiveType::UInt32:
            return "System.UInt32";
        case PrimitiveType::UInt64:
            return "System.UInt64";
    }
    // Reached only by a value that matches none of the cases.
    return "System.Object";
}

// How a List<T> declares its `_items` array.
MemberType ItemsType(const MemberType& element) {
    // This switch and the one in ListTypeName() must group the kinds alike, or a list's name and
    // its `_items` member would disagree.
    switch (element.kind) {
        case TypeKind::Primitive:
            return MemberType::PrimitiveArray(element.primitive);
        case TypeKind::String:
            return MemberType::StringArray();
        case TypeKind::Class:
            // The array type lives in the element's library: `Level` from `lib` gives `Level[]`
            // from `lib`.
            return MemberType::Class(element.className + "[]", element.library);
        case TypeKind::SystemClass:
            return MemberType::SystemClass(element.className + "[]");
        default:
            return MemberType::ObjectArray();
    }
}

}  // namespace

// An enumeration field is declared like any class field; neither the enumeration nor its
// underlying integer type shows in the result.
MemberType EnumType(std::string typeName, std::string library) {
    return MemberType::Class(std::move(typeName), std::move(library));
}

ObjectRef AddEnum(Graph& graph, std::string typeName, std::string library, std::int32_t value) {
    ClassObject object;
    object.name = std::move(typeName);
    object.library = std::move(library);
    object.isValueType = true;
    object.Add("value__", MemberType::Of(PrimitiveType::Int32), value);
    return graph.AddClass(std::move(object));
}

std::optional<std::int64_t> EnumValue(const Graph& graph, const Value& value) {
    const ClassObject* object = graph.ClassAt(value);
    // The shape alone decides, not the class name. The count is tested before `members[0]` is
    // touched.
    if (object == nullptr || object->members.size() != 1 || object->members[0].name != "value__")
        return std::nullopt;
    return std::visit(
        [](const auto& v) -> std::optional<std::int64_t> {
            using T = std::decay_t<decltype(v)>;
            // UInt64 is kept out of this branch because its upper half does not fit the result.
            if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                          !std::is_same_v<T, std::uint64_t>) {
                return static_cast<std::int64_t>(v);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                // 9223372036854775807 still passes; one more would turn negative in the cast, so
                // it gives nothing.
                if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
                return static_cast<std::int64_t>(v);
            } else {
                return std::nullopt;
            }
        },
        object->members[0].value);
}

// An Int32 element gives the prefix, then "System.Int32, " and the system library's name, then
// "]]".
std::string ListTypeName(const MemberType& element) {
    std::string argument;
    switch (element.kind) {
        case TypeKind::Primitive:
            argument = std::string(SystemName(element.primitive)) + ", " + std::string(SYSTEM_LIBRARY);
            break;
        case TypeKind::String:
            argument = "System.String, " + std::string(SYSTEM_LIBRARY);
            break;
        case TypeKind::Class:
            argument = element.className + ", " + element.library;
            break;
        case TypeKind::SystemClass:
            // The class name may itself be a list's full name, which is how a list of lists nests
            // its brackets.
            argument = element.className + ", " + std::string(SYSTEM_LIBRARY);
            break;
        default:
            argument = "System.Object, " + std::string(SYSTEM_LIBRARY);
            break;
    }
    return std::string(LIST_PREFIX) + argument + "]]";
}

MemberType ListType(const MemberType& element) { return MemberType::SystemClass(ListTypeName(element)); }

ObjectRef AddList(Graph& graph, const MemberType& element, std::vector<Value> items) {
    // Taken before the next line moves `items` away.
    auto size = static_cast<std::int32_t>(items.size());
    ObjectRef array = graph.AddArray(ArrayObject{element, std::move(items)});
    return AddList(graph, element, array, size);
}

ObjectRef AddList(Graph& graph, const MemberType& element, ObjectRef array, std::int32_t size,
                  std::optional<std::int32_t> version) {
    ClassObject list;
    list.name = ListTypeName(element);
    list.Add("_items", ItemsType(element), array);
    list.Add("_size", MemberType::Of(PrimitiveType::Int32), size);
    // By default the change counter of a list filled by one Add per item.
    list.Add("_version", MemberType::Of(PrimitiveType::Int32), version.value_or(size));
    return graph.AddClass(std::move(list));
}

// The result is a view into `listTypeName` and lasts no longer than that text.
std::optional<std::string_view> ListElementTypeName(std::string_view listTypeName) {
    // The prefix ends in '[' and the suffix is ']', so the two cannot overlap and the length
    // computed below cannot wrap.
    if (!listTypeName.starts_with(LIST_PREFIX) || !listTypeName.ends_with("]]")) return std::nullopt;
    std::string_view argument =
        listTypeName.substr(LIST_PREFIX.size(), listTypeName.size() - LIST_PREFIX.size() - 2);
    // The argument may itself be generic: its own brackets hold commas.
    int depth = 0;
    // For "AppDataLevel, lib" the comma at index 12 ends the name. In "List`1[[System.Int32,
    // mscorlib]], mscorlib" the first comma is met at depth 2 and skipped, and the one after "]]"
    // ends it.
    for (std::size_t i = 0; i < argument.size(); ++i) {
        char c = argument[i];
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (depth < 0) return std::nullopt;
        if (c == ',' && depth == 0) return argument.substr(0, i);
    }
    // Without a comma at depth 0 the whole argument is the name, unless a bracket is still open.
    if (depth != 0 || argument.empty()) return std::nullopt;
    return argument;
}

// Goes by the two members, not by the class name, so any object with a fitting `_items` and
// `_size` is accepted.
Result<std::span<const Value>> ListItems(const Graph& graph, const Value& value) {
    const ClassObject* list = graph.ClassAt(value);
    if (list == nullptr) return Error::Plain("not a list object");
    const Member* items = list->Find("_items");
    const Member* size = list->Find("_size");
    if (items == nullptr || size == nullptr) return Error::Plain(list->name + " lacks _items or _size");
    const ArrayObject* array = graph.ArrayAt(items->value);
    if (array == nullptr) return Error::Plain(list->name + "._items is not an array");
    const auto* count = std::get_if<std::int32_t>(&size->value);
    if (count == nullptr) return Error::Plain(list->name + "._size is not an Int32");
    // The array may be longer than the list: `_size` 3 over 4 slots gives 3 items, while `_size` 5
    // is an error.
    if (*count < 0 || static_cast<std::size_t>(*count) > array->elements.size()) {
        return Error::Plain(list->name + "._size " + std::to_string(*count) + " does not fit its " +
                            std::to_string(array->elements.size()) + " item slots");
    }
    return std::span<const Value>(array->elements.data(), static_cast<std::size_t>(*count));
}

}  // namespace engine::nrbf
