#include "game/core/app_data.h"

#include <cassert>
#include <cstdio>
#include <map>
#include <utility>

#include "engine/nrbf/dotnet.h"
#include "engine/nrbf/reader.h"
#include "engine/nrbf/utf8.h"
#include "engine/nrbf/writer.h"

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

MemberType GameClass(std::string_view name) {
    return MemberType::Class(std::string(name), std::string(GAME_LIBRARY));
}
MemberType Bool() { return MemberType::Of(PrimitiveType::Boolean); }
MemberType Int32() { return MemberType::Of(PrimitiveType::Int32); }

// Builds the graph. Equal strings become one string object, as one string
// instance stored in two fields would be: a level started once has the same
// time as its first and its last start.
class GraphBuilder {
  public:
    nrbf::Graph Build(const AppData& data) {
        nrbf::ClassObject root;
        root.name = APP_DATA_CLASS;
        root.library = GAME_LIBRARY;
        root.members.reserve(17);
        root.Add("currentLevel", MemberType::String(), Text(data.currentLevel));
        root.Add("isDemoMode", Bool(), data.isDemoMode);
        std::vector<Value> levels;
        levels.reserve(data.playedLevels.size());
        for (const AppDataLevel& level : data.playedLevels) levels.emplace_back(Level(level));
        root.Add("playedLevels", nrbf::ListType(GameClass(LEVEL_CLASS)),
                 nrbf::AddList(graph, GameClass(LEVEL_CLASS), std::move(levels)));
        root.Add("unlockedSecretLevels", nrbf::ListType(MemberType::String()),
                 Texts(data.unlockedSecretLevels));
        root.Add("unlockedSecretLevel", Bool(), data.unlockedSecretLevel);
        root.Add("humanShowedWompySympathy", Bool(), data.humanShowedWompySympathy);
        root.Add("humanForgaveWompy", Bool(), data.humanForgaveWompy);
        root.Add("hasCompletedGame", Bool(), data.hasCompletedGame);
        root.Add("hasCompletedDemo", Bool(), data.hasCompletedDemo);
        root.Add("hasShownMakeYourMindUp", Bool(), data.hasShownMakeYourMindUp);
        root.Add("specialDialogsSeen", nrbf::ListType(GameClass(SPECIAL_DIALOG_CLASS)),
                 Dialogs(data.specialDialogsSeen));
        root.Add("isMusicEnabled", Bool(), data.isMusicEnabled);
        root.Add("isSoundEnabled", Bool(), data.isSoundEnabled);
        root.Add("createdAtString", MemberType::String(), Text(data.createdAtString));
        root.Add("updatedAtString", MemberType::String(), Text(data.updatedAtString));
        root.Add("latestVersionOpened", MemberType::String(), Text(data.latestVersionOpened));
        root.Add("sessionType", GameClass(SESSION_TYPE_CLASS),
                 nrbf::AddEnum(graph, std::string(SESSION_TYPE_CLASS), std::string(GAME_LIBRARY),
                               static_cast<std::int32_t>(data.sessionType)));
        graph.SetRoot(graph.AddClass(std::move(root)));
        return std::move(graph);
    }

  private:
    Value Text(const std::string& text) {
        auto [found, added] = strings.try_emplace(text);
        // The runtime's strings cannot hold broken UTF-8; mend it the way its
        // encoder would rather than write a file we could not read back.
        if (added) found->second = graph.AddString(nrbf::IsValidUtf8(text) ? text : nrbf::RepairUtf8(text));
        return found->second;
    }

    Value Text(const std::optional<std::string>& text) { return text ? Text(*text) : Value{nrbf::Null{}}; }

    Value Texts(const std::vector<std::string>& texts) {
        std::vector<Value> items;
        items.reserve(texts.size());
        for (const std::string& text : texts) items.push_back(Text(text));
        return nrbf::AddList(graph, MemberType::String(), std::move(items));
    }

    Value Texts(const std::optional<std::vector<std::string>>& texts) {
        return texts ? Texts(*texts) : Value{nrbf::Null{}};
    }

    Value Dialogs(const std::optional<std::vector<SpecialDialogType>>& dialogs) {
        if (!dialogs) return nrbf::Null{};
        std::vector<Value> items;
        items.reserve(dialogs->size());
        for (SpecialDialogType dialog : *dialogs) {
            items.emplace_back(nrbf::AddEnum(graph, std::string(SPECIAL_DIALOG_CLASS),
                                             std::string(GAME_LIBRARY), static_cast<std::int32_t>(dialog)));
        }
        return nrbf::AddList(graph, GameClass(SPECIAL_DIALOG_CLASS), std::move(items));
    }

    nrbf::ObjectRef Level(const AppDataLevel& level) {
        nrbf::ClassObject object;
        object.name = LEVEL_CLASS;
        object.library = GAME_LIBRARY;
        object.members.reserve(7);
        object.Add("name", MemberType::String(), Text(level.name));
        object.Add("attemptNumber", Int32(), level.attemptNumber);
        object.Add("firstStartedAtString", MemberType::String(), Text(level.firstStartedAtString));
        object.Add("startedAtString", MemberType::String(), Text(level.startedAtString));
        object.Add("finishedAtString", MemberType::String(), Text(level.finishedAtString));
        object.Add("actions", nrbf::ListType(MemberType::String()), Texts(level.actions));
        object.Add("durationSeconds", Int32(), level.durationSeconds);
        return graph.AddClass(std::move(object));
    }

