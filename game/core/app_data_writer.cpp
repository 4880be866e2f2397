// SaveBytes: the save record written straight into one buffer, byte for
// byte what nrbf::Write() makes of ToGraph() (the tests hold the two
// together), without building the graph: the save is written after every
// level start and finish.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nrbf/dotnet.h"
#include "engine/nrbf/utf8.h"
#include "game/core/app_data.h"
#include "game/core/app_data_wire.h"

namespace game {
namespace {

namespace nrbf = engine::nrbf;

using namespace wire;

// The root is object 1 and the game's library the first id after it.
constexpr std::int32_t ROOT_ID = 1;
// This id is baked into the cached layouts as well as written in the library record, so it has to
// be the same number in every save.
constexpr std::int32_t LIBRARY_ID = 2;

// Appends through a raw cursor into storage grown ahead of it: pushing
// bytes one at a time into a vector costs more than the rest of the writing.
class Bytes {
  public:
    // Sizes the storage rather than only reserving it, because Room hands out pointers into
    // existing elements. It is meant for an empty buffer: a size below `used` would make the
    // subtraction in Room wrap around.
    void Reserve(std::size_t size) { out.resize(size); }

    void U8(std::uint8_t value) { *Room(1) = value; }
    // Low byte first whatever the machine's own order. The unsigned copy keeps the shifts free of
    // sign bits, so -1 comes out as four 0xFF bytes.
    void I32(std::int32_t value) {
        auto bits = static_cast<std::uint32_t>(value);
        std::uint8_t* at = Room(4);
        at[0] = static_cast<std::uint8_t>(bits);
        at[1] = static_cast<std::uint8_t>(bits >> 8);
        at[2] = static_cast<std::uint8_t>(bits >> 16);
        at[3] = static_cast<std::uint8_t>(bits >> 24);
    }
    // Writes the length in groups of seven bits, lowest first, with the top bit set on each byte
    // that has another after it, then the text itself. A length of 300 gives 0xAC 0x02: the low
    // seven bits are 44, marked with 0x80, and 300 >> 7 leaves 2. An empty text is a single zero
    // byte.
    void Text(std::string_view text) {
        auto length = static_cast<std::uint32_t>(text.size());
        // Room is taken for the longest prefix, five bytes for a 32-bit length, since the real
        // prefix length is only known after the loop.
        std::uint8_t* at = Room(5 + text.size());
        std::size_t n = 0;
        do {
            auto byte = static_cast<std::uint8_t>(length & 0x7F);
            length >>= 7;
            at[n++] = length != 0 ? static_cast<std::uint8_t>(byte | 0x80) : byte;
        } while (length != 0);
        if (!text.empty()) std::memcpy(at + n, text.data(), text.size());
        // Gives back the prefix bytes that were not needed. With the two-byte prefix of a 300-byte
        // text the cursor moves back by 3, to just behind the text.
        used -= 5 - n;
    }
    void Append(const std::vector<std::uint8_t>& bytes) {
        if (!bytes.empty()) std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
    }

    // Cuts off the storage grown ahead of the cursor, which would otherwise end up in the file as
    // trailing zeros, and hands the buffer over without copying it.
    std::vector<std::uint8_t> Take() {
        out.resize(used);
        used = 0;
        return std::move(out);
    }

  private:
    // Moves the cursor past `count` bytes and returns where they start. The caller must fill them
    // before the next call, which may move the storage and leave the old pointer dangling. At
    // least doubling the storage keeps the number of moves small when the estimate was too low.
    std::uint8_t* Room(std::size_t count) {
        if (out.size() - used < count) out.resize(std::max(2 * out.size(), used + count));
        std::uint8_t* at = out.data() + used;
        used += count;
        return at;
    }

