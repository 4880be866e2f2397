#pragma once
// Reports every finished playable level to the analytics client: one level-end
// event with the level's name and its play time in whole seconds. A component
// of the app root with its own single-instance rule.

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
    void OnDependenciesChecked(engine::AnalyticsDependencyStatus status);
    void LogLevelEnd(const std::string& name, int32_t durationSeconds);
    bool subscribed = false;

    // Level ends raised before the client's start-up check has reported wait here, with the
    // time they happened, and are written (or dropped) when it reports.
    struct PendingLevelEnd {
        std::string name;
        int32_t durationSeconds = 0;
        std::string time;
    };
    static constexpr size_t MAX_PENDING_LEVEL_ENDS = 256;
    std::vector<PendingLevelEnd> pendingLevelEnds;
    size_t droppedPendingLevelEnds = 0;
    bool isCheckReported = false;
    std::optional<std::string> stampOfPendingEvent;
};

}  // namespace game
