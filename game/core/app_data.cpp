#include "game/core/app_data.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "engine/nrbf/dotnet.h"
#include "engine/nrbf/flat_stream.h"
#include "engine/nrbf/reader.h"
#include "engine/nrbf/utf8.h"
#include "engine/nrbf/writer.h"
#include "game/core/app_data_reader.h"

namespace game {
namespace {

namespace nrbf = engine::nrbf;
using nrbf::MemberType;
using nrbf::PrimitiveType;
using nrbf::Value;

constexpr std::string_view APP_DATA_CLASS = "AppData";
constexpr std::string_view LEVEL_CLASS = "AppDataLevel";
constexpr std::string_view SESSION_TYPE_CLASS = "SessionType";
constexpr std::string_view SPECIAL_DIALOG_CLASS = "SpecialDialogType";
constexpr std::string_view SYSTEM_STRING = "System.String";

MemberType Bool() { return MemberType::Of(PrimitiveType::Boolean); }
MemberType Int32() { return MemberType::Of(PrimitiveType::Int32); }

// Builds the graph. Texts that were one string object in the file (or were
// set by the game) and are equal become one string object, as one string
// instance stored in two fields would be: a level started once has the same
// time as its first and its last start. Lists keep the item slots and change
// counts their shapes give; lists without a slot share one empty array per
// element type, as the runtime's do, so a record of many levels with no
// actions is no larger than the runtime's. SaveBytes writes the very bytes
// Write() makes of this graph.
class GraphBuilder {
  public:
    explicit GraphBuilder(std::string_view libraryName) : library(libraryName) {}

    nrbf::Graph Build(const AppData& data) {
        const RecordShape& shape = data.shape;
        nrbf::ClassObject root;
        root.name = APP_DATA_CLASS;
        root.library = library;
        root.members.reserve(17);
        root.Add("currentLevel", MemberType::String(), Text(data.currentLevel, shape.currentLevel));
        root.Add("isDemoMode", Bool(), data.isDemoMode);
        std::vector<Value> levels;
        levels.reserve(data.playedLevels.size());
        for (const AppDataLevel& level : data.playedLevels) levels.emplace_back(Level(level));
        root.Add("playedLevels", nrbf::ListType(GameClass(LEVEL_CLASS)),
                 List(GameClass(LEVEL_CLASS), std::move(levels), shape.playedLevels, nrbf::Null{}));
        root.Add("unlockedSecretLevels", nrbf::ListType(MemberType::String()),
                 Texts(data.unlockedSecretLevels, shape.unlockedSecretLevels));
        root.Add("unlockedSecretLevel", Bool(), data.unlockedSecretLevel);
        root.Add("humanShowedWompySympathy", Bool(), data.humanShowedWompySympathy);
        root.Add("humanForgaveWompy", Bool(), data.humanForgaveWompy);
        root.Add("hasCompletedGame", Bool(), data.hasCompletedGame);
        root.Add("hasCompletedDemo", Bool(), data.hasCompletedDemo);
        root.Add("hasShownMakeYourMindUp", Bool(), data.hasShownMakeYourMindUp);
        root.Add("specialDialogsSeen", nrbf::ListType(GameClass(SPECIAL_DIALOG_CLASS)),
                 Dialogs(data.specialDialogsSeen, shape.specialDialogsSeen));
        root.Add("isMusicEnabled", Bool(), data.isMusicEnabled);
        root.Add("isSoundEnabled", Bool(), data.isSoundEnabled);
        root.Add("createdAtString", MemberType::String(), Text(data.createdAtString, shape.createdAt));
        root.Add("updatedAtString", MemberType::String(), Text(data.updatedAtString, shape.updatedAt));
        root.Add("latestVersionOpened", MemberType::String(), Text(data.latestVersionOpened, shape.latestVersionOpened));
        root.Add("sessionType", GameClass(SESSION_TYPE_CLASS), Enum(SESSION_TYPE_CLASS, data.sessionType));
        graph.SetRoot(graph.AddClass(std::move(root)));
        return std::move(graph);
    }

  private:
    MemberType GameClass(std::string_view name) const {
        return MemberType::Class(std::string(name), std::string(library));
    }

    template <typename E>
    Value Enum(std::string_view type, E value) {
        return nrbf::AddEnum(graph, std::string(type), std::string(library), static_cast<std::int32_t>(value));
    }

    Value Text(const std::string& text, StringTag tag) {
        auto [found, added] = strings.try_emplace(std::make_pair(text, tag));
        // The runtime's strings cannot hold broken UTF-8; mend it the way its
        // encoder would rather than write a file we could not read back.
        if (added) found->second = graph.AddString(nrbf::IsValidUtf8(text) ? text : nrbf::RepairUtf8(text));
        return found->second;
    }

