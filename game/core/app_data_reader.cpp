// The one-pass reader of the save's usual layout (app_data_reader.h). It
// accepts only what the general reader (flat_stream.cpp, then the record
// parser in app_data.cpp) accepts, and gives the same record: the same
// checks on every length, name, id and value, and the same two budgets,
// charged the same amounts. Whatever it does not expect, it hands over
// rather than report, so the general reader stays the one voice for errors.

#include "game/core/app_data_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nrbf/dotnet.h"
#include "engine/nrbf/flat_stream.h"
#include "engine/nrbf/graph.h"
#include "engine/nrbf/utf8.h"
#include "game/core/app_data_wire.h"

namespace game::detail {
namespace {

namespace nrbf = engine::nrbf;

// Thrown when the file is not one this reader takes; LoadBytes then reads
// it the general way.
struct NotUsual {};

[[noreturn, gnu::cold, gnu::noinline]] void Bail() { throw NotUsual{}; }

using namespace wire;

// What the general reader charges for what it keeps (flat_stream.cpp): the
// same sizes here, so that both give up on the same files.
constexpr std::size_t OBJECT_COST = sizeof(nrbf::Object);
constexpr std::size_t VALUE_COST = sizeof(nrbf::Value);
constexpr std::size_t MEMBER_COST = sizeof(nrbf::Member);
constexpr std::size_t DECLARED_MEMBER_COST = sizeof(std::string) + sizeof(nrbf::MemberType);
constexpr std::size_t FIXUP_COST = sizeof(nrbf::FlatFixup);

enum class Layout : std::uint8_t { AppData, Level, LevelsList, StringsList, DialogsList, SessionType, Dialog };

struct Expected {
    std::string_view name;
    std::uint8_t code;
    std::uint8_t primitive;
};

constexpr Expected APP_DATA_MEMBERS[] = {
    {"currentLevel", STRING, 0},
    {"isDemoMode", PRIMITIVE, BOOLEAN},
    {"playedLevels", SYSTEM_CLASS, 0},
    {"unlockedSecretLevels", SYSTEM_CLASS, 0},
    {"unlockedSecretLevel", PRIMITIVE, BOOLEAN},
    {"humanShowedWompySympathy", PRIMITIVE, BOOLEAN},
    {"humanForgaveWompy", PRIMITIVE, BOOLEAN},
    {"hasCompletedGame", PRIMITIVE, BOOLEAN},
    {"hasCompletedDemo", PRIMITIVE, BOOLEAN},
    {"hasShownMakeYourMindUp", PRIMITIVE, BOOLEAN},
    {"specialDialogsSeen", SYSTEM_CLASS, 0},
    {"isMusicEnabled", PRIMITIVE, BOOLEAN},
    {"isSoundEnabled", PRIMITIVE, BOOLEAN},
    {"createdAtString", STRING, 0},
    {"updatedAtString", STRING, 0},
    {"latestVersionOpened", STRING, 0},
    {"sessionType", CLASS, 0},
};
constexpr Expected LEVEL_MEMBERS[] = {
    {"name", STRING, 0},
    {"attemptNumber", PRIMITIVE, INT32},
    {"firstStartedAtString", STRING, 0},
    {"startedAtString", STRING, 0},
    {"finishedAtString", STRING, 0},
    {"actions", SYSTEM_CLASS, 0},
    {"durationSeconds", PRIMITIVE, INT32},
};
constexpr Expected CLASS_LIST_MEMBERS[] = {
    {"_items", CLASS, 0},
    {"_size", PRIMITIVE, INT32},
    {"_version", PRIMITIVE, INT32},
};
constexpr Expected STRING_LIST_MEMBERS[] = {
    {"_items", STRING_ARRAY, 0},
    {"_size", PRIMITIVE, INT32},
    {"_version", PRIMITIVE, INT32},
};
constexpr Expected ENUM_MEMBERS[] = {{"value__", PRIMITIVE, INT32}};

// What a reference read before its object will find there.
enum class Role : std::uint8_t { LevelsList, StringsList, DialogsList, LevelsArray, StringsArray, DialogsArray, Level };

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

struct Waiter {
    Role role;
    std::uint32_t next = NONE;
    std::int32_t size = 0;          // lists' arrays: the list's _size
    std::uint32_t level = 0;        // Level: the index in playedLevels
    std::optional<std::vector<std::string>>* texts = nullptr;  // string lists and their arrays
    ListShape* shape = nullptr;     // lists and their arrays: where the list's slots and changes go
};

enum class Kind : std::uint8_t { Waiting, String, StringArray, Other };

// An id's state in the current read; slots of an older generation are free.
struct IdSlot {
    std::uint32_t generation = 0;
    Kind kind = Kind::Other;
    std::uint32_t a = 0;  // Waiting: the first waiter; String: the text's offset; StringArray: first text
    std::uint32_t b = 0;  // String: the text's length; StringArray: its length
};

struct LayoutOwner {
    std::int32_t id;
    Layout layout;
    std::size_t instanceCost;
};

// Kept from one read to the next, so that a read in the steady state
// allocates nothing but the record's own new strings.
struct Scratch {
    std::vector<IdSlot> positive;
    std::vector<IdSlot> negative;  // by the id's magnitude
    std::vector<Waiter> waiters;
    std::vector<std::string_view> texts;
    std::vector<StringTag> tags;  // of `texts`
    std::vector<std::pair<std::int32_t, std::size_t>> libraries;  // id, name length
    std::vector<LayoutOwner> layouts;
    std::uint32_t generation = 0;

