#pragma once
// Level scripts and the scene order: the records, the enumerations whose names
// the files use, and the functions that read, check and walk them. None of
// this needs a running engine, so the content checker calls it directly.
//
// Reading follows the rule of the files: a missing key leaves its field at the
// default, a key that names no field is ignored, and a value of the wrong kind
// is a fault reported as "<file>: <json pointer>: <message>".

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value.h"
#include "game/core/save_enums.h"

namespace game {

enum class TriggerType { OpenScene = 0, NoUserInput = 1, LevelCustom = 2, LevelComplete = 3 };
enum class CollectionType { Sequence = 0, Random = 1 };
enum class FaceType {
    Smile = 0,
    Frown = 1,
    Meh = 2,
    Tongue = 3,
    Shock = 4,
    Confused = 5,
    Happy = 6,
    Laugh = 7,
    Cry = 8,
    Wink = 9,
    Unimpressed = 10,
    Angry = 11,
    Smug = 12,
    Embaressed = 13,  // spelled so: the name is what scripts and images use
    Dead = 14,
    Cool = 15,
    SharkFace = 16,
};

/// The value's name as scripts and logs spell it.
std::string_view TriggerTypeName(TriggerType value);
/// The value called exactly `name`; nothing for any other text.
std::optional<TriggerType> TriggerTypeFromName(std::string_view name);
std::string_view CollectionTypeName(CollectionType value);
std::optional<CollectionType> CollectionTypeFromName(std::string_view name);
std::string_view FaceTypeName(FaceType value);
std::optional<FaceType> FaceTypeFromName(std::string_view name);

/// A broken lookup in loaded content (a scene with no script, a name matched twice).
class LevelContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A 128-bit random identifier; tells screen changes apart even when their content is equal.
struct Guid {
    uint64_t high = 0;
    uint64_t low = 0;

    /// A new random (version 4) identifier.
    static Guid NewGuid();
    /// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
    std::string ToString() const;
    bool operator==(const Guid&) const = default;
};

/// One face and one line of text.
struct ScreenChange {
    /// Never read from a file: each screen change made gets a fresh one.
    Guid Id = Guid::NewGuid();
    std::string FaceType;
    std::string Text;
    float InitialTextDelay = 0;    // seconds before the first character
    float SequenceTextDelay = 1.8f;  // seconds after typing before the next change is due
    bool IsCustom = false;         // built by a level in code; its end of typing moves no sequence
    std::string EndTypingAction;
    /// Help for a mouse ("hold the right button"): said only where a mouse is the player's finger,
    /// never on a phone; its collection goes on as if the line were not there.
    bool OnlyWithMouse = false;
    /// A memory word (script_memory.h): the line is said only when Wompy remembers it. Empty: always.
    std::string When;
    /// A memory word: the line is said only when Wompy does not remember it. Empty: always.
    std::string Unless;
};

struct ScreenChangeCollection {
    /// "Sequence" or "Random"; any other text yields no screen change.
    std::string CollectionType;
    std::string EndAction;
    std::vector<ScreenChange> ScreenChanges;
};

struct LevelPhase {
    int32_t Id = 0;
    /// A trigger type's name, then "|" and each parameter: "LevelCustom|FirstTileLit".
    std::string TriggeredBy;
    std::string Action;
    std::vector<ScreenChangeCollection> ScreenChangeCollections;
};

/// The level script of one scene.
struct LevelConfig {
    std::string SceneName;
    std::string TransitionIn;   // "AppearFromOffScreen" or nothing
    std::string TransitionOut;  // "WipeScreens" or nothing
    std::vector<LevelPhase> Phases;
};

/// One scene in the scene order.
class SceneFlow {
public:
    std::string Scene;
    /// The first replaces the normal successor; later ones are alternatives a level picks by index.
    std::vector<std::string> NextSceneOverrides;
    bool IsSecretLevel = false;  // part of the format; nothing reads it
    bool IsMenuLevel = false;
    bool RequiresMultitouch = false;
    bool IsEndOfDemo = false;

    /// 1-based number among the non-menu entries; 0 for menu entries (set at load).
    int32_t GetLevelNumber() const { return levelNumber; }
    void SetLevelNumber(int32_t number) { levelNumber = number; }

private:
    int32_t levelNumber = 0;
};

struct SceneFlowCollection {
    std::vector<SceneFlow> SceneFlows;
};

/// A parsed record, or the faults that kept it from being read.
template <class T>
struct ContentResult {
    std::optional<T> value;
    std::vector<engine::ContentError> errors;
    bool Ok() const { return value.has_value(); }
};

/// Reads one level script; `fileName` goes into the fault messages.
ContentResult<LevelConfig> LoadLevelConfig(std::string_view text, const std::string& fileName);
/// Reads the scene order file.
ContentResult<SceneFlowCollection> LoadSceneFlowCollection(std::string_view text, const std::string& fileName);

/// Faults the game would only meet when a phase plays (unknown trigger type, a trigger text or a
/// collection type twice, an unknown face or collection type, two phases with one Id). For the
/// content checker: loading does not reject them.
std::vector<engine::ContentError> CheckLevelConfig(const LevelConfig& config, const std::string& fileName);
/// Scene order faults: no entries, a scene listed twice, an entry with no scene name.
std::vector<engine::ContentError> CheckSceneFlows(const SceneFlowCollection& flows, const std::string& fileName);

/// Gives every played level its number, 1 upwards in order; menu entries and "_" scenes get 0.
void NumberLevels(std::vector<SceneFlow>& flows);
/// Index of the one entry for `scene`; throws LevelContentError when there is none or several.
size_t FindSceneFlowIndex(const std::vector<SceneFlow>& flows, std::string_view scene);
/// Whether entry `index` may follow another: entry 0 always; menus never; multi-touch levels not in demo mode.
bool IsPlayableSceneFlow(const std::vector<SceneFlow>& flows, size_t index, bool demoMode);

struct NextSceneChoice {
    std::string scene;
    /// The demo ended here: the caller marks the demo as completed.
    bool completedDemo = false;
};
/// The scene after `currentScene`: its first override, else (in demo mode, at the end of the demo)
/// the first scene, else the next playable entry, wrapping to entry 0. Throws LevelContentError.
NextSceneChoice ChooseNextScene(const std::vector<SceneFlow>& flows, std::string_view currentScene, bool demoMode);

}  // namespace game