    Value Text(const std::optional<std::string>& text, StringTag tag) {
        return text ? Text(*text, tag) : Value{nrbf::Null{}};
    }
    Value Text(const std::optional<TimeText>& text, StringTag tag) {
        return text ? Text(text->str(), tag) : Value{nrbf::Null{}};
    }

    Value Texts(const std::optional<std::vector<std::string>>& texts, const ListShape& shape) {
        if (!texts) return nrbf::Null{};
        std::vector<Value> items;
        items.reserve(texts->size());
        for (std::size_t i = 0; i < texts->size(); ++i)
            items.push_back(Text((*texts)[i], i < shape.items.size() ? shape.items[i] : 0));
        return List(MemberType::String(), std::move(items), shape, nrbf::Null{});
    }

    Value Dialogs(const std::optional<std::vector<SpecialDialogType>>& dialogs, const ListShape& shape) {
        if (!dialogs) return nrbf::Null{};
        std::vector<Value> items;
        items.reserve(dialogs->size());
        for (SpecialDialogType dialog : *dialogs) items.emplace_back(Enum(SPECIAL_DIALOG_CLASS, dialog));
        // The runtime's unused slots of a value type hold zeros.
        const std::size_t size = items.size();
        for (auto slots = static_cast<std::size_t>(shape.CapacityFor(size)); items.size() < slots;)
            items.emplace_back(Enum(SPECIAL_DIALOG_CLASS, 0));
        return ListOver(GameClass(SPECIAL_DIALOG_CLASS), std::move(items), size, shape);
    }

    // A list of `items` in the item slots its shape gives, the spare ones holding `spare`.
    nrbf::ObjectRef List(const MemberType& element, std::vector<Value> items, const ListShape& shape,
                         const Value& spare) {
        const std::size_t size = items.size();
        items.resize(static_cast<std::size_t>(shape.CapacityFor(size)), spare);
        return ListOver(element, std::move(items), size, shape);
    }

    nrbf::ObjectRef ListOver(const MemberType& element, std::vector<Value> slots, std::size_t size,
                             const ListShape& shape) {
        const auto count = static_cast<std::int32_t>(size);
        const std::int32_t version = shape.VersionFor(size);
        if (!slots.empty())
            return nrbf::AddList(graph, element, graph.AddArray(nrbf::ArrayObject{element, std::move(slots)}), count,
                                 version);
        auto [shared, added] = emptyArrays.try_emplace(element.className);
        if (added) shared->second = graph.AddArray(nrbf::ArrayObject{element, {}});
        return nrbf::AddList(graph, element, shared->second, count, version);
    }

    nrbf::ObjectRef Level(const AppDataLevel& level) {
        const LevelShape& shape = level.shape;
        nrbf::ClassObject object;
        object.name = LEVEL_CLASS;
        object.library = library;
        object.members.reserve(7);
        object.Add("name", MemberType::String(), Text(level.name, shape.name));
        object.Add("attemptNumber", Int32(), level.attemptNumber);
        object.Add("firstStartedAtString", MemberType::String(), Text(level.firstStartedAtString, shape.firstStartedAt));
        object.Add("startedAtString", MemberType::String(), Text(level.startedAtString, shape.startedAt));
        object.Add("finishedAtString", MemberType::String(), Text(level.finishedAtString, shape.finishedAt));
        object.Add("actions", nrbf::ListType(MemberType::String()), Texts(level.actions, shape.actions));
        object.Add("durationSeconds", Int32(), level.durationSeconds);
        return graph.AddClass(std::move(object));
    }

    std::string_view library;
    nrbf::Graph graph;
    std::map<std::pair<std::string, StringTag>, nrbf::ObjectRef> strings;
    std::map<std::string, nrbf::ObjectRef> emptyArrays;  // by element class name; "" for string
};

// Where a value sits in the record, for error messages: built into text
// only when an error is reported.
struct Path {
    const Path* parent = nullptr;
    std::string_view member;
    std::size_t index = NO_INDEX;
    static constexpr std::size_t NO_INDEX = static_cast<std::size_t>(-1);

    std::string Text() const {
        std::string text = parent != nullptr ? parent->Text() + "." : std::string();
        text += member;
        if (index != NO_INDEX) text += "[" + std::to_string(index) + "]";
        return text;
    }
};

// The record's view of a `Graph`.
class GraphModel {
  public:
    using Object = const nrbf::ClassObject*;
    using ValueRef = const Value*;

    explicit GraphModel(const nrbf::Graph& source) : graph(source) {}