    std::size_t Capacity() const {
        return (positive.capacity() + negative.capacity()) * sizeof(IdSlot) + waiters.capacity() * sizeof(Waiter) +
               texts.capacity() * sizeof(std::string_view) + tags.capacity() * sizeof(StringTag) + libraries.capacity() * sizeof(libraries[0]) +
               layouts.capacity() * sizeof(LayoutOwner);
    }
};

// A save read again into its own record finds every string at the length
// it has, so the copy is all there is to do.
[[gnu::always_inline]] inline void Assign(std::string& out, std::string_view text) {
    if (out.size() != text.size()) out.resize(text.size());
    if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
}

[[gnu::always_inline]] inline void Assign(TimeText& out, std::string_view text) { out.assign(text); }

template <typename Text>
[[gnu::always_inline]] inline void Assign(std::optional<Text>& out, std::string_view text) {
    if (out)
        Assign(*out, text);
    else
        out.emplace(text);
}

// Nearly every string of a save is short ASCII, which needs no call to the
// full check: a word at a time, the last word overlapping the one before.
[[gnu::always_inline]] inline bool IsAscii(const char* text, std::size_t length) {
    std::uint64_t bits = 0;
    if (length >= 8) {
        std::size_t i = 0;
        for (; i + 8 < length; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text + i, sizeof word);
            bits |= word;
        }
        std::uint64_t word;
        std::memcpy(&word, text + length - 8, sizeof word);
        bits |= word;
    } else if (length >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, text, sizeof head);
        std::memcpy(&tail, text + length - 4, sizeof tail);
        bits = head | tail;
    } else {
        for (std::size_t i = 0; i < length; ++i) bits |= static_cast<unsigned char>(text[i]);
    }
    return (bits & 0x8080808080808080ULL) == 0;
}

class Reader {
  public:
    Reader(std::span<const std::uint8_t> bytes, AppData& out, Scratch& kept)
        : data(bytes.data()),
          size(bytes.size()),
          streamBudget(std::min(64 * bytes.size() + (1U << 16), MAX_LOAD_BYTES)),
          copyBudget(std::min(64 * bytes.size() + (1U << 16), MAX_LOAD_BYTES)),
          idLimit(bytes.size() / 4 + 64),
          record(out),
          scratch(kept) {
        if (++scratch.generation == 0) {
            scratch.positive.assign(scratch.positive.size(), IdSlot{});
            scratch.negative.assign(scratch.negative.size(), IdSlot{});
            scratch.generation = 1;
        }
        generation = scratch.generation;
        scratch.waiters.clear();
        scratch.texts.clear();
        scratch.tags.clear();
        scratch.libraries.clear();
        scratch.layouts.clear();
        std::size_t expected = std::min<std::size_t>(idLimit, bytes.size() / 16 + 64);
        if (scratch.positive.size() < expected) scratch.positive.resize(expected);
    }

