/*
 * Walks an OTLP JSON logs request from the root through resourceLogs, scopeLogs and logRecords,
 * and turns each record into an Event. A JSON pointer is passed down beside each value, so that a
 * check that fails can say where. The checks return no error: they throw a Refusal, which
 * ReadOtlpLogs catches and turns into the result's error text. A resource's attributes are read
 * once, before the records under it, and serve those records as a fallback for install, version
 * and platform.
 */
#include "tools/analytics/otlp_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/analytics/otlp_logs.h"
#include "engine/core/value.h"

namespace analytics {

namespace {

using engine::Value;

constexpr size_t MAX_POINTER_SHOWN = 60;

/// A fault of the request, thrown to the top: the request is refused whole.
struct Refusal {
    // JSON pointer to the faulty member; empty for the root itself.
    std::string pointer;
    // Worded to read on after the pointer and a colon, as in "/resourceLogs/0/resource: must be an
    // object, not ...".
    std::string message;
};

// The noreturn mark matters: callers use a pointer right after the check that refuses a null one,
// and IntegerOf ends in this call with no return after it.
[[noreturn]] void Refuse(const std::string& pointer, std::string message) { throw Refusal{pointer, std::move(message)}; }

std::string At(const std::string& pointer, std::string_view key) { return engine::JsonPointerAppend(pointer, key); }
std::string At(const std::string& pointer, size_t index) { return engine::JsonPointerAppend(pointer, index); }

/// A member that must be an array when present; none when absent.
const Value::Array* OptionalArray(const Value& object, std::string_view key, const std::string& pointer) {
    // A null member counts as absent; any other type that is no array is refused. The result
    // points into the parsed request, so it is good only while that lives.
    const Value* v = object.Find(key);
    if (!v || v->IsNull()) return nullptr;
    if (!v->IsArray()) Refuse(At(pointer, key), "must be an array, not " + std::string(Value::TypeName(v->type())));
    return &v->AsArray();
}

void RequireObject(const Value& v, const std::string& pointer) {
    if (!v.IsObject()) Refuse(pointer, "must be an object, not " + std::string(Value::TypeName(v.type())));
}

/// A 64-bit integer written as OTLP's JSON writes it (decimal text) or as a plain number.
int64_t IntegerOf(const Value& v, const std::string& pointer) {
    if (v.IsString()) {
        const std::string& s = v.AsString();
        int64_t n = 0;
        // from_chars takes no leading space or plus sign and reports a number beyond 64 bits
        // through ec. The test on ptr refuses a tail: "12" gives 12, while "12ms" stops after the
        // 2 and is refused.
        auto r = std::from_chars(s.data(), s.data() + s.size(), n);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty())
            Refuse(pointer, "must be a whole number, not \"" + s.substr(0, 40) + "\"");
        return n;
    }
    // Exact as a double up to 2^53; beyond, a number must come as text.
    if (v.IsNumber() && v.IsInteger() && std::fabs(v.AsNumber()) <= 9007199254740992.0)
        return static_cast<int64_t>(v.AsNumber());
    // Reached by fractions such as 1.5, by plain numbers beyond the exact range, and by bools,
    // nulls, arrays and objects.
    Refuse(pointer, "must be a whole number");
}

uint64_t NanosOf(const Value& v, const std::string& pointer) {
    // Read as signed, so the highest time taken is 2^63 - 1 although the result is unsigned.
    int64_t n = IntegerOf(v, pointer);
    if (n < 0) Refuse(pointer, "must not be negative");
    return static_cast<uint64_t>(n);
}

struct Attribute {
    std::string key;
    Value value;  // the plain value: a string, integer, double, bool, or other JSON
    // Tells that it was sent as stringValue. Do not ask `value` instead: a large integer is held
    // there as text too.
    bool isText = false;
    bool isInteger = false;
    // Exact over the whole 64-bit range, even where `value` holds digits; only meaningful with
    // isInteger.
    int64_t integer = 0;
};

Attribute ReadAttribute(const Value& a, const std::string& pointer, const ReadLimits& limits) {
    RequireObject(a, pointer);
    const Value* key = a.Find("key");
    if (!key || !key->IsString() || key->AsString().empty())
        Refuse(At(pointer, "key"), "must be a name");
    if (key->AsString().size() > limits.maxNameBytes)
        Refuse(At(pointer, "key"), "is longer than " + std::to_string(limits.maxNameBytes) + " bytes");
    Attribute out;
    out.key = key->AsString();
    const Value* value = a.Find("value");
    const std::string at = At(pointer, "value");
    // The attribute is kept with its key and a default value. Both flags stay false, so it never
    // serves as text or as a level number.
    if (!value || value->IsNull()) return out;  // OTLP: an empty value
    RequireObject(*value, at);
    if (value->AsObject().empty()) return out;  // OTLP: an empty value too
    if (value->AsObject().size() != 1) Refuse(at, "must hold exactly one of stringValue, intValue, doubleValue, boolValue");
    // The name of the single member tells the kind. Both names are references into the parsed
    // request, not copies.
    const auto& [kind, inner] = value->AsObject().front();
    const std::string innerAt = At(at, kind);
    if (kind == "stringValue") {
        if (!inner.IsString()) Refuse(innerAt, "must be text");
        if (inner.AsString().size() > limits.maxTextBytes)
            Refuse(innerAt, "is longer than " + std::to_string(limits.maxTextBytes) + " bytes");
        out.value = inner;
        out.isText = true;
    } else if (kind == "intValue") {
        out.integer = IntegerOf(inner, innerAt);
        out.isInteger = true;
        // Past 2^53 the loader's numbers are not exact: such a figure is kept as its digits.
        out.value = std::llabs(out.integer) <= (int64_t{1} << 53) ? Value(out.integer) : Value(std::to_string(out.integer));
    } else if (kind == "doubleValue") {
        // Unlike intValue, a double has no text form here: "1.5" in quotes is refused.
        if (!inner.IsNumber()) Refuse(innerAt, "must be a number");
        out.value = Value(inner.AsNumber());
    } else if (kind == "boolValue") {
        if (!inner.IsBool()) Refuse(innerAt, "must be true or false");
        out.value = inner;
    } else if (kind == "arrayValue" || kind == "kvlistValue" || kind == "bytesValue") {
        // Taken as it is, to be looked at, never read as a figure.
        if (engine::WriteJson(inner).size() > limits.maxTextBytes)
            Refuse(innerAt, "is longer than " + std::to_string(limits.maxTextBytes) + " bytes");
        out.value = inner;
    } else {
        // An unknown kind refuses the whole request rather than dropping the one attribute.
        Refuse(innerAt, "is no OTLP value kind");
    }
    return out;
}

std::vector<Attribute> ReadAttributes(const Value& owner, const std::string& pointer, const ReadLimits& limits) {
    std::vector<Attribute> out;
    const Value::Array* list = OptionalArray(owner, "attributes", pointer);
    if (!list) return out;
    // The limit holds for each list by itself, a resource's or a record's, and is checked before
    // any entry is read.
    if (list->size() > limits.maxAttributes)
        Refuse(At(pointer, "attributes"), "has more than " + std::to_string(limits.maxAttributes) + " attributes");
    for (size_t i = 0; i < list->size(); ++i) out.push_back(ReadAttribute((*list)[i], At(At(pointer, "attributes"), i), limits));
    return out;
}

// The result points into `list` and is good only while that list is unchanged. The index is tested
// before it is lowered, so the unsigned count stops at 0 and an empty list gives null.
const Attribute* Find(const std::vector<Attribute>& list, std::string_view key) {
    // The last one counts, as in a map built from the list.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].key == key) return &list[i];
    return nullptr;
}

// The record goes before the resource, but only with text: a version sent as intValue 3 on the
// record is passed over for "1.2" on the resource. An empty text on the record does count and
// hides the resource's.
std::string TextOf(const std::vector<Attribute>& record, const std::vector<Attribute>& resource, std::string_view key) {
    if (const Attribute* a = Find(record, key); a && a->isText) return a->value.AsString();
    if (const Attribute* a = Find(resource, key); a && a->isText) return a->value.AsString();
    return "";
}

Event ReadRecord(const Value& r, const std::string& pointer, const std::vector<Attribute>& resource,
                 const ReadLimits& limits) {
    RequireObject(r, pointer);
    Event e;
    const Value* body = r.Find("body");
    const Value* name = body && body->IsObject() ? body->Find("stringValue") : nullptr;
    if (!name || !name->IsString() || name->AsString().empty())
        Refuse(At(pointer, "body"), "must be {\"stringValue\": the event's name}");
    if (name->AsString().size() > limits.maxNameBytes)
        Refuse(At(pointer, "body"), "is longer than " + std::to_string(limits.maxNameBytes) + " bytes");
    e.name = name->AsString();
    if (const Value* t = r.Find("timeUnixNano"); t && !t->IsNull()) e.timeUnixNano = NanosOf(*t, At(pointer, "timeUnixNano"));
    // A time of 0 is treated like an absent one, so the observed time steps in for both. If that
    // is absent too, the event keeps 0.
    if (e.timeUnixNano == 0)
        if (const Value* t = r.Find("observedTimeUnixNano"); t && !t->IsNull())
            e.timeUnixNano = NanosOf(*t, At(pointer, "observedTimeUnixNano"));
    const auto attributes = ReadAttributes(r, pointer, limits);
    // Looked up with an empty resource list: the resource is shared by many records, so an id
    // there would not tell them apart.
    e.id = TextOf(attributes, {}, engine::otlp::KEY_RECORD_ID);
    e.install = TextOf(attributes, resource, engine::otlp::KEY_INSTALL);
    e.version = TextOf(attributes, resource, engine::otlp::KEY_VERSION);
    e.platform = TextOf(attributes, resource, engine::otlp::KEY_PLATFORM);
    e.levelName = TextOf(attributes, {}, "level_name");
    // Only an intValue sets the number; a stringValue "3" leaves it at 0, which means none.
    if (const Attribute* n = Find(attributes, "level_number"); n && n->isInteger) e.levelNumber = n->integer;
    // Holds the record's own attributes only. Those of the resource reach the event through
    // install, version and platform alone.
    Value all = Value::MakeObject();
    for (const Attribute& a : attributes) all.Set(a.key, a.value);
    e.attributes = engine::WriteJson(all);
    return e;
}

}  // namespace

