#pragma once
// Runs of the real title scene on the game's own content, with a wall clock
// the test sets, a save file the test may write first, a recording sound
// backend, scripted touches and an exact 1/64 s frame step. The scenes after
// the title are stand-ins (an empty scene under each level's name), so a test
// sees which scene PLAY loads without depending on how far the levels are.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/app_info.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/storage.h"
#include "game/app/registration.h"
#include "game/core/app_data.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_content.h"
#include "game/core/trigger_manager.h"
#include "game/levels/story/story_levels.h"
#include "game/levels/story/title_manager.h"
#include "game/world/world_registration.h"

namespace title_test {

inline constexpr double FRAME = 1.0 / 64.0;
inline constexpr const char* VERSION = "1.4.0";
inline constexpr const char* TITLE = "_TitleScreen";
/// The scene stand-ins hold only this object.
inline constexpr const char* STAND_IN_MARKER = "StandInScene";

/// A local date and time.
inline engine::DateTime Local(int year, int month, int day, int hour, int minute = 0) {
    engine::DateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.isUtc = false;
    return t;
}
/// An ordinary day at noon: no special dialog applies.
inline engine::DateTime OrdinaryNoon() { return Local(2026, 6, 10, 12); }

/// A folder of the running test's own, emptied (ctest runs the tests in parallel processes).
inline std::filesystem::path TestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("title-") + info->test_suite_name() + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

/// The game's content folder with every scene but the title replaced by a stand-in.
inline std::filesystem::path ContentWithStandIns(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path real = WOMPY_CONTENT_DIR;
    const fs::path content = folder / "content";
    fs::create_directories(content / "scenes");
    for (const auto& entry : fs::directory_iterator(real))
        if (entry.path().filename() != "scenes") fs::create_symlink(entry.path(), content / entry.path().filename());
    fs::create_symlink(real / "scenes" / (std::string(TITLE) + ".json"), content / "scenes" / (std::string(TITLE) + ".json"));
    engine::Resources resources(real);
    const auto flows = game::LoadSceneFlowCollection(*resources.LoadText("scene-flows"), "scene-flows.json");
    EXPECT_TRUE(flows.Ok());
    for (const auto& flow : flows.value->SceneFlows) {
        if (flow.Scene == TITLE) continue;
        std::ofstream(content / "scenes" / (flow.Scene + ".json"))
            << R"({"Objects": [{"Name": ")" << STAND_IN_MARKER << R"("}]})";
    }
    return content;
}

/// Writes a save file into `dataDir`, as an earlier run of the game would have.
inline void WriteSave(const std::filesystem::path& dataDir, const game::AppData& data) {
    engine::Storage storage(dataDir);
    game::StorageService service(storage);
    std::string error;
    ASSERT_TRUE(service.Save(data, game::GameDataManager::FILE_NAME, error)) << error;
}

/// The save file in `dataDir` as it is on disk now.
/// The save file once every save the running game (if any) asked for has landed.
inline game::AppData ReadSave(const std::filesystem::path& dataDir) {
    if (game::AppManager::Instance && game::AppManager::Instance->gameDataManager)
        game::AppManager::Instance->gameDataManager->FlushSaves();
    engine::Storage storage(dataDir);
    game::StorageService service(storage);
    auto loaded = service.Load(game::GameDataManager::FILE_NAME);
    EXPECT_EQ(loaded.status, game::StorageService::Loaded::Status::Loaded) << loaded.error;
    return loaded.data;
}

/// A save of an earlier run of this version: the next run is a Standard one.
inline game::AppData EarlierRun() {
    game::AppData data;
    data.latestVersionOpened = VERSION;
    data.sessionType = game::SessionType::Standard;
    return data;
}

/// A played-level record.
inline game::AppDataLevel Played(const std::string& scene) {
    game::AppDataLevel level;
    level.name = scene;
    level.attemptNumber = 1;
    level.firstStartedAtString = level.startedAtString = "2026-06-01T10:00:00.0000000Z";
    return level;
}

/// One run of the game (one process start), opened on the title.
class TitleRun {
public:
    TitleRun(const std::filesystem::path& content, const std::filesystem::path& dataDir,
             engine::DateTime localNow = OrdinaryNoon(),
             engine::PlatformKind platform = engine::PlatformKind::Desktop) {
        engine::EngineOptions o;
        o.contentDir = content;
        o.dataDir = dataDir;
        o.frameStepSeconds = FRAME;
        o.app.version = VERSION;
        o.app.platform = platform;
        world = std::make_unique<engine::Engine>(o);
        game::SetUpGame(*world);
        // In case the game's own set-up does not name these yet.
        game::RegisterWorldComponents(world->registry());
        game::RegisterStoryLevels(world->registry());
        sound = world->AddSystem(std::make_unique<engine::RecordingAudioBackend>(*world));
        auto clockOwned = std::make_unique<engine::FixedWallClock>(localNow);
        clock = clockOwned.get();
        world->SetWallClock(std::move(clockOwned));
        world->SetInputSource(&input);
        world->input().SetScreenSize(720, 1280);
    }

