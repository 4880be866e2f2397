#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "engine/core/log.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"

using namespace game;

namespace {

constexpr const char* SAVE_FILE = "appData.json.bin";
constexpr const char* NOW = "2026-12-23T09:07:57.0000000Z";

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

// Counts the steps of atomic writes and can stop one at a given step, as a crash would.
struct WriteSteps {
    std::string failAt;
    int renames = 0;
    static bool Hook(const char* step, void* context) {
        auto* self = static_cast<WriteSteps*>(context);
        if (self->failAt == step) return false;
        if (std::string(step) == "rename") ++self->renames;
        return true;
    }
};

class GameDataTest : public ::testing::Test {
protected:
    std::filesystem::path dir = coretest::FreshDataDir();
    std::filesystem::path SavePath() const { return dir / SAVE_FILE; }

    AppData OnDisk() const {
        auto bytes = ReadFile(SavePath());
        auto record = LoadBytes(bytes);
        EXPECT_TRUE(record.Ok()) << (record.Ok() ? "" : record.Error().message);
        return record.Ok() ? record.Value() : AppData{};
    }
    // One whole run: start the game, let `play` act, end it.
    template <class F>
    void Run(F play, std::string version = "1.0.0", engine::PlatformKind platform = engine::PlatformKind::Desktop) {
        coretest::TestGame g(dir, std::move(version), platform);
        g.Load("LevelA");
        play(g);
    }
    void Run(std::string version = "1.0.0") {
        Run([](coretest::TestGame&) {}, std::move(version));
    }
    static GameDataManager& Data(coretest::TestGame& g) { return *g.app().gameDataManager; }
    static const SceneFlow& AnyFlow() {
        static SceneFlow flow;
        return flow;
    }
};

TEST_F(GameDataTest, TheFirstRunMakesAFreshRecordAndWritesItOnce) {
    coretest::TestGame g(dir);
    WriteSteps steps;
    g.engine->storage().SetFaultHook(&WriteSteps::Hook, &steps);
    g.Load("LevelA");
    const AppData& data = Data(g).appData;
    EXPECT_TRUE(data.isMusicEnabled);
    EXPECT_TRUE(data.isSoundEnabled);
    EXPECT_FALSE(data.isDemoMode);
    EXPECT_EQ(data.sessionType, SessionType::First);
    EXPECT_EQ(data.latestVersionOpened, "1.0.0");
    EXPECT_EQ(data.createdAtString, NOW);
    EXPECT_EQ(data.updatedAtString, NOW);
    EXPECT_EQ(data.unlockedSecretLevels, std::vector<std::string>{});
    EXPECT_EQ(data.specialDialogsSeen, std::vector<SpecialDialogType>{});
    EXPECT_EQ(steps.renames, 1);
    EXPECT_EQ(OnDisk(), data);
}

TEST_F(GameDataTest, TheSessionTypeFollowsTheVersionOfTheLastRun) {
    struct Case {
        std::string version;
        SessionType session;
    };
    const std::vector<Case> runs = {
        {"1.0.0", SessionType::First},
        {"1.0.0", SessionType::Standard},
        {"1.1.0", SessionType::Upgrade},
        {"1.1.0", SessionType::Standard},
    };
    for (const auto& c : runs)
        Run(
            [&](coretest::TestGame& g) {
                EXPECT_EQ(Data(g).appData.sessionType, c.session) << c.version;
                EXPECT_EQ(Data(g).appData.latestVersionOpened, c.version);
            },
            c.version);
    EXPECT_EQ(OnDisk().sessionType, SessionType::Standard);
}

TEST_F(GameDataTest, StartingALevelAgainCountsAttemptsAndKeepsTheFirstStart) {
    Run([&](coretest::TestGame& g) {
        for (int i = 0; i < 3; ++i) {
            g.bus().StartLevel("LevelA", AnyFlow(), true);
            g.clock->AdvanceSeconds(60);
        }
    });
    AppData data = OnDisk();
    ASSERT_EQ(data.playedLevels.size(), 1u);
    const AppDataLevel& level = data.playedLevels[0];
    EXPECT_EQ(level.name, "LevelA");
    EXPECT_EQ(level.attemptNumber, 3);
    EXPECT_EQ(level.firstStartedAtString, "2026-12-23T09:07:57.0000000Z");
    EXPECT_EQ(level.startedAtString, "2026-12-23T09:09:57.0000000Z");
    EXPECT_EQ(level.finishedAtString, std::nullopt);
    EXPECT_EQ(level.durationSeconds, 0);
    EXPECT_EQ(data.currentLevel, "LevelA");
    EXPECT_EQ(data.updatedAtString, "2026-12-23T09:09:57.0000000Z");
}

TEST_F(GameDataTest, MenuScenesLeaveNoRecord) {
    Run([&](coretest::TestGame& g) {
        WriteSteps steps;
        g.engine->storage().SetFaultHook(&WriteSteps::Hook, &steps);
        g.bus().StartLevel("_TitleScreen", AnyFlow(), false);
        EXPECT_TRUE(Data(g).appData.playedLevels.empty());
        EXPECT_EQ(Data(g).appData.currentLevel, std::nullopt);
        EXPECT_EQ(steps.renames, 0);
    });
}

TEST_F(GameDataTest, FinishingKeepsTheFirstFinishAndRecordsUnstartedLevels) {
    Run([&](coretest::TestGame& g) {
        g.bus().StartLevel("LevelA", AnyFlow(), true);
        g.clock->AdvanceSeconds(30);
        g.bus().FinishLevel("LevelA", 30);
        g.clock->AdvanceSeconds(30);
        g.bus().FinishLevel("LevelA", 12);
        // Never started (a scene opened straight from the editor, say).
        g.bus().FinishLevel("LevelB", 7);
    });
    AppData data = OnDisk();
    ASSERT_EQ(data.playedLevels.size(), 2u);
    EXPECT_EQ(data.playedLevels[0].finishedAtString, "2026-12-23T09:08:27.0000000Z");
    EXPECT_EQ(data.playedLevels[0].durationSeconds, 0);  // only a record made at finish keeps the time
    const AppDataLevel& b = data.playedLevels[1];
    EXPECT_EQ(b.name, "LevelB");
    EXPECT_EQ(b.attemptNumber, 0);
    EXPECT_EQ(b.durationSeconds, 7);
    EXPECT_EQ(b.firstStartedAtString, "2026-12-23T09:08:57.0000000Z");
    EXPECT_EQ(b.finishedAtString, b.firstStartedAtString);
    EXPECT_EQ(data.currentLevel, "LevelA");
}

TEST_F(GameDataTest, OlderFilesGetTheListsTheyLacked) {
    struct Case {
        bool oldFlag;
        std::vector<std::string> unlocked;
    };
    for (const Case& c : {Case{true, {"SecretLevel"}}, Case{false, {}}}) {
        AppData old;
        old.unlockedSecretLevels.reset();
        old.specialDialogsSeen.reset();
        old.unlockedSecretLevel = c.oldFlag;
        old.latestVersionOpened = "0.9.0";
        WriteFile(SavePath(), SaveBytes(old));
        Run([&](coretest::TestGame& g) {
            EXPECT_EQ(Data(g).appData.unlockedSecretLevels, c.unlocked);
            EXPECT_EQ(Data(g).appData.specialDialogsSeen, std::vector<SpecialDialogType>{});
            EXPECT_EQ(Data(g).appData.sessionType, SessionType::Upgrade);
        });
        EXPECT_EQ(OnDisk().unlockedSecretLevels, c.unlocked);
    }
}

TEST_F(GameDataTest, TheWebPlayerStartsNewRecordsInDemoMode) {
    engine::ScopedLogCapture log;
    Run([&](coretest::TestGame& g) { EXPECT_TRUE(Data(g).appData.isDemoMode); }, "1.0.0", engine::PlatformKind::Web);
    EXPECT_TRUE(log.sink().Contains("Demo mode activated"));

    // An existing file keeps what it holds.
    std::filesystem::remove(SavePath());
    Run();
    Run([&](coretest::TestGame& g) { EXPECT_FALSE(Data(g).appData.isDemoMode); }, "1.0.0", engine::PlatformKind::Web);
}

TEST_F(GameDataTest, ACrashAtAnyStepOfAWriteLeavesAReadableSave) {
    struct Case {
        std::string failAt;
        bool newRecordLands;
    };
    const std::vector<Case> cases = {
        {"open", false}, {"write", false}, {"flush", false}, {"rename", false}, {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        std::filesystem::remove_all(dir);
        Run([&](coretest::TestGame& g) { g.bus().StartLevel("LevelA", AnyFlow(), true); });
        // The run that crashes while saving LevelB's start.
        Run([&](coretest::TestGame& g) {
            WriteSteps steps{c.failAt};
            g.engine->storage().SetFaultHook(&WriteSteps::Hook, &steps);
            engine::ScopedLogCapture log;
            g.bus().StartLevel("LevelB", AnyFlow(), true);
            EXPECT_EQ(log.sink().ContainsPart("Could not save appData.json.bin"), !c.failAt.empty());
        });
        engine::ScopedLogCapture log;
        Run([&](coretest::TestGame& g) {
            const auto& levels = Data(g).appData.playedLevels;
            ASSERT_EQ(levels.size(), c.newRecordLands ? 2u : 1u);
            EXPECT_EQ(levels[0].name, "LevelA");
            EXPECT_EQ(Data(g).appData.sessionType, SessionType::Standard);  // the old record, not a fresh one
        });
        EXPECT_FALSE(log.sink().ContainsPart("could not be read"));
    }
}

TEST_F(GameDataTest, AnUnreadableSaveIsKeptAsideAndAFreshRecordStarts) {
    Run([&](coretest::TestGame& g) { g.bus().StartLevel("LevelA", AnyFlow(), true); });
    const std::vector<uint8_t> good = ReadFile(SavePath());
    ASSERT_GT(good.size(), 100u);
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> garbled = good;
    for (size_t i = 20; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
    const std::vector<Case> cases = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"garbled", garbled},
        {"not a save at all", {'h', 'e', 'l', 'l', 'o'}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
                std::filesystem::remove(entry.path());
        WriteFile(SavePath(), c.bytes);
        engine::ScopedLogCapture log;
        Run([&](coretest::TestGame& g) {
            EXPECT_TRUE(Data(g).appData.playedLevels.empty());
            EXPECT_EQ(Data(g).appData.sessionType, SessionType::First);
            EXPECT_EQ(Data(g).appData.createdAtString, NOW);
        });
        const std::string aside = std::string(SAVE_FILE) + ".unreadable-20261223T090757Z";
        EXPECT_TRUE(log.sink().ContainsPart("Save file appData.json.bin could not be read ("));
        EXPECT_TRUE(log.sink().ContainsPart("kept as " + aside + ", starting a new record"));
        EXPECT_EQ(ReadFile(dir / aside), c.bytes);  // the player's file, untouched
        EXPECT_TRUE(OnDisk().playedLevels.empty());  // and a good new one in its place
    }
}

TEST_F(GameDataTest, SetAsideNamesNeverOverwriteEachOther) {
    WriteFile(SavePath(), {'x'});
    Run();
    WriteFile(SavePath(), {'y'});
    Run();
    EXPECT_EQ(ReadFile(dir / "appData.json.bin.unreadable-20261223T090757Z"), std::vector<uint8_t>{'x'});
    EXPECT_EQ(ReadFile(dir / "appData.json.bin.unreadable-20261223T090757Z-2"), std::vector<uint8_t>{'y'});
}

TEST_F(GameDataTest, ADisabledManagerIgnoresLevelEvents) {
    Run([&](coretest::TestGame& g) {
        Data(g).SetEnabled(false);
        g.bus().StartLevel("LevelA", AnyFlow(), true);
        EXPECT_TRUE(Data(g).appData.playedLevels.empty());
        Data(g).SetEnabled(true);
        g.bus().StartLevel("LevelA", AnyFlow(), true);
        EXPECT_EQ(Data(g).appData.playedLevels.size(), 1u);
    });
}

TEST_F(GameDataTest, StorageServiceKeysAreFilesWithBin) {
    engine::Storage storage(dir);
    StorageService service(storage);
    EXPECT_EQ(service.Load("other").status, StorageService::Loaded::Status::Missing);
    AppData data;
    data.currentLevel = "X";
    std::string error;
    ASSERT_TRUE(service.Save(data, "other", error)) << error;
    EXPECT_TRUE(std::filesystem::exists(dir / "other.bin"));
    auto loaded = service.Load("other");
    ASSERT_EQ(loaded.status, StorageService::Loaded::Status::Loaded);
    EXPECT_EQ(loaded.data, data);
}

TEST_F(GameDataTest, ReachingTheEndOfTheDemoIsSavedAtOnce) {
    Run([](coretest::TestGame& g) {
        g.app().gameDataManager->appData.isDemoMode = true;
        LevelContent content;
        for (const char* scene : {"_Menu", "LevelA", "LevelB"}) {
            SceneFlow flow;
            flow.Scene = scene;
            flow.IsMenuLevel = scene[0] == '_';
            flow.IsEndOfDemo = std::string(scene) == "LevelA";
            content.sceneFlows.push_back(flow);
        }
        g.app().levelConfigManager->SetContent(std::move(content));
        EXPECT_EQ(g.app().levelConfigManager->GetNextScene("LevelA"), "_Menu");
    });
    // Nothing else saved after it: the file itself must say so.
    EXPECT_TRUE(OnDisk().hasCompletedDemo);
}

}  // namespace
