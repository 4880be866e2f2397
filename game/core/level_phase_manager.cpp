#include "game/core/level_phase_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"

namespace game {

namespace {
constexpr std::string_view LOG_TAG = "phases";
}  // namespace

// The result is compared whole with a phase's TriggeredBy, so the order and number of parameters
// matter: "LevelCustom|a" does not match a phase written for "LevelCustom|a|b".
std::string LevelPhaseManager::TriggerText(TriggerType triggerType, const std::vector<std::string>& parameters) {
    std::string text(TriggerTypeName(triggerType));
    for (const auto& p : parameters) {
        text += '|';
        text += p;
    }
    return text;
}

void LevelPhaseManager::Awake() {
    if (AppManager::IsOnDuplicateRoot(*this)) return;
    eventManager = GetComponent<EventManager>();
    levelConfigManager = GetComponent<LevelConfigManager>();
    gameDataManager = GetComponent<GameDataManager>();
    if (!eventManager) {
        engine::Log::Error("LevelPhaseManager needs an EventManager on its object", LOG_TAG);
        return;
    }
    eventManager->OnTriggerCreated.Add(TriggerCreated::Bind<&LevelPhaseManager::OnTriggerCreated>(this));
    eventManager->OnScreenChangeFinishedTyping.Add(
        ScreenChangeFinishedTyping::Bind<&LevelPhaseManager::OnScreenChangeFinishedTyping>(this));
    eventManager->OnScreenChangeRequested.Add(
        ScreenChangeRequested::Bind<&LevelPhaseManager::OnScreenChangeRequested>(this));
}

void LevelPhaseManager::OnDestroy() {
    if (!eventManager) return;
    eventManager->OnTriggerCreated.Remove(TriggerCreated::Bind<&LevelPhaseManager::OnTriggerCreated>(this));
    eventManager->OnScreenChangeFinishedTyping.Remove(
        ScreenChangeFinishedTyping::Bind<&LevelPhaseManager::OnScreenChangeFinishedTyping>(this));
    eventManager->OnScreenChangeRequested.Remove(
        ScreenChangeRequested::Bind<&LevelPhaseManager::OnScreenChangeRequested>(this));
}

void LevelPhaseManager::Update() {
    if (ScreenChangeIsDue()) TryScreenChange();
}

float LevelPhaseManager::Now() const { return static_cast<float>(engine().time().time); }

void LevelPhaseManager::Reset() {
    currentLevelPhase = nullptr;
    currentScreenChangeCollection = nullptr;
    currentScreenChangeIndex = -1;
    isActive = true;
    screenChangeFinishedTypingAt = 0;
    customLineShown.reset();
    waitAfterCustomLine = false;
    linesSaidInScene = 0;
}

ScriptMemory LevelPhaseManager::Memory() const {
    ScriptMemory memory;
    if (gameDataManager) memory.appData = &gameDataManager->appData;
    if (levelConfigManager) memory.sceneFlows = &levelConfigManager->GetSceneFlows();
    memory.linesSaidInScene = linesSaidInScene;
    return memory;
}

const ScreenChange* LevelPhaseManager::CurrentScreenChange() const {
    if (!currentScreenChangeCollection || currentScreenChangeIndex < 0) return nullptr;
    const auto& changes = currentScreenChangeCollection->ScreenChanges;
    return static_cast<size_t>(currentScreenChangeIndex) < changes.size() ? &changes[currentScreenChangeIndex] : nullptr;
}

void LevelPhaseManager::OnTriggerCreated(TriggerType triggerType, const std::vector<std::string>& parameters) {
    // A new scene always starts from nothing.
    if (triggerType == TriggerType::OpenScene) Reset();
    const std::string text = TriggerText(triggerType, parameters);
    const LevelPhase* phase = nullptr;
    try {
        phase = GetMatchingLevelPhase(text);
    } catch (const LevelContentError& e) {
        engine::Log::Error(e.what(), LOG_TAG);
        return;
    }
    // An unmatched trigger leaves the running phase playing, except for OpenScene, whose Reset has
    // already silenced it.
    if (!phase) {
        engine::Log::Info("No matching level phase found for trigger " + std::string(TriggerTypeName(triggerType)),
                          LOG_TAG);
        return;
    }
    engine::Log::Info(std::to_string(phase->Id), LOG_TAG);
    // A level that asks its question again gets its answer again: the running phase starts over,
    // action and all. Idle remarks (and the rest) step the running phase on by one line.
    if (triggerType == TriggerType::LevelCustom && currentLevelPhase && currentLevelPhase->TriggeredBy == text)
        currentLevelPhase = nullptr;
    // When the phase's action brought a trigger for another phase, that change has already
    // requested its own first line: going on here would skip it.
    if (!ChangeLevelPhase(*phase)) return;
    // A new phase stands at index -1, so this requests its first line; a phase that was already
    // running moves on at once, without waiting for typing or delay.
    TryScreenChange();
}

// The search goes on after a hit so that a second phase with the same text is reported rather than
// silently ignored.
const LevelPhase* LevelPhaseManager::GetMatchingLevelPhase(const std::string& triggerText) const {
    const LevelConfig* config = levelConfigManager ? levelConfigManager->currentLevelConfig : nullptr;
    const LevelPhase* found = nullptr;
    if (config)
        for (const LevelPhase& phase : config->Phases) {
            if (phase.TriggeredBy != triggerText) continue;
            if (found)
                throw LevelContentError("Level script \"" + config->SceneName + "\" has more than one phase for \"" +
                                        triggerText + "\"");
            found = &phase;
        }
    if (found) return found;
    // The running phase can still answer its own trigger when the current config is null or no
    // longer holds it.
    if (currentLevelPhase && currentLevelPhase->TriggeredBy == triggerText) return currentLevelPhase;
    return nullptr;
}

bool LevelPhaseManager::ChangeLevelPhase(const LevelPhase& levelPhase) {
    // Phases are told apart by Id, not by address. The same Id keeps the current line and raises
    // no action, which is why OnTriggerCreated nulls the pointer to force a restart.
    if (currentLevelPhase && currentLevelPhase->Id == levelPhase.Id) return true;
    const uint64_t change = ++phaseChanges;
    currentLevelPhase = &levelPhase;
    currentScreenChangeCollection = nullptr;
    currentScreenChangeIndex = -1;
    isActive = true;
    screenChangeFinishedTypingAt = 0;
    customLineShown.reset();
    waitAfterCustomLine = false;
    // A level may answer the action with a trigger of its own, which re-enters here and may
    // change the phase before its collection is chosen.
    if (!levelPhase.Action.empty()) eventManager->OnActionStarted.Raise(levelPhase.Action);
    // If this call took number 5 and the action's handler started another phase, the counter now
    // reads 6; choosing a collection here would overwrite that phase's progress.
    if (change != phaseChanges) return false;
    try {
        UseDefaultScreenChangeCollection();
    } catch (const LevelContentError& e) {
        engine::Log::Error(e.what(), LOG_TAG);
        currentScreenChangeCollection = nullptr;
    }
    return true;
}

void LevelPhaseManager::UseDefaultScreenChangeCollection() {
    // The action's handler may have raised an OpenScene that matched nothing, which resets the
    // phase without counting a change.
    if (!currentLevelPhase) return;
    const std::string& triggeredBy = currentLevelPhase->TriggeredBy;
    // With no '|' find gives npos and substr keeps the whole text, so "OpenScene" and
    // "LevelCustom|FirstTileLit" give "OpenScene" and "LevelCustom".
    const std::string firstPiece = triggeredBy.substr(0, triggeredBy.find('|'));
    auto triggerType = TriggerTypeFromName(firstPiece);
    if (!triggerType)
        throw LevelContentError("Phase " + std::to_string(currentLevelPhase->Id) + ": \"" + firstPiece +
                                "\" is not a trigger type");
    // Each trigger type needs an entry in the map: at throws std::out_of_range otherwise, which
    // ChangeLevelPhase does not catch.
    const ScreenChangeCollection* collection = GetCollectionOfType(defaultCollectionTypes.at(*triggerType));
    // An idle phase that has only a "Sequence" collection still plays it. A phase with no
    // collections ends up with null and only performs its action.
    if (!collection && !currentLevelPhase->ScreenChangeCollections.empty())
        collection = &currentLevelPhase->ScreenChangeCollections.front();
    currentScreenChangeCollection = collection;
}

const ScreenChangeCollection* LevelPhaseManager::GetCollectionOfType(CollectionType collectionType) const {
    const std::string_view name = CollectionTypeName(collectionType);
    const ScreenChangeCollection* found = nullptr;
    for (const auto& collection : currentLevelPhase->ScreenChangeCollections) {
        if (collection.CollectionType != name) continue;
        if (found)
            throw LevelContentError("Phase " + std::to_string(currentLevelPhase->Id) + " has more than one \"" +
                                    std::string(name) + "\" collection");
        found = &collection;
    }
    return found;
}

void LevelPhaseManager::TryScreenChange() {
    if (!currentScreenChangeCollection) return;
    const ScreenChangeCollection& collection = *currentScreenChangeCollection;
    currentScreenChangeIndex = GetNextScreenChangeIndex();
    if (currentScreenChangeIndex == -1) {
        if (collection.EndAction.empty()) return;  // waiting: active, with nothing due
        isActive = false;
        eventManager->OnActionStarted.Raise(collection.EndAction);
        return;
    }
    screenChangeFinishedTypingAt = 0;
    customLineShown.reset();
    waitAfterCustomLine = false;
    ++linesSaidInScene;
    eventManager->OnScreenChangeRequested.Raise(collection.ScreenChanges[currentScreenChangeIndex]);
}

bool LevelPhaseManager::Says(const ScreenChange& line) const {
    // Mouse help only where a mouse is the finger; lines that hang on a memory Wompy does not have
    // (or has) are passed over as if not there.
    return (!line.OnlyWithMouse || engine().input().mouseIsTheFinger()) && Memory().Says(line);
}

int32_t LevelPhaseManager::GetNextScreenChangeIndex() {
    const ScreenChangeCollection& collection = *currentScreenChangeCollection;
    const auto& lines = collection.ScreenChanges;
    const auto count = static_cast<int32_t>(lines.size());
    if (collection.CollectionType == CollectionTypeName(CollectionType::Sequence)) {
        for (int32_t next = currentScreenChangeIndex + 1; next < count; ++next)
            if (Says(lines[static_cast<size_t>(next)])) return next;
        return -1;
    }
    if (collection.CollectionType == CollectionTypeName(CollectionType::Random)) {
        // Lines not said here are left out of the draw, so where every line is said the draw (and
        // the random stream after it) is as it always was.
        int32_t said = 0;
        for (const ScreenChange& line : lines) said += Says(line) ? 1 : 0;
        if (said == 0) return -1;
        // One draw, no retry: drawing the line just shown ends the collection.
        int32_t drawn = engine().random().Range(0, said);
        int32_t index = 0;
        for (; index < count; ++index)
            if (Says(lines[static_cast<size_t>(index)]) && drawn-- == 0) break;
        return index != currentScreenChangeIndex ? index : -1;
    }
    return -1;
}

void LevelPhaseManager::OnScreenChangeRequested(const ScreenChange& screenChange) {
    // Only the level's own lines: they hold the script's current line back while they show.
    if (!screenChange.IsCustom || !CurrentScreenChange()) return;
    customLineShown = screenChange.Id;
    // A stamp means the script line was already typed and waiting. If it is still typing, its own
    // finished event sets the flag instead.
    if (screenChangeFinishedTypingAt > 0) waitAfterCustomLine = true;
    screenChangeFinishedTypingAt = 0;
}

void LevelPhaseManager::OnScreenChangeFinishedTyping(const ScreenChange& screenChange) {
    const ScreenChange* current = CurrentScreenChange();
    if (screenChange.IsCustom) {
        // A custom line never advances the sequence; once it is typed, the wait of the script line
        // it cut (or followed) starts again from here.
        if (!current || !customLineShown || *customLineShown != screenChange.Id) return;
        customLineShown.reset();
        // Script line typed at 10 s with a 1.8 s delay, custom line requested at 11 s and typed at
        // 13 s: the next line is due after 14.8 s, not 11.8 s.
        if (waitAfterCustomLine) screenChangeFinishedTypingAt = Now();
        waitAfterCustomLine = false;
        return;
    }
    // Matching by Id drops a late report from a line that has since been replaced, even one with
    // equal text.
    if (!current || screenChange.Id != current->Id) return;
    if (customLineShown)
        waitAfterCustomLine = true;  // cut by the level's line: wait for that one instead
    else
        screenChangeFinishedTypingAt = Now();
}

bool LevelPhaseManager::HoldsBackIdleTriggers() const {
    // The last line stays current through its delay, so a pending end action is covered too.
    if (!currentLevelPhase || !isActive || !CurrentScreenChange()) return false;
    const std::string& triggeredBy = currentLevelPhase->TriggeredBy;
    return triggeredBy.substr(0, triggeredBy.find('|')) != TriggerTypeName(TriggerType::NoUserInput);
}

// The delay also follows the last line, where coming due leads to the end action instead of
// another line.
bool LevelPhaseManager::ScreenChangeIsDue() const {
    const ScreenChange* current = CurrentScreenChange();
    return isActive && current && screenChangeFinishedTypingAt > 0 &&
           screenChangeFinishedTypingAt + current->SequenceTextDelay < Now();
}

}  // namespace game