    void Run() {
        if (size > std::numeric_limits<std::uint32_t>::max()) Bail();
        if (U8() != HEADER) Bail();
        std::int32_t rootId = I32();
        I32();  // the header id, which only remoting uses
        if (I32() != 1 || I32() != 0 || rootId == 0) Bail();
        std::uint8_t type = U8();
        while (type == LIBRARY) {
            ReadLibrary();
            type = U8();
        }
        // The root comes first, with its layout.
        if (type != CLASS_WITH_MEMBERS_AND_TYPES && type != SYSTEM_CLASS_WITH_MEMBERS_AND_TYPES) Bail();
        std::int32_t id = 0;
        LayoutOwner root = ReadLayout(type, id);
        if (root.layout != Layout::AppData || id != rootId) Bail();
        ChargeInstance(root, std::size(APP_DATA_MEMBERS));
        DefineHere(id, Kind::Other);
        ReadRoot();
        for (;;) {
            type = U8();
            if (type == MESSAGE_END) break;
            switch (type) {
                case LIBRARY:
                    ReadLibrary();
                    break;
                case CLASS_WITH_ID:
                case CLASS_WITH_MEMBERS_AND_TYPES:
                case SYSTEM_CLASS_WITH_MEMBERS_AND_TYPES:
                    ReadAwaitedClass(type);
                    break;
                case BINARY_ARRAY:
                case ARRAY_SINGLE_STRING:
                    ReadAwaitedArray(type);
                    break;
                default:
                    Bail();
            }
        }
        if (pos != size || waiting != 0) Bail();
    }

  private:
    // Reading the input.

