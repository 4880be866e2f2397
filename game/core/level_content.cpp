/*
 * Turns the JSON text of level scripts and of the scene order into records, finds faults in those
 * records, and works out which scene follows which. A load parses the text and hands the root
 * object to one Reader, whose calls walk down through phases, collections and lines and gather
 * faults in a shared list; a single fault withholds the whole record. The Check functions take
 * records already read and look for values that have the right kind but no usable meaning. The
 * scene order functions work on a plain list of entries, and level numbers stay 0 until
 * NumberLevels has run over it.
 */
#include "game/core/level_content.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <utility>

#include "game/core/script_memory.h"

namespace game {

namespace {

// Pairs each enumerator with its spelling. N must equal the number of rows: a larger N would pad
// the table with empty names, and FromName would then accept an empty text.
template <class E, size_t N>
using NameTable = std::array<std::pair<E, std::string_view>, N>;

constexpr NameTable<TriggerType, 4> TRIGGER_TYPE_NAMES{{
    {TriggerType::OpenScene, "OpenScene"},
    {TriggerType::NoUserInput, "NoUserInput"},
    {TriggerType::LevelCustom, "LevelCustom"},
    {TriggerType::LevelComplete, "LevelComplete"},
}};

constexpr NameTable<CollectionType, 2> COLLECTION_TYPE_NAMES{{
    {CollectionType::Sequence, "Sequence"},
    {CollectionType::Random, "Random"},
}};

constexpr NameTable<FaceType, 17> FACE_TYPE_NAMES{{
    {FaceType::Smile, "Smile"},
    {FaceType::Frown, "Frown"},
    {FaceType::Meh, "Meh"},
    {FaceType::Tongue, "Tongue"},
    {FaceType::Shock, "Shock"},
    {FaceType::Confused, "Confused"},
    {FaceType::Happy, "Happy"},
    {FaceType::Laugh, "Laugh"},
    {FaceType::Cry, "Cry"},
    {FaceType::Wink, "Wink"},
    {FaceType::Unimpressed, "Unimpressed"},
    {FaceType::Angry, "Angry"},
    {FaceType::Smug, "Smug"},
    {FaceType::Embaressed, "Embaressed"},
    {FaceType::Dead, "Dead"},
    {FaceType::Cool, "Cool"},
    {FaceType::SharkFace, "SharkFace"},
}};

// A value without a row gives an empty view. The views point at string literals, so they stay
// valid however long a caller keeps them.
template <class E, size_t N>
std::string_view NameOf(const NameTable<E, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    return {};
}

// The comparison is exact, case included: "Smile" is found, "smile" and an empty text are not.
template <class E, size_t N>
std::optional<E> FromName(const NameTable<E, N>& table, std::string_view name) {
    for (const auto& [v, n] : table)
        if (n == name) return v;
    return std::nullopt;
}

using engine::ContentError;
using engine::JsonPointerAppend;
using engine::Value;

// Reads the fields of one document, collecting every fault with its place.
class Reader {
public:
    Reader(const std::string& file, std::vector<ContentError>& errors) : file(file), errors(errors) {}

    void Fail(const std::string& path, const std::string& message) { errors.push_back({file, path, message}); }

    // A member of `object`, or null when it is absent or JSON null (both leave the default).
    const Value* Member(const Value& object, std::string_view key) {
        const Value* v = object.Find(key);
        return v && !v->IsNull() ? v : nullptr;
    }

    // An absent key or a wrong kind leaves `out` as it was. A wrong kind is also recorded, and
    // reading goes on, so one pass can report several faults.
    void String(const Value& object, std::string_view key, const std::string& path, std::string& out) {
        const Value* v = Member(object, key);
        if (!v) return;
        if (!v->IsString()) return Expected(JsonPointerAppend(path, key), "a string", *v);
        out = v->AsString();
    }

    void Bool(const Value& object, std::string_view key, const std::string& path, bool& out) {
        const Value* v = Member(object, key);
        if (!v) return;
        if (!v->IsBool()) return Expected(JsonPointerAppend(path, key), "a boolean", *v);
        out = v->AsBool();
    }

    void Float(const Value& object, std::string_view key, const std::string& path, float& out) {
        const Value* v = Member(object, key);
        if (!v) return;
        const std::string at = JsonPointerAppend(path, key);
        if (!v->IsNumber()) return Expected(at, "a number", *v);
        double d = v->AsNumber();
        // Tested before the cast, because converting a double beyond float's range is undefined.
        // 1e39 is refused here, as float ends near 3.4e38.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return Fail(at, "number out of range");
        out = static_cast<float>(d);
    }

