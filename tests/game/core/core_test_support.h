#pragma once
// A game with the app root of tests/data/core, a recording sound backend,
// scripted input and a wall clock that stands still until told.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "game/core/app_manager.h"
#include "game/core/core_components.h"
#include "game/core/event_manager.h"
#include "game/screen/screen_file_manager.h"

namespace coretest {

/// 2026-12-23 09:07:57 UTC, a Wednesday.
inline engine::DateTime TestDate() {
    engine::DateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 23;
    t.hour = 9;
    t.minute = 7;
    t.second = 57;
    t.dayOfWeek = 3;
    return t;
}

/// A data folder of the running test's own, emptied (ctest runs tests in parallel processes).
inline std::filesystem::path FreshDataDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = std::filesystem::path(::testing::TempDir()) / ("core-" + name);
    std::filesystem::remove_all(dir);
    return dir;
}

inline void RegisterTestComponents(engine::ComponentRegistry& registry) {
    engine::RegisterAudioComponents(registry);
    game::RegisterCoreComponents(registry);
    registry.Register<game::ScreenFileManager>("ScreenFileManager");
}

/// One run of the game. Several runs may share a data folder, one after another.
struct TestGame {
    explicit TestGame(const std::filesystem::path& dataDir, std::string version = "1.0.0",
                      engine::PlatformKind platform = engine::PlatformKind::Desktop,
                      engine::AnalyticsSettings analytics = {}) {
        engine::EngineOptions o;
        o.contentDir = WOMPY_TEST_DATA_DIR "/core";
        o.dataDir = dataDir;
        // Exact in binary, so times in the tests are exact too.
        o.frameStepSeconds = 0.125;
        o.app.version = std::move(version);
        o.app.platform = platform;
        o.analytics = std::move(analytics);
        engine = std::make_unique<engine::Engine>(o);
        RegisterTestComponents(engine->registry());
        audio = engine->AddSystem(std::make_unique<engine::RecordingAudioBackend>(*engine));
        auto clockOwned = std::make_unique<engine::FixedWallClock>(TestDate());
        clock = clockOwned.get();
        engine->SetWallClock(std::move(clockOwned));
        engine->SetInputSource(&input);
    }

    /// Loads a scene now; fails the test on content faults.
    void Load(const std::string& scene) {
        auto errors = engine->LoadSceneNow(scene);
        for (const auto& e : errors) ADD_FAILURE() << e.ToString();
    }

    game::AppManager& app() const {
        game::AppManager* a = game::AppManager::Instance;
        if (!a) throw std::runtime_error("no app root");
        return *a;
    }
    game::EventManager& bus() const { return *app().eventManager; }
    double now() const { return engine->time().time; }

    std::unique_ptr<engine::Engine> engine;
    engine::RecordingAudioBackend* audio = nullptr;
    engine::FixedWallClock* clock = nullptr;
    engine::ScriptedInput input;
};

/// Notes every trigger created on a bus, with the game time.
struct TriggerRecorder {
    struct Entry {
        double time;
        game::TriggerType type;
        std::vector<std::string> parameters;
    };
    explicit TriggerRecorder(TestGame& game) : game(game) {
        game.bus().OnTriggerCreated.Add(game::TriggerCreated::Bind<&TriggerRecorder::On>(this));
    }
    void On(game::TriggerType type, const std::vector<std::string>& parameters) {
        entries.push_back({game.now(), type, parameters});
    }
    std::vector<double> Times() const {
        std::vector<double> out;
        for (const auto& e : entries) out.push_back(e.time);
        return out;
    }
    TestGame& game;
    std::vector<Entry> entries;
};

}  // namespace coretest