    Object Root() const { return graph.Root() ? graph.ClassAt(*graph.Root()) : nullptr; }
    std::string DescribeRoot() const {
        auto ref = graph.Root();
        if (!ref) return "nothing";
        const nrbf::Object& object = graph.Get(*ref);
        if (const auto* c = std::get_if<nrbf::ClassObject>(&object)) return "of class " + c->name;
        if (std::holds_alternative<nrbf::StringObject>(object)) return "a string";
        return "an array";
    }
    static std::string_view ClassName(Object object) { return object->name; }
    // Objects with the same key have the same members in the same order.
    static std::uintptr_t LayoutKey(Object object) { return reinterpret_cast<std::uintptr_t>(object); }
    static std::size_t MemberCount(Object object) { return object->members.size(); }
    static std::string_view MemberName(Object object, std::size_t i) { return object->members[i].name; }
    static ValueRef MemberValue(Object object, std::size_t i) { return &object->members[i].value; }

    static bool IsNull(ValueRef value) { return std::holds_alternative<nrbf::Null>(*value); }
    const std::string* String(ValueRef value) const { return graph.StringAt(*value); }
    template <typename T>
    static const T* Primitive(ValueRef value) {
        return std::get_if<T>(value);
    }
    Object ClassAt(ValueRef value) const { return graph.ClassAt(*value); }
    std::optional<std::int64_t> EnumValue(ValueRef value) const { return nrbf::EnumValue(graph, *value); }
    // The live items of a list, or why there are none.
    nrbf::Result<std::span<const Value>> ListItems(ValueRef value) const {
        return nrbf::ListItems(graph, *value);
    }
    // The live items when the list is sound; ListItems says why not.
    std::optional<std::span<const Value>> SoundListItems(ValueRef value) const {
        auto items = ListItems(value);
        if (!items) return std::nullopt;
        return items.Value();
    }
    // Which object a string value is, as a tag.
    static StringTag Tag(ValueRef value) {
        const auto* ref = std::get_if<nrbf::ObjectRef>(value);
        return ref != nullptr ? ref->index + 1 : 0;
    }
    // The slots and change count of a sound list.
    ListShape Shape(ValueRef value) const {
        const nrbf::ClassObject* list = graph.ClassAt(*value);
        ListShape shape;
        const nrbf::Member* version = list->Find("_version");
        if (version != nullptr)
            if (const auto* count = std::get_if<std::int32_t>(&version->value)) shape.version = *count;
        shape.size = std::get<std::int32_t>(list->Find("_size")->value);
        shape.capacity = static_cast<std::int32_t>(graph.ArrayAt(list->Find("_items")->value)->elements.size());
        return shape;
    }

    // What copying the record out may cost: a fixed multiple of the graph.
    std::size_t CopyBudget() const {
        std::size_t size = 0;
        for (std::uint32_t i = 0; i < graph.ObjectCount(); ++i) {
            const nrbf::Object& object = graph.Get(nrbf::ObjectRef{i});
            if (const auto* s = std::get_if<nrbf::StringObject>(&object)) size += s->text.size() + 8;
            if (const auto* c = std::get_if<nrbf::ClassObject>(&object)) size += 8 * c->members.size() + 8;
            if (const auto* a = std::get_if<nrbf::ArrayObject>(&object)) size += 8 * a->elements.size() + 8;
        }
        return std::min(COPY_FACTOR * size + COPY_SLACK, MAX_LOAD_BYTES);
    }

    static constexpr std::size_t COPY_FACTOR = 64;
    static constexpr std::size_t COPY_SLACK = 1 << 16;

  private:
    const nrbf::Graph& graph;
};

// The record's view of a flat stream, read straight from the file's bytes.
class FlatModel {
  public:
    using Object = const nrbf::FlatObject*;
    using ValueRef = const nrbf::FlatValue*;

    explicit FlatModel(const nrbf::FlatStream& source) : stream(source) {}

    Object Root() const {
        const nrbf::FlatObject& root = stream.objects[stream.root];
        return root.kind == nrbf::FlatKind::Class ? &root : nullptr;
    }
    std::string DescribeRoot() const {
        const nrbf::FlatObject& root = stream.objects[stream.root];
        if (root.kind == nrbf::FlatKind::Class) return "of class " + std::string(ClassName(&root));
        return root.kind == nrbf::FlatKind::String ? "a string" : "an array";
    }
    std::string_view ClassName(Object object) const { return stream.layouts[object->extra].name; }
    static std::uintptr_t LayoutKey(Object object) { return object->extra; }
    static std::size_t MemberCount(Object object) { return object->count; }
    std::string_view MemberName(Object object, std::size_t i) const {
        return stream.members[stream.layouts[object->extra].firstMember + i].name;
    }
    ValueRef MemberValue(Object object, std::size_t i) const { return &stream.values[object->first + i]; }

