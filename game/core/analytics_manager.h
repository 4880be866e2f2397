#pragma once
// Reports the player's way through the game to the analytics client: a level
// start for every numbered scene of the scene order, one level-end event per
// finished playable level with its name and play time in whole seconds, the
// unlocking of the secret level and the answers given in the story scenes,
// each with the level's name and number. A component of the app root with its
// own single-instance rule.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analytics/analytics_client.h"
#include "engine/core/object.h"
#include "game/core/level_content.h"
#include "game/core/live_instance.h"

namespace game {

class EventManager;

class AnalyticsManager : public engine::Component {
public:
    /// The custom parameter that carries the play time.
    static constexpr std::string_view CustomParameterLevelTime = "timeseconds";
    /// The level's place among the numbered scenes of the scene order, on every event.
    static constexpr std::string_view ParameterLevelNumber = "level_number";
    static constexpr std::string_view EventLevelStart = "level_start";
    static constexpr std::string_view EventSecretLevelUnlocked = "secret_level_unlocked";
    /// With a "question" and the "answer" given.
    static constexpr std::string_view EventSocialAnswer = "social_answer";
    static LiveInstance<AnalyticsManager> Instance;

    EventManager* eventManager = nullptr;
    /// Made at creation, writing to the data folder; null on a removed duplicate and in a game that
    /// does not hold the data folder.
    std::unique_ptr<engine::AnalyticsClient> client;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnLevelStarted(const std::string& name, const SceneFlow& sceneFlow, bool isPlayable);
    void OnLevelFinished(const std::string& name, int32_t durationSeconds);
    void OnTriggerCreated(TriggerType type, const std::vector<std::string>& parameters);
    void OnDependenciesChecked(engine::AnalyticsDependencyStatus status);
    /// Logs now, or keeps the event until the start-up check has reported.
    void Report(std::string_view eventName, std::vector<engine::AnalyticsParameter> parameters);
    /// The level's name and number, for the events raised in it.
    std::vector<engine::AnalyticsParameter> LevelParameters(const std::string& name) const;
    bool subscribed = false;

    // The level running now, as its start announced it.
    std::string levelName;
    int32_t levelNumber = 0;

    // Events raised before the client's start-up check has reported wait here, with the time they
    // happened, and are written (or dropped) when it reports.
    struct PendingEvent {
        std::string name;
        std::vector<engine::AnalyticsParameter> parameters;
        std::string time;
    };
    static constexpr size_t MAX_PENDING_EVENTS = 256;
    std::vector<PendingEvent> pendingEvents;
    size_t droppedPendingEvents = 0;
    bool isCheckReported = false;
    std::optional<std::string> stampOfPendingEvent;
};

}  // namespace game