ReadResult ReadOtlpLogs(std::string_view body, const ReadLimits& limits) {
    ReadResult result;
    engine::ContentError parseError;
    auto root = engine::ParseJson(body, "body", parseError);
    if (!root) {
        // A pointer into a body nested to the limit is long; its end says enough.
        std::string where = parseError.path;
        if (where.size() > MAX_POINTER_SHOWN) where = "..." + where.substr(where.size() - MAX_POINTER_SHOWN);
        result.error = (where.empty() ? std::string() : where + ": ") + parseError.message;
        return result;
    }
    try {
        RequireObject(*root, "");
        const Value::Array* resourceLogs = OptionalArray(*root, "resourceLogs", "");
        // Absent and null are refused, but an empty array passes and gives no events and no error.
        if (!resourceLogs) Refuse("/resourceLogs", "is missing: this takes OTLP JSON logs");
        for (size_t i = 0; i < resourceLogs->size(); ++i) {
            const std::string rl = At("/resourceLogs", i);
            const Value& resourceLog = (*resourceLogs)[i];
            RequireObject(resourceLog, rl);
            std::vector<Attribute> resource;
            if (const Value* res = resourceLog.Find("resource"); res && !res->IsNull()) {
                RequireObject(*res, At(rl, "resource"));
                resource = ReadAttributes(*res, At(rl, "resource"), limits);
            }
            const Value::Array* scopeLogs = OptionalArray(resourceLog, "scopeLogs", rl);
            if (!scopeLogs) continue;
            for (size_t j = 0; j < scopeLogs->size(); ++j) {
                const std::string sl = At(At(rl, "scopeLogs"), j);
                RequireObject((*scopeLogs)[j], sl);
                const Value::Array* records = OptionalArray((*scopeLogs)[j], "logRecords", sl);
                if (!records) continue;
                for (size_t k = 0; k < records->size(); ++k) {
                    // Counts over all resources and scopes of the request, before the next record
                    // is read: with a limit of 10000, the 10001st record refuses it.
                    if (result.events.size() >= limits.maxRecords)
                        Refuse(At(sl, "logRecords"), "more than " + std::to_string(limits.maxRecords) + " records in one request");
                    result.events.push_back(ReadRecord((*records)[k], At(At(sl, "logRecords"), k), resource, limits));
                }
            }
        }
    } catch (const Refusal& refusal) {
        // Records read before the fault are already in the list; without this the result would
        // carry both events and an error.
        result.events.clear();
        result.error = refusal.pointer + ": " + refusal.message;
    }
    return result;
}

}  // namespace analytics
