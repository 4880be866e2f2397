/*
 * Turns JSON text into Value trees and back. ParseJson drives ValueBuilder through the parser's
 * events: an opening bracket pushes a frame, a finished value goes to the innermost frame through
 * Add, and a closing bracket moves the finished container into the frame below, until the last one
 * becomes the root. An event that returns false stops the parse, with the reason in error.
 * WriteJson goes the other way by copying the tree into the library's own type, which prints it.
 */
#include "engine/core/value.h"

#include <unordered_map>

#include <nlohmann/json.hpp>

namespace engine {

// Gives null both for a missing key and for a value that is no object; a key that holds JSON null
// gives a pointer to that null value. The pointer leads into this object, so a later Set that adds
// a member can invalidate it.
const Value* Value::Find(std::string_view key) const {
    if (!IsObject()) return nullptr;
    for (const auto& [k, v] : AsObject())
        if (k == key) return &v;
    return nullptr;
}

void Value::Set(std::string key, Value v) {
    auto& obj = AsObject();
    for (auto& [k, old] : obj)
        if (k == key) {
            old = std::move(v);
            return;
        }
    obj.emplace_back(std::move(key), std::move(v));
}

const char* Value::TypeName(Type t) {
    switch (t) {
        case Type::Null: return "null";
        case Type::Bool: return "a boolean";
        case Type::Number: return "a number";
        case Type::String: return "a string";
        case Type::Array: return "an array";
        case Type::Object: return "an object";
    }
    return "?";
}

std::string ContentError::ToString() const {
    std::string s = file;
    s += ": ";
    s += path.empty() ? "/" : path;
    s += ": ";
    s += message;
    return s;
}

namespace {

using Json = nlohmann::ordered_json;

void LineColumn(std::string_view text, size_t offset, size_t& line, size_t& column) {
    line = 1;
    column = 1;
    if (offset > text.size()) offset = text.size();
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// Builds Values straight from the parser's events, with a bound on nesting: the tree is
// walked recursively later (loading, writing, destroying), so a file of nothing but brackets
// must stop here, not on the stack.
class ValueBuilder : public nlohmann::json_sax<Json> {
public:
    explicit ValueBuilder(std::string_view text) : text(text) {}

    bool null() override { return Add(Value()); }
    bool boolean(bool b) override { return Add(Value(b)); }
    // Numbers are kept as doubles, so integers beyond 2^53 can lose their last digits. The flag
    // remembers that the text held an integer, which ToJson needs.
    bool number_integer(number_integer_t n) override { return Add(Value(static_cast<double>(n), true)); }
    bool number_unsigned(number_unsigned_t n) override { return Add(Value(static_cast<double>(n), true)); }
    bool number_float(number_float_t d, const string_t&) override { return Add(Value(d, false)); }
    bool string(string_t& s) override { return Add(Value(std::move(s))); }
    bool binary(binary_t&) override { return Add(Value()); }
    bool start_object(std::size_t) override { return Open(Value::MakeObject()); }
    // The key waits in the frame while its value is read, however deep that goes; Add and
    // PointerHere take it from there.
    bool key(string_t& k) override {
        frames.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Value::MakeArray()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        size_t line, column;
        LineColumn(text, position > 0 ? position - 1 : 0, line, column);
        std::string what = e.what();
        // nlohmann prefixes its own "[json.exception...] parse error at line..."; keep its reason only.
        auto pos = what.find(": syntax error");
        std::string reason = pos != std::string::npos ? what.substr(pos + 2) : what;
        error = {"", "",
                 "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason};
        return false;
    }

    std::optional<Value> root;
    ContentError error;

private:
    struct Frame {
        Value container;
        std::string key;  // in an object: the key of the member being read
        // Where each key of a large object stands: a file of many keys is read in linear time,
        // not one pass over the members per key.
        std::unordered_map<std::string, size_t> index;
    };
    /// Objects with more members than this look repeated keys up in an index.
    static constexpr size_t INDEXED_FROM = 16;

    // The JSON pointer of the member about to be added to the innermost container.
    std::string PointerHere() const {
        // Containers still open are not yet in their parents, so an array's size is the index of
        // the element being read. In {"objects":[{},[ the last bracket is at /objects/1.
        std::string pointer;
        for (const Frame& f : frames)
            pointer = f.container.IsObject() ? JsonPointerAppend(pointer, f.key)
                                             : JsonPointerAppend(pointer, f.container.AsArray().size());
        return pointer;
    }

    bool Add(Value v) {
        if (frames.empty()) {
            root = std::move(v);
            return true;
        }
        Frame& f = frames.back();
        if (f.container.IsArray()) {
            f.container.AsArray().push_back(std::move(v));
        } else {
            // A repeated key keeps its first place and takes the later value.
            Value::Object& members = f.container.AsObject();
            if (members.size() < INDEXED_FROM) {
                for (auto& [k, old] : members)
                    if (k == f.key) {
                        old = std::move(v);
                        return true;
                    }
            } else {
                // Built once, when a key arrives with 16 members already in place. From then on
                // the emplace below keeps it in step.
                if (f.index.empty())
                    for (size_t i = 0; i < members.size(); ++i) f.index.emplace(members[i].first, i);
                // A new key is mapped to the place it is about to take; a known one leaves the map
                // alone and gives its old place. The key is copied here, so it can still be moved
                // below.
                auto [at, isNew] = f.index.emplace(f.key, members.size());
                if (!isNew) {
                    members[at->second].second = std::move(v);
                    return true;
                }
            }
            members.emplace_back(std::move(f.key), std::move(v));
        }
        return true;
    }
    bool Open(Value container) {
        // Checked before the push, so exactly MAX_JSON_DEPTH levels are allowed and the next
        // opening bracket is refused.
        if (frames.size() >= static_cast<size_t>(MAX_JSON_DEPTH)) {
            error = {"", PointerHere(),
                     "nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels of arrays and objects"};
            return false;
        }
        frames.push_back({std::move(container), {}, {}});
        return true;
    }
    bool Close() {
        // Moved out first, since pop_back destroys the frame. Add then sees the parent, whose key
        // is still the one this container belongs to.
        Value done = std::move(frames.back().container);
        frames.pop_back();
        return Add(std::move(done));
    }

    std::string_view text;
    std::vector<Frame> frames;
};

Json ToJson(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: return nullptr;
        case Value::Type::Bool: return v.AsBool();
        case Value::Type::Number:
            // Written as a double, 3 would come out as 3.0 and be read back as no integer.
            if (v.IsInteger()) return static_cast<int64_t>(v.AsNumber());
            return v.AsNumber();
        case Value::Type::String: return v.AsString();
        case Value::Type::Array: {
            Json a = Json::array();
            for (const auto& e : v.AsArray()) a.push_back(ToJson(e));
            return a;
        }
        case Value::Type::Object: {
            Json o = Json::object();
            for (const auto& [k, e] : v.AsObject()) o[k] = ToJson(e);
            return o;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Value> ParseJson(std::string_view text, const std::string& fileName, ContentError& error) {
    // A UTF-8 byte order mark is common in hand-edited files and harmless.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    try {
        ValueBuilder builder(text);
        if (Json::sax_parse(text.begin(), text.end(), &builder) && builder.root) return std::move(builder.root);
        error = builder.error;
        error.file = fileName;
        if (error.message.empty()) error.message = "invalid JSON";
        return std::nullopt;
    } catch (const std::exception& e) {
        error = {fileName, "", std::string("invalid JSON: ") + e.what()};
        return std::nullopt;
    }
}

// An indent of -1 writes everything on one line. dump throws on a string that is not valid UTF-8.
std::string WriteJson(const Value& v, bool pretty) { return ToJson(v).dump(pretty ? 2 : -1); }

// Escapes one character at a time, so the ~ it writes is not escaped again: the key "a/b~c" adds
// "/a~1b~0c".
std::string JsonPointerAppend(const std::string& pointer, std::string_view key) {
    std::string s = pointer;
    s += '/';
    for (char c : key) {
        if (c == '~')
            s += "~0";
        else if (c == '/')
            s += "~1";
        else
            s += c;
    }
    return s;
}

std::string JsonPointerAppend(const std::string& pointer, size_t index) {
    return pointer + "/" + std::to_string(index);
}

}  // namespace engine
