/*
 * Turns the JSON of scenes and templates into trees of ObjectData, checking keys and component
 * fields against the registry on the way. LoadScene hands the entries of "Objects" to ParseObject,
 * which calls itself for "Children" and LoadPrefab for "Prefab"; LoadPrefab in turn parses the
 * template's file with ParseObject. Faults are gathered in one list with their file and JSON path,
 * so an author sees many at once, and a scene that adds a fault is not returned. The library
 * carries state between calls: templates that loaded, the faults of broken ones, and a stack of
 * the names being loaded now, which stops a template that contains itself.
 */
#include "engine/core/scene.h"

#include <cctype>
#include <algorithm>

#include "engine/core/resources.h"

namespace engine {

// Refuses separators, so that a name stays one path component: "a/b" and ".." fail, while "a..b"
// passes. The length is counted in bytes, not letters, and a name of exactly MAX_SCENE_NAME bytes
// is accepted.
bool IsSceneName(std::string_view name) {
    if (name.empty() || name.size() > MAX_SCENE_NAME || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

namespace {

// Bounds the recursion of ParseObject through "Children": a depth of 32 is still read, 33 is an
// error. The depth is not handed on to LoadPrefab, so a template's own nesting is counted afresh.
constexpr int MAX_DEPTH = 32;

// Stops at the first bad element, so one vector gives at most one error. A wrong element is named
// by its index: a string as the second number of "/Objects/0/Position" is reported at
// "/Objects/0/Position/1".
std::optional<Vector3> ReadVec3(const Value& v, const std::string& file, const std::string& path,
                                std::vector<ContentError>& errors) {
    if (!v.IsArray() || v.AsArray().size() != 3) {
        errors.push_back({file, path, "expected an array of 3 numbers"});
        return std::nullopt;
    }
    Vector3 r;
    // Lets the loop fill x, y and z by index. A half-filled vector never gets out, since a failure
    // returns nullopt.
    float* f[3] = {&r.x, &r.y, &r.z};
    for (size_t i = 0; i < 3; ++i) {
        const Value& e = v.AsArray()[i];
        if (!e.IsNumber()) {
            errors.push_back({file, JsonPointerAppend(path, i), std::string("expected a number, got ") +
                                                                     Value::TypeName(e.type())});
            return std::nullopt;
        }
        *f[i] = static_cast<float>(e.AsNumber());
    }
    return r;
}

}  // namespace

// Two errors are the same only when file, path and message all match. Because `to` grows during
// the loop, repeats inside `from` are dropped too. The list may therefore stay the same size
// although `from` held faults.
void AppendNewErrors(std::vector<ContentError>& to, const std::vector<ContentError>& from) {
    for (const ContentError& e : from) {
        bool known = std::any_of(to.begin(), to.end(), [&](const ContentError& k) {
            return k.file == e.file && k.path == e.path && k.message == e.message;
        });
        if (!known) to.push_back(e);
    }
}

SceneLibrary::SceneLibrary(const Resources& res, const ComponentRegistry& reg) : resources(res), registry(reg) {}

// Gives bare names, without folder or extension, in the form LoadScene takes: "scenes/Title.json"
// becomes "Title".
std::vector<std::string> SceneLibrary::SceneNames() const {
    std::vector<std::string> names;
    for (const auto& e : resources.List("scenes", ".json")) names.push_back(e.path.stem().string());
    return names;
}

// Reads on after most faults, so that one pass reports as many as it can, and decides at the end
// whether the object is usable. `path` is the JSON pointer of this object in `file`, and the paths
// of its members are built from it.
std::optional<ObjectData> SceneLibrary::ParseObject(const Value& v, const std::string& file, const std::string& path,
                                                    std::vector<ContentError>& errors, int depth) {
    if (depth > MAX_DEPTH) {
        errors.push_back({file, path, "objects nested too deeply"});
        return std::nullopt;
    }
    if (!v.IsObject()) {
        errors.push_back({file, path, std::string("expected an object, got ") + Value::TypeName(v.type())});
        return std::nullopt;
    }
    // The list is shared with the caller and may already hold faults of earlier objects, so growth
    // is what counts, not whether it is empty.
    size_t before = errors.size();
    // Needed beside the count, because a broken template's faults are added once. If two objects
    // use the same one, the first takes the list from 0 to 1 and the second leaves it at 1; this
    // flag still rejects the second.
    bool failed = false;
    ObjectData o;
    o.file = file;
    o.path = path;
    for (const auto& member : v.AsObject()) {
        // Named references, not a structured binding: the lambda below captures them.
        const std::string& key = member.first;
        const Value& value = member.second;
        std::string at = JsonPointerAppend(path, key);
        auto expectString = [&](std::optional<std::string>& out) {
            if (value.IsString()) out = value.AsString();
            else errors.push_back({file, at, std::string("expected a string, got ") + Value::TypeName(value.type())});
        };
        if (key == "Name") {
            expectString(o.name);
        } else if (key == "Tag") {
            expectString(o.tag);
        } else if (key == "Active") {
            if (value.IsBool()) o.active = value.AsBool();
            else errors.push_back({file, at, std::string("expected a boolean, got ") + Value::TypeName(value.type())});
        } else if (key == "Position") {
            o.position = ReadVec3(value, file, at, errors);
        } else if (key == "Rotation") {
            o.rotation = ReadVec3(value, file, at, errors);
        } else if (key == "Scale") {
            o.scale = ReadVec3(value, file, at, errors);
        } else if (key == "Prefab") {
            if (!value.IsString()) {
                errors.push_back({file, at, std::string("expected a string, got ") + Value::TypeName(value.type())});
                continue;
            }
            o.prefabName = value.AsString();
            bool missing = false;
            // A list of its own, so that the message about a missing template, which names the
            // template's file, can be dropped for one that points at this key.
            std::vector<ContentError> prefabErrors;
            o.prefab = LoadPrefab(o.prefabName, prefabErrors, &missing);
            if (!o.prefab) {
                failed = true;
                // A missing template is a fault of the place that asks for it; a broken one is the
                // template's own, said once with its file however often it is used.
                if (missing) errors.push_back({file, at, "no template named \"" + o.prefabName + "\""});
                else AppendNewErrors(errors, prefabErrors);
            }
        } else if (key == "Components") {
            if (!value.IsArray()) {
                errors.push_back({file, at, std::string("expected an array, got ") + Value::TypeName(value.type())});
                continue;
            }
            for (size_t i = 0; i < value.AsArray().size(); ++i) {
                const Value& cv = value.AsArray()[i];
                std::string cat = JsonPointerAppend(at, i);
                if (!cv.IsObject()) {
                    errors.push_back({file, cat, std::string("expected an object, got ") + Value::TypeName(cv.type())});
                    continue;
                }
                // Looked up ahead of the other keys, which can't be matched to fields until the
                // type is known; "Type" may thus stand anywhere in the object.
                const Value* typeValue = cv.Find("Type");
                if (!typeValue || !typeValue->IsString()) {
                    errors.push_back({file, cat, "a component needs \"Type\", the name of its type"});
                    continue;
                }
                ComponentData c;
                c.path = cat;
                c.type = registry.Find(typeValue->AsString());
                if (!c.type) {
                    errors.push_back({file, JsonPointerAppend(cat, "Type"),
                                      "unknown component type \"" + typeValue->AsString() + "\""});
                    continue;
                }
                for (const auto& [fkey, fvalue] : cv.AsObject()) {
                    std::string fat = JsonPointerAppend(cat, fkey);
                    if (fkey == "Type") continue;
                    // Taken before the field lookup, so a component's own field named "enabled"
                    // can't be set from a file.
                    if (fkey == "Enabled") {
                        if (fvalue.IsBool()) c.enabled = fvalue.AsBool();
                        else errors.push_back({file, fat, "expected a boolean"});
                        continue;
                    }
                    // Scene files write every key in PascalCase; a field "faceScreen" is "FaceScreen".
                    if (std::islower(static_cast<unsigned char>(fkey[0]))) {
                        std::string pascal = fkey;
                        pascal[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(pascal[0])));
                        errors.push_back({file, fat, "keys are PascalCase: write \"" + pascal + "\""});
                        continue;
                    }
                    std::string fieldName = fkey;
                    // The cast matters where char is signed: a byte of a non-ASCII letter would be
                    // negative, which tolower does not allow.
                    fieldName[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(fieldName[0])));
                    const FieldInfo* field = c.type->FindField(fieldName);
                    if (!field) {
                        errors.push_back({file, fat, "unknown field \"" + fkey + "\" of " + c.type->name});
                        continue;
                    }
                    // The value is not checked against the field's type here. Its path goes along,
                    // so that a later fault can still name the place.
                    c.values.push_back({field, fvalue, fat});
                }
                o.components.push_back(std::move(c));
            }
        } else if (key == "Children") {
            if (!value.IsArray()) {
                errors.push_back({file, at, std::string("expected an array, got ") + Value::TypeName(value.type())});
                continue;
            }
            for (size_t i = 0; i < value.AsArray().size(); ++i) {
                auto child = ParseObject(value.AsArray()[i], file, JsonPointerAppend(at, i), errors, depth + 1);
                if (child) o.children.push_back(std::move(*child));
            }
        } else if (key == "Comment") {
            // Notes for content authors.
        } else {
            errors.push_back({file, at, "unknown key \"" + key + "\""});
        }
    }
    // An object made from a template is left without a name, which keeps "none given" apart from a
    // name written in the file.
    if (!o.name && !o.prefab && o.prefabName.empty()) o.name = "Object";
    if (failed || errors.size() != before) return std::nullopt;
    return o;
}

// Reads the scene file afresh on each call, while the templates it uses come from the library's
// cache once loaded. An object without "Objects" is valid and gives an empty scene.
std::optional<SceneData> SceneLibrary::LoadScene(const std::string& name, std::vector<ContentError>& errors) {
    std::string file = "scenes/" + name + ".json";
    auto text = resources.LoadText("scenes/" + name);
    if (!text) {
        errors.push_back({file, "", "no scene named \"" + name + "\""});
        return std::nullopt;
    }
    ContentError parseError;
    auto doc = ParseJson(*text, file, parseError);
    if (!doc) {
        errors.push_back(parseError);
        return std::nullopt;
    }
    if (!doc->IsObject()) {
        errors.push_back({file, "", "a scene file is an object with \"Objects\""});
        return std::nullopt;
    }
    size_t before = errors.size();
    SceneData scene;
    scene.name = name;
    scene.file = file;
    for (const auto& [key, value] : doc->AsObject()) {
        if (key == "Objects") {
            if (!value.IsArray()) {
                errors.push_back({file, "/Objects", "expected an array"});
                continue;
            }
            for (size_t i = 0; i < value.AsArray().size(); ++i) {
                auto o = ParseObject(value.AsArray()[i], file, "/Objects/" + std::to_string(i), errors);
                if (o) scene.objects.push_back(std::move(*o));
            }
        } else if (key != "Comment") {
            errors.push_back({file, JsonPointerAppend("", key), "unknown key \"" + key + "\""});
        }
    }
    // All or nothing: objects that parsed well are dropped too when another one added a fault.
    if (errors.size() != before) return std::nullopt;
    return scene;
}

// Looks among the loaded templates, then the broken ones, then the names being loaded, and only
// then reads the file. The result is const because every user of the name shares the same object.
std::shared_ptr<const ObjectData> SceneLibrary::LoadPrefab(const std::string& name, std::vector<ContentError>& errors,
                                                           bool* missing) {
    // Stays false for a broken template or one that contains itself, which is how ParseObject
    // tells these from a missing one.
    if (missing) *missing = false;
    for (const auto& [n, p] : prefabs)
        if (n == name) return p;
    // A broken template is read once; every later use gets the same faults back.
    if (auto it = broken.find(name); it != broken.end()) {
        AppendNewErrors(errors, it->second);
        return nullptr;
    }
    std::string file = "prefabs/" + name + ".json";
    // Must come before the file is read, or the recursion would not end. If A uses B and B uses A,
    // the stack holds A and B when A is asked for again, and the error is raised there.
    if (std::find(loading.begin(), loading.end(), name) != loading.end()) {
        errors.push_back({file, "", "template \"" + name + "\" contains itself"});
        return nullptr;
    }
    // An empty name counts as missing without a lookup. Missing templates are not remembered, so
    // each use looks for the file again.
    auto text = name.empty() ? std::nullopt : resources.LoadText("prefabs/" + name);
    if (!text) {
        if (missing) *missing = true;
        errors.push_back({file, "", "no template file for \"" + name + "\""});
        return nullptr;
    }
    // Kept apart from the caller's list, so that what is stored for later uses holds this
    // template's faults and those of templates inside it, not those of the scene.
    std::vector<ContentError> own;
    ContentError parseError;
    auto doc = ParseJson(*text, file, parseError);
    std::optional<ObjectData> o;
    if (!doc) {
        own.push_back(parseError);
    } else {
        // The name must be on the stack while ParseObject runs, since that may come back into
        // LoadPrefab for nested templates.
        loading.push_back(name);
        o = ParseObject(*doc, file, "", own);
        loading.pop_back();
    }
    if (!o) {
        // Inside a template that contains itself, the fault is the outer one's; only the
        // outermost keeps it for later uses.
        if (loading.empty()) broken.emplace(name, own);
        AppendNewErrors(errors, own);
        return nullptr;
    }
    if (!o->name) o->name = name;
    auto shared = std::make_shared<const ObjectData>(std::move(*o));
    // Added only once whole, so the cache never holds a template that failed. Nested templates
    // were added before this one.
    prefabs.emplace_back(name, shared);
    return shared;
}

}  // namespace engine
