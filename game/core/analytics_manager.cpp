#include "game/core/analytics_manager.h"

#include <array>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/event_manager.h"

namespace game {

LiveInstance<AnalyticsManager> AnalyticsManager::Instance;

namespace {

/// The words of the story scenes that the makers want counted, and what each one reports.
struct ReportedWord {
    std::string_view word;
    std::string_view event;
    std::string_view question;  // with an answer: a social answer
    std::string_view answer;
};
constexpr std::array<ReportedWord, 5> REPORTED_WORDS = {{
    {"SecretLevelUnlocked", AnalyticsManager::EventSecretLevelUnlocked, "", ""},
    {"DidShowSympathy", AnalyticsManager::EventSocialAnswer, "sympathy", "ITS OK"},
    {"DidntShowSympathy", AnalyticsManager::EventSocialAnswer, "sympathy", "I DONT CARE"},
    {"DidForgive", AnalyticsManager::EventSocialAnswer, "forgive", "YES"},
    {"DidntForgive", AnalyticsManager::EventSocialAnswer, "forgive", "NO WAY!"},
}};

}  // namespace

void AnalyticsManager::Awake() {
    eventManager = GetComponent<EventManager>();
    if (AnalyticsManager* live = Instance; live && live != this) {
        engine().Destroy(&gameObject());
        return;
    }
    engine().DontDestroyOnLoad(&gameObject());
    Instance = this;
    // A game refused the data folder (another game is playing on it) writes nothing there: no client.
    // A folder that cannot be locked for another reason is the dependency check's to report.
    if (std::string why; !engine().storage().TryLock(why) && why == engine::Storage::LOCK_HELD_ERROR) {
        engine::Log::Warning("No analytics in this run: the data folder is not ours (" + why + ")", "analytics");
        return;
    }
    engine::AnalyticsClient::Options options;
    options.dataDir = engine().storage().root();
    // The one switch for the whole client: off, nothing is recorded and nothing is sent.
    options.enabled = engine().analytics().allowed;
    options.endpoint = engine().analytics().endpoint;
    options.version = engine().app().version;
    options.platform = engine::PlatformKindName(engine().app().platform);
    // Where the data folder must be copied after a change (a browser's), so must the outbox.
    options.afterWrite = engine().storage().afterWriteHook();
    engine::Engine* owner = &engine();  // the engine outlives its components and so this client
    // The client is this component's own and is only called from it, so `this` outlives the call.
    options.timestamp = [owner, this] {
        return stampOfPendingEvent ? *stampOfPendingEvent : owner->wallClock().UtcNow().ToRoundTrip();
    };
    client = std::make_unique<engine::AnalyticsClient>(std::move(options));
    client->CheckDependencies([this](engine::AnalyticsDependencyStatus status) { OnDependenciesChecked(status); });
}

void AnalyticsManager::OnDependenciesChecked(engine::AnalyticsDependencyStatus status) {
    isCheckReported = true;
    std::vector<PendingEvent> pending = std::move(pendingEvents);
    pendingEvents.clear();
    const size_t waiting = pending.size() + droppedPendingEvents;
    droppedPendingEvents = 0;
    if (status == engine::AnalyticsDependencyStatus::Available) {
        client->SetCollectionEnabled(true);
        for (PendingEvent& event : pending) {
            stampOfPendingEvent = event.time;
            client->LogEvent(event.name, std::move(event.parameters));
        }
        stampOfPendingEvent.reset();
        return;
    }
    if (status == engine::AnalyticsDependencyStatus::SwitchedOff) {
        engine::Log::Info("Analytics are switched off: nothing is recorded", "analytics");
        return;
    }
    engine::Log::Error(std::string("Could not resolve all analytics dependencies: ") +
                           engine::AnalyticsDependencyStatusName(status),
                       "analytics");
    if (waiting > 0)
        engine::Log::Warning("Dropped " + std::to_string(waiting) + " analytics event(s) raised before the check",
                             "analytics");
}

void AnalyticsManager::OnEnable() {
    if (!eventManager || !client || subscribed) return;
    eventManager->OnLevelStarted.Add(LevelStarted::Bind<&AnalyticsManager::OnLevelStarted>(this));
    eventManager->OnLevelFinished.Add(LevelFinished::Bind<&AnalyticsManager::OnLevelFinished>(this));
    eventManager->OnTriggerCreated.Add(TriggerCreated::Bind<&AnalyticsManager::OnTriggerCreated>(this));
    subscribed = true;
}

void AnalyticsManager::OnDisable() {
    if (!eventManager || !subscribed) return;
    eventManager->OnLevelStarted.Remove(LevelStarted::Bind<&AnalyticsManager::OnLevelStarted>(this));
    eventManager->OnLevelFinished.Remove(LevelFinished::Bind<&AnalyticsManager::OnLevelFinished>(this));
    eventManager->OnTriggerCreated.Remove(TriggerCreated::Bind<&AnalyticsManager::OnTriggerCreated>(this));
    subscribed = false;
}

void AnalyticsManager::Update() {
    // The client's background results arrive here, on the main thread.
    if (client) client->DispatchMainThread();
}

// A destroyed duplicate comes through here too and must not clear the live instance.
void AnalyticsManager::OnDestroy() { Instance.ClearIf(this); }

std::vector<engine::AnalyticsParameter> AnalyticsManager::LevelParameters(const std::string& name) const {
    std::vector<engine::AnalyticsParameter> parameters;
    parameters.push_back(engine::AnalyticsParameter::Text(std::string(engine::ANALYTICS_PARAMETER_LEVEL_NAME), name));
    if (name == levelName && levelNumber > 0)
        parameters.push_back(engine::AnalyticsParameter::Integer(std::string(ParameterLevelNumber), levelNumber));
    return parameters;
}

void AnalyticsManager::OnLevelStarted(const std::string& name, const SceneFlow& sceneFlow, bool) {
    levelName = name;
    levelNumber = sceneFlow.GetLevelNumber();
    // Menu scenes have no number and are no step of the way through the game.
    if (levelNumber <= 0) return;
    Report(EventLevelStart, LevelParameters(name));
}

void AnalyticsManager::OnLevelFinished(const std::string& name, int32_t durationSeconds) {
    // The level's name and play time first, in this order; then its number.
    std::vector<engine::AnalyticsParameter> parameters = LevelParameters(name);
    parameters.insert(parameters.begin() + 1,
                      engine::AnalyticsParameter::Integer(std::string(CustomParameterLevelTime), durationSeconds));
    Report(engine::ANALYTICS_EVENT_LEVEL_END, std::move(parameters));
}

void AnalyticsManager::OnTriggerCreated(TriggerType type, const std::vector<std::string>& parameters) {
    if (type != TriggerType::LevelCustom || parameters.size() != 1) return;
    for (const ReportedWord& reported : REPORTED_WORDS) {
        if (parameters[0] != reported.word) continue;
        std::vector<engine::AnalyticsParameter> eventParameters;
        if (!reported.question.empty()) {
            eventParameters.push_back(engine::AnalyticsParameter::Text("question", std::string(reported.question)));
            eventParameters.push_back(engine::AnalyticsParameter::Text("answer", std::string(reported.answer)));
        }
        for (auto& p : LevelParameters(levelName)) eventParameters.push_back(std::move(p));
        Report(reported.event, std::move(eventParameters));
        return;
    }
}

void AnalyticsManager::Report(std::string_view eventName, std::vector<engine::AnalyticsParameter> parameters) {
    if (!client) return;
    if (!isCheckReported) {
        if (pendingEvents.size() < MAX_PENDING_EVENTS)
            pendingEvents.push_back(
                {std::string(eventName), std::move(parameters), engine().wallClock().UtcNow().ToRoundTrip()});
        else
            ++droppedPendingEvents;
        return;
    }
    client->LogEvent(eventName, std::move(parameters));
}

}  // namespace game
