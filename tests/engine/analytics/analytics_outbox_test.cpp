// The outbox file and how far it has been delivered, across runs, rewrites,
// damaged lines and its cap.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analytics/analytics_outbox.h"
#include "tests/support/test_dir.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

fs::path FreshDir() { return test_dir::Fresh("outbox"); }

std::string Event(int n) { return R"({"event":"e","parameters":{"n":)" + std::to_string(n) + "}}"; }

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

/// An outbox on `dir`, opened, as a new run of the game would have it.
struct GameRun {
    explicit GameRun(const fs::path& dir, AnalyticsOutbox::Options o = {}) : storage(dir), outbox(storage, std::move(o)) {
        outbox.Open();
    }
    void Append(int from, int to) {
        for (int i = from; i < to; ++i) {
            std::string error;
            ASSERT_TRUE(outbox.Append(Event(i), error)) << error;
        }
    }
    /// Delivers up to `count` lines, as a collector that takes everything would.
    std::vector<std::string> Deliver(size_t count) {
        auto batch = outbox.Next(count, 1 << 20);
        std::string error;
        EXPECT_TRUE(outbox.MarkDelivered(batch, error)) << error;
        return batch.lines;
    }
    Storage storage;
    AnalyticsOutbox outbox;
};

TEST(AnalyticsOutboxTest, DeliveryGoesOnWhereTheLastRunLeftIt) {
    auto dir = FreshDir();
    {
        GameRun first(dir);
        EXPECT_TRUE(fs::is_empty(dir)) << "opening alone writes nothing";
        first.Append(0, 5);
        EXPECT_EQ(first.Deliver(2), (std::vector<std::string>{Event(0), Event(1)}));
        EXPECT_EQ(first.outbox.pending(), 3u);
    }
    GameRun second(dir);
    EXPECT_EQ(second.outbox.pending(), 3u);
    EXPECT_EQ(second.Deliver(10), (std::vector<std::string>{Event(2), Event(3), Event(4)}));
    EXPECT_EQ(second.outbox.pending(), 0u);
    EXPECT_TRUE(second.outbox.Next(10, 1 << 20).lines.empty());
}

