#include "game/core/analytics_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/event_manager.h"

namespace game {

LiveInstance<AnalyticsManager> AnalyticsManager::Instance;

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
    std::vector<PendingLevelEnd> pending = std::move(pendingLevelEnds);
    pendingLevelEnds.clear();
    const size_t waiting = pending.size() + droppedPendingLevelEnds;
    droppedPendingLevelEnds = 0;
    if (status == engine::AnalyticsDependencyStatus::Available) {
        client->SetCollectionEnabled(true);
        for (const PendingLevelEnd& event : pending) {
            stampOfPendingEvent = event.time;
            LogLevelEnd(event.name, event.durationSeconds);
        }
        stampOfPendingEvent.reset();
        return;
    }
    engine::Log::Error(std::string("Could not resolve all analytics dependencies: ") +
                           engine::AnalyticsDependencyStatusName(status),
                       "analytics");
    if (waiting > 0)
        engine::Log::Warning("Dropped " + std::to_string(waiting) + " level end event(s) raised before the check",
                             "analytics");
}

void AnalyticsManager::OnEnable() {
    if (!eventManager || !client || subscribed) return;
    eventManager->OnLevelStarted.Add(LevelStarted::Bind<&AnalyticsManager::OnLevelStarted>(this));
    eventManager->OnLevelFinished.Add(LevelFinished::Bind<&AnalyticsManager::OnLevelFinished>(this));
    subscribed = true;
}

void AnalyticsManager::OnDisable() {
    if (!eventManager || !subscribed) return;
    eventManager->OnLevelStarted.Remove(LevelStarted::Bind<&AnalyticsManager::OnLevelStarted>(this));
    eventManager->OnLevelFinished.Remove(LevelFinished::Bind<&AnalyticsManager::OnLevelFinished>(this));
    subscribed = false;
}

void AnalyticsManager::Update() {
    // The client's background results arrive here, on the main thread.
    if (client) client->DispatchMainThread();
}

void AnalyticsManager::OnDestroy() { Instance.ClearIf(this); }

void AnalyticsManager::OnLevelStarted(const std::string&, const SceneFlow&, bool) {}

void AnalyticsManager::OnLevelFinished(const std::string& name, int32_t durationSeconds) {
    if (!client) return;
    if (!isCheckReported) {
        if (pendingLevelEnds.size() < MAX_PENDING_LEVEL_ENDS)
            pendingLevelEnds.push_back({name, durationSeconds, engine().wallClock().UtcNow().ToRoundTrip()});
        else
            ++droppedPendingLevelEnds;
        return;
    }
    LogLevelEnd(name, durationSeconds);
}

void AnalyticsManager::LogLevelEnd(const std::string& name, int32_t durationSeconds) {
    client->LogEvent(engine::ANALYTICS_EVENT_LEVEL_END,
                     {engine::AnalyticsParameter::Text(std::string(engine::ANALYTICS_PARAMETER_LEVEL_NAME), name),
                      engine::AnalyticsParameter::Integer(std::string(CustomParameterLevelTime), durationSeconds)});
}

}  // namespace game