    std::vector<std::uint8_t> out;
    std::size_t used = 0;
};

// The parts of class records that never change, after the record's own id.
struct Layouts {
    std::vector<std::uint8_t> appData;
    std::vector<std::uint8_t> level;
    std::vector<std::uint8_t> levelsListLayout;
    std::vector<std::uint8_t> stringsListLayout;
    std::vector<std::uint8_t> dialogsListLayout;
    std::vector<std::uint8_t> sessionType;
    std::vector<std::uint8_t> dialog;
    std::vector<std::uint8_t> library;

    explicit Layouts(std::string_view libraryName) {
        // The runtime's names of the three list types.
        const std::string levelsList =
            nrbf::ListTypeName(nrbf::MemberType::Class("AppDataLevel", std::string(libraryName)));
        const std::string stringsList = nrbf::ListTypeName(nrbf::MemberType::String());
        const std::string dialogsList =
            nrbf::ListTypeName(nrbf::MemberType::Class("SpecialDialogType", std::string(libraryName)));
        struct Field {
            const char* name;
            std::uint8_t code;
            const std::string* typeName;  // for class types
            std::uint8_t primitive;
        };
        auto layout = [](std::string_view name, std::initializer_list<Field> fields, bool game) {
            Bytes b;
            b.Text(name);
            b.I32(static_cast<std::int32_t>(fields.size()));
            for (const Field& f : fields) b.Text(f.name);
            for (const Field& f : fields) b.U8(f.code);
            for (const Field& f : fields) {
                if (f.code == PRIMITIVE) b.U8(f.primitive);
                if (f.code == SYSTEM_CLASS || f.code == CLASS) b.Text(*f.typeName);
                if (f.code == CLASS) b.I32(LIBRARY_ID);
            }
            if (game) b.I32(LIBRARY_ID);
            return b.Take();
        };
        static const std::string SESSION_TYPE = "SessionType";
        static const std::string LEVELS_ARRAY = "AppDataLevel[]";
        static const std::string DIALOGS_ARRAY = "SpecialDialogType[]";
        auto boolean = [](const char* name) { return Field{name, PRIMITIVE, nullptr, BOOLEAN}; };
        appData = layout("AppData",
                         {
                             {"currentLevel", STRING, nullptr, 0},
                             boolean("isDemoMode"),
                             {"playedLevels", SYSTEM_CLASS, &levelsList, 0},
                             {"unlockedSecretLevels", SYSTEM_CLASS, &stringsList, 0},
                             boolean("unlockedSecretLevel"),
                             boolean("humanShowedWompySympathy"),
                             boolean("humanForgaveWompy"),
                             boolean("hasCompletedGame"),
                             boolean("hasCompletedDemo"),
                             boolean("hasShownMakeYourMindUp"),
                             {"specialDialogsSeen", SYSTEM_CLASS, &dialogsList, 0},
                             boolean("isMusicEnabled"),
                             boolean("isSoundEnabled"),
                             {"createdAtString", STRING, nullptr, 0},
                             {"updatedAtString", STRING, nullptr, 0},
                             {"latestVersionOpened", STRING, nullptr, 0},
                             {"sessionType", CLASS, &SESSION_TYPE, 0},
                         },
                         true);
        level = layout("AppDataLevel",
                       {
                           {"name", STRING, nullptr, 0},
                           {"attemptNumber", PRIMITIVE, nullptr, INT32},
                           {"firstStartedAtString", STRING, nullptr, 0},
                           {"startedAtString", STRING, nullptr, 0},
                           {"finishedAtString", STRING, nullptr, 0},
                           {"actions", SYSTEM_CLASS, &stringsList, 0},
                           {"durationSeconds", PRIMITIVE, nullptr, INT32},
                       },
                       true);
        const Field size{"_size", PRIMITIVE, nullptr, INT32};
        const Field version{"_version", PRIMITIVE, nullptr, INT32};
        levelsListLayout = layout(levelsList, {{"_items", CLASS, &LEVELS_ARRAY, 0}, size, version}, false);
        stringsListLayout = layout(stringsList, {{"_items", STRING_ARRAY, nullptr, 0}, size, version}, false);
        dialogsListLayout = layout(dialogsList, {{"_items", CLASS, &DIALOGS_ARRAY, 0}, size, version}, false);
        sessionType = layout("SessionType", {{"value__", PRIMITIVE, nullptr, INT32}}, true);
        dialog = layout("SpecialDialogType", {{"value__", PRIMITIVE, nullptr, INT32}}, true);
        Bytes lib;
        lib.Text(libraryName);
        library = lib.Take();
    }
};

const Layouts& GameLayouts() {
    static const Layouts layouts(GAME_LIBRARY);
    return layouts;
}

// Equal texts of one tag are one string object, written once and referred
// to after. A text read from a file is found by its tag, in a table indexed
// by it: a record's tags come in about the order its strings are written,
// so that table is read front to back. Any other text (one the game set, or
// one that no longer has its file object's text) is found by open
// addressing over views of the record's own strings. Both tables are kept
// from one save to the next and emptied by moving to a new generation, not
// by clearing: a fresh table for every save was mostly page faults and cache
// misses on memory just handed out, the larger the record the worse.
class StringIds {
  public:
    // Makes room for `most` texts and forgets every text given before.
    void Start(std::size_t most) {
        std::size_t size = 16;
        while (size < 2 * most) size *= 2;
        if (size > slots.size()) {
            slots.assign(size, Slot{});
            std::fill(tagged.begin(), tagged.end(), TagSlot{});
            generation = 0;
        }
        mask = size - 1;
        // Tags past this are no file's (a file has fewer objects than bytes): found by hashing.
        tagLimit = 4 * most + 1024;
        if (++generation == 0) {
            std::fill(slots.begin(), slots.end(), Slot{});
            std::fill(tagged.begin(), tagged.end(), TagSlot{});
            generation = 1;
        }
    }