TEST(AnalyticsOutboxTest, AnOutboxChangedBehindTheStatesBackIsNeverSkipped) {
    // Five events, the first two delivered; then the file changes before the next run.
    struct Case {
        const char* what;
        std::string file;  // what the file holds at the next start
        std::vector<std::string> next;
    };
    auto lines = [](std::initializer_list<int> ns) {
        std::string text;
        for (int n : ns) text += Event(n) + "\n";
        return text;
    };
    const std::vector<Case> cases = {
        {"untouched", lines({0, 1, 2, 3, 4}), {Event(2), Event(3), Event(4)}},
        // The delivered line moved: found where it is now.
        {"the first line cut off", lines({1, 2, 3, 4}), {Event(2), Event(3), Event(4)}},
        // The delivered line is gone: everything there is counts as undelivered (the collector
        // ignores ids it holds).
        {"both delivered lines cut off", lines({2, 3, 4}), {Event(2), Event(3), Event(4)}},
        {"other lines of the same length", lines({5, 6, 7, 8, 9}), {Event(5), Event(6), Event(7), Event(8), Event(9)}},
        {"shorter than the delivered part", lines({7}), {Event(7)}},
        {"emptied", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = FreshDir();
        {
            GameRun first(dir);
            first.Append(0, 5);
            first.Deliver(2);
        }
        WriteFile(dir / "analytics.jsonl", c.file);
        GameRun second(dir);
        EXPECT_EQ(second.outbox.pending(), c.next.size());
        EXPECT_EQ(second.outbox.Next(100, 1 << 20).lines, c.next);
    }
}

TEST(AnalyticsOutboxTest, TheInstallIdIsKeptAndSurvivesALostStateFile) {
    auto dir = FreshDir();
    std::string id;
    {
        GameRun first(dir);
        id = first.outbox.installId();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        std::string error;
        ASSERT_TRUE(first.outbox.Append(R"({"event":"e","install":")" + id + R"("})", error));
    }
    EXPECT_EQ(GameRun(dir).outbox.installId(), id);
    // The state file lost: the lines still name the install.
    WriteFile(dir / "analytics-outbox.json", "{not json");
    GameRun third(dir);
    EXPECT_EQ(third.outbox.installId(), id);
    EXPECT_EQ(third.outbox.pending(), 1u);
    // Another folder is another install.
    auto other = dir / "other";
    fs::create_directories(other);
    EXPECT_NE(GameRun(other).outbox.installId(), id);
}

TEST(AnalyticsOutboxTest, DamagedLinesArePassedOverAndNeverSent) {
    auto dir = FreshDir();
    // A crash cut the last line short; a hand edit left a line that is no event.
    WriteFile(dir / "analytics.jsonl", Event(0) + "\nnot json\n[1,2]\n" + R"({"event":3})" + "\n" + R"({"event":"cut)");
    GameRun run(dir);
    EXPECT_EQ(run.outbox.pending(), 4u);
    run.Append(1, 2);
    // The cut line stays a line of its own; the new one is whole after it.
    EXPECT_EQ(ReadFile(dir / "analytics.jsonl").substr(ReadFile(dir / "analytics.jsonl").rfind("cut")),
              std::string("cut\n") + Event(1) + "\n");
    auto batch = run.outbox.Next(100, 1 << 20);
    EXPECT_EQ(batch.lines, (std::vector<std::string>{Event(0), Event(1)}));
    EXPECT_EQ(batch.lineCount, 6u);
    std::string error;
    ASSERT_TRUE(run.outbox.MarkDelivered(batch, error));
    EXPECT_EQ(run.outbox.pending(), 0u);
}

TEST(AnalyticsOutboxTest, ALineLongerThanAnyEventIsPassedOverWhereverItEnds) {
    auto dir = FreshDir();
    WriteFile(dir / "analytics.jsonl", std::string(300 * 1024, 'x') + "\n" + Event(1) + "\n");
    GameRun run(dir);
    auto overlong = run.outbox.Next(100, 1000);
    EXPECT_TRUE(overlong.lines.empty());
    EXPECT_EQ(overlong.lineCount, 1u);
    std::string error;
    ASSERT_TRUE(run.outbox.MarkDelivered(overlong, error));
    EXPECT_EQ(run.outbox.Next(100, 1000).lines, std::vector<std::string>{Event(1)});
    // Found again by the next run, though the line is longer than anything read at once.
    EXPECT_EQ(GameRun(dir).outbox.pending(), 1u);
}

TEST(AnalyticsOutboxTest, ABatchKeepsToItsLimits) {
    auto dir = FreshDir();
    GameRun run(dir);
    run.Append(0, 10);
    const size_t lineBytes = Event(0).size() + 1;
    struct Case {
        size_t lines, bytes, expected;
    };
    for (const Case& c : std::vector<Case>{{3, 1 << 20, 3},
                                           {100, 2 * lineBytes, 2},
                                           {100, 2 * lineBytes + 1, 2},
                                           {100, 1, 1},  // the first line goes however long it is
                                           {100, 1 << 20, 10},
                                           {0, 1 << 20, 0}})
        EXPECT_EQ(run.outbox.Next(c.lines, c.bytes).lines.size(), c.expected) << c.lines << " lines, " << c.bytes << " bytes";
}

TEST(AnalyticsOutboxTest, PastItsCapTheOutboxDropsItsOldestAndCountsThem) {
    auto dir = FreshDir();
    AnalyticsOutbox::Options o;
    o.maxEvents = 10;
    o.droppedLine = [](uint64_t count) {
        return R"({"event":"events_dropped","parameters":{"count":)" + std::to_string(count) + "}}";
    };
    GameRun run(dir, o);
    run.Append(0, 35);
    EXPECT_LE(run.outbox.pending(), 10u);
    // Every event is either still there or counted, once.
    uint64_t counted = 0;
    std::vector<std::string> kept;
    for (const auto& line : run.outbox.Next(100, 1 << 20).lines) {
        if (line.find("events_dropped") != std::string::npos)
            counted += std::stoull(line.substr(line.find("count\":") + 7));
        else
            kept.push_back(line);
    }
    EXPECT_EQ(counted, run.outbox.droppedCount());
    EXPECT_EQ(counted + kept.size(), 35u);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), Event(34));
}

TEST(AnalyticsOutboxTest, TheDeliveredFrontIsCutOffOnceItAddsUp) {
    auto dir = FreshDir();
    {
        GameRun run(dir);
        run.Append(0, 3000);  // about 100 KiB
        while (run.outbox.pending() > 5) run.Deliver(std::min<size_t>(500, run.outbox.pending() - 5));
        EXPECT_LT(fs::file_size(dir / "analytics.jsonl"), 64u * 1024);
        EXPECT_EQ(run.outbox.pending(), 5u);
    }
    GameRun again(dir);
    EXPECT_EQ(again.outbox.pending(), 5u);
    EXPECT_EQ(again.outbox.Next(100, 1 << 20).lines.front(), Event(2995));
}

}  // namespace
