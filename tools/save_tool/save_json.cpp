/*
 * Converts the save record to JSON and back, one function for each direction. Writing walks the
 * record and turns each field into a JSON value through small helpers. Reading goes through
 * ObjectReader, which matches the keys of one object to handlers, and Reading, which builds
 * handlers that write straight into the record's fields. Both append to the same error list and
 * carry on after a fault, so one run can report several mistakes. The handlers hold references to
 * the record, the list and the Reading object, so these have to outlive the call to Run.
 */
#include "tools/save_tool/save_json.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace tools {
namespace {

Json Text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
Json Text(const std::optional<game::TimeText>& text) { return text ? Json(text->str()) : Json(nullptr); }

Json Texts(const std::vector<std::string>& texts) {
    // Starting from an explicit array makes an empty list come out as []; a default Json is null,
    // which here means that the list is absent.
    Json array = Json::array();
    for (const std::string& text : texts) array.push_back(text);
    return array;
}

// A value without a name goes out as its number, which EnumValue accepts on the way back, so a
// dump can be read again without losing it.
Json Session(game::SessionType value) {
    std::string_view name = game::SessionTypeName(value);
    return name.empty() ? Json(static_cast<std::int32_t>(value)) : Json(std::string(name));
}

Json Dialog(game::SpecialDialogType value) {
    std::string_view name = game::SpecialDialogTypeName(value);
    return name.empty() ? Json(static_cast<std::int32_t>(value)) : Json(std::string(name));
}

Json Level(const game::AppDataLevel& level) {
    // The JSON type keeps keys in insertion order, so the order of these assignments is the order
    // of the output.
    Json json = Json::object();
    json["name"] = Text(level.name);
    json["attemptNumber"] = level.attemptNumber;
    json["firstStartedAtString"] = Text(level.firstStartedAtString);
    json["startedAtString"] = Text(level.startedAtString);
    json["finishedAtString"] = Text(level.finishedAtString);
    json["actions"] = level.actions ? Texts(*level.actions) : Json(nullptr);
    json["durationSeconds"] = level.durationSeconds;
    return json;
}

// Reads the members of one JSON object into a record, noting each error
// with its JSON pointer.
class ObjectReader {
  public:
    // `json` and `errors` are kept by reference and must outlive the reader. `path` is the pointer
    // to this object: empty for the root, "/playedLevels/0" for the first level.
    ObjectReader(const Json& json, std::string path, std::vector<std::string>& errors)
        : json(json), path(std::move(path)), errors(errors) {}

    using Handler = std::function<void(const Json&, const std::string&)>;

    /// Calls `handler` for `key` when present.
    ObjectReader& On(const char* key, Handler handler) {
        // emplace keeps the first handler if a key is registered twice.
        handlers.emplace(key, std::move(handler));
        return *this;
    }

    /// Runs the handlers; every key without one is an error.
    void Run() {
        if (!json.is_object()) {
            Error(path, "expected an object");
            return;
        }
        // Handlers run in the order of the keys in the JSON, not in the order of registration, so
        // none may rely on another having run. A registered key that is missing from the JSON is
        // no error: its handler is not called and the field keeps its value.
        for (const auto& [key, value] : json.items()) {
            std::string here = path + "/" + Escape(key);
            auto handler = handlers.find(key);
            if (handler == handlers.end()) {
                Error(here, "unknown key");
                continue;
            }
            handler->second(value, here);
        }
    }

    void Error(const std::string& where, const std::string& what) {
        // The root's path is empty, so a root that is not an object is reported as "/: expected an
        // object".
        errors.push_back((where.empty() ? std::string("/") : where) + ": " + what);
    }

  private:
    // JSON pointer escaping: "~" and "/" inside a key.
    static std::string Escape(const std::string& key) {
        // One pass over the key keeps the "~" of an inserted "~1" from being escaped again:
        // "a/b~c" becomes "a~1b~0c".
        std::string escaped;
        for (char c : key) {
            if (c == '~')
                escaped += "~0";
            else if (c == '/')
                escaped += "~1";
            else
                escaped += c;
        }
        return escaped;
    }

    const Json& json;
    std::string path;
    std::vector<std::string>& errors;
    std::map<std::string, Handler, std::less<>> handlers;
};

// Makes the handlers for single fields and checks values for the hand-written ones. The handlers
// capture `this`, so the object must stay in place until the last Run has returned.
struct Reading {
    std::vector<std::string>& errors;

    // Needs no fallback for an empty path: the paths that arrive here come from ObjectReader::Run
    // and start with "/".
    void Error(const std::string& where, const std::string& what) { errors.push_back(where + ": " + what); }