    nrbf::Graph graph;
    std::map<std::string, nrbf::ObjectRef> strings;
};

// Reads the graph back. Each method reads one member of `object`, leaving the
// target as it is when the member is missing; `path` names the object for
// error messages ("AppData.playedLevels[2]").
class GraphParser {
  public:
    explicit GraphParser(const nrbf::Graph& source) : graph(source) {}

    nrbf::Result<AppData> Parse() {
        const nrbf::ClassObject* root = graph.Root() ? graph.ClassAt(*graph.Root()) : nullptr;
        if (root == nullptr || root->name != APP_DATA_CLASS) {
            return nrbf::Error::Plain("the saved record is " + Describe(graph.Root()) + ", not AppData");
        }
        // Missing members get the runtime's zero values, not our defaults.
        AppData data;
        data.isMusicEnabled = false;
        data.isSoundEnabled = false;
        data.unlockedSecretLevels.reset();
        data.specialDialogsSeen.reset();
        const std::string path(APP_DATA_CLASS);
        if (!String(*root, "currentLevel", path, data.currentLevel) ||
            !Bool(*root, "isDemoMode", path, data.isDemoMode) || !Levels(*root, path, data.playedLevels) ||
            !StringList(*root, "unlockedSecretLevels", path, data.unlockedSecretLevels) ||
            !Bool(*root, "unlockedSecretLevel", path, data.unlockedSecretLevel) ||
            !Bool(*root, "humanShowedWompySympathy", path, data.humanShowedWompySympathy) ||
            !Bool(*root, "humanForgaveWompy", path, data.humanForgaveWompy) ||
            !Bool(*root, "hasCompletedGame", path, data.hasCompletedGame) ||
            !Bool(*root, "hasCompletedDemo", path, data.hasCompletedDemo) ||
            !Bool(*root, "hasShownMakeYourMindUp", path, data.hasShownMakeYourMindUp) ||
            !Dialogs(*root, path, data.specialDialogsSeen) ||
            !Bool(*root, "isMusicEnabled", path, data.isMusicEnabled) ||
            !Bool(*root, "isSoundEnabled", path, data.isSoundEnabled) ||
            !String(*root, "createdAtString", path, data.createdAtString) ||
            !String(*root, "updatedAtString", path, data.updatedAtString) ||
            !String(*root, "latestVersionOpened", path, data.latestVersionOpened) ||
            !Session(*root, path, data.sessionType)) {
            return *error;
        }
        return data;
    }

  private:
    bool Fail(const std::string& path, const std::string& what) {
        error = nrbf::Error::Plain(path + ": " + what);
        return false;
    }

    std::string Describe(std::optional<nrbf::ObjectRef> ref) const {
        if (!ref) return "nothing";
        const nrbf::Object& object = graph.Get(*ref);
        if (const auto* c = std::get_if<nrbf::ClassObject>(&object)) return "of class " + c->name;
        if (std::holds_alternative<nrbf::StringObject>(object)) return "a string";
        return "an array";
    }

    bool String(const nrbf::ClassObject& object, const char* name, const std::string& path,
                std::optional<std::string>& out) {
        const nrbf::Member* member = object.Find(name);
        if (member == nullptr) return true;
        if (std::holds_alternative<nrbf::Null>(member->value)) {
            out.reset();
            return true;
        }
        const std::string* text = graph.StringAt(member->value);
        if (text == nullptr) return Fail(path + "." + name, "not a string");
        out = *text;
        return true;
    }

    template <typename T>
    bool Primitive(const nrbf::ClassObject& object, const char* name, const std::string& path, T& out,
                   const char* typeName) {
        const nrbf::Member* member = object.Find(name);
        if (member == nullptr) return true;
        const T* value = std::get_if<T>(&member->value);
        if (value == nullptr) return Fail(path + "." + name, std::string("not ") + typeName);
        out = *value;
        return true;
    }

    bool Bool(const nrbf::ClassObject& object, const char* name, const std::string& path, bool& out) {
        return Primitive(object, name, path, out, "a Boolean");
    }

    // The items of the list member `name`; null for a null or missing list.
    // Fails unless the list's element type is `element`.
    bool List(const nrbf::ClassObject& object, const char* name, const std::string& path,
              std::string_view element, std::optional<std::span<const Value>>& out) {
        out.reset();
        const nrbf::Member* member = object.Find(name);
        if (member == nullptr || std::holds_alternative<nrbf::Null>(member->value)) return true;
        const nrbf::ClassObject* list = graph.ClassAt(member->value);
        if (list == nullptr || nrbf::ListElementTypeName(list->name) != element) {
            return Fail(path + "." + name, "not a list of " + std::string(element));
        }
        auto items = nrbf::ListItems(graph, member->value);
        if (!items) return Fail(path + "." + name, items.Error().message);
        out = items.Value();
        return true;
    }

