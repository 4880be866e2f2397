#include "engine/core/value.h"

#include <nlohmann/json.hpp>

namespace engine {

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

Value FromJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return Value();
        case Json::value_t::boolean: return Value(j.get<bool>());
        case Json::value_t::number_integer: return Value(static_cast<double>(j.get<int64_t>()), true);
        case Json::value_t::number_unsigned: return Value(static_cast<double>(j.get<uint64_t>()), true);
        case Json::value_t::number_float: return Value(j.get<double>(), false);
        case Json::value_t::string: return Value(j.get<std::string>());
        case Json::value_t::array: {
            Value::Array a;
            a.reserve(j.size());
            for (const auto& e : j) a.push_back(FromJson(e));
            return Value::MakeArray(std::move(a));
        }
        case Json::value_t::object: {
            Value::Object o;
            o.reserve(j.size());
            for (auto it = j.begin(); it != j.end(); ++it) o.emplace_back(it.key(), FromJson(it.value()));
            return Value::MakeObject(std::move(o));
        }
        default: return Value();
    }
}

Json ToJson(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: return nullptr;
        case Value::Type::Bool: return v.AsBool();
        case Value::Type::Number:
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

}  // namespace

std::optional<Value> ParseJson(std::string_view text, const std::string& fileName, ContentError& error) {
    // A UTF-8 byte order mark is common in hand-edited files and harmless.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    try {
        Json j = Json::parse(text.begin(), text.end());
        return FromJson(j);
    } catch (const Json::parse_error& e) {
        size_t line, column;
        size_t at = e.byte > 0 ? e.byte - 1 : 0;
        LineColumn(text, at, line, column);
        std::string what = e.what();
        // nlohmann prefixes its own "[json.exception...] parse error at line..."; keep its reason only.
        auto pos = what.find(": syntax error");
        std::string reason = pos != std::string::npos ? what.substr(pos + 2) : what;
        error = {fileName, "",
                 "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason};
        return std::nullopt;
    } catch (const std::exception& e) {
        error = {fileName, "", std::string("invalid JSON: ") + e.what()};
        return std::nullopt;
    }
}

std::string WriteJson(const Value& v, bool pretty) { return ToJson(v).dump(pretty ? 2 : -1); }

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