    // A template so that plain strings and game::TimeText fields share one handler. `out` is
    // written when Run meets the key, not when the handler is made, and a value of the wrong type
    // leaves it as it was.
    template <typename String>
    ObjectReader::Handler Text(std::optional<String>& out) {
        return [this, &out](const Json& value, const std::string& where) {
            if (value.is_null())
                out.reset();
            else if (value.is_string())
                out = value.get<std::string>();
            else
                Error(where, "expected a string or null");
        };
    }

    ObjectReader::Handler Bool(bool& out) {
        return [this, &out](const Json& value, const std::string& where) {
            // Only JSON's own true and false pass; 0, 1 and "true" are errors.
            if (value.is_boolean())
                out = value.get<bool>();
            else
                Error(where, "expected true or false");
        };
    }

    // Returns nothing after noting the error itself, so callers must not report it a second time.
    // A number with a fraction part, even 1.0, is not an integer here.
    std::optional<std::int32_t> Int32(const Json& value, const std::string& where) {
        if (value.is_number_integer()) {
            if (value.is_number_unsigned()) {
                // Unsigned values are compared as unsigned first: read as a signed 64-bit number,
                // 18446744073709551615 would turn into -1 and pass the range check. 3000000000 is
                // above 2147483647 and falls through to the error.
                auto number = value.get<std::uint64_t>();
                if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                    return static_cast<std::int32_t>(number);
                }
            } else {
                auto number = value.get<std::int64_t>();
                if (number >= std::numeric_limits<std::int32_t>::min() &&
                    number <= std::numeric_limits<std::int32_t>::max()) {
                    return static_cast<std::int32_t>(number);
                }
            }
        }
        Error(where, "expected a 32-bit integer");
        return std::nullopt;
    }

    ObjectReader::Handler Int32(std::int32_t& out) {
        return [this, &out](const Json& value, const std::string& where) {
            if (auto number = Int32(value, where)) out = *number;
        };
    }

    // Null is left to the callers, which turn it into an absent list before they come here. An
    // element of the wrong type is noted and skipped, so the result can be shorter than the array,
    // but then `errors` is not empty.
    std::vector<std::string> Texts(const Json& value, const std::string& where) {
        std::vector<std::string> texts;
        if (!value.is_array()) {
            Error(where, "expected an array of strings or null");
            return texts;
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i].is_string())
                texts.push_back(value[i].get<std::string>());
            else
                Error(where + "/" + std::to_string(i), "expected a string");
        }
        return texts;
    }

    // An enumeration value by name, or by number for values without one.
    template <typename Enum>
    std::optional<Enum> EnumValue(const Json& value, const std::string& where,
                                  std::optional<Enum> (*fromName)(std::string_view), const char* typeName) {
        // A string has to be a known name; a number written as a string, such as "3", is looked up
        // as a name too.
        if (value.is_string()) {
            auto parsed = fromName(value.get<std::string>());
            if (!parsed) Error(where, "\"" + value.get<std::string>() + "\" is not a " + typeName + " name");
            return parsed;
        }
        if (value.is_number_integer()) {
            // The number is only checked for its 32-bit range, not for naming a value, so that
            // what the writer put out as a number can come back.
            if (auto number = Int32(value, where)) return static_cast<Enum>(*number);
            return std::nullopt;
        }
        Error(where, std::string("expected a ") + typeName + " name");
        return std::nullopt;
    }
};

}  // namespace

// Each key written here needs a handler of the same spelling in AppDataFromJson, which rejects
// keys it does not know; without one, the output could not be read back.
Json AppDataToJson(const game::AppData& data) {
    Json json = Json::object();
    json["currentLevel"] = Text(data.currentLevel);
    json["isDemoMode"] = data.isDemoMode;
    json["playedLevels"] = Json::array();
    for (const game::AppDataLevel& level : data.playedLevels) json["playedLevels"].push_back(Level(level));
    json["unlockedSecretLevels"] =
        data.unlockedSecretLevels ? Texts(*data.unlockedSecretLevels) : Json(nullptr);
    json["unlockedSecretLevel"] = data.unlockedSecretLevel;
    json["humanShowedWompySympathy"] = data.humanShowedWompySympathy;
    json["humanForgaveWompy"] = data.humanForgaveWompy;
    json["hasCompletedGame"] = data.hasCompletedGame;
    json["hasCompletedDemo"] = data.hasCompletedDemo;
    json["hasShownMakeYourMindUp"] = data.hasShownMakeYourMindUp;
    // A list that is present but empty is written as [], an absent one as null, and the reader
    // keeps the two apart.
    if (data.specialDialogsSeen) {
        json["specialDialogsSeen"] = Json::array();
        for (game::SpecialDialogType dialog : *data.specialDialogsSeen)
            json["specialDialogsSeen"].push_back(Dialog(dialog));
    } else {
        json["specialDialogsSeen"] = nullptr;
    }
    json["isMusicEnabled"] = data.isMusicEnabled;
    json["isSoundEnabled"] = data.isSoundEnabled;
    json["createdAtString"] = Text(data.createdAtString);
    json["updatedAtString"] = Text(data.updatedAtString);
    json["latestVersionOpened"] = Text(data.latestVersionOpened);
    json["sessionType"] = Session(data.sessionType);
    return json;
}

