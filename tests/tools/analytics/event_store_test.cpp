// The collector's SQLite file: each event id once however often it comes,
// what was stored still there when the file is opened again, and a file that
// is no store said so.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/analytics/event_store.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path FreshDir() { return test_dir::Fresh("store"); }

analytics::Event Made(std::string id, std::string name, uint64_t time = 0) {
    analytics::Event e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.timeUnixNano = time;
    e.install = "i";
    e.levelName = "L";
    e.levelNumber = 3;
    e.attributes = "{}";
    return e;
}

TEST(EventStoreTest, AnEventIdIsStoredOnceHoweverOftenItComes) {
    auto dir = FreshDir();
    {
        analytics::EventStore store(dir / "a.sqlite");
        ASSERT_TRUE(store.ok()) << store.error();
        analytics::EventStore::Added added;
        ASSERT_TRUE(store.Add({Made("a", "x", 20), Made("b", "y", 10)}, 99, added));
        EXPECT_EQ(added.stored, 2u);
        // Sent again, with one new one and one without an id (stored every time it comes).
        ASSERT_TRUE(store.Add({Made("a", "x", 20), Made("c", "z"), Made("", "w", 5), Made("", "w", 5)}, 100, added));
        EXPECT_EQ(added.stored, 3u);
        EXPECT_EQ(added.alreadyHeld, 1u);
    }
    analytics::EventStore reopened(dir / "a.sqlite", true);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    std::vector<analytics::EventStore::Row> rows;
    ASSERT_TRUE(reopened.All(rows)) << reopened.error();
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(r.event.id + r.event.name);
    // Oldest first; a missing time is the time it came in.
    EXPECT_EQ(order, (std::vector<std::string>{"w", "w", "by", "ax", "cz"}));
    EXPECT_EQ(rows.back().event.timeUnixNano, 100u);
    EXPECT_EQ(rows.back().event.levelNumber, 3);
    EXPECT_EQ(rows.back().event.levelName, "L");
}

TEST(EventStoreTest, AFileThatIsNoStoreIsSaidToBeOne) {
    auto dir = FreshDir();
    std::ofstream(dir / "notes.txt") << "hello";
    struct Case {
        fs::path file;
        bool readOnly;
    };
    for (const Case& c : {Case{dir / "notes.txt", true}, Case{dir / "notes.txt", false}, Case{dir / "missing.sqlite", true},
                          Case{dir / "no-folder" / "a.sqlite", false}}) {
        analytics::EventStore store(c.file, c.readOnly);
        EXPECT_FALSE(store.ok()) << c.file;
        EXPECT_FALSE(store.error().empty()) << c.file;
    }
}

}  // namespace