    static bool IsNull(ValueRef value) { return value->IsNull(); }
    std::optional<std::string_view> String(ValueRef value) const {
        const nrbf::FlatObject* object = Target(value);
        if (object == nullptr || object->kind != nrbf::FlatKind::String) return std::nullopt;
        return stream.Text(*object);
    }
    template <typename T>
    static std::optional<T> Primitive(ValueRef value) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!value->Is(PrimitiveType::Boolean)) return std::nullopt;
            return value->bits != 0;
        } else {
            static_assert(std::is_same_v<T, std::int32_t>);
            if (!value->Is(PrimitiveType::Int32)) return std::nullopt;
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->bits));
        }
    }
    Object ClassAt(ValueRef value) const {
        const nrbf::FlatObject* object = Target(value);
        return object != nullptr && object->kind == nrbf::FlatKind::Class ? object : nullptr;
    }
    std::optional<std::int64_t> EnumValue(ValueRef value) const {
        Object object = ClassAt(value);
        if (object == nullptr || object->count != 1 || MemberName(object, 0) != "value__") return std::nullopt;
        const nrbf::FlatValue& number = stream.values[object->first];
        std::uint64_t bits = number.bits;
        switch (number.Primitive()) {
            case PrimitiveType::Byte:
            case PrimitiveType::UInt16:
            case PrimitiveType::UInt32:
                return static_cast<std::int64_t>(bits);
            case PrimitiveType::SByte:
                return static_cast<std::int8_t>(static_cast<std::uint8_t>(bits));
            case PrimitiveType::Int16:
                return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
            case PrimitiveType::Int32:
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
            case PrimitiveType::Int64:
                return static_cast<std::int64_t>(bits);
            case PrimitiveType::UInt64:
                if (bits > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
                return static_cast<std::int64_t>(bits);
            default:
                return std::nullopt;
        }
    }
    // The live items when the list is sound, found without building any
    // message; ListItems says why not.
    std::optional<std::span<const nrbf::FlatValue>> SoundListItems(ValueRef value) const {
        Object list = ClassAt(value);
        if (list == nullptr) return std::nullopt;
        if (list->extra != listLayout) FindListMembers(list);
        if (itemsAt == NO_MEMBER || sizeAt == NO_MEMBER) return std::nullopt;
        const nrbf::FlatObject* array = Target(MemberValue(list, itemsAt));
        auto count = Primitive<std::int32_t>(MemberValue(list, sizeAt));
        if (array == nullptr || array->kind != nrbf::FlatKind::Array || !count || *count < 0 ||
            static_cast<std::size_t>(*count) > array->count) {
            return std::nullopt;
        }
        return std::span<const nrbf::FlatValue>(stream.values.data() + array->first,
                                                static_cast<std::size_t>(*count));
    }
    static StringTag Tag(ValueRef value) { return value->IsRef() ? static_cast<StringTag>(value->bits) + 1 : 0; }
    // The slots and change count of a sound list.
    ListShape Shape(ValueRef value) const {
        Object list = ClassAt(value);
        if (list->extra != listLayout) FindListMembers(list);
        ListShape shape;
        if (versionAt != NO_MEMBER)
            if (auto version = Primitive<std::int32_t>(MemberValue(list, versionAt))) shape.version = *version;
        shape.size = *Primitive<std::int32_t>(MemberValue(list, sizeAt));
        shape.capacity = static_cast<std::int32_t>(Target(MemberValue(list, itemsAt))->count);
        return shape;
    }

    // Where the members sit is a matter of the layout, which the lists of
    // one type share.
    void FindListMembers(Object list) const {
        listLayout = list->extra;
        itemsAt = sizeAt = versionAt = NO_MEMBER;
        for (std::size_t i = 0; i < list->count; ++i) {
            std::string_view member = MemberName(list, i);
            if (itemsAt == NO_MEMBER && member == "_items") itemsAt = i;
            if (sizeAt == NO_MEMBER && member == "_size") sizeAt = i;
            if (versionAt == NO_MEMBER && member == "_version") versionAt = i;
        }
    }

    // As nrbf::ListItems does for a graph, with the same messages.
    nrbf::Result<std::span<const nrbf::FlatValue>> ListItems(ValueRef value) const {
        Object list = ClassAt(value);
        if (list == nullptr) return nrbf::Error::Plain("not a list object");
        std::string_view name = ClassName(list);
        if (list->extra != listLayout) FindListMembers(list);
        ValueRef items = itemsAt != NO_MEMBER ? MemberValue(list, itemsAt) : nullptr;
        ValueRef size = sizeAt != NO_MEMBER ? MemberValue(list, sizeAt) : nullptr;
        if (items == nullptr || size == nullptr)
            return nrbf::Error::Plain(std::string(name) + " lacks _items or _size");
        const nrbf::FlatObject* array = Target(items);
        if (array == nullptr || array->kind != nrbf::FlatKind::Array)
            return nrbf::Error::Plain(std::string(name) + "._items is not an array");
        auto count = Primitive<std::int32_t>(size);
        if (!count) return nrbf::Error::Plain(std::string(name) + "._size is not an Int32");
        if (*count < 0 || static_cast<std::size_t>(*count) > array->count) {
            return nrbf::Error::Plain(std::string(name) + "._size " + std::to_string(*count) + " does not fit its " +
                                      std::to_string(array->count) + " item slots");
        }
        return std::span<const nrbf::FlatValue>(stream.values.data() + array->first,
                                                static_cast<std::size_t>(*count));
    }

    // Each input byte may turn into this much copied record: a five-byte
    // reference to a long shared string copies the string again.
    std::size_t CopyBudget() const { return std::min(64 * stream.input.size() + (1U << 16), MAX_LOAD_BYTES); }

  private:
    static constexpr std::size_t NO_MEMBER = static_cast<std::size_t>(-1);

    const nrbf::FlatObject* Target(ValueRef value) const {
        return value->IsRef() ? &stream.objects[value->bits] : nullptr;
    }

    const nrbf::FlatStream& stream;
    mutable std::uint32_t listLayout = UINT32_MAX;
    mutable std::size_t itemsAt = NO_MEMBER;
    mutable std::size_t sizeAt = NO_MEMBER;
    mutable std::size_t versionAt = NO_MEMBER;
};

