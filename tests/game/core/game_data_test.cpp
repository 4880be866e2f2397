#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core_test_support.h"
#include "engine/core/log.h"
#include "engine/nrbf/reader.h"
#include "engine/nrbf/writer.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"

using namespace game;

namespace {

constexpr const char* SAVE_FILE = "appData.json.bin";
// TestDate in the form the record stores, with seven digits of fraction. Time moves only when a
// test advances the clock, so timestamps can be compared as whole strings.
constexpr const char* NOW = "2026-12-23T09:07:57.0000000Z";

// A missing file gives an empty vector, just as an empty file does, so a test that must tell the
// two apart has to check that the file exists.
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    // A test may write its file before any game has run, when the folder is not there yet:
    // FreshDataDir removes it and does not make it again.
    std::filesystem::create_directories(p.parent_path());
    // Opening without append cuts an older, longer file down, so no tail of it remains. The
    // temporary stream closes at the end of the statement, before a game can read the file.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

// Counts the steps of atomic writes and can stop one at a given step, as a crash would.
struct WriteSteps {
    // The hook returns false at the step of this name. An empty string matches no step, so the
    // object then only counts.
    std::string failAt;
    int renames = 0;
    static bool Hook(const char* step, void* context) {
        auto* self = static_cast<WriteSteps*>(context);
        // Checked before the count, so a rename that is refused does not add to renames.
        if (self->failAt == step) return false;
        if (std::string(step) == "rename") ++self->renames;
        return true;
    }
};

class GameDataTest : public ::testing::Test {
protected:
    // Emptied once, when the fixture is built for a test, and not between runs, which is what lets
    // a run find the file of the run before.
    std::filesystem::path dir = coretest::FreshDataDir();
    std::filesystem::path SavePath() const { return dir / SAVE_FILE; }

    // Decodes the file without a game, so it shows what was written and not what a game holds in
    // memory. A file that cannot be decoded fails the test and yields a default record, so the
    // caller can go on.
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
        // Loading the scene does not count as starting the level: three StartLevel calls made
        // after it give an attempt number of 3.
        g.Load("LevelA");
        // The game is destroyed when this function ends, so code after Run sees the folder as a
        // finished run left it.
        play(g);
    }
    void Run(std::string version = "1.0.0") {
        Run([](coretest::TestGame&) {}, std::move(version));
    }
    // Goes through app(), which throws while there is no app root, so call it after Load.
    static GameDataManager& Data(coretest::TestGame& g) { return *g.app().gameDataManager; }
    // A default flow for calls whose outcome here does not depend on it. Being static, it outlives
    // any run that is given a reference to it.
    static const SceneFlow& AnyFlow() {
        static SceneFlow flow;
        return flow;
    }
};

TEST_F(GameDataTest, TheFirstRunMakesAFreshRecordAndWritesItOnce) {
    WriteSteps steps;  // before the game, which may still write as it ends
    coretest::TestGame g(dir);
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
    Data(g).FlushSaves();
    EXPECT_EQ(steps.renames, 1);
    EXPECT_EQ(OnDisk(), data);
}

TEST_F(GameDataTest, TheSessionTypeFollowsTheVersionOfTheLastRun) {
    struct Case {
        std::string version;
        SessionType session;
    };
    // The order matters, as each run is judged by the version the one before left in the file. No
    // file gives First, 1.0.0 after 1.0.0 gives Standard, 1.1.0 after 1.0.0 gives Upgrade, and the
    // next 1.1.0 is Standard because the upgrade run stored its version.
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
    // No run here plays a level, yet the type is in the file, so it is saved without any level
    // event.
    EXPECT_EQ(OnDisk().sessionType, SessionType::Standard);
}

