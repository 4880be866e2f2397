// Loading a save into the record that held it must not touch the heap: the
// game's loads and the save bench rely on it. Every allocation of this test
// program is counted, so the test lives in a program of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>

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
    // The count is real: a new record's strings are allocated.
    const std::vector<std::uint8_t> bytes = ReadData("levels_60.bin");
    allocations = 0;
    counting = true;
    auto fresh = game::LoadBytes(bytes);
    counting = false;
    ASSERT_TRUE(fresh.Ok());
    EXPECT_GT(allocations, 60);
}

}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
