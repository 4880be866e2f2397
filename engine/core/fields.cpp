/*
 * Turns parsed content values into typed component fields. Each ReadField overload here checks the
 * kind of the value, assigns `out` only once the whole value has been accepted, and otherwise
 * records a message through the context and leaves the field as it was. Object references take two
 * stages: ReadObjectPath checks the value at once but queues the lookup in `ctx.deferred`, which
 * has to run after the objects of the pass exist and while the fields being filled are still in
 * place.
 */
#include "engine/core/fields.h"

#include <cmath>

#include "engine/core/scene.h"

namespace engine {

namespace {
bool ExpectNumber(const Value& v, FieldContext& ctx) {
    if (v.IsNumber()) return true;
    ctx.Fail(std::string("expected a number, got ") + Value::TypeName(v.type()));
    return false;
}
// `out` needs room for `maxCount` floats. Elements the array doesn't supply keep the caller's
// preset values, and a failure midway leaves `out` partly written, so callers pass a local buffer
// and copy from it only on true.
bool ReadFloats(const Value& v, float* out, size_t minCount, size_t maxCount, FieldContext& ctx) {
    if (!v.IsArray() || v.AsArray().size() < minCount || v.AsArray().size() > maxCount) {
        ctx.Fail("expected an array of " + std::to_string(minCount) +
                 (maxCount != minCount ? " to " + std::to_string(maxCount) : "") + " numbers");
        return false;
    }
    const auto& a = v.AsArray();
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].IsNumber()) {
            // Extends the path by the index, so the error points at the bad element rather than
            // the whole array.
            ctx.At(i, [&] { ctx.Fail(std::string("expected a number, got ") + Value::TypeName(a[i].type())); });
            return false;
        }
        out[i] = static_cast<float>(a[i].AsNumber());
    }
    return true;
}
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseHexColor(std::string_view text, Color& out) {
    // Checking the length first also makes reading `text[0]` valid for an empty string.
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    // Alpha starts at 255, so the six-digit form gives an opaque colour.
    uint8_t bytes[4] = {0, 0, 0, 255};
    // Seven characters give 3 pairs and nine give 4; pair i starts at character 1 + 2i, just past
    // the '#'.
    for (size_t i = 0; i < (text.size() - 1) / 2; ++i) {
        int hi = HexDigit(text[1 + i * 2]), lo = HexDigit(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return false;
        // For example, "f0" gives 15 * 16 + 0 = 240.
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    out = Color::FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

void ReadField(const Value& v, bool& out, FieldContext& ctx) {
    if (!v.IsBool()) {
        ctx.Fail(std::string("expected a boolean, got ") + Value::TypeName(v.type()));
        return;
    }
    out = v.AsBool();
}

void ReadField(const Value& v, int& out, FieldContext& ctx) {
    if (!ExpectNumber(v, ctx)) return;
    double d = v.AsNumber();
    // The floor test rejects fractions such as 2.5 and also NaN, which never equals itself; the
    // bounds reject infinities. Both must come before the cast, because converting an out-of-range
    // double to int is undefined.
    if (std::floor(d) != d || d < -2147483648.0 || d > 2147483647.0) {
        ctx.Fail("expected a whole number");
        return;
    }
    out = static_cast<int>(d);
}

void ReadField(const Value& v, float& out, FieldContext& ctx) {
    if (ExpectNumber(v, ctx)) out = static_cast<float>(v.AsNumber());
}

void ReadField(const Value& v, double& out, FieldContext& ctx) {
    if (ExpectNumber(v, ctx)) out = v.AsNumber();
}

void ReadField(const Value& v, std::string& out, FieldContext& ctx) {
    if (!v.IsString()) {
        ctx.Fail(std::string("expected a string, got ") + Value::TypeName(v.type()));
        return;
    }
    out = v.AsString();
}

void ReadField(const Value& v, Vector2& out, FieldContext& ctx) {
    float f[2];
    if (ReadFloats(v, f, 2, 2, ctx)) out = {f[0], f[1]};
}

void ReadField(const Value& v, Vector3& out, FieldContext& ctx) {
    float f[3];
    if (ReadFloats(v, f, 3, 3, ctx)) out = {f[0], f[1], f[2]};
}

void ReadField(const Value& v, Quaternion& out, FieldContext& ctx) {
    float f[3];
    if (ReadFloats(v, f, 3, 3, ctx)) out = Quaternion::Euler(f[0], f[1], f[2]);
}

void ReadField(const Value& v, Color& out, FieldContext& ctx) {
    if (v.IsString()) {
        if (!ParseHexColor(v.AsString(), out)) ctx.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        return;
    }
    // Alpha is preset to 1 for arrays of three numbers.
    float f[4] = {0, 0, 0, 1};
    if (ReadFloats(v, f, 3, 4, ctx)) out = {f[0], f[1], f[2], f[3]};
}

void ReadField(const Value& v, AnimationCurve& out, FieldContext& ctx) {
    // Either a preset {"Linear": [t0, v0, t1, v1]} / {"EaseInOut": [...]} or a key list
    // [[time, value], [time, value, inTangent, outTangent], ...].
    if (v.IsObject() && v.AsObject().size() == 1) {
        // Plain references, not a structured binding: the lambda below captures them.
        const std::string& kind = v.AsObject()[0].first;
        const Value& args = v.AsObject()[0].second;
        float f[4];
        bool ok = false;
        // The arguments are read before the preset name is checked, so an unknown preset with bad
        // arguments reports only the arguments.
        ctx.At(kind, [&] { ok = ReadFloats(args, f, 4, 4, ctx); });
        if (!ok) return;
        if (kind == "Linear") out = AnimationCurve::Linear(f[0], f[1], f[2], f[3]);
        else if (kind == "EaseInOut") out = AnimationCurve::EaseInOut(f[0], f[1], f[2], f[3]);
        else ctx.Fail("unknown curve preset \"" + kind + "\" (Linear or EaseInOut)");
        return;
    }
    if (!v.IsArray()) {
        ctx.Fail("expected a curve: a list of [time, value(, inTangent, outTangent)] or {\"Linear\": [...]}");
        return;
    }
    std::vector<Keyframe> keys;
    const auto& a = v.AsArray();
    for (size_t i = 0; i < a.size(); ++i) {
        // Reset for each key, so tangents left out are 0: [1, 5] becomes {1, 5, 0, 0}.
        float f[4] = {0, 0, 0, 0};
        bool ok = false;
        ctx.At(i, [&] { ok = ReadFloats(a[i], f, 2, 4, ctx); });
        if (!ok) return;
        // Equal times pass: 0, 1, 1 is accepted, while 0, 2, 1 fails at index 2.
        if (!keys.empty() && f[0] < keys.back().time) {
            ctx.At(i, [&] { ctx.Fail("keys must be in time order"); });
            return;
        }
        keys.push_back({f[0], f[1], f[2], f[3]});
    }
    out = AnimationCurve(std::move(keys));
}

void ReadField(const Value& v, Prefab& out, FieldContext& ctx) {
    if (v.IsNull()) {
        out = {};
        return;
    }
    if (!v.IsString()) {
        ctx.Fail(std::string("expected a string (a template name), got ") + Value::TypeName(v.type()));
        return;
    }
    // Tells a broken template, whose faults the loader has already recorded, from a missing one,
    // which is reported here. Without a loader, every name counts as missing.
    bool reported = false;
    auto data = ctx.loadPrefab ? ctx.loadPrefab(v.AsString(), reported) : nullptr;
    if (!data) {
        if (!reported) ctx.Fail("no template named \"" + v.AsString() + "\"");
        return;
    }
    out = Prefab{v.AsString(), std::move(data)};
}

void ReadField(const Value& v, SoundClip& out, FieldContext& ctx) {
    if (v.IsNull()) {
        out = {};
        return;
    }
    if (!v.IsString()) {
        ctx.Fail(std::string("expected a string (a sound name), got ") + Value::TypeName(v.type()));
        return;
    }
    // With no `soundExists` callback the name is accepted unchecked.
    if (ctx.soundExists && !ctx.soundExists(v.AsString())) {
        ctx.Fail("no sound named \"" + v.AsString() + "\"");
        return;
    }
    out = SoundClip{v.AsString()};
}

void ReadObjectPath(const Value& v, FieldContext& ctx, std::function<void()> clear,
                    std::function<void(GameObject&, const std::function<void(const std::string&)>& fail)> resolve) {
    if (v.IsNull()) {
        clear();
        return;
    }
    if (!v.IsString()) {
        ctx.Fail(std::string("expected a string (an object path), got ") + Value::TypeName(v.type()));
        return;
    }
    // Copied because the context moves on: At restores `path` after this read, and `current` may
    // be another object by the time the queued action runs.
    std::string target = v.AsString(), path = ctx.path, file = ctx.file;
    GameObject* from = ctx.current;
    auto* errors = ctx.errors;
    auto find = ctx.findObject;
    // `resolve` usually refers to the field itself, so that field must not move or be destroyed
    // before this runs. `errors` is held as a plain pointer and must also still be valid.
    ctx.deferred.push_back([target, path, file, from, errors, find, resolve = std::move(resolve)] {
        auto fail = [&](const std::string& message) {
            if (errors) errors->push_back({file, path, message});
        };
        GameObject* o = find ? find(from, target) : nullptr;
        if (!o) {
            fail("no object named \"" + target + "\"");
            return;
        }
        resolve(*o, fail);
    });
}

void ReadField(const Value& v, Ref<GameObject>& out, FieldContext& ctx) {
    // Null resets the reference immediately; a path leaves the old value until the deferred lookup
    // succeeds.
    ReadObjectPath(
        v, ctx, [&out] { out.Reset(); },
        [&out](GameObject& o, const std::function<void(const std::string&)>&) { out = Ref<GameObject>(&o); });
}

}  // namespace engine