TEST_F(GameDataTest, StartingALevelAgainCountsAttemptsAndKeepsTheFirstStart) {
    Run([&](coretest::TestGame& g) {
        for (int i = 0; i < 3; ++i) {
            g.bus().StartLevel("LevelA", AnyFlow(), true);
            // Moves on after each start, so the starts fall at 09:07:57, 09:08:57 and 09:09:57.
            // The first and the last of these are the two start times expected below.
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
    // Starting again neither finishes nor times a level, although the clock has moved three
    // minutes by the end.
    EXPECT_EQ(level.finishedAtString, std::nullopt);
    EXPECT_EQ(level.durationSeconds, 0);
    EXPECT_EQ(data.currentLevel, "LevelA");
    EXPECT_EQ(data.updatedAtString, "2026-12-23T09:09:57.0000000Z");
}

TEST_F(GameDataTest, MenuScenesLeaveNoRecord) {
    Run([&](coretest::TestGame& g) {
        Data(g).FlushSaves();  // the record made at start-up
        WriteSteps steps;
        g.engine->storage().SetFaultHook(&WriteSteps::Hook, &steps);
        g.bus().StartLevel("_TitleScreen", AnyFlow(), false);
        Data(g).FlushSaves();
        g.engine->storage().SetFaultHook(nullptr, nullptr);
        EXPECT_TRUE(Data(g).appData.playedLevels.empty());
        EXPECT_EQ(Data(g).appData.currentLevel, std::nullopt);
        EXPECT_EQ(steps.renames, 0);
    });
}

TEST_F(GameDataTest, FinishingKeepsTheFirstFinishAndRecordsUnstartedLevels) {
    Run([&](coretest::TestGame& g) {
        // The clock puts the start at 09:07:57, the first finish at 09:08:27, and the second
        // finish and LevelB at 09:08:57.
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
    // An attempt number of 0 marks a record made by a finish alone. Its first start is set to the
    // moment of that finish.
    EXPECT_EQ(b.attemptNumber, 0);
    EXPECT_EQ(b.durationSeconds, 7);
    EXPECT_EQ(b.firstStartedAtString, "2026-12-23T09:08:57.0000000Z");
    EXPECT_EQ(b.finishedAtString, b.firstStartedAtString);
    // Finishing LevelB does not make it the current level; the name from the last start stays.
    EXPECT_EQ(data.currentLevel, "LevelA");
}

TEST_F(GameDataTest, OlderFilesGetTheListsTheyLacked) {
    struct Case {
        bool oldFlag;
        std::vector<std::string> unlocked;
    };
    for (const Case& c : {Case{true, {"SecretLevel"}}, Case{false, {}}}) {
        AppData old;
        // Leaves both fields without a value, which the game must tell from an empty list: an
        // unset list is filled from the old flag, true giving SecretLevel and false an empty list.
        old.unlockedSecretLevels.reset();
        old.specialDialogsSeen.reset();
        old.unlockedSecretLevel = c.oldFlag;
        // Lower than the 1.0.0 that Run plays by default, hence the Upgrade session below.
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
    // With the web run's file gone, this desktop run writes a record with demo mode off. The web
    // run after it reads that file and does not switch the mode on.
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
            Data(g).FlushSaves();  // the record made at start-up
            WriteSteps steps{c.failAt};
            g.engine->storage().SetFaultHook(&WriteSteps::Hook, &steps);
            engine::ScopedLogCapture log;
            g.bus().StartLevel("LevelB", AnyFlow(), true);
            Data(g).FlushSaves();
            g.engine->storage().SetFaultHook(nullptr, nullptr);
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
        std::string cause;  // what the log line says is wrong
    };
    std::vector<uint8_t> garbled = good;
    // Changes every seventh byte from offset 20 on. The start stays as it was, so the expected
    // cause is a position in the data and not the complaint about a file of another kind.
    for (size_t i = 20; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
    std::vector<uint8_t> huge = good;
    // One byte over the limit, the smallest size that is refused for its length alone.
    huge.resize(StorageService::MAX_FILE_BYTES + 1);
    const std::vector<Case> cases = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
         "at byte"},
        {"garbled", garbled, "at byte"},
        {"not a save at all", {'h', 'e', 'l', 'l', 'o'}, "not a binary-formatter stream"},
        {"empty", {}, "the input ends inside the stream header"},
        {"longer than a save can be", huge, "bytes, more than the 16777216 bytes it can be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock stands at the same second in each case, so each wants the same set-aside name.
        // A leftover from the case before would push the new file to a name with a suffix.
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
        EXPECT_TRUE(log.sink().ContainsPart(c.cause)) << c.cause;
        EXPECT_TRUE(log.sink().ContainsPart("kept as " + aside + ", starting a new record"));
        EXPECT_EQ(ReadFile(dir / aside), c.bytes);  // the player's file, untouched
        EXPECT_TRUE(OnDisk().playedLevels.empty());  // and a good new one in its place
    }
}

// Makes one storage operation on one file fail with a given errno, as the system would.
struct InjectedError {
    std::string operation;
    std::string file;
    int error = 0;
    static int Hook(const char* operation, const std::string& file, void* context) {
        auto* self = static_cast<InjectedError*>(context);
        // The error goes only to the exact pair of operation and file; anything else gets 0, which
        // means no error. An object built from {} therefore injects nothing.
        return self->operation == operation && self->file == file ? self->error : 0;
    }
};

// A save that could not be read for any reason but its bytes, or that is damaged and cannot be set
// aside, or that another game owns, is left exactly as it is: no save of this run, nor of a later
// one that meets the same fault, replaces it, and the log says why.
TEST_F(GameDataTest, ASaveThatCannotBeLoadedIsNeverWrittenOver) {
    Run([&](coretest::TestGame& g) { g.bus().StartLevel("LevelA", AnyFlow(), true); });
    const std::vector<uint8_t> good = ReadFile(SavePath());
    const std::vector<uint8_t> damaged = {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'};
    enum class Put { Good, Damaged, Folder };
    struct Case {
        std::string what;
        Put put;
        InjectedError inject;
        // When true, another Storage takes the lock on the folder before the game starts.
        bool otherGameHoldsTheFolder;
        std::string logged;  // the cause, as the log names it
    };
    const std::vector<Case> cases = {
        {"read error", Put::Good, {"read", SAVE_FILE, EIO}, false, "(cannot read: Input/output error)"},
        {"no permission", Put::Good, {"open", SAVE_FILE, EACCES}, false, "(cannot open: Permission denied)"},
        {"too many open files", Put::Good, {"open", SAVE_FILE, EMFILE}, false, "(cannot open: Too many open files)"},
        {"no space", Put::Good, {"open", SAVE_FILE, ENOSPC}, false, "(cannot open: No space left on device)"},
        {"a folder in its place", Put::Folder, {}, false, "(it is a folder, not a file)"},
        {"damaged, cannot be set aside", Put::Damaged, {"rename", SAVE_FILE, EROFS}, false,
         "nor set aside (cannot rename: Read-only file system)"},
        {"a second game", Put::Good, {}, true, "is not ours (another game is using this folder)"},
        {"a second game, damaged save", Put::Damaged, {}, true, "is not ours (another game is using this folder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A plain remove would fail on the folder case, whose folder has a file inside.
        std::filesystem::remove_all(SavePath());
        if (c.put == Put::Folder) {
            std::filesystem::create_directories(SavePath());
            WriteFile(SavePath() / "inside", good);
        } else {
            WriteFile(SavePath(), c.put == Put::Good ? good : damaged);
        }
        const auto expectUntouched = [&] {
            if (c.put == Put::Folder) {
                EXPECT_TRUE(std::filesystem::is_directory(SavePath()));
                EXPECT_EQ(ReadFile(SavePath() / "inside"), good);
            } else {
                EXPECT_EQ(ReadFile(SavePath()), c.put == Put::Good ? good : damaged);
            }
            // The iterator does not go into subfolders, so the folder case counts one entry as
            // well, the folder itself.
            size_t files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                (void)entry;
                ++files;
            }
            EXPECT_EQ(files, 1u) << "nothing set aside, nothing left half written";
        };
        // Twice: a later run that meets the same fault keeps its hands off too.
        for (int run = 0; run < 2; ++run) {
            // Locked only in the cases that ask for it. It is declared outside the game's block,
            // so it is there before the game starts and is still there after the game has ended.
            engine::Storage other(dir);
            std::string error;
            if (c.otherGameHoldsTheFolder) {
                ASSERT_TRUE(other.TryLock(error)) << error;
            }
            engine::ScopedLogCapture log;
            {
                coretest::TestGame g(dir);
                // A copy, because the cases are const and the hook takes a pointer to a mutable
                // context.
                InjectedError inject = c.inject;
                // Must come before Load, since reading the save during the load is what meets the
                // fault.
                g.engine->storage().SetErrorHook(&InjectedError::Hook, &inject);
                g.Load("LevelA");
                EXPECT_FALSE(Data(g).IsSaving());
                // A second game reads the player's record; otherwise a new one to play on with.
                const bool readsTheRecord = c.otherGameHoldsTheFolder && c.put == Put::Good;
                EXPECT_EQ(Data(g).appData.playedLevels.size(), readsTheRecord ? 1u : 0u);
                // Two events and a direct Save each offer a chance to replace the file, and with
                // saving off none of them may touch it.
                g.bus().StartLevel("LevelB", AnyFlow(), true);
                g.bus().FinishLevel("LevelB", 3);
                Data(g).Save();
            }
            EXPECT_TRUE(log.sink().ContainsPart(c.logged)) << c.logged;
            EXPECT_TRUE(log.sink().ContainsPart("this run plays without saving"));
            EXPECT_FALSE(log.sink().ContainsPart("starting a new record"));
            expectUntouched();
        }
    }
    // Once the fault has passed, the player's record is back.
    std::filesystem::remove_all(SavePath());
    // The last case left damaged bytes at this path, so the good ones are put back before the run
    // that must load them and save again.
    WriteFile(SavePath(), good);
    Run([&](coretest::TestGame& g) {
        EXPECT_TRUE(Data(g).IsSaving());
        ASSERT_EQ(Data(g).appData.playedLevels.size(), 1u);
        EXPECT_EQ(Data(g).appData.playedLevels[0].name, "LevelA");
    });
}

// A save kept elsewhere through a link (in a synced folder, say) is read through the link and
// written through it: the linked file gets every save and the link stays.
TEST_F(GameDataTest, ASaveThatIsALinkIsWrittenThroughIt) {
    const std::filesystem::path elsewhere = dir.parent_path() / (dir.filename().string() + "-synced");
    std::filesystem::remove_all(elsewhere);
    Run([&](coretest::TestGame& g) { g.bus().StartLevel("LevelA", AnyFlow(), true); });
    std::filesystem::create_directories(elsewhere);
    std::filesystem::rename(SavePath(), elsewhere / "mine.bin");
    std::filesystem::create_symlink(elsewhere / "mine.bin", SavePath());
    Run([&](coretest::TestGame& g) {
        ASSERT_EQ(Data(g).appData.playedLevels.size(), 1u);
        g.bus().StartLevel("LevelB", AnyFlow(), true);
    });
    EXPECT_TRUE(std::filesystem::is_symlink(SavePath()));
    auto record = LoadBytes(ReadFile(elsewhere / "mine.bin"));
    ASSERT_TRUE(record.Ok());
    ASSERT_EQ(record.Value().playedLevels.size(), 2u);
    EXPECT_EQ(record.Value().playedLevels[1].name, "LevelB");
    std::filesystem::remove_all(elsewhere);
}

// A data folder moved away while the game runs, with a new one made in its place, is no longer the
// folder this game holds: a second game may take the new one. The first then stops saving rather
// than write over the second's record, and says so.
TEST_F(GameDataTest, AGameWhoseFolderIsMovedAwayStopsSaving) {
    const std::filesystem::path moved = dir.parent_path() / (dir.filename().string() + "-moved");
    std::filesystem::remove_all(moved);
    engine::ScopedLogCapture log;
    {
        coretest::TestGame first(dir);
        first.Load("LevelA");
        first.bus().StartLevel("LevelA", AnyFlow(), true);
        Data(first).FlushSaves();
        std::filesystem::rename(dir, moved);
        std::filesystem::create_directories(dir);
        // The second game, as far as the folder sees it: it takes the lock and saves its record.
        engine::Storage second(dir);
        std::string error;
        ASSERT_TRUE(second.TryLock(error)) << error;
        AppData theirs;
        theirs.playedLevels.push_back(AppDataLevel{});
        theirs.playedLevels[0].name = "LevelC";
        ASSERT_TRUE(StorageService(second).Save(theirs, GameDataManager::FILE_NAME, error)) << error;

        first.bus().StartLevel("LevelB", AnyFlow(), true);
        EXPECT_FALSE(Data(first).IsSaving());
        EXPECT_EQ(Data(first).NotSavingReason(), "the data folder was moved");
        first.bus().FinishLevel("LevelB", 3);
    }
    EXPECT_TRUE(log.sink().ContainsPart("was moved or replaced while the game ran; this run plays without saving"));
    ASSERT_EQ(OnDisk().playedLevels.size(), 1u);
    EXPECT_EQ(OnDisk().playedLevels[0].name, "LevelC");
    auto kept = LoadBytes(ReadFile(moved / SAVE_FILE));
    ASSERT_TRUE(kept.Ok());
    ASSERT_EQ(kept.Value().playedLevels.size(), 1u);
    EXPECT_EQ(kept.Value().playedLevels[0].name, "LevelA");
    std::filesystem::remove_all(moved);
}

// A storage whose every sync takes 100 ms, as a phone's flash can: the sync keeps its thread busy
// (rather than asleep) so that a sync on the main thread shows in that thread's time.
struct SlowStorage {
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> syncs{0};
    std::atomic<int> syncsOnTheMainThread{0};
    static bool Hook(const char* step, void* context) {
        auto* self = static_cast<SlowStorage*>(context);
        if (std::string(step) != "flush" && std::string(step) != "flush-folder") return true;
        ++self->syncs;
        if (std::this_thread::get_id() == self->mainThread) ++self->syncsOnTheMainThread;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (std::chrono::steady_clock::now() < until) {
        }
        return true;
    }
};

double MainThreadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Saves go to the disk on a worker: a frame that starts or finishes a level (each a save, a
// crowd of them in a row) takes no longer than a frame may, however slow the storage, and the
// record that lands last is the newest.
TEST_F(GameDataTest, NoFrameWaitsForASlowDisk) {
    constexpr double FRAME_BUDGET_SECONDS = 1.0 / 60.0;
    SlowStorage slow;
    double longest = 0;
    {
        coretest::TestGame g(dir);
        g.Load("LevelA");
        Data(g).FlushSaves();
        g.engine->storage().SetFaultHook(&SlowStorage::Hook, &slow);
        for (int frame = 0; frame < 60; ++frame) {
            const double start = MainThreadSeconds();
            if (frame % 3 == 0) g.bus().StartLevel("Level" + std::to_string(frame), AnyFlow(), true);
            if (frame % 3 == 1) g.bus().FinishLevel("Level" + std::to_string(frame - 1), frame);
            g.engine->Step();
            longest = std::max(longest, MainThreadSeconds() - start);
        }
    }  // the game ends here, once its last save is written
    EXPECT_LT(longest, FRAME_BUDGET_SECONDS);
    EXPECT_GT(slow.syncs.load(), 0);
    EXPECT_EQ(slow.syncsOnTheMainThread.load(), 0);
    const AppData last = OnDisk();
    ASSERT_EQ(last.playedLevels.size(), 20u);
    EXPECT_EQ(last.playedLevels.back().name, "Level57");
    EXPECT_EQ(last.playedLevels.back().finishedAtString, NOW);
}

// A game killed at any moment (the player swiping it away, the system ending it) leaves the
// record as it was before a save or after it, never anything between, and never a lock that
// keeps the next game from saving.
TEST_F(GameDataTest, AKillAtAnyMomentLeavesTheOldRecordOrTheNew) {
    std::mt19937 random(20270104);
    int killedWithARecord = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(dir);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A game starting one level after another until it is killed.
            coretest::TestGame g(dir);
            g.Load("LevelA");
            for (int i = 0;; ++i) {
                g.bus().StartLevel("Level" + std::to_string(i), AnyFlow(), true);
                g.engine->Step();
            }
        }
#ifdef WOMPY_UNDER_EMULATION
        // Emulated, a game takes some twenty times longer to make its first save.
        constexpr unsigned KILL_WITHIN_MICROSECONDS = 1200000;
#else
        constexpr unsigned KILL_WITHIN_MICROSECONDS = 60000;
#endif
        std::this_thread::sleep_for(std::chrono::microseconds(random() % KILL_WITHIN_MICROSECONDS));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (!std::filesystem::exists(SavePath())) continue;  // killed before the first save
        auto record = LoadBytes(ReadFile(SavePath()));
        ASSERT_TRUE(record.Ok()) << record.Error().message;
        const auto& levels = record.Value().playedLevels;
        for (size_t i = 0; i < levels.size(); ++i) ASSERT_EQ(levels[i].name, "Level" + std::to_string(i));
        ++killedWithARecord;
        // The next game takes the folder and saves.
        Run([&](coretest::TestGame& g) { EXPECT_TRUE(Data(g).IsSaving()); });
    }
    EXPECT_GT(killedWithARecord, 0);
}

// A save whose load would take more memory than a save may (one long name shared by many levels:
// one string in the file, a copy in every level), or more than the system can give, is no damaged
// file: it stays as it is, nothing is set aside, and the run plays without saving and says why.
TEST_F(GameDataTest, ASaveTooLargeToLoadIsLeftAsItIs) {
    // Made as a graph, so that the one long name is never held more than once here.
    auto sharedName = [](int levels) {
        AppData data;
        for (int i = 0; i < levels; ++i) {
            data.playedLevels.emplace_back();
            data.playedLevels.back().name = "Level" + std::to_string(i);
        }
        engine::nrbf::Graph graph = ToGraph(data);
        const engine::nrbf::ObjectRef name = graph.AddString(std::string(4 << 20, 'n'));
        for (std::uint32_t i = 0; i < graph.ObjectCount(); ++i) {
            auto* level = std::get_if<engine::nrbf::ClassObject>(&graph.Get(engine::nrbf::ObjectRef{i}));
            if (level != nullptr && level->name == "AppDataLevel") level->members[0].value = name;
        }
        return engine::nrbf::Write(graph).Value();
    };
    struct Case {
        std::string what;
        int levels;
        rlim_t memoryLimit;  // more address space than the game had before loading, 0 for none
    };
    // The limited run comes first, before this process has held (and kept) any large record.
    const std::vector<Case> cases = {
        {"more than the system gives", 15, 40u << 20},
        {"more than a save may take", 17, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__) || defined(WOMPY_UNDER_EMULATION)
        // The sanitizer keeps more address space than any limit such a test could set, and the
        // processor emulator maps the game's memory inside its own: a limit on its address space
        // says nothing of what the game may take.
        if (c.memoryLimit != 0) continue;
#endif
        std::filesystem::remove_all(dir);
        const std::vector<uint8_t> bytes = sharedName(c.levels);
        WriteFile(SavePath(), bytes);
        // The case with a limit runs in a process of its own; it answers with its exit status.
        pid_t child = c.memoryLimit != 0 ? ::fork() : 0;
        ASSERT_GE(child, 0);
        if (child == 0) {
            engine::ScopedLogCapture log;
            {
                coretest::TestGame g(dir);
                if (c.memoryLimit != 0) {
                    std::ifstream statm("/proc/self/statm");
                    size_t pages = 0;
                    statm >> pages;
                    const rlimit limit{pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + c.memoryLimit,
                                       RLIM_INFINITY};
                    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(10);
                }
                g.Load("LevelA");
                if (c.memoryLimit != 0) {
                    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
                    ::setrlimit(RLIMIT_AS, &none);
                }
                EXPECT_FALSE(Data(g).IsSaving());
                EXPECT_EQ(Data(g).NotSavingReason(), "the save file is too large to load");
                EXPECT_TRUE(Data(g).appData.playedLevels.empty());
                g.bus().StartLevel("LevelB", AnyFlow(), true);
            }
            EXPECT_TRUE(log.sink().ContainsPart("Save file appData.json.bin is too large to load ("));
            EXPECT_TRUE(log.sink().ContainsPart("this run plays without saving"));
            EXPECT_FALSE(log.sink().ContainsPart("set aside"));
            if (c.memoryLimit != 0) ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        } else {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the game under the limit failed";
        }
        EXPECT_EQ(ReadFile(SavePath()), bytes);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    }
}

// A record the runtime wrote keeps its layout through a run of the game: the lists keep their
// spare slots and count each item the game adds, texts the game leaves alone stay the objects they
// were (three equal times of three objects stay three), and texts it sets are its own.
TEST_F(GameDataTest, ARunKeepsTheLayoutOfTheRuntimesRecord) {
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(WOMPY_TEST_DATA_DIR) + "/nrbf/progress.bin", SavePath());
    Run([&](coretest::TestGame& g) { g.bus().StartLevel("LevelA", AnyFlow(), true); });
    auto graph = engine::nrbf::Read(ReadFile(SavePath()));
    ASSERT_TRUE(graph.Ok()) << graph.Error().message;
    const engine::nrbf::Graph& saved = graph.Value();
    auto member = [&](const engine::nrbf::ClassObject& object, const char* name) { return object.Find(name)->value; };
    const auto& root = *saved.ClassAt(saved.Root().value());
    const auto& levels = *saved.ClassAt(member(root, "playedLevels"));
    EXPECT_EQ(std::get<int32_t>(member(levels, "_size")), 6);
    EXPECT_EQ(std::get<int32_t>(member(levels, "_version")), 6) << "five when read, one added";
    EXPECT_EQ(saved.ArrayAt(member(levels, "_items"))->elements.size(), 8u) << "the runtime's eight slots";
    const auto& slots = saved.ArrayAt(member(levels, "_items"))->elements;
    const auto& countdown = *saved.ClassAt(slots[2]);
    EXPECT_NE(member(countdown, "firstStartedAtString"), member(countdown, "startedAtString"));
    EXPECT_NE(member(countdown, "startedAtString"), member(countdown, "finishedAtString"));
    const auto& added = *saved.ClassAt(slots[5]);
    EXPECT_EQ(member(added, "name"), member(root, "currentLevel")) << "the game's one string for both";
    EXPECT_EQ(member(added, "firstStartedAtString"), member(added, "startedAtString"));
}

TEST_F(GameDataTest, SetAsideNamesNeverOverwriteEachOther) {
    // One byte is not a readable save, so each run sets its file aside. Both runs have the same
    // clock time and want the same name, and the second file gets -2 added.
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
    // A missing file has a status of its own, so a caller can tell a first run from a save that
    // could not be read.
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
        // Needed because the end-of-demo flag has an effect in demo mode only.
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
        // From the end of the demo the way leads to entry 0, not on to LevelB. The lookup also has
        // a side effect: it marks the demo as completed and saves, which is read from the file
        // after the run.
        EXPECT_EQ(g.app().levelConfigManager->GetNextScene("LevelA"), "_Menu");
    });
    // Nothing else saved after it: the file itself must say so.
    EXPECT_TRUE(OnDisk().hasCompletedDemo);
}

}  // namespace
