#pragma once
// Authored fields: each component type declares, once, which of its fields a
// scene file may set. The scene loader, the content checker and debug dumps
// all read that one list.
//
//   struct Spinner : Component {
//       float degreesPerSecond = 90;
//       Ref<GameObject> target;
//       static void Reflect(FieldList<Spinner>& f) {
//           f("degreesPerSecond", &Spinner::degreesPerSecond)("target", &Spinner::target);
//       }
//   };

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/value.h"

namespace engine {

struct ObjectData;

/// A template (prefab) from content/prefabs, made into objects with Engine::Instantiate.
struct Prefab {
    std::string name;
    std::shared_ptr<const ObjectData> data;  // shared: many fields and instances use one parsed template
    explicit operator bool() const { return static_cast<bool>(data); }
};

/// A sound clip by name (content/sounds/<name>.wav); the audio backend loads it.
struct SoundClip {
    std::string name;
    bool IsSet() const { return !name.empty(); }
    bool operator==(const SoundClip&) const = default;
};

/// Names of an enumeration's values for scene files. Specialise with a
/// static `Names()` returning pairs of value and name.
template <class E>
struct EnumNames;

class FieldContext;

/// One authored field of a component type.
struct FieldInfo {
    std::string name;
    std::string typeName;
    std::function<void(Component&, const Value&, FieldContext&)> read;
};

/// State of one object-building pass: errors and references to resolve later.
class FieldContext {
public:
    std::string file;
    std::string path;  // JSON pointer of the value being read
    std::vector<ContentError>* errors = nullptr;
    /// Loads a prefab by name; null when missing (the caller reports) or broken (`reported` is set:
    /// the template's own faults went to `errors`).
    std::function<std::shared_ptr<const ObjectData>(const std::string&, bool& reported)> loadPrefab;
    /// Whether a sound clip file exists.
    std::function<bool(const std::string&)> soundExists;
    /// Finds an object by path within the objects being built, relative to `from`.
    std::function<GameObject*(GameObject* from, const std::string&)> findObject;
    /// The object whose component is being filled.
    GameObject* current = nullptr;
    /// Actions to run once every object of the pass exists (object references).
    std::vector<std::function<void()>> deferred;

    void Fail(const std::string& message) const {
        if (errors) errors->push_back({file, path, message});
    }
    /// Runs `f` with `path` extended by `key`, restoring it after.
    template <class F>
    void At(std::string_view key, F&& f) {
        std::string saved = path;
        path = JsonPointerAppend(path, key);
        f();
        path = std::move(saved);
    }
    template <class F>
    void At(size_t index, F&& f) {
        std::string saved = path;
        path = JsonPointerAppend(path, index);
        f();
        path = std::move(saved);
    }
};

// ---- readers for the field types scenes use ----
void ReadField(const Value& v, bool& out, FieldContext& ctx);
void ReadField(const Value& v, int& out, FieldContext& ctx);
void ReadField(const Value& v, float& out, FieldContext& ctx);
void ReadField(const Value& v, double& out, FieldContext& ctx);
void ReadField(const Value& v, std::string& out, FieldContext& ctx);
void ReadField(const Value& v, Vector2& out, FieldContext& ctx);
void ReadField(const Value& v, Vector3& out, FieldContext& ctx);
void ReadField(const Value& v, Quaternion& out, FieldContext& ctx);  // Euler degrees [x, y, z]
void ReadField(const Value& v, Color& out, FieldContext& ctx);       // [r,g,b(,a)] 0..1 or "#RRGGBB(AA)"
void ReadField(const Value& v, AnimationCurve& out, FieldContext& ctx);
void ReadField(const Value& v, Prefab& out, FieldContext& ctx);
void ReadField(const Value& v, SoundClip& out, FieldContext& ctx);
void ReadField(const Value& v, Ref<GameObject>& out, FieldContext& ctx);
/// Parses "#RRGGBB" or "#RRGGBBAA"; false if malformed.
bool ParseHexColor(std::string_view text, Color& out);

template <class E>
    requires std::is_enum_v<E>
void ReadField(const Value& v, E& out, FieldContext& ctx) {
    if (!v.IsString()) {
        ctx.Fail(std::string("expected a string (an enumeration name), got ") + Value::TypeName(v.type()));
        return;
    }
    for (const auto& [value, name] : EnumNames<E>::Names())
        if (v.AsString() == name) {
            out = value;
            return;
        }
    ctx.Fail("unknown value \"" + v.AsString() + "\"");
}

template <class T>
void ReadField(const Value& v, std::vector<T>& out, FieldContext& ctx) {
    if (!v.IsArray()) {
        ctx.Fail(std::string("expected an array, got ") + Value::TypeName(v.type()));
        return;
    }
    out.clear();
    out.resize(v.AsArray().size());
    for (size_t i = 0; i < out.size(); ++i) ctx.At(i, [&] { ReadField(v.AsArray()[i], out[i], ctx); });
}

/// Reads an object path (or null). Once every object of the pass exists, calls `resolve` with the
/// object found, which may report a fault through the given function; a missing object is a fault.
void ReadObjectPath(const Value& v, FieldContext& ctx, std::function<void()> clear,
                    std::function<void(GameObject&, const std::function<void(const std::string&)>& fail)> resolve);

/// A reference to a component of type T on another object of the scene, by object path.
template <class T>
    requires std::is_base_of_v<Component, T>
void ReadField(const Value& v, Ref<T>& out, FieldContext& ctx) {
    ReadObjectPath(
        v, ctx, [&out] { out.Reset(); },
        [&out](GameObject& o, const std::function<void(const std::string&)>& fail) {
            if (T* c = o.GetComponent<T>())
                out = Ref<T>(c);
            else
                fail("object \"" + o.name() + "\" has no component of the needed type");
        });
}

template <class T>
struct FieldTypeName {
    static std::string Get() {
        if constexpr (std::is_same_v<T, bool>) return "bool";
        else if constexpr (std::is_same_v<T, int>) return "int";
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) return "number";
        else if constexpr (std::is_same_v<T, std::string>) return "string";
        else if constexpr (std::is_same_v<T, Vector2>) return "vector2";
        else if constexpr (std::is_same_v<T, Vector3>) return "vector3";
        else if constexpr (std::is_same_v<T, Quaternion>) return "rotation";
        else if constexpr (std::is_same_v<T, Color>) return "color";
        else if constexpr (std::is_same_v<T, AnimationCurve>) return "curve";
        else if constexpr (std::is_same_v<T, Prefab>) return "prefab";
        else if constexpr (std::is_same_v<T, SoundClip>) return "sound";
        else if constexpr (std::is_enum_v<T>) return "enum";
        else return "reference";
    }
};
template <class T>
struct FieldTypeName<std::vector<T>> {
    static std::string Get() { return "list of " + FieldTypeName<T>::Get(); }
};