// Reads the record through `Model`. Each method reads one member of
// `object`, leaving the target as it is when the member is missing.
template <typename Model>
class RecordParser {
  public:
    using Object = typename Model::Object;
    using ValueRef = typename Model::ValueRef;
    // The element type of a list type name; the instances of one layout
    // share the very same name text, so the last answer is kept.
    std::optional<std::string_view> ElementTypeName(std::string_view listTypeName) {
        if (listTypeName.data() != lastListName.data() || listTypeName.size() != lastListName.size()) {
            lastListName = listTypeName;
            lastElement = nrbf::ListElementTypeName(listTypeName);
        }
        return lastElement;
    }

    using Items = std::optional<std::remove_cvref_t<decltype(std::declval<Model>().ListItems(nullptr).Value())>>;

    explicit RecordParser(const Model& source) : model(source), budget(source.CopyBudget()) {}

    // Reads the record into `data`, whatever it held before: every field is
    // set, and strings and lists already there keep their storage.
    bool Parse(AppData& data) {
        Object root = model.Root();
        if (root == nullptr || model.ClassName(root) != APP_DATA_CLASS) {
            error = nrbf::Error::Plain("the saved record is " + model.DescribeRoot() + ", not AppData");
            return false;
        }
        const Path path{nullptr, APP_DATA_CLASS};
        Cursor at{root, 0};
        // Missing members get the runtime's zero values, not our defaults.
        RecordShape& shape = data.shape;
        return String(at, "currentLevel", path, data.currentLevel, shape.currentLevel) &&
               Primitive(at, "isDemoMode", path, data.isDemoMode) &&
               Levels(at, path, data.playedLevels, shape.playedLevels) &&
               StringList(at, "unlockedSecretLevels", path, Missing::Absent, data.unlockedSecretLevels,
                          shape.unlockedSecretLevels) &&
               Primitive(at, "unlockedSecretLevel", path, data.unlockedSecretLevel) &&
               Primitive(at, "humanShowedWompySympathy", path, data.humanShowedWompySympathy) &&
               Primitive(at, "humanForgaveWompy", path, data.humanForgaveWompy) &&
               Primitive(at, "hasCompletedGame", path, data.hasCompletedGame) &&
               Primitive(at, "hasCompletedDemo", path, data.hasCompletedDemo) &&
               Primitive(at, "hasShownMakeYourMindUp", path, data.hasShownMakeYourMindUp) &&
               Dialogs(at, path, data.specialDialogsSeen, shape.specialDialogsSeen) &&
               Primitive(at, "isMusicEnabled", path, data.isMusicEnabled) &&
               Primitive(at, "isSoundEnabled", path, data.isSoundEnabled) &&
               String(at, "createdAtString", path, data.createdAtString, shape.createdAt) &&
               String(at, "updatedAtString", path, data.updatedAtString, shape.updatedAt) &&
               String(at, "latestVersionOpened", path, data.latestVersionOpened, shape.latestVersionOpened) &&
               Session(at, path, data.sessionType);
    }

    nrbf::Result<AppData> Parse() {
        AppData data;
        if (!Parse(data)) return *error;
        return data;
    }

    const nrbf::Error& Failure() const { return *error; }