    void Int32(const Value& object, std::string_view key, const std::string& path, int32_t& out) {
        const Value* v = Member(object, key);
        if (!v) return;
        const std::string at = JsonPointerAppend(path, key);
        if (!v->IsNumber()) return Expected(at, "an integer", *v);
        double d = v->AsNumber();
        // A whole number written as 2.0 passes and 2.5 does not. An infinity equals its own floor,
        // so it gets past this line and is caught by the range test below.
        if (d != std::floor(d)) return Fail(at, "expected an integer, got a fraction");
        // A double holds both limits exactly, so the comparison is precise: 2147483647 is accepted
        // and 2147483648 refused. It has to come before the cast, which is undefined outside the
        // range.
        if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
            return Fail(at, "integer out of the 32-bit range");
        out = static_cast<int32_t>(d);
    }

    // A list of records: every element must be an object, read by `readOne`.
    template <class T, class F>
    void Objects(const Value& object, std::string_view key, const std::string& path, std::vector<T>& out, F readOne) {
        const Value* v = Member(object, key);
        if (!v) return;
        const std::string at = JsonPointerAppend(path, key);
        if (!v->IsArray()) return Expected(at, "an array", *v);
        // A list that is present replaces whatever `out` held, even when it is empty. This comes
        // after the kind check, so a value that is no array leaves `out` untouched.
        out.clear();
        const auto& items = v->AsArray();
        for (size_t i = 0; i < items.size(); ++i) {
            // The place uses the index in the file, for example "/Phases/2". It stays right even
            // when earlier bad elements were skipped and `out` is shorter than the array.
            const std::string itemPath = JsonPointerAppend(at, i);
            if (!items[i].IsObject()) {
                Expected(itemPath, "an object", items[i]);
                continue;
            }
            // Made anew for each element, so a missing key falls back to the default and not to
            // the previous element's value. For a ScreenChange this is also where its own Id is
            // drawn.
            T item;
            readOne(items[i], itemPath, item);
            out.push_back(std::move(item));
        }
    }

    // Works as Objects does for plain strings: a bad element is recorded and skipped, and the rest
    // are still checked.
    void Strings(const Value& object, std::string_view key, const std::string& path, std::vector<std::string>& out) {
        const Value* v = Member(object, key);
        if (!v) return;
        const std::string at = JsonPointerAppend(path, key);
        if (!v->IsArray()) return Expected(at, "an array", *v);
        out.clear();
        const auto& items = v->AsArray();
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].IsString()) {
                Expected(JsonPointerAppend(at, i), "a string", items[i]);
                continue;
            }
            out.push_back(items[i].AsString());
        }
    }

    void Expected(const std::string& path, const char* what, const Value& got) {
        Fail(path, std::string("expected ") + what + ", got " + Value::TypeName(got.type()));
    }

private:
    // Both members are references: the file name and the error list must outlive the Reader.
    const std::string& file;
    std::vector<ContentError>& errors;
};

// The names and memory words are stored as plain text. An unknown face is no fault here;
// CheckLevelConfig is what reports it. Id is left out on purpose, since it identifies the record
// in memory and not the line in the file.
void ReadScreenChange(Reader& r, const Value& v, const std::string& path, ScreenChange& out) {
    r.String(v, "FaceType", path, out.FaceType);
    r.String(v, "Text", path, out.Text);
    r.Float(v, "InitialTextDelay", path, out.InitialTextDelay);
    r.Float(v, "SequenceTextDelay", path, out.SequenceTextDelay);
    r.Bool(v, "IsCustom", path, out.IsCustom);
    r.String(v, "EndTypingAction", path, out.EndTypingAction);
    r.Bool(v, "OnlyWithMouse", path, out.OnlyWithMouse);
    r.String(v, "When", path, out.When);
    r.String(v, "Unless", path, out.Unless);
}

void ReadCollection(Reader& r, const Value& v, const std::string& path, ScreenChangeCollection& out) {
    r.String(v, "CollectionType", path, out.CollectionType);
    r.String(v, "EndAction", path, out.EndAction);
    r.Objects(v, "ScreenChanges", path, out.ScreenChanges,
              [&](const Value& item, const std::string& p, ScreenChange& sc) { ReadScreenChange(r, item, p, sc); });
}