    engine::Engine& engine() { return *world; }

    /// Loads the title now (the run's first scene, or a return to it); fails the test on content faults.
    void OpenTitle() { Load(TITLE); }
    void Load(const std::string& scene) {
        for (const auto& e : world->LoadSceneNow(scene)) ADD_FAILURE() << e.ToString();
    }

    game::TitleLevelManager& Title() {
        auto* title = world->FindObjectOfType<game::TitleLevelManager>();
        if (!title) throw std::runtime_error("no title in " + world->activeSceneName());
        return *title;
    }
    /// Keeps the idle remarks away: an idle trigger cuts the phase being played, and a special
    /// dialog's lines after a first visit's logo run past the first idle trigger.
    void HoldOffIdleRemarks() {
        auto* idle = world->FindObjectOfType<game::TriggerManager>();
        ASSERT_NE(idle, nullptr);
        idle->secondsUntilNoUserInputTrigger = idle->secondsBetweenNoUserInputTriggers = 1e6f;
    }
    game::AppData& Data() {
        auto* data = world->FindObjectOfType<game::GameDataManager>();
        if (!data) throw std::runtime_error("no save data");
        return data->appData;
    }

    std::unique_ptr<engine::Engine> world;
    engine::ScriptedInput input;
    engine::RecordingAudioBackend* sound = nullptr;
    engine::FixedWallClock* clock = nullptr;
};

/// Every LevelCustom word raised on the running app root's bus, in order.
class CustomTriggers {
public:
    /// Starts listening on the bus of the app root that `run` holds now.
    void Listen(TitleRun& run) {
        auto* bus = run.engine().FindObjectOfType<game::EventManager>();
        ASSERT_NE(bus, nullptr);
        bus->OnTriggerCreated.Add(game::TriggerCreated::Bind<&CustomTriggers::On>(this));
        times = &run.engine();
    }
    void On(game::TriggerType type, const std::vector<std::string>& parameters) {
        if (type != game::TriggerType::LevelCustom || parameters.size() != 1) return;
        words.push_back(parameters[0]);
        at.push_back(times ? times->time().time : 0);
    }
    /// The words raised so far that begin with `prefix`.
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& w : words)
            if (w.rfind(prefix, 0) == 0) out.push_back(w);
        return out;
    }
    int Count(const std::string& word) const {
        int n = 0;
        for (const auto& w : words) n += w == word;
        return n;
    }
    /// Game time of `word` raised for the (`occurrence` + 1)th time; -1 if it was not.
    double TimeOf(const std::string& word, int occurrence = 0) const {
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] == word && occurrence-- == 0) return at[i];
        return -1;
    }

    std::vector<std::string> words;
    std::vector<double> at;

private:
    const engine::Engine* times = nullptr;
};

/// Beginnings of the words of the two kinds of dialog a visit chooses.
inline constexpr const char* SPECIAL = "SpecialDialog";
inline constexpr const char* CONVERSATION = "ShowConversation";

}  // namespace title_test