  private:
    // An object and where its next member most likely is: members come in
    // the order we read them, so the guess is almost always right.
    // Objects of one layout have their members in the same places: the
    // places found for the first are written to `record`, and later ones
    // are read from `replay`, one per lookup, without comparing names.
    struct Cursor {
        Object object;
        std::size_t next;
        std::size_t* record = nullptr;
        const std::size_t* replay = nullptr;
        std::size_t lookups = 0;
    };

    // Out of line, as failing is rare: the paths that read a good record
    // keep their registers and short frames.
    [[gnu::cold, gnu::noinline]] bool Fail(const Path& path, std::string_view member, std::string_view what) {
        error = nrbf::Error::Plain(Path{&path, member}.Text() + ": " + std::string(what));
        return false;
    }
    [[gnu::cold, gnu::noinline]] bool Fail(const Path& path, std::string_view what) {
        error = nrbf::Error::Plain(path.Text() + ": " + std::string(what));
        return false;
    }

    bool Spend(std::size_t bytes, const Path& path) {
        if (bytes <= budget) {
            budget -= bytes;
            return true;
        }
        return FailTooLarge(path);
    }

    // A shared value is copied at each use, so a sound file may get here: it is too large, not
    // damaged.
    [[gnu::cold, gnu::noinline]] bool FailTooLarge(const Path& path) {
        error = nrbf::Error::TooLarge(path.Text() + ": the record takes more memory than a save may");
        return false;
    }

    ValueRef Find(Cursor& at, std::string_view name) {
        if (at.replay != nullptr) {
            std::size_t found = at.replay[at.lookups++];
            return found != NO_MEMBER ? model.MemberValue(at.object, found) : nullptr;
        }
        return Search(at, name);
    }

    [[gnu::noinline]] ValueRef Search(Cursor& at, std::string_view name) {
        std::size_t count = model.MemberCount(at.object);
        std::size_t i = at.next < count ? at.next : 0;
        std::size_t found = NO_MEMBER;
        for (std::size_t tried = 0; tried < count; ++tried) {
            if (model.MemberName(at.object, i) == name) {
                at.next = i + 1;
                found = i;
                break;
            }
            if (++i == count) i = 0;
        }
        if (at.record != nullptr) at.record[at.lookups++] = found;
        return found != NO_MEMBER ? model.MemberValue(at.object, found) : nullptr;
    }

    // Sets `out` to `text`, in the storage it already has when it fits. A
    // save's strings come back at the length they had (times always do), so
    // resizing is mostly nothing and the copy a plain one.
    static void Assign(std::string& out, std::string_view text) {
        out.resize(text.size());
        if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
    }
    static void Assign(TimeText& out, std::string_view text) { out.assign(text); }
    template <typename Text>
    static void Assign(std::optional<Text>& out, std::string_view text) {
        if (out)
            Assign(*out, text);
        else
            out.emplace(text);
    }

    // A text held in its field costs the field and, at worst, its chars.
    template <typename Text>
    bool Copy(ValueRef value, const Path& path, std::string_view member, std::optional<Text>& out) {
        if (Model::IsNull(value)) {
            out.reset();
            return true;
        }
        auto text = model.String(value);
        if (!text) return Fail(path, member, "not a string");
        if (!Spend(sizeof(Text) + text->size(), path)) return false;
        Assign(out, *text);
        return true;
    }

    template <typename Text>
    bool String(Cursor& at, std::string_view name, const Path& path, std::optional<Text>& out, StringTag& tag) {
        ValueRef value = Find(at, name);
        if (value == nullptr) {
            out.reset();
            tag = 0;
            return true;
        }
        tag = Model::Tag(value);
        return Copy(value, path, name, out);
    }

    template <typename T>
    bool Primitive(Cursor& at, std::string_view name, const Path& path, T& out) {
        ValueRef value = Find(at, name);
        if (value == nullptr) {
            out = T{};
            return true;
        }
        auto number = Model::template Primitive<T>(value);
        if (!number) return Fail(path, name, std::is_same_v<T, bool> ? "not a Boolean" : "not an Int32");
        out = *number;
        return true;
    }

    // The items of the list member `name`; nothing for a null list, and for
    // a missing one `missing` is set. Fails unless the list's element type
    // is `element`.
    bool List(Cursor& at, std::string_view name, const Path& path, std::string_view element, Items& out,
              bool& missing, ListShape& shape) {
        out.reset();
        shape = ListShape{};
        ValueRef value = Find(at, name);
        missing = value == nullptr;
        if (value == nullptr || Model::IsNull(value)) return true;
        Object list = model.ClassAt(value);
        // Lists of one layout have one type: the last one that passed is kept.
        bool known =
            list != nullptr && listLayout == model.LayoutKey(list) && listElement.data() == element.data();
        if (!known) {
            if (list == nullptr || ElementTypeName(model.ClassName(list)) != element) {
                return Fail(path, name, "not a list of " + std::string(element));
            }
            listLayout = model.LayoutKey(list);
            listElement = element;
        }
        out = model.SoundListItems(value);
        if (!out) return Fail(path, name, model.ListItems(value).Error().message);
        shape = model.Shape(value);
        return true;
    }

