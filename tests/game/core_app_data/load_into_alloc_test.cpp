// Loading a save into the record that held it must not touch the heap: the
// game's loads and the save bench rely on it. Every allocation of this test
// program is counted, so the test lives in a program of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "game/core/app_data.h"

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

std::vector<std::uint8_t> ReadData(const std::string& name) {
    std::ifstream file(std::string(WOMPY_TEST_DATA_DIR) + "/nrbf/" + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Allocations made by loading `bytes` into `record`.
long AllocationsOfLoad(const std::vector<std::uint8_t>& bytes, game::AppData& record) {
    allocations = 0;
    counting = true;
    auto error = game::LoadBytesInto(bytes, record);
    counting = false;
    EXPECT_FALSE(error) << error->message;
    return allocations;
}

TEST(LoadBytesInto, AgainIntoItsOwnRecordAllocatesNothing) {
    for (const char* name : {"levels_10.bin", "levels_60.bin", "levels_500.bin", "progress.bin", "null_lists.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = ReadData(name);
        game::AppData record;
        AllocationsOfLoad(bytes, record);
        EXPECT_EQ(AllocationsOfLoad(bytes, record), 0);
        EXPECT_EQ(AllocationsOfLoad(bytes, record), 0);
    }
}

// Allocations made by loading `bytes` into a new record.
long AllocationsOfFreshLoad(const std::vector<std::uint8_t>& bytes) {
    allocations = 0;
    counting = true;
    auto loaded = game::LoadBytes(bytes);
    counting = false;
    EXPECT_TRUE(loaded.Ok()) << loaded.Error().message;
    return allocations;
}

// The game's one load at start makes a new record. Its 168 time stamps fit
// in their fields; what is left is a block per list and per long level name
// (the reader's own scratch, kept from one load to the next, is made first).
TEST(LoadBytes, ANewRecordHoldsItsTimesWithoutABlockEach) {
    const std::vector<std::uint8_t> bytes = ReadData("levels_60.bin");
    ASSERT_TRUE(game::LoadBytes(bytes).Ok());
    const long made = AllocationsOfFreshLoad(bytes);
    EXPECT_GT(made, 0);  // the levels' list at least: the count is real
    EXPECT_LT(made, 20);
}

// A peer's file may hold longer text where the times go: it loads, byte for
// byte, and only then does each take a block.
TEST(LoadBytes, TimesPastTheInlineLimitStillLoad) {
    game::AppData data;
    const std::string longTime = "2026-12-25T06:52:47.1234567Z (a peer's own note)";
    ASSERT_GT(longTime.size(), game::TimeText::INLINE_CAPACITY);
    for (int i = 0; i < 10; ++i) {
        game::AppDataLevel& level = data.playedLevels.emplace_back();
        level.name = "Level" + std::to_string(i);
        level.firstStartedAtString = longTime + std::to_string(i);
        level.startedAtString = longTime + "s" + std::to_string(i);
        level.finishedAtString = std::string(game::TimeText::INLINE_CAPACITY, 'x') + std::to_string(i);
    }
    const std::vector<std::uint8_t> bytes = game::SaveBytes(data);
    EXPECT_GE(AllocationsOfFreshLoad(bytes), 30);
    auto loaded = game::LoadBytes(bytes);
    ASSERT_TRUE(loaded.Ok());
    EXPECT_EQ(loaded.Value(), data);
    EXPECT_EQ(game::SaveBytes(loaded.Value()), bytes);
    // And loaded again into its own record, those blocks are reused.
    game::AppData record = loaded.Value();
    EXPECT_EQ(AllocationsOfLoad(bytes, record), 0);
    EXPECT_EQ(record, data);
}

}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
// The array forms too: a sanitizer's own would otherwise take them uncounted.
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