    [[gnu::always_inline]] void Need(std::size_t count) const {
        if (size - pos < count) Bail();
    }
    [[gnu::always_inline]] std::uint8_t U8() {
        Need(1);
        return data[pos++];
    }
    [[gnu::always_inline]] std::int32_t I32() {
        Need(4);
        std::uint32_t bits;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&bits, data + pos, sizeof bits);
        } else {
            bits = static_cast<std::uint32_t>(data[pos]) | static_cast<std::uint32_t>(data[pos + 1]) << 8 |
                   static_cast<std::uint32_t>(data[pos + 2]) << 16 | static_cast<std::uint32_t>(data[pos + 3]) << 24;
        }
        pos += 4;
        return static_cast<std::int32_t>(bits);
    }
    std::int32_t Count() {
        std::int32_t count = I32();
        if (count < 0) Bail();
        return count;
    }
    bool Bool() {
        std::uint8_t byte = U8();
        if (byte > 1) Bail();
        return byte != 0;
    }

    // A length prefix: 7 bits a byte, at most five, in its shortest form.
    [[gnu::always_inline]] std::size_t Length() {
        std::uint8_t first = U8();
        if (first < 0x80) return first;
        return LongLength(first);
    }

    [[gnu::noinline]] std::size_t LongLength(std::uint8_t first) {
        std::uint32_t length = first & 0x7Fu;
        for (int i = 1; i < 5; ++i) {
            std::uint8_t byte = U8();
            if (i == 4 && byte > 0x07) Bail();
            length |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) {
                if (byte == 0) Bail();
                return length;
            }
        }
        Bail();
    }

    [[gnu::always_inline]] std::string_view Text() {
        std::size_t length = Length();
        if (length > size - pos) Bail();
        ChargeStream(length);
        std::string_view text(reinterpret_cast<const char*>(data + pos), length);
        if (!IsAscii(text.data(), length) && !nrbf::IsValidUtf8(text)) Bail();
        pos += length;
        return text;
    }

    std::string_view Name() {
        std::string_view text = Text();
        if (text.empty()) Bail();
        return text;
    }

    // The two budgets of the general reader: what the stream may make it
    // keep, and what copying the record out may cost.
    [[gnu::always_inline]] void ChargeStream(std::size_t bytes) {
        if (bytes > streamBudget) Bail();
        streamBudget -= bytes;
    }
    [[gnu::always_inline]] void Spend(std::size_t bytes) {
        if (bytes > copyBudget) Bail();
        copyBudget -= bytes;
    }
    void ChargeInstance(const LayoutOwner& layout, std::size_t members) {
        ChargeStream(layout.instanceCost + members * VALUE_COST);
    }

    // Libraries, class layouts and ids.

    void ReadLibrary() {
        std::int32_t id = I32();
        std::string_view name = Name();
        for (const auto& library : scratch.libraries)
            if (library.first == id) Bail();
        scratch.libraries.emplace_back(id, name.size());
    }

    std::size_t LibraryLength(std::int32_t id) const {
        for (const auto& library : scratch.libraries)
            if (library.first == id) return library.second;
        Bail();
    }

    static std::optional<Layout> LayoutNamed(std::string_view name) {
        if (name == "AppData") return Layout::AppData;
        if (name == "AppDataLevel") return Layout::Level;
        if (name == "SessionType") return Layout::SessionType;
        if (name == "SpecialDialogType") return Layout::Dialog;
        std::optional<std::string_view> element = nrbf::ListElementTypeName(name);
        if (!element) return std::nullopt;
        if (*element == "AppDataLevel") return Layout::LevelsList;
        if (*element == "System.String") return Layout::StringsList;
        if (*element == "SpecialDialogType") return Layout::DialogsList;
        return std::nullopt;
    }

    static std::span<const Expected> MembersOf(Layout layout) {
        switch (layout) {
            case Layout::AppData:
                return APP_DATA_MEMBERS;
            case Layout::Level:
                return LEVEL_MEMBERS;
            case Layout::LevelsList:
            case Layout::DialogsList:
                return CLASS_LIST_MEMBERS;
            case Layout::StringsList:
                return STRING_LIST_MEMBERS;
            case Layout::SessionType:
            case Layout::Dialog:
                break;
        }
        return ENUM_MEMBERS;
    }

    // A class record's layout, once per class: it must be ours member for
    // member. Leaves `id` the record's object id.
    LayoutOwner ReadLayout(std::uint8_t type, std::int32_t& id) {
        id = I32();
        std::string_view name = Name();
        std::optional<Layout> layout = LayoutNamed(name);
        if (!layout) Bail();
        std::span<const Expected> expected = MembersOf(*layout);
        if (static_cast<std::size_t>(Count()) != expected.size()) Bail();
        ChargeStream(expected.size() * DECLARED_MEMBER_COST);
        std::size_t cost = OBJECT_COST + name.size();
        for (const Expected& member : expected) {
            if (Name() != member.name) Bail();
            cost += MEMBER_COST + member.name.size();
        }
        for (const Expected& member : expected)
            if (U8() != member.code) Bail();
        for (const Expected& member : expected) {
            std::size_t typeCost = 0;
            if (member.code == PRIMITIVE) {
                if (U8() != member.primitive) Bail();
            } else if (member.code == SYSTEM_CLASS) {
                typeCost = Name().size();
            } else if (member.code == CLASS) {
                typeCost = Name().size();
                typeCost += LibraryLength(I32());
            }
            ChargeStream(typeCost);
            cost += typeCost;
        }
        if (type == CLASS_WITH_MEMBERS_AND_TYPES) cost += LibraryLength(I32());
        LayoutOwner owner{id, *layout, cost};
        scratch.layouts.push_back(owner);
        return owner;
    }

    // The layout lent by the record that declared it.
    // Instances of one class mostly come in a row: the last answer is kept.
    const LayoutOwner& LayoutOf(std::int32_t owner) {
        if (lastLayout < scratch.layouts.size() && scratch.layouts[lastLayout].id == owner)
            return scratch.layouts[lastLayout];
        for (std::size_t i = 0; i < scratch.layouts.size(); ++i) {
            if (scratch.layouts[i].id == owner) {
                lastLayout = i;
                return scratch.layouts[i];
            }
        }
        Bail();
    }

    // A class record of any of the three kinds, its layout and its id.
    LayoutOwner ReadClassHead(std::uint8_t type, std::int32_t& id) {
        if (type == CLASS_WITH_ID) {
            id = I32();
            return LayoutOf(I32());
        }
        if (type != CLASS_WITH_MEMBERS_AND_TYPES && type != SYSTEM_CLASS_WITH_MEMBERS_AND_TYPES) Bail();
        return ReadLayout(type, id);
    }

    [[gnu::always_inline]] IdSlot& Slot(std::int32_t id) {
        if (id > 0 && static_cast<std::size_t>(id) < scratch.positive.size())
            return scratch.positive[static_cast<std::size_t>(id)];
        return FarSlot(id);
    }

    // Ids past the slots made so far, and those below zero.
    [[gnu::noinline]] IdSlot& FarSlot(std::int32_t id) {
        if (id == 0) Bail();
        std::vector<IdSlot>& slots = id > 0 ? scratch.positive : scratch.negative;
        std::size_t index = id > 0 ? static_cast<std::size_t>(id) : static_cast<std::size_t>(-static_cast<std::int64_t>(id));
        if (index >= idLimit) Bail();
        if (index >= slots.size()) slots.resize(std::min(idLimit, 2 * index + 1));
        return slots[index];
    }

    bool Free(const IdSlot& slot) const { return slot.generation != generation; }

    // An object read where it stands, which nothing may have awaited.
    [[gnu::always_inline]] IdSlot& DefineHere(std::int32_t id, Kind kind) {
        IdSlot& slot = Slot(id);
        if (!Free(slot)) Bail();
        slot.generation = generation;
        slot.kind = kind;
        return slot;
    }

    // An object of the top level: something must be waiting for it. Gives
    // the first waiter.
    std::uint32_t Arrive(std::int32_t id) {
        IdSlot& slot = Slot(id);
        if (Free(slot) || slot.kind != Kind::Waiting) Bail();
        --waiting;
        slot.kind = Kind::Other;
        return slot.a;
    }

    // A reference to `id` from what `waiter` describes. Only the item
    // arrays of string lists may be shared; anything else is awaited once.
    void Await(std::int32_t id, const Waiter& waiter) {
        if (id <= 0) Bail();
        IdSlot& slot = Slot(id);
        if (!Free(slot)) {
            if (waiter.role != Role::StringsArray) Bail();
            if (slot.kind == Kind::StringArray) {
                ResolveStrings(waiter, slot.a, slot.b);
                return;
            }
            if (slot.kind != Kind::Waiting || scratch.waiters[slot.a].role != Role::StringsArray) Bail();
            ChargeStream(FIXUP_COST);
            auto index = static_cast<std::uint32_t>(scratch.waiters.size());
            scratch.waiters.push_back(waiter);
            scratch.waiters.back().next = slot.a;
            slot.a = index;
            return;
        }
        ChargeStream(FIXUP_COST);
        slot.generation = generation;
        slot.kind = Kind::Waiting;
        slot.a = static_cast<std::uint32_t>(scratch.waiters.size());
        scratch.waiters.push_back(waiter);
        scratch.waiters.back().next = NONE;
        ++waiting;
    }

    // Values.

    // The next value record, after any library records.
    [[gnu::always_inline]] std::uint8_t ValueRecord() {
        std::uint8_t type = U8();
        while (type == LIBRARY) {
            ReadLibrary();
            type = U8();
        }
        return type;
    }

    // A value declared as a string: null, a new string, or one read before.
    // Null gives a view with no data.
    [[gnu::always_inline]] std::string_view StringValue(StringTag& tag) { return StringOf(ValueRecord(), tag); }

    // `tag` is the string's object id, 0 for null.
    [[gnu::always_inline]] std::string_view StringOf(std::uint8_t type, StringTag& tag) {
        if (type == OBJECT_STRING) {
            std::int32_t id = I32();
            tag = static_cast<StringTag>(id);
            std::string_view text = Text();
            ChargeStream(OBJECT_COST);
            IdSlot& slot = DefineHere(id, Kind::String);
            slot.a = static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(text.data()) - data);
            slot.b = static_cast<std::uint32_t>(text.size());
            return text;
        }
        if (type == MEMBER_REFERENCE) {
            std::int32_t id = I32();
            if (id <= 0) Bail();
            const IdSlot& slot = Slot(id);
            if (Free(slot) || slot.kind != Kind::String) Bail();
            tag = static_cast<StringTag>(id);
            return {reinterpret_cast<const char*>(data + slot.a), slot.b};
        }
        if (type != OBJECT_NULL) Bail();
        tag = 0;
        return {};
    }

    template <typename Text>
    [[gnu::always_inline]] void CopyString(std::optional<Text>& out, StringTag& tag) {
        std::string_view text = StringValue(tag);
        if (text.data() == nullptr) {
            out.reset();
            return;
        }
        Spend(sizeof(Text) + text.size());
        Assign(out, text);
    }

    // A value that refers to an object of the top level: its id, or 0 for null.
    std::int32_t Reference() {
        std::uint8_t type = ValueRecord();
        if (type == OBJECT_NULL) return 0;
        if (type != MEMBER_REFERENCE) Bail();
        std::int32_t id = I32();
        if (id <= 0) Bail();
        return id;
    }

    // An enumeration value written inline, of the layout `wanted`.
    std::int32_t InlineEnum(std::uint8_t type, Layout wanted) {
        std::int32_t id = 0;
        LayoutOwner layout = ReadClassHead(type, id);
        if (layout.layout != wanted) Bail();
        ChargeInstance(layout, 1);
        DefineHere(id, Kind::Other);
        return I32();
    }

    // The record's own objects.

    void ReadRoot() {
        AppData& d = record;
        RecordShape& shape = d.shape;
        CopyString(d.currentLevel, shape.currentLevel);
        d.isDemoMode = Bool();
        if (std::int32_t levels = Reference()) {
            Waiter waiter{Role::LevelsList};
            waiter.shape = &shape.playedLevels;
            Await(levels, waiter);
        } else {
            d.playedLevels.clear();
            shape.playedLevels = {};
        }
        if (std::int32_t secrets = Reference()) {
            Waiter waiter{Role::StringsList};
            waiter.texts = &d.unlockedSecretLevels;
            waiter.shape = &shape.unlockedSecretLevels;
            Await(secrets, waiter);
        } else {
            d.unlockedSecretLevels.reset();
            shape.unlockedSecretLevels = {};
        }
        d.unlockedSecretLevel = Bool();
        d.humanShowedWompySympathy = Bool();
        d.humanForgaveWompy = Bool();
        d.hasCompletedGame = Bool();
        d.hasCompletedDemo = Bool();
        d.hasShownMakeYourMindUp = Bool();
        if (std::int32_t dialogs = Reference()) {
            Waiter waiter{Role::DialogsList};
            waiter.shape = &shape.specialDialogsSeen;
            Await(dialogs, waiter);
        } else {
            d.specialDialogsSeen.reset();
            shape.specialDialogsSeen = {};
        }
        d.isMusicEnabled = Bool();
        d.isSoundEnabled = Bool();
        CopyString(d.createdAtString, shape.createdAt);
        CopyString(d.updatedAtString, shape.updatedAt);
        CopyString(d.latestVersionOpened, shape.latestVersionOpened);
        d.sessionType = static_cast<SessionType>(InlineEnum(ValueRecord(), Layout::SessionType));
    }

    void ReadLevel(AppDataLevel& level) {
        LevelShape& shape = level.shape;
        CopyString(level.name, shape.name);
        level.attemptNumber = I32();
        CopyString(level.firstStartedAtString, shape.firstStartedAt);
        CopyString(level.startedAtString, shape.startedAt);
        CopyString(level.finishedAtString, shape.finishedAt);
        if (std::int32_t actions = Reference()) {
            Waiter waiter{Role::StringsList};
            waiter.texts = &level.actions;
            waiter.shape = &shape.actions;
            Await(actions, waiter);
        } else {
            level.actions.reset();
            shape.actions = {};
        }
        level.durationSeconds = I32();
    }

    // A list: the reference to its item array, then its _size and _version.
    void ReadList(Role items, std::optional<std::vector<std::string>>* texts, ListShape* shape) {
        std::int32_t array = Reference();
        if (array == 0) Bail();
        std::int32_t count = I32();
        std::int32_t version = I32();
        if (count < 0) Bail();
        shape->size = count;
        shape->version = version;
        if (items == Role::LevelsArray) Spend(static_cast<std::size_t>(count) * sizeof(AppDataLevel));
        if (items == Role::DialogsArray) Spend(static_cast<std::size_t>(count) * sizeof(SpecialDialogType));
        Waiter waiter{items};
        waiter.size = count;
        waiter.texts = texts;
        waiter.shape = shape;
        Await(array, waiter);
    }

    void ReadAwaitedClass(std::uint8_t type) {
        std::int32_t id = 0;
        LayoutOwner layout = ReadClassHead(type, id);
        std::size_t members = MembersOf(layout.layout).size();
        ChargeInstance(layout, members);
        const Waiter waiter = scratch.waiters[Arrive(id)];
        if (waiter.next != NONE) Bail();
        switch (waiter.role) {
            case Role::Level:
                if (layout.layout != Layout::Level) Bail();
                ReadLevel(record.playedLevels[waiter.level]);
                return;
            case Role::LevelsList:
                if (layout.layout != Layout::LevelsList) Bail();
                ReadList(Role::LevelsArray, nullptr, waiter.shape);
                return;
            case Role::StringsList:
                if (layout.layout != Layout::StringsList) Bail();
                ReadList(Role::StringsArray, waiter.texts, waiter.shape);
                return;
            case Role::DialogsList:
                if (layout.layout != Layout::DialogsList) Bail();
                ReadList(Role::DialogsArray, nullptr, waiter.shape);
                return;
            default:
                Bail();
        }
    }

    // An array of `length` elements, charged as the general reader charges
    // an array of references.
    std::size_t ChargeArray(std::int32_t length, std::size_t elementCost) {
        auto count = static_cast<std::size_t>(length);
        ChargeStream(OBJECT_COST + elementCost);
        if (count > streamBudget / VALUE_COST) Bail();
        ChargeStream(count * VALUE_COST);
        return count;
    }

    // The length of a run of nulls whose record type is `type`, or 0 for
    // any other record.
    std::size_t NullRun(std::uint8_t type, std::size_t left) {
        std::int64_t run = 0;
        if (type == OBJECT_NULL) return 1;
        if (type == NULL_RUN_256)
            run = U8();
        else if (type == NULL_RUN)
            run = I32();
        else
            return 0;
        if (run <= 0 || static_cast<std::size_t>(run) > left) Bail();
        return static_cast<std::size_t>(run);
    }

    void ReadAwaitedArray(std::uint8_t type) {
        std::int32_t id = I32();
        std::uint32_t first = Arrive(id);
        Role role = scratch.waiters[first].role;
        if (type == ARRAY_SINGLE_STRING) {
            if (role != Role::StringsArray) Bail();
            ReadStringArray(id, first);
            return;
        }
        if (scratch.waiters[first].next != NONE) Bail();
        // A single-dimension array of rank one, of a class type.
        if (U8() != 0 || I32() != 1) Bail();
        std::int32_t length = Count();
        if (U8() != CLASS) Bail();
        std::size_t elementCost = Name().size();
        elementCost += LibraryLength(I32());
        std::size_t count = ChargeArray(length, elementCost);
        auto live = static_cast<std::size_t>(scratch.waiters[first].size);
        if (live > count) Bail();
        scratch.waiters[first].shape->capacity = length;
        if (role == Role::LevelsArray)
            ReadLevelsArray(count, live);
        else if (role == Role::DialogsArray)
            ReadDialogsArray(count, live);
        else
            Bail();
    }

    // Items past the list's size are left out; they must be null.
    void ReadLevelsArray(std::size_t count, std::size_t live) {
        std::vector<AppDataLevel>& levels = record.playedLevels;
        std::size_t used = 0;
        std::size_t filled = 0;
        while (filled < count) {
            std::uint8_t type = ValueRecord();
            if (std::size_t run = NullRun(type, count - filled)) {
                filled += run;
                continue;
            }
            if (type != MEMBER_REFERENCE || filled >= live) Bail();
            // A level listed twice is left to the general reader (Await
            // takes each level once).
            Waiter waiter{Role::Level};
            waiter.level = static_cast<std::uint32_t>(used++);
            Await(I32(), waiter);
            ++filled;
        }
        // The waiters' indexes point into `levels`, sized here once, before
        // any level is read.
        levels.resize(used);
    }

    // Items past the list's size may be values (the runtime writes its
    // unused enumeration slots as zeros) or nulls.
    void ReadDialogsArray(std::size_t count, std::size_t live) {
        std::optional<std::vector<SpecialDialogType>>& out = record.specialDialogsSeen;
        if (!out) out.emplace();
        std::vector<SpecialDialogType>& dialogs = *out;
        dialogs.resize(live);
        std::size_t filled = 0;
        while (filled < count) {
            std::uint8_t type = ValueRecord();
            if (std::size_t run = NullRun(type, count - filled)) {
                if (filled < live) Bail();
                filled += run;
                continue;
            }
            std::int32_t value = InlineEnum(type, Layout::Dialog);
            if (filled < live) dialogs[filled] = static_cast<SpecialDialogType>(value);
            ++filled;
        }
    }

    void ReadStringArray(std::int32_t id, std::uint32_t firstWaiter) {
        std::size_t count = ChargeArray(Count(), 0);
        auto first = static_cast<std::uint32_t>(scratch.texts.size());
        scratch.texts.resize(first + count);
        scratch.tags.resize(first + count);
        std::size_t filled = 0;
        while (filled < count) {
            std::uint8_t type = ValueRecord();
            if (std::size_t run = NullRun(type, count - filled)) {
                // Null items read as empty texts.
                std::fill_n(scratch.tags.begin() + first + filled, run, StringTag{0});
                filled += run;
                continue;
            }
            std::string_view text = StringOf(type, scratch.tags[first + filled]);
            scratch.texts[first + filled] = text.data() != nullptr ? text : std::string_view();
            ++filled;
        }
        // Looked up again: the strings read may have grown the slots.
        IdSlot& slot = Slot(id);
        slot.kind = Kind::StringArray;
        slot.a = first;
        slot.b = static_cast<std::uint32_t>(count);
        for (std::uint32_t w = firstWaiter; w != NONE; w = scratch.waiters[w].next) {
            const Waiter waiter = scratch.waiters[w];
            if (waiter.role != Role::StringsArray) Bail();
            ResolveStrings(waiter, first, static_cast<std::uint32_t>(count));
        }
    }

    // A string list's items, from its array's texts.
    void ResolveStrings(const Waiter& waiter, std::uint32_t first, std::uint32_t length) {
        auto live = static_cast<std::size_t>(waiter.size);
        if (live > length) Bail();
        waiter.shape->capacity = static_cast<std::int32_t>(length);
        std::optional<std::vector<std::string>>& out = *waiter.texts;
        if (!out) out.emplace();
        std::vector<std::string>& texts = *out;
        if (live == 0) {
            texts.clear();
            waiter.shape->items.clear();
            return;
        }
        Spend(live * (sizeof(std::string) + sizeof(StringTag)));
        waiter.shape->items.assign(scratch.tags.begin() + first, scratch.tags.begin() + first + live);
        if (texts.size() > live) texts.resize(live);
        texts.reserve(live);
        for (std::size_t i = 0; i < live; ++i) {
            std::string_view text = scratch.texts[first + i];
            Spend(text.size());
            if (i < texts.size())
                Assign(texts[i], text);
            else
                texts.emplace_back(text);
        }
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::size_t streamBudget;
    std::size_t copyBudget;
    std::size_t idLimit;
    AppData& record;
    Scratch& scratch;
    std::uint32_t generation = 0;
    std::size_t waiting = 0;  // ids referred to and not yet read
    std::size_t lastLayout = 0;
};

}  // namespace

bool ReadUsualLayout(std::span<const std::uint8_t> bytes, AppData& record) {
    thread_local Scratch scratch;
    struct Release {
        Scratch& scratch;
        ~Release() {
            if (scratch.Capacity() > KEPT_WORKING_BYTES) scratch = Scratch{};
        }
    } release{scratch};
    try {
        Reader(bytes, record, scratch).Run();
        return true;
    } catch (const NotUsual&) {
        return false;
    } catch (const std::exception&) {
        return false;  // out of memory: the general reader says so
    }
}

}  // namespace game::detail