    // What a string list the file lacks reads as.
    enum class Missing { Absent, Empty };

    bool StringList(Cursor& at, std::string_view name, const Path& path, Missing whenMissing,
                    std::optional<std::vector<std::string>>& out, ListShape& shape) {
        Items items;
        bool missing = false;
        if (!List(at, name, path, SYSTEM_STRING, items, missing, shape)) return false;
        if (!items) {
            if (missing && whenMissing == Missing::Empty) {
                if (!out) out.emplace();
                out->clear();
            } else {
                out.reset();
            }
            return true;
        }
        if (!out) out.emplace();
        std::vector<std::string>& texts = *out;
        if (items->empty()) {
            texts.clear();
            return true;
        }
        if (!Spend(items->size() * (sizeof(std::string) + sizeof(StringTag)), path)) return false;
        shape.items.resize(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) shape.items[i] = Model::Tag(&(*items)[i]);
        // Shrinking first keeps the strings that stay and their storage.
        if (texts.size() > items->size()) texts.resize(items->size());
        texts.reserve(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
            ValueRef item = &(*items)[i];
            std::string_view text;
            if (!Model::IsNull(item)) {
                auto found = model.String(item);
                if (!found) return Fail(Path{&path, name, i}, "not a string");
                if (!Spend(found->size(), path)) return false;
                text = *found;
            }
            if (i < texts.size())
                Assign(texts[i], text);
            else
                texts.emplace_back(text);
        }
        return true;
    }

    // The int value of an enumeration object of class `typeName`.
    bool Enum(ValueRef value, std::string_view typeName, const Path& path, std::int32_t& out) {
        Object object = model.ClassAt(value);
        auto number = model.EnumValue(value);
        if (object == nullptr || model.ClassName(object) != typeName || !number) {
            return Fail(path, "not a " + std::string(typeName) + " value");
        }
        if (*number < INT32_MIN || *number > INT32_MAX) return Fail(path, "value out of range");
        out = static_cast<std::int32_t>(*number);
        return true;
    }

    bool Session(Cursor& at, const Path& path, SessionType& out) {
        ValueRef value = Find(at, "sessionType");
        std::int32_t number = 0;
        if (value != nullptr && !Enum(value, SESSION_TYPE_CLASS, Path{&path, "sessionType"}, number))
            return false;
        out = static_cast<SessionType>(number);
        return true;
    }

    bool Dialogs(Cursor& at, const Path& path, std::optional<std::vector<SpecialDialogType>>& out,
                 ListShape& shape) {
        Items items;
        bool missing = false;
        if (!List(at, "specialDialogsSeen", path, SPECIAL_DIALOG_CLASS, items, missing, shape)) return false;
        if (!items) {
            out.reset();
            return true;
        }
        if (!Spend(items->size() * sizeof(SpecialDialogType), path)) return false;
        if (!out) out.emplace();
        std::vector<SpecialDialogType>& dialogs = *out;
        dialogs.resize(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
            std::int32_t number = 0;
            if (!Enum(&(*items)[i], SPECIAL_DIALOG_CLASS, Path{&path, "specialDialogsSeen", i}, number)) return false;
            dialogs[i] = static_cast<SpecialDialogType>(number);
        }
        return true;
    }

    bool Levels(Cursor& at, const Path& path, std::vector<AppDataLevel>& out, ListShape& shape) {
        Items items;
        bool missing = false;
        if (!List(at, "playedLevels", path, LEVEL_CLASS, items, missing, shape)) return false;
        if (!items) {
            out.clear();
            return true;
        }
        if (!Spend(items->size() * sizeof(AppDataLevel), path)) return false;
        // Levels already in `out` are read over in place, so their strings
        // keep their storage; the ones left over at the end go.
        if (out.size() > items->size()) out.resize(items->size());
        out.reserve(items->size());
        std::size_t used = 0;
        for (std::size_t i = 0; i < items->size(); ++i) {
            ValueRef item = &(*items)[i];
            // The game looks levels up by name; a null entry would stop every
            // later lookup, so it is left out.
            if (Model::IsNull(item)) continue;
            const Path here{&path, "playedLevels", i};
            Object level = model.ClassAt(item);
            bool known = level != nullptr && levelLayout == model.LayoutKey(level);
            if (!known && (level == nullptr || model.ClassName(level) != LEVEL_CLASS))
                return Fail(here, "not an AppDataLevel");
            Cursor fields{level, 0};
            if (known)
                fields.replay = levelMembers.data();
            else
                fields.record = levelMembers.data();
            AppDataLevel& parsed = used < out.size() ? out[used] : out.emplace_back();
            ++used;
            LevelShape& shape = parsed.shape;
            if (!String(fields, "name", here, parsed.name, shape.name) ||
                !Primitive(fields, "attemptNumber", here, parsed.attemptNumber) ||
                !String(fields, "firstStartedAtString", here, parsed.firstStartedAtString, shape.firstStartedAt) ||
                !String(fields, "startedAtString", here, parsed.startedAtString, shape.startedAt) ||
                !String(fields, "finishedAtString", here, parsed.finishedAtString, shape.finishedAt) ||
                !StringList(fields, "actions", here, Missing::Empty, parsed.actions, shape.actions) ||
                !Primitive(fields, "durationSeconds", here, parsed.durationSeconds)) {
                return false;
            }
            levelLayout = model.LayoutKey(level);
        }
        out.resize(used);
        return true;
    }
    static constexpr std::size_t NO_MEMBER = static_cast<std::size_t>(-1);
    static constexpr std::size_t LEVEL_LOOKUPS = 7;

