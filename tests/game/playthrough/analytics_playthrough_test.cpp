// The game's analytics reach the studio: the whole game played headless by the
// executable, with the collector running, delivers each level's events once;
// and a game killed mid-way, with the collector gone for a while, sends the
// rest when it is started again: nothing lost, nothing twice.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/core/level_content.h"
#include "game/level_base/abstract_level_manager.h"
#include "tests/support/collector_process.h"
#include "tests/support/scene_order.h"
#include "tools/analytics/event_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* WHOLE_GAME = WOMPY_TEST_DATA_DIR "/replays/whole_game.replay";

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// The game executable in a process of its own, its output in `log`.
pid_t StartGame(const std::vector<std::string>& flags, const fs::path& log) {
    std::vector<std::string> args = {WOMPY_EXE};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, WOMPY_EXE, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// How the game ended: its exit code, or minus the signal that ended it.
int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

struct OutboxEvent {
    std::string id, name, level;
};

/// The events in the game's outbox, oldest first (damaged lines left out, as the game leaves them).
std::vector<OutboxEvent> Outbox(const fs::path& dataDir) {
    std::vector<OutboxEvent> events;
    std::ifstream in(dataDir / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
        auto json = nlohmann::json::parse(line, nullptr, false);
        if (!json.is_object() || !json.contains("id")) continue;
        events.push_back({json["id"], json["event"], json["parameters"].value("level_name", "")});
    }
    return events;
}

std::vector<analytics::EventStore::Row> Stored(const fs::path& db) {
    std::vector<analytics::EventStore::Row> rows;
    if (!fs::exists(db)) return rows;
    analytics::EventStore store(db, true);
    if (store.ok()) store.All(rows);
    return rows;
}

std::multiset<std::string> IdsOf(const std::vector<OutboxEvent>& events) {
    std::multiset<std::string> ids;
    for (const auto& e : events) ids.insert(e.id);
    return ids;
}

std::multiset<std::string> IdsOf(const std::vector<analytics::EventStore::Row>& rows) {
    std::multiset<std::string> ids;
    for (const auto& r : rows) ids.insert(r.event.id);
    return ids;
}

/// How many level ends the store holds for each level.
std::map<std::string, int> LevelEnds(const std::vector<analytics::EventStore::Row>& rows) {
    std::map<std::string, int> ends;
    for (const auto& r : rows)
        if (r.event.name == "level_end") ++ends[r.event.levelName];
    return ends;
}

fs::path FreshDir(const char* name) {
    auto dir = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(AnalyticsPlaythroughTest, TheWholeGameDeliversEachLevelsEventOnce) {
    const auto dir = FreshDir("analytics-whole-game");
    collector_test::CollectorProcess collector(WOMPY_COLLECTOR_EXE, dir / "events.sqlite");
    ASSERT_TRUE(collector.running()) << collector.firstLine;
    pid_t game = StartGame({"--headless", "--input", WHOLE_GAME, "--data-dir", (dir / "data").string(),
                            "--analytics-endpoint", collector.endpoint},
                           dir / "game.log");
    ASSERT_GT(game, 0);
    ASSERT_EQ(WaitFor(game), 0) << ReadText(dir / "game.log");
    EXPECT_EQ(collector.Stop(), 0);

    const auto outbox = Outbox(dir / "data");
    const auto stored = Stored(dir / "events.sqlite");
    // The game's closing moment sent what the last level added: the outbox is delivered whole.
    EXPECT_EQ(IdsOf(stored), IdsOf(outbox));
    const auto ends = LevelEnds(stored);
    for (const auto& level : level_play::OrderedLevels()) EXPECT_EQ(ends.count(level) ? ends.at(level) : 0, 1) << level;
    size_t levelEnds = 0;
    for (const auto& [level, n] : ends) levelEnds += static_cast<size_t>(n);
    EXPECT_EQ(levelEnds, level_play::OrderedLevels().size());
    // Every event says where it happened and who recorded it.
    std::set<std::string> installs;
    for (const auto& r : stored) {
        installs.insert(r.event.install);
        EXPECT_EQ(r.event.version, WOMPY_VERSION);
        EXPECT_EQ(r.event.platform, "Desktop");
        if (r.event.name == "level_end" || r.event.name == "level_start") {
            EXPECT_GT(r.event.levelNumber, 0) << r.event.levelName;
        }
    }
    EXPECT_EQ(installs.size(), 1u);
    EXPECT_NE(ReadText(dir / "game.log").find("Analytics events go to " + collector.endpoint), std::string::npos);
    fs::remove_all(dir);
}

TEST(AnalyticsPlaythroughTest, AGameKilledMidWayLosesNothingAndSendsNothingTwice) {
    const auto dir = FreshDir("analytics-killed");
    const auto db = dir / "events.sqlite";
    const auto data = dir / "data";
    auto collector = std::make_unique<collector_test::CollectorProcess>(WOMPY_COLLECTOR_EXE, db);
    ASSERT_TRUE(collector->running()) << collector->firstLine;
    pid_t game = StartGame({"--headless", "--input", WHOLE_GAME, "--data-dir", data.string(), "--analytics-endpoint",
                            collector->endpoint},
                           dir / "first.log");
    ASSERT_GT(game, 0);
    auto waitUntil = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        return condition();
    };
    // A few levels reach the collector; then it goes away, and the game's outbox grows.
    ASSERT_TRUE(waitUntil([&] { return LevelEnds(Stored(db)).size() >= 3; }));
    collector->Stop();
    const size_t storedBefore = Stored(db).size();
    ASSERT_TRUE(waitUntil([&] { return Outbox(data).size() >= storedBefore + 5; }));
    ::kill(game, SIGKILL);
    ASSERT_EQ(WaitFor(game), -SIGKILL) << "the game ended before it could be killed mid-way";
    const auto left = Outbox(data);
    ASSERT_GT(left.size(), storedBefore) << "nothing waited to be sent";
    RecordProperty("recorded_when_killed", static_cast<int>(left.size()));
    RecordProperty("stored_when_killed", static_cast<int>(storedBefore));

    // Started again with the collector back (on another port): the rest goes, and only the rest.
    collector = std::make_unique<collector_test::CollectorProcess>(WOMPY_COLLECTOR_EXE, db);
    ASSERT_TRUE(collector->running()) << collector->firstLine;
    game = StartGame({"--headless", "--seconds", "3", "--data-dir", data.string(), "--analytics-endpoint",
                      collector->endpoint},
                     dir / "second.log");
    ASSERT_EQ(WaitFor(game), 0) << ReadText(dir / "second.log");
    EXPECT_EQ(collector->Stop(), 0);

    const auto stored = Stored(db);
    const auto outbox = Outbox(data);
    // Everything the first run recorded is stored, once; the second run adds only what it recorded.
    const auto storedIds = IdsOf(stored);
    for (const auto& e : left) EXPECT_EQ(storedIds.count(e.id), 1u) << e.name << " " << e.level;
    EXPECT_EQ(storedIds, IdsOf(outbox));
    for (const auto& [level, n] : LevelEnds(stored)) EXPECT_EQ(n, 1) << level;
    EXPECT_NE(ReadText(dir / "second.log").find("Analytics events go to " + collector->endpoint), std::string::npos)
        << ReadText(dir / "second.log");
    fs::remove_all(dir);
}

TEST(AnalyticsPlaythroughTest, WithAnalyticsOffTheGameRecordsAndSendsNothing) {
    const auto dir = FreshDir("analytics-off");
    collector_test::CollectorProcess collector(WOMPY_COLLECTOR_EXE, dir / "events.sqlite");
    ASSERT_TRUE(collector.running()) << collector.firstLine;
    pid_t game = StartGame({"--headless", "--input", WOMPY_TEST_DATA_DIR "/replays/first_game.replay", "--data-dir",
                            (dir / "data").string(), "--analytics-endpoint", collector.endpoint, "--no-analytics"},
                           dir / "game.log");
    ASSERT_EQ(WaitFor(game), 0) << ReadText(dir / "game.log");
    EXPECT_EQ(collector.Stop(), 0);
    EXPECT_TRUE(Stored(dir / "events.sqlite").empty());
    EXPECT_FALSE(fs::exists(dir / "data" / "analytics.jsonl"));
    EXPECT_NE(ReadText(dir / "game.log").find("Analytics are switched off: nothing is recorded"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