    // The id already given to `text` of `tag`, or 0 after giving it `id`.
    std::int32_t Find(std::string_view text, StringTag tag, std::int32_t id) {
        if (tag != 0 && tag < tagLimit) {
            if (tag >= tagged.size()) tagged.resize(std::max<std::size_t>(tag + 1, 2 * tagged.size()));
            TagSlot& slot = tagged[tag];
            if (slot.generation != generation) {
                slot = TagSlot{text.data(), static_cast<std::uint32_t>(text.size()), id, generation};
                return 0;
            }
            if (slot.size == text.size() && std::memcmp(slot.text, text.data(), text.size()) == 0) return slot.id;
        }
        for (std::size_t i = Hash(text, tag) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.generation != generation) {
                slot = Slot{text.data(), static_cast<std::uint32_t>(text.size()), id, generation, tag};
                return 0;
            }
            if (slot.size == text.size() && slot.tag == tag && std::memcmp(slot.text, text.data(), text.size()) == 0)
                return slot.id;
        }
    }

    std::size_t Capacity() const { return slots.capacity() * sizeof(Slot) + tagged.capacity() * sizeof(TagSlot); }
    void Release() { *this = StringIds{}; }

  private:
    // The record's texts are short and mostly times that differ in the
    // middle and the end: the length and three words spread them well.
    static std::size_t Hash(std::string_view text, StringTag tag) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::uint64_t c = 0;
        std::size_t n = text.size();
        if (n >= 8) {
            std::memcpy(&a, text.data(), 8);
            std::memcpy(&b, text.data() + n - 8, 8);
            std::memcpy(&c, text.data() + n / 2 - 4, 8);
        } else if (n > 0) {
            std::memcpy(&a, text.data(), n);
        }
        std::uint64_t h = (a ^ ((n + (std::uint64_t{tag} << 32)) * 0x9E3779B97F4A7C15ULL)) * 0xFF51AFD7ED558CCDULL;
        h = (h ^ (h >> 29) ^ b) * 0xC4CEB9FE1A85EC53ULL;
        h = (h ^ (h >> 32) ^ c) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }

    struct Slot {
        const char* text = nullptr;
        std::uint32_t size = 0;
        std::int32_t id = 0;
        std::uint32_t generation = 0;
        StringTag tag = 0;
    };
    struct TagSlot {
        const char* text = nullptr;
        std::uint32_t size = 0;
        std::int32_t id = 0;
        std::uint32_t generation = 0;
    };
    std::vector<Slot> slots;
    std::vector<TagSlot> tagged;  // by tag
    std::size_t mask = 0;
    std::size_t tagLimit = 0;
    std::uint32_t generation = 0;
};

class SaveWriter {
  public:
    SaveWriter(const AppData& record, const Layouts& fixed, StringIds& ids)
        : data(record), layouts(fixed), strings(ids) {
        strings.Start(CountStrings());
        bytes.Reserve(EstimateSize());
        pending.reserve(8 + 2 * record.playedLevels.size());
    }

    // Good for one call per writer, since the queue, the layout ids and the string table are not
    // reset.
    std::vector<std::uint8_t> Run() {
        // The stream header: the root's id, the header id -1, then the format's major version 1
        // and minor version 0.
        bytes.U8(HEADER);
        bytes.I32(ROOT_ID);
        bytes.I32(-1);
        bytes.I32(1);
        bytes.I32(0);
        // Ids 1 and 2 belong to the root and the library, so the first string or queued object
        // gets 3.
        nextId = LIBRARY_ID + 1;
        bytes.U8(LIBRARY);
        bytes.I32(LIBRARY_ID);
        bytes.Append(layouts.library);
        Root();
        // Objects in the order they were first referred to, as the runtime
        // writes them; writing one may queue more.
        for (std::size_t next = 0; next < pending.size(); ++next) Write(pending[next]);
        bytes.U8(MESSAGE_END);
        return bytes.Take();
    }

  private:
    enum class Kind : std::uint8_t {
        LevelsList,
        StringsList,
        DialogsList,
        LevelsArray,
        StringsArray,
        DialogsArray,
        EmptyLevels,
        EmptyStrings,
        EmptyDialogs,
        Level,
    };

    struct Pending {
        Kind kind;
        std::int32_t id;
        const void* what;
        const ListShape* shape;  // lists and their arrays
    };

    std::size_t CountStrings() const {
        // An upper bound on distinct texts, which the probing in StringIds relies on. The root has
        // four texts of its own and each level four, besides the lists. A new text member must be
        // counted here.
        std::size_t count = 8 + data.playedLevels.size() * 4;
        if (data.unlockedSecretLevels) count += data.unlockedSecretLevels->size();
        for (const AppDataLevel& level : data.playedLevels)
            if (level.actions) count += level.actions->size();
        return count;
    }

    // At least what the file takes: a record's every part at its longest.
    std::size_t EstimateSize() const {
        std::size_t size = 2048;
        auto text = [&size](const auto& t) { size += t ? t->size() + 10 : 1; };
        auto slots = [&size](const ListShape& shape, std::size_t items) {
            size += 13 * (static_cast<std::size_t>(shape.CapacityFor(items)) - items) + 64;
        };
        text(data.currentLevel);
        text(data.createdAtString);
        text(data.updatedAtString);
        text(data.latestVersionOpened);
        if (data.unlockedSecretLevels) {
            for (const std::string& s : *data.unlockedSecretLevels) size += s.size() + 10;
            slots(data.shape.unlockedSecretLevels, data.unlockedSecretLevels->size());
        }
        if (data.specialDialogsSeen) {
            size += data.specialDialogsSeen->size() * 13;
            slots(data.shape.specialDialogsSeen, data.specialDialogsSeen->size());
        }
        slots(data.shape.playedLevels, data.playedLevels.size());
        for (const AppDataLevel& level : data.playedLevels) {
            size += 64;
            text(level.name);
            text(level.firstStartedAtString);
            text(level.startedAtString);
            text(level.finishedAtString);
            if (level.actions) {
                for (const std::string& s : *level.actions) size += s.size() + 10;
                slots(level.shape.actions, level.actions->size());
            }
        }
        return size;
    }