/// Collects the authored fields of component type T.
template <class T>
class FieldList {
public:
    explicit FieldList(std::vector<FieldInfo>& out) : fields(out) {}
    /// `member` may belong to a base of T (level controllers list the level base's fields).
    template <class M, class B>
        requires std::is_base_of_v<B, T>
    FieldList& operator()(std::string name, M B::*member) {
        fields.push_back({std::move(name), FieldTypeName<M>::Get(),
                          [member](Component& c, const Value& v, FieldContext& ctx) {
                              ReadField(v, static_cast<T&>(c).*member, ctx);
                          }});
        return *this;
    }
    /// A field read by a custom function (for derived values or validation).
    FieldList& Custom(std::string name, std::string typeName,
                      std::function<void(T&, const Value&, FieldContext&)> read) {
        fields.push_back({std::move(name), std::move(typeName),
                          [read](Component& c, const Value& v, FieldContext& ctx) { read(static_cast<T&>(c), v, ctx); }});
        return *this;
    }

private:
    std::vector<FieldInfo>& fields;
};

/// A component type that scene files can name.
struct ComponentType {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    /// Raised words and answered actions a level controller declares (read by the content checker).
    const FieldInfo* FindField(std::string_view field) const {
        for (const auto& f : fields)
            if (f.name == field) return &f;
        return nullptr;
    }
};

/// Every component type scene files may use, by name.
class ComponentRegistry {
public:
    /// Registers T under `name`; T's static Reflect(FieldList<T>&) lists its fields, if it has one.
    template <class T>
    ComponentType& Register(std::string name) {
        ComponentType type;
        type.name = name;
        type.create = [] {
            auto c = std::make_unique<T>();
            c->template SetStepsFor<T>();
            return c;
        };
        if constexpr (requires(FieldList<T>& f) { T::Reflect(f); }) {
            FieldList<T> list(type.fields);
            T::Reflect(list);
        }
        auto& slot = types[name];
        slot = std::make_unique<ComponentType>(std::move(type));
        return *slot;
    }
    const ComponentType* Find(std::string_view name) const {
        auto it = types.find(std::string(name));
        return it == types.end() ? nullptr : it->second.get();
    }
    std::vector<const ComponentType*> All() const {
        std::vector<const ComponentType*> out;
        for (const auto& [k, v] : types) out.push_back(v.get());
        return out;
    }

private:
    std::map<std::string, std::unique_ptr<ComponentType>> types;
};

}  // namespace engine