// Registers a handler for each field, then lets a single Run at the end do the reading; until then
// nothing in `data` changes.
game::AppData AppDataFromJson(const Json& json, std::vector<std::string>& errors) {
    game::AppData data;
    Reading r{errors};
    ObjectReader root(json, "", errors);
    root.On("currentLevel", r.Text(data.currentLevel))
        .On("isDemoMode", r.Bool(data.isDemoMode))
        .On("playedLevels",
            [&](const Json& value, const std::string& where) {
                // Unlike the other lists, this one is not optional in the record, so null is an
                // error.
                if (!value.is_array()) {
                    r.Error(where, "expected an array of levels");
                    return;
                }
                for (std::size_t i = 0; i < value.size(); ++i) {
                    // The reference is good only until the next emplace_back, which may move the
                    // levels. That is enough, because the reader below is built, run and destroyed
                    // within this iteration.
                    game::AppDataLevel& level = data.playedLevels.emplace_back();
                    ObjectReader(value[i], where + "/" + std::to_string(i), errors)
                        .On("name", r.Text(level.name))
                        .On("attemptNumber", r.Int32(level.attemptNumber))
                        .On("firstStartedAtString", r.Text(level.firstStartedAtString))
                        .On("startedAtString", r.Text(level.startedAtString))
                        .On("finishedAtString", r.Text(level.finishedAtString))
                        .On("actions",
                            [&](const Json& v, const std::string& w) {
                                if (v.is_null())
                                    level.actions.reset();
                                else
                                    level.actions = r.Texts(v, w);
                            })
                        .On("durationSeconds", r.Int32(level.durationSeconds))
                        .Run();
                }
            })
        .On("unlockedSecretLevels",
            [&](const Json& value, const std::string& where) {
                if (value.is_null())
                    data.unlockedSecretLevels.reset();
                else
                    data.unlockedSecretLevels = r.Texts(value, where);
            })
        .On("unlockedSecretLevel", r.Bool(data.unlockedSecretLevel))
        .On("humanShowedWompySympathy", r.Bool(data.humanShowedWompySympathy))
        .On("humanForgaveWompy", r.Bool(data.humanForgaveWompy))
        .On("hasCompletedGame", r.Bool(data.hasCompletedGame))
        .On("hasCompletedDemo", r.Bool(data.hasCompletedDemo))
        .On("hasShownMakeYourMindUp", r.Bool(data.hasShownMakeYourMindUp))
        .On("specialDialogsSeen",
            [&](const Json& value, const std::string& where) {
                if (value.is_null()) {
                    data.specialDialogsSeen.reset();
                    return;
                }
                if (!value.is_array()) {
                    r.Error(where, "expected an array of SpecialDialogType names");
                    return;
                }
                // Makes the list present before the loop, so that [] gives an empty list and not
                // an absent one.
                data.specialDialogsSeen.emplace();
                for (std::size_t i = 0; i < value.size(); ++i) {
                    auto dialog = r.EnumValue<game::SpecialDialogType>(
                        value[i], where + "/" + std::to_string(i), game::SpecialDialogTypeFromName,
                        "SpecialDialogType");
                    // A bad element has already been noted by EnumValue, so it is just left out
                    // and the rest are still checked.
                    if (dialog) data.specialDialogsSeen->push_back(*dialog);
                }
            })
        .On("isMusicEnabled", r.Bool(data.isMusicEnabled))
        .On("isSoundEnabled", r.Bool(data.isSoundEnabled))
        .On("createdAtString", r.Text(data.createdAtString))
        .On("updatedAtString", r.Text(data.updatedAtString))
        .On("latestVersionOpened", r.Text(data.latestVersionOpened))
        .On("sessionType",
            [&](const Json& value, const std::string& where) {
                auto session =
                    r.EnumValue<game::SessionType>(value, where, game::SessionTypeFromName, "SessionType");
                // On an error the field keeps its default.
                if (session) data.sessionType = *session;
            })
        .Run();
    return data;
}

}  // namespace tools
