#pragma once
// A parsed data tree (what a JSON document holds), so that game code and the
// scene loader read content without seeing the JSON library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Value {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>;  // kept in file order

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data(b) {}
    Value(double d, bool isInteger = false) : data(d), integer(isInteger) {}
    Value(int i) : data(static_cast<double>(i)), integer(true) {}
    Value(int64_t i) : data(static_cast<double>(i)), integer(true) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    static Value MakeArray(Array a = {}) { Value v; v.data = std::move(a); return v; }
    static Value MakeObject(Object o = {}) { Value v; v.data = std::move(o); return v; }

    Type type() const { return static_cast<Type>(data.index()); }
    bool IsNull() const { return type() == Type::Null; }
    bool IsBool() const { return type() == Type::Bool; }
    bool IsNumber() const { return type() == Type::Number; }
    /// A number written without fraction or exponent.
    bool IsInteger() const { return IsNumber() && integer; }
    bool IsString() const { return type() == Type::String; }
    bool IsArray() const { return type() == Type::Array; }
    bool IsObject() const { return type() == Type::Object; }

    bool AsBool() const { return std::get<bool>(data); }
    double AsNumber() const { return std::get<double>(data); }
    const std::string& AsString() const { return std::get<std::string>(data); }
    const Array& AsArray() const { return std::get<Array>(data); }
    Array& AsArray() { return std::get<Array>(data); }
    const Object& AsObject() const { return std::get<Object>(data); }
    Object& AsObject() { return std::get<Object>(data); }

    /// Member of an object by key; nullptr when absent or not an object.
    const Value* Find(std::string_view key) const;
    /// Adds or replaces a member (this must be an object).
    void Set(std::string key, Value v);

    /// Name of a type for error messages: "null", "a boolean", ...
    static const char* TypeName(Type t);

private:
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data;
    bool integer = false;
};

/// Where a content fault was found: "<file>: <json pointer>: <message>".
struct ContentError {
    std::string file;
    std::string path;  // JSON pointer, "" for the whole document
    std::string message;
    std::string ToString() const;
};

/// The deepest nesting of arrays and objects a JSON document may have; content needs a handful.
inline constexpr int MAX_JSON_DEPTH = 128;

/// Parses JSON text. On failure fills `error` with the file, line and column, or for a document
/// nested too deep, the JSON pointer where the limit was passed.
std::optional<Value> ParseJson(std::string_view text, const std::string& fileName, ContentError& error);

/// Writes a value as JSON text (two-space indent when `pretty`).
std::string WriteJson(const Value& v, bool pretty = false);

/// Appends a key or index to a JSON pointer, escaping as RFC 6901 asks.
std::string JsonPointerAppend(const std::string& pointer, std::string_view key);
std::string JsonPointerAppend(const std::string& pointer, size_t index);

}  // namespace engine
