/*
 * Runs a BackgroundWriter over a real folder while the test decides when its disk work may go on.
 * Storage calls a hook at named steps of a write, and the gate's hook blocks the writing thread
 * there, so more writes can be queued behind a held one. The order matters: wait until the first
 * write is held before queuing more, and open the gate before flushing, or the flush would never
 * return.
 */
#include "engine/core/background_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"

using namespace engine;

namespace {

// Named after the running test, so it can only be made inside one. Declared first in each test, it
// is destroyed last, once the writer is done with the folder.
struct TestDir {
    std::filesystem::path path;
    TestDir() {
        path = std::filesystem::path(::testing::TempDir()) /
               (std::string("writer_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a crashed run left behind; an old save.bin would be taken for a new write.
        std::filesystem::remove_all(path);
    }
    ~TestDir() { std::filesystem::remove_all(path); }
};

// Holds every write at its flush until let go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;

    // Storage takes a plain function and a context pointer, hence the static method. Returning
    // true lets the step go ahead.
    static bool Hook(const char* step, void* context) {
        auto* self = static_cast<Gate*>(context);
        std::unique_lock lock(self->mutex);
        if (std::string(step) == "flush") {
            ++self->waiting;
            self->changed.notify_all();
            // Waiting releases the mutex, so the test thread can still get in to see the count and
            // open the gate. Once open it stays open, and later writes pass straight through.
            self->changed.wait(lock, [self] { return self->open; });
            --self->waiting;
        }
        return true;
    }
    // Returns when the first write is already under way, so what is queued next can no longer
    // replace it.
    void WaitUntilHeld() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return waiting > 0; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

std::vector<uint8_t> Bytes(uint8_t tag) { return std::vector<uint8_t>(4096, tag); }

// Writes asked for while the disk is busy: the newest lands last, the ones that waited behind it
// meanwhile are dropped, other files keep their turn, and asking never waits.
TEST(BackgroundWriterTest, TheNewestBytesLandLastAndWaitingOnesAreReplaced) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, uint8_t>> whileHeld;  // asked for while the first write is held
        std::vector<std::pair<std::string, uint8_t>> expected;   // what each file holds at the end
        // For the crowd of saves, tag 1 is held and 2 to 4 give way to 5, which makes two writes.
        uint64_t writes;                                          // writes done, the held one included
    };
    const std::vector<Case> cases = {
        {"one more", {{"save.bin", 2}}, {{"save.bin", 2}}, 2},
        {"a crowd of saves", {{"save.bin", 2}, {"save.bin", 3}, {"save.bin", 4}, {"save.bin", 5}}, {{"save.bin", 5}}, 2},
        {"another file between",
         {{"save.bin", 2}, {"other.bin", 7}, {"save.bin", 3}},
         {{"save.bin", 3}, {"other.bin", 7}},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        Storage storage(dir.path);
        Gate gate;
        storage.SetFaultHook(&Gate::Hook, &gate);
        BackgroundWriter writer(storage, "test");
        writer.Write("save.bin", Bytes(1));
        gate.WaitUntilHeld();
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [file, tag] : c.whileHeld) writer.Write(file, Bytes(tag));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "asking does not wait";
        // A missing file reads as a single 0 here, while the held write would show its tag, 1.
        EXPECT_EQ(*storage.Read("save.bin").value_or(std::vector<uint8_t>{0}).data(), 0) << "the held write is not in";
        gate.Open();
        writer.Flush();
        for (const auto& [file, tag] : c.expected) EXPECT_EQ(storage.Read(file), Bytes(tag)) << file;
        EXPECT_EQ(writer.writtenCount(), c.writes);
        EXPECT_EQ(writer.failedCount(), 0u);
    }
}

// Ending the writer (the game quitting) waits for what is being written and what waits its turn.
TEST(BackgroundWriterTest, EndingWaitsForTheLastWrite) {
    TestDir dir;
    Storage storage(dir.path);
    Gate gate;
    storage.SetFaultHook(&Gate::Hook, &gate);
    std::thread later;
    {
        // The writer is destroyed at the end of this block with the gate still closed, so its
        // destructor has to do the waiting.
        BackgroundWriter writer(storage, "test");
        writer.Write("save.bin", Bytes(1));
        gate.WaitUntilHeld();
        writer.Write("save.bin", Bytes(2));
        // The gate has to be opened from another thread, as this one is blocked in the destructor.
        // The delay gives the destructor time to start waiting first.
        later = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.Open();
        });
    }
    later.join();
    EXPECT_EQ(storage.Read("save.bin"), Bytes(2));
}

TEST(BackgroundWriterTest, AFailedWriteIsLoggedAndCounted) {
    TestDir dir;
    Storage storage(dir.path);
    // Returning false stops the write just before its rename.
    storage.SetFaultHook([](const char* step, void*) { return std::string(step) != "rename"; }, nullptr);
    ScopedLogCapture log;
    BackgroundWriter writer(storage, "test");
    writer.Write("save.bin", Bytes(1));
    writer.Flush();
    EXPECT_EQ(writer.failedCount(), 1u);
    EXPECT_TRUE(log.sink().Contains("Could not save save.bin: interrupted before rename"));
    // Nothing appears under the final name when the write stops before the rename.
    EXPECT_FALSE(storage.Read("save.bin"));
}

}  // namespace
