#pragma once
// What the game's analytics have recorded so far in a data folder's outbox,
// once the analytics writer (which works apart from the frames) has caught up.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/value.h"
#include "game/core/analytics_manager.h"

namespace analytics_outbox {

struct Recorded {
    std::string event;
    engine::Value parameters;
    /// A text parameter, or "" when the event has none of that name.
    std::string Text(const char* name) const {
        const engine::Value* v = parameters.Find(name);
        return v && v->IsString() ? v->AsString() : "";
    }
};

/// Lets the start-up check report and every event raised so far reach the outbox, then reads it.
inline std::vector<Recorded> Events(engine::Engine& engine, const std::filesystem::path& dataDir) {
    for (int i = 0; i < 3; ++i) {
        if (game::AnalyticsManager* reporter = game::AnalyticsManager::Instance; reporter && reporter->client)
            reporter->client->Flush();
        engine.Step(1);
    }
    std::vector<Recorded> out;
    std::ifstream in(dataDir / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
        engine::ContentError error;
        auto json = engine::ParseJson(line, "analytics.jsonl", error);
        if (!json || !json->Find("event") || !json->Find("event")->IsString()) continue;
        const engine::Value* params = json->Find("parameters");
        out.push_back({json->Find("event")->AsString(), params ? *params : engine::Value::MakeObject()});
    }
    return out;
}

/// The events named `event`.
inline std::vector<Recorded> Only(const std::vector<Recorded>& events, const std::string& event) {
    std::vector<Recorded> out;
    for (const auto& e : events)
        if (e.event == event) out.push_back(e);
    return out;
}

}  // namespace analytics_outbox