    void Reference(std::int32_t id) {
        bytes.U8(MEMBER_REFERENCE);
        bytes.I32(id);
    }

    // The runtime's formatter remembers the object the last value referred
    // to: a value that refers to another object it has seen before uses up
    // an id. Counted alike, our ids are the runtime's.
    void LookUp(std::int32_t id) {
        if (id != lastLookedUp) ++nextId;
        lastLookedUp = id;
    }

    // A member holding a reference to an object written later.
    void Later(Kind kind, const void* what, const ListShape* shape = nullptr) {
        std::int32_t id = nextId++;
        lastLookedUp = id;
        pending.push_back(Pending{kind, id, what, shape});
        Reference(id);
    }

    void String(std::string_view text, StringTag tag) {
        std::int32_t id = strings.Find(text, tag, nextId);
        if (id != 0) {
            LookUp(id);
            Reference(id);
            return;
        }
        lastLookedUp = nextId;
        bytes.U8(OBJECT_STRING);
        bytes.I32(nextId++);
        // The runtime's strings cannot hold broken UTF-8; mended as ToGraph
        // mends it.
        if (nrbf::IsValidUtf8(text)) {
            bytes.Text(text);
        } else {
            bytes.Text(nrbf::RepairUtf8(text));
        }
    }

    template <typename Text>
    void String(const std::optional<Text>& text, StringTag tag) {
        if (text) {
            String(*text, tag);
        } else {
            bytes.U8(OBJECT_NULL);
        }
    }

    void Bool(bool value) { bytes.U8(value ? 1 : 0); }

    // A class record: the layout in full the first time, by reference after.
    void Class(std::int32_t id, std::int32_t& layoutId, const std::vector<std::uint8_t>& layout, bool game) {
        // Zero means this class has not been written in this save. The negative ids of
        // enumerations work here too, because only zero is special.
        if (layoutId != 0) {
            bytes.U8(CLASS_WITH_ID);
            bytes.I32(id);
            bytes.I32(layoutId);
            return;
        }
        layoutId = id;
        bytes.U8(game ? CLASS_WITH_MEMBERS_AND_TYPES : SYSTEM_CLASS_WITH_MEMBERS_AND_TYPES);
        bytes.I32(id);
        bytes.Append(layout);
    }

    // Enumerations are value types: written inline, each under a fresh id
    // that nothing refers to.
    void Enum(std::int32_t value, std::int32_t& layoutId, const std::vector<std::uint8_t>& layout) {
        // The id is negated but still uses up a number, which shifts the ids of all objects after
        // it. Leaving it out would change the file.
        Class(-(nextId++), layoutId, layout, true);
        bytes.I32(value);
    }

    void Root() {
        const RecordShape& shape = data.shape;
        std::int32_t rootLayout = 0;
        Class(ROOT_ID, rootLayout, layouts.appData, true);
        String(data.currentLevel, shape.currentLevel);
        Bool(data.isDemoMode);
        Later(Kind::LevelsList, &data.playedLevels, &shape.playedLevels);
        if (data.unlockedSecretLevels) {
            Later(Kind::StringsList, &*data.unlockedSecretLevels, &shape.unlockedSecretLevels);
        } else {
            bytes.U8(OBJECT_NULL);
        }
        Bool(data.unlockedSecretLevel);
        Bool(data.humanShowedWompySympathy);
        Bool(data.humanForgaveWompy);
        Bool(data.hasCompletedGame);
        Bool(data.hasCompletedDemo);
        Bool(data.hasShownMakeYourMindUp);
        if (data.specialDialogsSeen) {
            Later(Kind::DialogsList, &*data.specialDialogsSeen, &shape.specialDialogsSeen);
        } else {
            bytes.U8(OBJECT_NULL);
        }
        Bool(data.isMusicEnabled);
        Bool(data.isSoundEnabled);
        String(data.createdAtString, shape.createdAt);
        String(data.updatedAtString, shape.updatedAt);
        String(data.latestVersionOpened, shape.latestVersionOpened);
        Enum(static_cast<std::int32_t>(data.sessionType), sessionLayout, layouts.sessionType);
    }

