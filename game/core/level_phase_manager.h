#pragma once
// Turns triggers into speech: finds the phase of the current level script that
// a trigger names and plays its screen changes one after another, each once
// the previous text has been typed and its delay has passed. Lives on the app
// root, so its state crosses a scene change until the new scene's OpenScene
// trigger resets it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "game/core/level_content.h"
#include "game/core/script_memory.h"

namespace game {

class EventManager;
class GameDataManager;
class LevelConfigManager;

class LevelPhaseManager : public engine::Component {
public:
    // Point into the level content, which lives for the whole run.
    const LevelPhase* currentLevelPhase = nullptr;
    const ScreenChangeCollection* currentScreenChangeCollection = nullptr;
    /// Index of the screen change last requested; -1 for none.
    int32_t currentScreenChangeIndex = -1;
    /// Whether due screen changes are still played; cleared when a collection's end action is raised.
    bool isActive = true;
    /// Game-clock seconds at which the current screen change finished typing; 0 while typing or with none.
    float screenChangeFinishedTypingAt = 0;
    EventManager* eventManager = nullptr;
    LevelConfigManager* levelConfigManager = nullptr;
    /// Read for the lines that depend on what Wompy remembers; may be missing (nothing is remembered).
    GameDataManager* gameDataManager = nullptr;
    /// The collection each trigger type plays by default.
    std::map<TriggerType, CollectionType> defaultCollectionTypes{
        {TriggerType::OpenScene, CollectionType::Sequence},
        {TriggerType::NoUserInput, CollectionType::Random},
        {TriggerType::LevelComplete, CollectionType::Sequence},
        {TriggerType::LevelCustom, CollectionType::Sequence},
    };

    /// True while a phase that is not an idle phase still plays its lines or has its end action
    /// due: an idle remark now would drop what that phase is about to do.
    bool HoldsBackIdleTriggers() const;
    /// The screen change last requested, or null; valid while the level content lives.
    const ScreenChange* CurrentScreenChange() const;
    /// What the lines' "When" and "Unless" are read against, now.
    ScriptMemory Memory() const;
    /// "LevelCustom|a|b": the type's name, then "|" and each parameter, unescaped.
    static std::string TriggerText(TriggerType triggerType, const std::vector<std::string>& parameters);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnTriggerCreated(TriggerType triggerType, const std::vector<std::string>& parameters);
    void OnScreenChangeFinishedTyping(const ScreenChange& screenChange);
    void OnScreenChangeRequested(const ScreenChange& screenChange);

    const LevelPhase* GetMatchingLevelPhase(const std::string& triggerText) const;
    /// False when the phase's action made the level raise a trigger that changed the phase again.
    bool ChangeLevelPhase(const LevelPhase& levelPhase);
    void UseDefaultScreenChangeCollection();
    const ScreenChangeCollection* GetCollectionOfType(CollectionType collectionType) const;
    void TryScreenChange();
    int32_t GetNextScreenChangeIndex();
    /// Whether `line` is said here: a line for a mouse only where a mouse is the finger.
    bool Says(const ScreenChange& line) const;
    bool ScreenChangeIsDue() const;
    float Now() const;
    void Reset();

    // Counts phase changes, so a re-entered change is seen even when it comes back to the same phase.
    uint64_t phaseChanges = 0;
    // Script lines requested since the scene opened.
    int linesSaidInScene = 0;
    // A line the level built itself is on screen: the script's wait starts again once it is typed.
    std::optional<Guid> customLineShown;
    bool waitAfterCustomLine = false;
};

}  // namespace game
