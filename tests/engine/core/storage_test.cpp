#include <gtest/gtest.h>

#include "engine/core/storage.h"

using namespace engine;

namespace {

struct CrashAt {
    std::string step;
};

bool Hook(const char* step, void* ctx) { return static_cast<CrashAt*>(ctx)->step != step; }

TEST(StorageTest, AnInterruptedWriteKeepsThePreviousFile) {
    auto dir = std::filesystem::path(::testing::TempDir()) / "storage_test";
    std::filesystem::remove_all(dir);
    Storage s(dir);
    std::string error;
    std::vector<uint8_t> oldBytes(1000, 1), newBytes(2000, 2);
    ASSERT_TRUE(s.WriteAtomic("save.bin", oldBytes, error)) << error;
    for (const char* step : {"open", "write", "flush", "rename"}) {
        SCOPED_TRACE(step);
        CrashAt crash{step};
        s.SetFaultHook(Hook, &crash);
        EXPECT_FALSE(s.WriteAtomic("save.bin", newBytes, error));
        s.SetFaultHook(nullptr, nullptr);
        EXPECT_EQ(*s.Read("save.bin"), oldBytes);
    }
    ASSERT_TRUE(s.WriteAtomic("save.bin", newBytes, error));
    EXPECT_EQ(*s.Read("save.bin"), newBytes);
}

TEST(StorageTest, OnlyPlainFileNamesAreAccepted) {
    Storage s(std::filesystem::path(::testing::TempDir()) / "storage_names");
    std::string error;
    for (const char* bad : {"../escape", "/etc/passwd", "a/b", "..", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(s.WriteAtomic(bad, {1}, error));
        EXPECT_FALSE(s.Read(bad));
    }
}

}  // namespace