    // A list object and the reference to its item array, in the slots its
    // shape gives: lists without a slot share one empty array per element
    // type.
    // `list` by value: queueing its array may move the queue.
    void List(Pending list, std::int32_t& layoutId, const std::vector<std::uint8_t>& layout, std::size_t size,
              Kind items, Kind empty, std::int32_t& emptyId) {
        Class(list.id, layoutId, layout, false);
        if (list.shape->CapacityFor(size) > 0) {
            Later(items, list.what, list.shape);
        } else if (emptyId != 0) {
            LookUp(emptyId);
            Reference(emptyId);
        } else {
            emptyId = nextId++;
            lastLookedUp = emptyId;
            pending.push_back(Pending{empty, emptyId, nullptr, nullptr});
            Reference(emptyId);
        }
        bytes.I32(static_cast<std::int32_t>(size));
        bytes.I32(list.shape->VersionFor(size));
    }

    // Writes everything up to the elements. The caller must follow it with exactly `length` of
    // them, since the array has no end mark.
    void ClassArrayHeader(std::int32_t id, std::size_t length, std::string_view element) {
        bytes.U8(BINARY_ARRAY);
        bytes.I32(id);
        bytes.U8(0);  // single-dimension
        // The number of dimensions, which is why a single length follows.
        bytes.I32(1);
        bytes.I32(static_cast<std::int32_t>(length));
        bytes.U8(CLASS);
        bytes.Text(element);
        bytes.I32(LIBRARY_ID);
    }

    void StringArrayHeader(std::int32_t id, std::size_t length) {
        bytes.U8(ARRAY_SINGLE_STRING);
        bytes.I32(id);
        bytes.I32(static_cast<std::int32_t>(length));
    }

    // The spare slots of an array of references, as the runtime writes a run of nulls.
    void Nulls(std::size_t count) {
        if (count == 0) return;
        if (count == 1) {
            bytes.U8(OBJECT_NULL);
        } else if (count < 256) {
            bytes.U8(NULL_RUN_256);
            bytes.U8(static_cast<std::uint8_t>(count));
        } else {
            bytes.U8(NULL_RUN);
            bytes.I32(static_cast<std::int32_t>(count));
        }
    }