void ReadPhase(Reader& r, const Value& v, const std::string& path, LevelPhase& out) {
    r.Int32(v, "Id", path, out.Id);
    r.String(v, "TriggeredBy", path, out.TriggeredBy);
    r.String(v, "Action", path, out.Action);
    r.Objects(v, "ScreenChangeCollections", path, out.ScreenChangeCollections,
              [&](const Value& item, const std::string& p, ScreenChangeCollection& c) { ReadCollection(r, item, p, c); });
}

// The level number is not a field of the file; it depends on the entry's place in the whole list.
void ReadSceneFlow(Reader& r, const Value& v, const std::string& path, SceneFlow& out) {
    r.String(v, "Scene", path, out.Scene);
    r.Strings(v, "NextSceneOverrides", path, out.NextSceneOverrides);
    r.Bool(v, "IsSecretLevel", path, out.IsSecretLevel);
    r.Bool(v, "IsMenuLevel", path, out.IsMenuLevel);
    r.Bool(v, "RequiresMultitouch", path, out.RequiresMultitouch);
    r.Bool(v, "IsEndOfDemo", path, out.IsEndOfDemo);
}

// Parses the document and checks that its root is an object; the reader fills the record.
template <class T, class F>
ContentResult<T> LoadRecord(std::string_view text, const std::string& fileName, F readRoot) {
    ContentResult<T> result;
    ContentError parseError;
    std::optional<Value> root = engine::ParseJson(text, fileName, parseError);
    if (!root) {
        result.errors.push_back(std::move(parseError));
        return result;
    }
    Reader reader(fileName, result.errors);
    if (!root->IsObject()) {
        // An empty JSON pointer stands for the whole document, so a fault in the root itself has
        // the path "".
        reader.Expected("", "an object", *root);
        return result;
    }
    T record;
    readRoot(reader, *root, record);
    // The value is set only when no fault was recorded, so a caller never gets a half-filled
    // record, and Ok() is true exactly when `errors` is empty.
    if (result.errors.empty()) result.value = std::move(record);
    return result;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

std::string_view TriggerTypeName(TriggerType value) { return NameOf(TRIGGER_TYPE_NAMES, value); }
std::optional<TriggerType> TriggerTypeFromName(std::string_view name) { return FromName(TRIGGER_TYPE_NAMES, name); }
std::string_view CollectionTypeName(CollectionType value) { return NameOf(COLLECTION_TYPE_NAMES, value); }
std::optional<CollectionType> CollectionTypeFromName(std::string_view name) {
    return FromName(COLLECTION_TYPE_NAMES, name);
}
std::string_view FaceTypeName(FaceType value) { return NameOf(FACE_TYPE_NAMES, value); }
std::optional<FaceType> FaceTypeFromName(std::string_view name) { return FromName(FACE_TYPE_NAMES, name); }

Guid Guid::NewGuid() {
    // Identity only, never game logic: drawing from the game's seeded stream would shift replays.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // Braces evaluate from left to right, so `high` takes the first draw and `low` the second.
    Guid g{generator(), generator()};
    // The version is the top digit of the third group, bits 12 to 15 of `high`: a group abcd
    // becomes 4bcd.
    g.high = (g.high & ~0xF000ull) | 0x4000ull;                       // version 4
    // The top two bits of `low` become 10, so the fourth group starts with 8, 9, a or b.
    g.low = (g.low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 1
    return g;
}

std::string Guid::ToString() const {
    // The text takes 32 digits, 4 hyphens and the closing zero, 37 bytes in all.
    char buf[40];
    // `high` fills the first three groups and `low` the last two: a `high` of 0x0123456789AB4CDE
    // prints as 01234567-89ab-4cde.
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return buf;
}

ContentResult<LevelConfig> LoadLevelConfig(std::string_view text, const std::string& fileName) {
    return LoadRecord<LevelConfig>(text, fileName, [](Reader& r, const Value& root, LevelConfig& out) {
        r.String(root, "SceneName", "", out.SceneName);
        r.String(root, "TransitionIn", "", out.TransitionIn);
        r.String(root, "TransitionOut", "", out.TransitionOut);
        r.Objects(root, "Phases", "", out.Phases,
                  [&](const Value& item, const std::string& p, LevelPhase& phase) { ReadPhase(r, item, p, phase); });
    });
}

ContentResult<SceneFlowCollection> LoadSceneFlowCollection(std::string_view text, const std::string& fileName) {
    return LoadRecord<SceneFlowCollection>(text, fileName, [](Reader& r, const Value& root, SceneFlowCollection& out) {
        r.Objects(root, "SceneFlows", "", out.SceneFlows,
                  [&](const Value& item, const std::string& p, SceneFlow& flow) { ReadSceneFlow(r, item, p, flow); });
    });
}

std::vector<ContentError> CheckLevelConfig(const LevelConfig& config, const std::string& fileName) {
    std::vector<ContentError> out;
    auto fail = [&](std::string path, std::string message) { out.push_back({fileName, std::move(path), std::move(message)}); };
    if (config.SceneName.empty()) fail("/SceneName", "no scene name");
    // Both maps remember the index of the first phase with a given text or Id. emplace does not
    // overwrite, so a third duplicate is also reported against the first.
    std::map<std::string, size_t> triggerTexts;
    std::map<int32_t, size_t> ids;
    for (size_t p = 0; p < config.Phases.size(); ++p) {
        const LevelPhase& phase = config.Phases[p];
        const std::string phasePath = JsonPointerAppend("/Phases", p);
        // "LevelCustom|FirstTileLit" gives "LevelCustom". Without a '|', find returns npos and
        // substr takes the whole text.
        std::string_view firstPiece = std::string_view(phase.TriggeredBy).substr(0, phase.TriggeredBy.find('|'));
        const auto triggerType = TriggerTypeFromName(firstPiece);
        // At most one of these faults is reported per phase. back() in the last test needs a text
        // that is not empty, which holds there because the first piece has already matched a
        // trigger name.
        if (!triggerType)
            fail(phasePath + "/TriggeredBy", Quoted(firstPiece) + " is not a trigger type");
        else if (*triggerType != TriggerType::LevelCustom && phase.TriggeredBy.size() > firstPiece.size())
            // Only a level's own triggers carry words: this text can never match, and the phase never plays.
            fail(phasePath + "/TriggeredBy", Quoted(phase.TriggeredBy) + " can never match: " + std::string(firstPiece) +
                                                 " triggers carry no words");
        else if (*triggerType == TriggerType::LevelCustom &&
                 (phase.TriggeredBy.find("||") != std::string::npos || phase.TriggeredBy.back() == '|'))
            fail(phasePath + "/TriggeredBy", Quoted(phase.TriggeredBy) + " can never match: it has an empty word");
        // Runs for unknown triggers too, so two phases without a TriggeredBy are also reported as
        // duplicates. While playing, a trigger text that fits two phases makes the lookup throw.
        if (auto [it, fresh] = triggerTexts.emplace(phase.TriggeredBy, p); !fresh)
            fail(phasePath + "/TriggeredBy", Quoted(phase.TriggeredBy) + " also starts phase " + std::to_string(it->second));
        // LevelPhaseManager::ChangeLevelPhase takes an equal Id to mean the phase is already
        // running and does not switch. Two phases that both omit Id share the default 0 and are
        // caught here.
        if (auto [it, fresh] = ids.emplace(phase.Id, p); !fresh)
            fail(phasePath + "/Id", "Id " + std::to_string(phase.Id) + " is also the Id of phase " +
                                        std::to_string(it->second));
        // Starts empty for each phase: a type may appear once in every phase, but not twice in
        // one.
        std::map<std::string, size_t> collectionTypes;
        for (size_t c = 0; c < phase.ScreenChangeCollections.size(); ++c) {
            const ScreenChangeCollection& collection = phase.ScreenChangeCollections[c];
            const std::string collectionPath = JsonPointerAppend(phasePath + "/ScreenChangeCollections", c);
            // An unknown type is reported as such and never enters the map, so it cannot also
            // count as a duplicate.
            if (!CollectionTypeFromName(collection.CollectionType))
                fail(collectionPath + "/CollectionType", Quoted(collection.CollectionType) + " is not a collection type");
            else if (auto [it, fresh] = collectionTypes.emplace(collection.CollectionType, c); !fresh)
                fail(collectionPath + "/CollectionType",
                     Quoted(collection.CollectionType) + " is also the type of collection " + std::to_string(it->second));
            for (size_t s = 0; s < collection.ScreenChanges.size(); ++s) {
                const ScreenChange& change = collection.ScreenChanges[s];
                const std::string changePath = JsonPointerAppend(collectionPath + "/ScreenChanges", s);
                if (!FaceTypeFromName(change.FaceType)) fail(changePath + "/FaceType", Quoted(change.FaceType) + " is not a face");
                // Custom lines are the ones a level builds in code; the sequence never goes past one.
                if (change.IsCustom)
                    fail(changePath + "/IsCustom", "a script line is never custom: its sequence would stop at it");
                // The pairs hold pointers to the fields, so no text is copied. An empty word means
                // no condition and is skipped.
                for (const auto& [key, word] : {std::pair{"/When", &change.When}, std::pair{"/Unless", &change.Unless}})
                    if (!word->empty() && !IsMemoryWord(*word)) fail(changePath + key, Quoted(*word) + " is not a memory word");
                // Two empty words are equal as well, but that is the normal line without
                // conditions, hence the first test.
                if (!change.When.empty() && change.When == change.Unless)
                    fail(changePath + "/Unless", "the line can never be said: " + Quoted(change.When) + " is both its When and its Unless");
            }
        }
    }
    return out;
}

std::vector<ContentError> CheckSceneFlows(const SceneFlowCollection& flows, const std::string& fileName) {
    std::vector<ContentError> out;
    if (flows.SceneFlows.empty()) out.push_back({fileName, "/SceneFlows", "the scene order has no entries"});
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < flows.SceneFlows.size(); ++i) {
        const std::string path = JsonPointerAppend("/SceneFlows", i) + "/Scene";
        const std::string& scene = flows.SceneFlows[i].Scene;
        // Nameless entries stay out of the map, so two of them give two "no scene name" faults and
        // no duplicate.
        if (scene.empty()) out.push_back({fileName, path, "no scene name"});
        else if (auto [it, fresh] = seen.emplace(scene, i); !fresh)
            out.push_back({fileName, path, Quoted(scene) + " is also entry " + std::to_string(it->second)});
    }
    return out;
}

void NumberLevels(std::vector<SceneFlow>& flows) {
    int32_t next = 1;
    // Story scenes ("_" names) are no played levels either: numbering them would skip numbers.
    for (SceneFlow& flow : flows) {
        // A menu, "A", "_Story" and "B" get 0, 1, 0 and 2. Secret and multi-touch levels are
        // numbered like the others.
        const bool isLevel = !flow.IsMenuLevel && !(!flow.Scene.empty() && flow.Scene[0] == '_');
        // `next` moves on only when the entry is a level. Counting starts at 1 on every call, so
        // numbering the same list again gives the same result.
        flow.SetLevelNumber(isLevel ? next++ : 0);
    }
}

size_t FindSceneFlowIndex(const std::vector<SceneFlow>& flows, std::string_view scene) {
    std::optional<size_t> found;
    for (size_t i = 0; i < flows.size(); ++i) {
        // The search goes on to the end after a match, since only a full pass can show that the
        // name is listed once.
        if (flows[i].Scene != scene) continue;
        if (found) throw LevelContentError("The scene order lists " + Quoted(scene) + " more than once");
        found = i;
    }
    if (!found) throw LevelContentError("The scene order has no entry for " + Quoted(scene));
    return *found;
}

bool IsPlayableSceneFlow(const std::vector<SceneFlow>& flows, size_t index, bool demoMode) {
    // Comes before every other test, so the first entry counts as playable even when it is a menu.
    // The search in ChooseNextScene relies on this to end.
    if (index == 0) return true;
    // at() throws std::out_of_range for an index past the list.
    const SceneFlow& flow = flows.at(index);
    if (flow.IsMenuLevel) return false;
    if (demoMode && flow.RequiresMultitouch) return false;
    return true;
}

NextSceneChoice ChooseNextScene(const std::vector<SceneFlow>& flows, std::string_view currentScene, bool demoMode) {
    // Throws when the scene is unknown or listed twice. Once it returns, the list has at least one
    // entry, which front() and the modulo below depend on.
    const size_t index = FindSceneFlowIndex(flows, currentScene);
    const SceneFlow& flow = flows[index];
    // An override wins over the end of the demo and over the playable test. Its name is returned
    // as written, without looking it up in the list.
    if (!flow.NextSceneOverrides.empty()) return {flow.NextSceneOverrides.front(), false};
    if (demoMode && flow.IsEndOfDemo) return {flows.front().Scene, true};
    // Ends: entry 0 is always playable, and the walk wraps round to it.
    size_t next = index;
    // Steps before it tests, so the current scene is considered last. With four entries, from
    // entry 1 in demo mode, a multi-touch entry 2 and a menu entry 3 are passed over, and (3 + 1)
    // % 4 gives entry 0. A list of one entry leads back to itself.
    do {
        next = (next + 1) % flows.size();
    } while (!IsPlayableSceneFlow(flows, next, demoMode));
    return {flows[next].Scene, false};
}

}  // namespace game