    const Model& model;
    std::size_t budget;
    // The list layout last found to be a list of `listElement`.
    std::optional<std::uintptr_t> listLayout;
    std::string_view listElement;
    // The layout whose member places `levelMembers` holds.
    std::optional<std::uintptr_t> levelLayout;
    std::array<std::size_t, LEVEL_LOOKUPS> levelMembers{};
    std::string_view lastListName;
    std::optional<std::string_view> lastElement;
    std::optional<nrbf::Error> error;
};

}  // namespace

std::string RoundTripTimeString(std::chrono::system_clock::time_point utc) {
    using namespace std::chrono;
    using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
    auto ticks = floor<Ticks>(utc);
    auto day = floor<days>(ticks);
    year_month_day date{day};
    hh_mm_ss<Ticks> time{ticks - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%07lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return text;
}

std::int32_t ListShape::CapacityFor(std::size_t items) const {
    // The runtime's list doubles its slots, from four, whenever an item finds none free.
    std::int64_t slots = capacity;
    while (static_cast<std::uint64_t>(slots) < items && slots < INT32_MAX)
        slots = slots == 0 ? 4 : std::min<std::int64_t>(2 * slots, INT32_MAX);
    return static_cast<std::int32_t>(slots);
}

std::int32_t ListShape::VersionFor(std::size_t items) const {
    // One change for each item added since (the game never takes one away); the count wraps as
    // the runtime's does.
    const std::uint64_t changes = items >= static_cast<std::size_t>(size) ? items - static_cast<std::size_t>(size)
                                                                          : static_cast<std::size_t>(size) - items;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(version) + static_cast<std::uint32_t>(changes));
}

engine::nrbf::Graph ToGraph(const AppData& data, std::string_view library) { return GraphBuilder(library).Build(data); }

engine::nrbf::Result<AppData> FromGraph(const engine::nrbf::Graph& graph) {
    GraphModel model(graph);
    return RecordParser<GraphModel>(model).Parse();
}

namespace {

// Reads `bytes` into `record`: in one pass when they are laid out as the
// game and the runtime write them, otherwise through a flat stream kept
// from one load to the next (the game loads on the main thread only, but
// each thread gets its own), let go when a file made it grow past what any
// real save needs. Both ways give the same record; only the general one
// reports errors.
std::optional<engine::nrbf::Error> ReadRecord(std::span<const std::uint8_t> bytes, AppData& record) {
    if (detail::ReadUsualLayout(bytes, record)) return std::nullopt;
    thread_local nrbf::FlatStream stream;
    struct Release {
        nrbf::FlatStream& stream;
        ~Release() {
            stream.input = {};
            if (stream.Capacity() > KEPT_WORKING_BYTES) stream = nrbf::FlatStream{};
        }
    } release{stream};
    if (auto error = nrbf::ReadFlatInto(bytes, stream, MAX_LOAD_BYTES)) return error;
    FlatModel model(stream);
    RecordParser<FlatModel> parser(model);
    if (!parser.Parse(record)) return parser.Failure();
    return std::nullopt;
}

}  // namespace

engine::nrbf::Result<AppData> LoadBytes(std::span<const std::uint8_t> bytes) {
    try {
        AppData record;
        if (auto error = ReadRecord(bytes, record)) return *error;
        return record;
    } catch (const std::bad_alloc&) {
        return nrbf::Error::TooLarge("out of memory while loading the record");
    }
}

std::optional<engine::nrbf::Error> LoadBytesInto(std::span<const std::uint8_t> bytes, AppData& record) {
    try {
        return ReadRecord(bytes, record);
    } catch (const std::bad_alloc&) {
        return nrbf::Error::TooLarge("out of memory while loading the record");
    }
}

}  // namespace game