    bool StringList(const nrbf::ClassObject& object, const char* name, const std::string& path,
                    std::optional<std::vector<std::string>>& out) {
        std::optional<std::span<const Value>> items;
        if (!List(object, name, path, SYSTEM_STRING, items)) return false;
        if (!items) {
            out.reset();
            return true;
        }
        std::vector<std::string> texts;
        texts.reserve(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
            const Value& item = (*items)[i];
            const std::string* text = graph.StringAt(item);
            if (text == nullptr && !std::holds_alternative<nrbf::Null>(item)) {
                return Fail(path + "." + name + "[" + std::to_string(i) + "]", "not a string");
            }
            texts.push_back(text != nullptr ? *text : std::string());
        }
        out = std::move(texts);
        return true;
    }

    // The int value of an enumeration object of class `typeName`.
    bool Enum(const Value& value, std::string_view typeName, const std::string& path, std::int32_t& out) {
        const nrbf::ClassObject* object = graph.ClassAt(value);
        auto number = nrbf::EnumValue(graph, value);
        if (object == nullptr || object->name != typeName || !number) {
            return Fail(path, "not a " + std::string(typeName) + " value");
        }
        if (*number < INT32_MIN || *number > INT32_MAX) return Fail(path, "value out of range");
        out = static_cast<std::int32_t>(*number);
        return true;
    }

    bool Session(const nrbf::ClassObject& object, const std::string& path, SessionType& out) {
        const nrbf::Member* member = object.Find("sessionType");
        if (member == nullptr) return true;
        std::int32_t number = 0;
        if (!Enum(member->value, SESSION_TYPE_CLASS, path + ".sessionType", number)) return false;
        out = static_cast<SessionType>(number);
        return true;
    }

    bool Dialogs(const nrbf::ClassObject& object, const std::string& path,
                 std::optional<std::vector<SpecialDialogType>>& out) {
        std::optional<std::span<const Value>> items;
        if (!List(object, "specialDialogsSeen", path, SPECIAL_DIALOG_CLASS, items)) return false;
        if (!items) {
            out.reset();
            return true;
        }
        std::vector<SpecialDialogType> dialogs;
        dialogs.reserve(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
            std::int32_t number = 0;
            if (!Enum((*items)[i], SPECIAL_DIALOG_CLASS,
                      path + ".specialDialogsSeen[" + std::to_string(i) + "]", number)) {
                return false;
            }
            dialogs.push_back(static_cast<SpecialDialogType>(number));
        }
        out = std::move(dialogs);
        return true;
    }

    bool Levels(const nrbf::ClassObject& object, const std::string& path, std::vector<AppDataLevel>& out) {
        std::optional<std::span<const Value>> items;
        if (!List(object, "playedLevels", path, LEVEL_CLASS, items)) return false;
        out.clear();
        if (!items) return true;
        out.reserve(items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
            const Value& item = (*items)[i];
            // The game looks levels up by name; a null entry would stop every
            // later lookup, so it is left out.
            if (std::holds_alternative<nrbf::Null>(item)) continue;
            std::string here = path + ".playedLevels[" + std::to_string(i) + "]";
            const nrbf::ClassObject* level = graph.ClassAt(item);
            if (level == nullptr || level->name != LEVEL_CLASS) return Fail(here, "not an AppDataLevel");
            AppDataLevel parsed;
            std::optional<std::vector<std::string>> actions;
            if (!String(*level, "name", here, parsed.name) ||
                !Primitive(*level, "attemptNumber", here, parsed.attemptNumber, "an Int32") ||
                !String(*level, "firstStartedAtString", here, parsed.firstStartedAtString) ||
                !String(*level, "startedAtString", here, parsed.startedAtString) ||
                !String(*level, "finishedAtString", here, parsed.finishedAtString) ||
                !StringList(*level, "actions", here, actions) ||
                !Primitive(*level, "durationSeconds", here, parsed.durationSeconds, "an Int32")) {
                return false;
            }
            parsed.actions = std::move(actions).value_or(std::vector<std::string>{});
            out.push_back(std::move(parsed));
        }
        return true;
    }

    const nrbf::Graph& graph;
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

engine::nrbf::Graph ToGraph(const AppData& data) { return GraphBuilder().Build(data); }

engine::nrbf::Result<AppData> FromGraph(const engine::nrbf::Graph& graph) {
    return GraphParser(graph).Parse();
}

std::vector<std::uint8_t> SaveBytes(const AppData& data) {
    auto bytes = nrbf::Write(ToGraph(data));
    // The graph is ours and its strings are mended, so the writer has nothing
    // to refuse.
    assert(bytes.Ok());
    return std::move(bytes).Value();
}

engine::nrbf::Result<AppData> LoadBytes(std::span<const std::uint8_t> bytes) {
    auto graph = nrbf::Read(bytes);
    if (!graph) return graph.Error();
    return FromGraph(graph.Value());
}

}  // namespace game
