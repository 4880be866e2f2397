#pragma once
// Scenes and templates as data. A scene file (content/scenes/<Name>.json)
// lists objects; each names a template (content/prefabs/<Name>.json) or its
// own components, with field values. Parsing checks keys, component types and
// field names; building checks field types and object references. Every fault
// is reported as "<file>: <json pointer>: <message>".

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/value.h"

namespace engine {

/// The longest scene name: a scene's name becomes a file name under scenes/.
inline constexpr size_t MAX_SCENE_NAME = 200;
/// True when `name` is one plain name a scene file can have: 1 to MAX_SCENE_NAME characters, no
/// "/", "\\" or NUL, not "." or "..".
bool IsSceneName(std::string_view name);

struct ComponentData {
    const ComponentType* type = nullptr;
    std::optional<bool> enabled;
    struct FieldValue {
        const FieldInfo* field;
        Value value;
        std::string path;
    };
    std::vector<FieldValue> values;
    std::string path;
};

struct ObjectData {
    std::string file;
    std::string path;
    std::optional<std::string> name;
    std::optional<std::string> tag;
    std::optional<bool> active;
    std::optional<Vector3> position;
    std::optional<Vector3> rotation;  // Euler degrees
    std::optional<Vector3> scale;
    std::string prefabName;
    std::shared_ptr<const ObjectData> prefab;  // shared with the template cache
    std::vector<ComponentData> components;
    std::vector<ObjectData> children;
};

struct SceneData {
    std::string name;
    std::string file;
    std::vector<ObjectData> objects;
};

class Resources;

/// Adds each of `from` that `to` does not hold yet.
void AppendNewErrors(std::vector<ContentError>& to, const std::vector<ContentError>& from);

/// Reads and caches scene files and templates.
class SceneLibrary {
public:
    SceneLibrary(const Resources& resources, const ComponentRegistry& registry);

    /// Parses content/scenes/<name>.json; nullopt with errors on failure.
    std::optional<SceneData> LoadScene(const std::string& name, std::vector<ContentError>& errors);
    /// The template content/prefabs/<name>.json (cached); null with errors on failure.
    /// A template whose file is missing sets `missing`; the faults of a broken one are its own,
    /// with its file, and are given again (not read again) on every later use.
    std::shared_ptr<const ObjectData> LoadPrefab(const std::string& name, std::vector<ContentError>& errors,
                                                 bool* missing = nullptr);
    /// Parses one object entry.
    std::optional<ObjectData> ParseObject(const Value& v, const std::string& file, const std::string& path,
                                          std::vector<ContentError>& errors, int depth = 0);
    /// Names of every scene file in content/scenes.
    std::vector<std::string> SceneNames() const;
    void ClearCache() {
        prefabs.clear();
        broken.clear();
    }

private:
    const Resources& resources;
    const ComponentRegistry& registry;
    std::vector<std::pair<std::string, std::shared_ptr<const ObjectData>>> prefabs;
    std::map<std::string, std::vector<ContentError>, std::less<>> broken;  // templates that failed, with their faults
    std::vector<std::string> loading;  // templates being parsed, to refuse a template that contains itself
};

}  // namespace engine