    // `next` by value: writing it may queue more and move the queue.
    void Write(Pending next) {
        switch (next.kind) {
            case Kind::LevelsList: {
                const auto& levels = *static_cast<const std::vector<AppDataLevel>*>(next.what);
                List(next, levelsListLayout, layouts.levelsListLayout, levels.size(), Kind::LevelsArray,
                     Kind::EmptyLevels, emptyLevels);
                break;
            }
            case Kind::StringsList: {
                const auto& texts = *static_cast<const std::vector<std::string>*>(next.what);
                List(next, stringsListLayout, layouts.stringsListLayout, texts.size(), Kind::StringsArray,
                     Kind::EmptyStrings, emptyStrings);
                break;
            }
            case Kind::DialogsList: {
                const auto& dialogs = *static_cast<const std::vector<SpecialDialogType>*>(next.what);
                List(next, dialogsListLayout, layouts.dialogsListLayout, dialogs.size(), Kind::DialogsArray,
                     Kind::EmptyDialogs, emptyDialogs);
                break;
            }
            case Kind::LevelsArray: {
                const auto& levels = *static_cast<const std::vector<AppDataLevel>*>(next.what);
                const auto slots = static_cast<std::size_t>(next.shape->CapacityFor(levels.size()));
                ClassArrayHeader(next.id, slots, "AppDataLevel");
                for (const AppDataLevel& level : levels) Later(Kind::Level, &level);
                Nulls(slots - levels.size());
                break;
            }
            case Kind::StringsArray: {
                const auto& texts = *static_cast<const std::vector<std::string>*>(next.what);
                const auto slots = static_cast<std::size_t>(next.shape->CapacityFor(texts.size()));
                StringArrayHeader(next.id, slots);
                const std::vector<StringTag>& tags = next.shape->items;
                for (std::size_t i = 0; i < texts.size(); ++i) String(texts[i], i < tags.size() ? tags[i] : 0);
                Nulls(slots - texts.size());
                break;
            }
            case Kind::DialogsArray: {
                const auto& dialogs = *static_cast<const std::vector<SpecialDialogType>*>(next.what);
                const auto slots = static_cast<std::size_t>(next.shape->CapacityFor(dialogs.size()));
                ClassArrayHeader(next.id, slots, "SpecialDialogType");
                for (SpecialDialogType dialog : dialogs)
                    Enum(static_cast<std::int32_t>(dialog), dialogLayout, layouts.dialog);
                // The runtime's unused slots of a value type hold zeros.
                for (std::size_t i = dialogs.size(); i < slots; ++i) Enum(0, dialogLayout, layouts.dialog);
                break;
            }
            case Kind::EmptyLevels:
                ClassArrayHeader(next.id, 0, "AppDataLevel");
                break;
            case Kind::EmptyStrings:
                StringArrayHeader(next.id, 0);
                break;
            case Kind::EmptyDialogs:
                ClassArrayHeader(next.id, 0, "SpecialDialogType");
                break;
            case Kind::Level: {
                const auto& level = *static_cast<const AppDataLevel*>(next.what);
                const LevelShape& shape = level.shape;
                Class(next.id, levelLayout, layouts.level, true);
                String(level.name, shape.name);
                bytes.I32(level.attemptNumber);
                String(level.firstStartedAtString, shape.firstStartedAt);
                String(level.startedAtString, shape.startedAt);
                String(level.finishedAtString, shape.finishedAt);
                if (level.actions) {
                    Later(Kind::StringsList, &*level.actions, &shape.actions);
                } else {
                    bytes.U8(OBJECT_NULL);
                }
                bytes.I32(level.durationSeconds);
                break;
            }
        }
    }

    const AppData& data;
    const Layouts& layouts;
    StringIds& strings;
    Bytes bytes;
    std::int32_t nextId = 1;
    std::int32_t lastLookedUp = 0;
    std::vector<Pending> pending;
    // For each class, the id of the object that carried its full layout, or 0 before the first.
    // They belong to a single save, because ids start anew with the next.
    std::int32_t sessionLayout = 0;
    std::int32_t dialogLayout = 0;
    std::int32_t levelLayout = 0;
    std::int32_t levelsListLayout = 0;
    std::int32_t stringsListLayout = 0;
    std::int32_t dialogsListLayout = 0;
    // Ids of the shared empty arrays, 0 until a list without items needs one.
    std::int32_t emptyLevels = 0;
    std::int32_t emptyStrings = 0;
    std::int32_t emptyDialogs = 0;
};

}  // namespace

std::vector<std::uint8_t> SaveBytes(const AppData& data, std::string_view library) {
    // Kept for the thread's next save (the game saves on the main thread
    // only), let go when a record made it grow past what any real save needs.
    thread_local StringIds strings;
    struct Release {
        StringIds& strings;
        ~Release() {
            if (strings.Capacity() > KEPT_WORKING_BYTES) strings.Release();
        }
    } release{strings};
    if (library == GAME_LIBRARY) return SaveWriter(data, GameLayouts(), strings).Run();
    // Another library's (the runtime's fixtures name their own): the last one is kept.
    thread_local std::string lastLibrary;
    thread_local std::optional<Layouts> lastLayouts;
    if (!lastLayouts || lastLibrary != library) {
        lastLayouts.emplace(library);
        lastLibrary = library;
    }
    return SaveWriter(data, *lastLayouts, strings).Run();
}

}  // namespace game
