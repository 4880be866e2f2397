#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/storage.h"

using namespace engine;

namespace {

struct CrashAt {
    std::string step;
};

// Gives false for the one step named in the context and true for the others. With step "flush", a
// write gets past "open" and "write" and stops at "flush".
bool Hook(const char* step, void* ctx) { return static_cast<CrashAt*>(ctx)->step != step; }

// A folder of the running test's own, removed when the test ends.
struct TestDir {
    std::filesystem::path path;
    TestDir() {
        path = std::filesystem::path(::testing::TempDir()) /
               (std::string("storage_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended without reaching the destructor leaves its folder behind, and old files
        // in it would spoil the file counts below.
        std::filesystem::remove_all(path);
    }
    ~TestDir() { std::filesystem::remove_all(path); }
};

TEST(StorageTest, AnInterruptedWriteKeepsThePreviousFile) {
    TestDir dir;
    Storage s(dir.path);
    std::string error;
    // The two versions differ in length and in content, so neither a cut file nor a blend can
    // equal either of them.
    std::vector<uint8_t> oldBytes(1000, 1), newBytes(2000, 2);
    ASSERT_TRUE(s.WriteAtomic("save.bin", oldBytes, error)) << error;
    for (const char* step : {"open", "write", "flush", "rename"}) {
        SCOPED_TRACE(step);
        CrashAt crash{step};
        s.SetFaultHook(Hook, &crash);
        EXPECT_FALSE(s.WriteAtomic("save.bin", newBytes, error));
        // The hook points at crash, which dies at the end of this pass, so it must be cleared
        // before then.
        s.SetFaultHook(nullptr, nullptr);
        EXPECT_EQ(*s.Read("save.bin"), oldBytes);
    }
    ASSERT_TRUE(s.WriteAtomic("save.bin", newBytes, error));
    EXPECT_EQ(*s.Read("save.bin"), newBytes);
    // What the interrupted writes left behind goes once the folder is ours.
    size_t before = 0, after = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) before += e.is_regular_file();
    ASSERT_TRUE(s.TryLock(error)) << error;
    s.RemoveStaleTemporaries();
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) after += e.is_regular_file();
    // Before the cleanup there is save.bin and at least one leftover; afterwards save.bin alone. A
    // lock that kept a regular file of its own in this folder would break the second count.
    EXPECT_GT(before, 1u);
    EXPECT_EQ(after, 1u);
    EXPECT_EQ(*s.Read("save.bin"), newBytes);
}

TEST(StorageTest, OnlyPlainFileNamesAreAccepted) {
    TestDir dir;
    Storage s(dir.path);
    std::string error;
    // The rule is one plain name, not just staying inside the folder: "a/b" would stay inside and
    // is still refused, and so is the empty name.
    for (const char* bad : {"../escape", "/etc/passwd", "a/b", "..", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(s.WriteAtomic(bad, {1}, error));
        EXPECT_FALSE(s.Read(bad));
    }
}

// A file that is there but cannot be read is never reported as missing, nor as read.
TEST(StorageTest, ReadsTellAMissingFileFromOneThatCannotBeRead) {
    TestDir dir;
    Storage s(dir.path);
    std::string error;
    ASSERT_TRUE(s.WriteAtomic("small", std::vector<uint8_t>(10, 7), error));
    ASSERT_TRUE(s.WriteAtomic("large", std::vector<uint8_t>(100, 7), error));
    std::filesystem::create_directories(dir.path / "folder");
    // Opening a pipe for reading normally blocks until a writer opens it, and none does here, so a
    // plain open would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
    using Status = Storage::ReadResult::Status;
    struct Case {
        std::string name;
        std::filesystem::path path;  // read by path instead, when set
        Status status;
        std::string error;
    };
    const Case cases[] = {
        {"small", {}, Status::Ok, ""},
        {"nothing", {}, Status::Missing, ""},
        {"large", {}, Status::TooLarge, "it is 100 bytes, more than the 50 bytes it can be"},
        {"folder", {}, Status::Failed, "it is a folder, not a file"},
        {"pipe", {}, Status::Failed, "it is not a regular file"},  // and does not wait for a writer
        {"", "/dev/zero", Status::Failed, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + c.path.string());
        // The limit of 50 lies between the two file sizes, 10 and 100. The device is outside the
        // folder and its path is no plain name, so it has to go through ReadPath.
        Storage::ReadResult r = c.path.empty() ? s.ReadWhole(c.name, 50) : Storage::ReadPath(c.path, 50);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
        // Only an Ok result carries bytes; the file that is too large hands over none of its 100.
        EXPECT_EQ(r.bytes.size(), c.status == Status::Ok ? 10u : 0u);
    }
}

// After the rename the new file is in place; a folder that cannot be flushed is said, not hidden.
// A folder that cannot be opened for the write is a failed write, with the old file kept.
TEST(StorageTest, AFolderThatCannotBeFlushedIsLogged) {
    TestDir dir;
    struct Case {
        const char* operation;
        int error;
        bool written;
        const char* said;  // logged when written, the write's error otherwise
    };
    const Case cases[] = {
        {"open-folder", EMFILE, false, "cannot open the data folder: Too many open files"},
        {"sync-folder", EIO, true, "x.bin was written, but the folder cannot be flushed: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Storage s(dir.path);
        std::string error;
        ASSERT_TRUE(s.WriteAtomic("x.bin", {9}, error)) << error;
        struct Inject {
            const Case* c;
            static int Hook(const char* op, const std::string&, void* ctx) {
                auto* self = static_cast<Inject*>(ctx);
                return std::string(op) == self->c->operation ? self->c->error : 0;
            }
        } inject{&c};
        s.SetErrorHook(&Inject::Hook, &inject);
        ScopedLogCapture log;
        EXPECT_EQ(s.WriteAtomic("x.bin", {1, 2, 3}, error), c.written) << error;
        if (c.written) {
            EXPECT_TRUE(log.sink().Contains(c.said));
            EXPECT_EQ(*s.Read("x.bin"), (std::vector<uint8_t>{1, 2, 3}));
        } else {
            EXPECT_EQ(error, c.said);
            EXPECT_EQ(*s.Read("x.bin"), std::vector<uint8_t>{9});
        }
    }
}

TEST(StorageTest, OneHolderOfTheFolderAtATime) {
    TestDir dir;
    std::string error;
    // Held by pointer so that this holder can be ended in the middle of the test.
    auto first = std::make_unique<Storage>(dir.path);
    Storage second(dir.path);
    ASSERT_TRUE(first->TryLock(error)) << error;
    // Both objects live in one process, so the lock must exclude by holder, not by process; a
    // classic fcntl record lock would let this call through.
    EXPECT_FALSE(second.TryLock(error));
    EXPECT_EQ(error, "another game is using this folder");
    first.reset();  // the holder ends
    EXPECT_TRUE(second.TryLock(error)) << error;
}

// Two writers of one file (two games on one folder, each saving): every read sees one whole
// version or the other, never a mix or a cut (a shared temporary file name gave exactly that).
TEST(StorageTest, TwoWritersNeverLeaveAPartialFile) {
    TestDir dir;
    std::string error;
    const std::vector<uint8_t> a(256 * 1024, 'a'), b(64 * 1024, 'b');
    {
        // The file exists before any thread starts, so the reader can count a missing file as bad
        // from its first read.
        Storage s(dir.path);
        ASSERT_TRUE(s.WriteAtomic("save.bin", a, error));
    }
    std::atomic<int> running{2};
    auto writer = [&](const std::vector<uint8_t>& bytes) {
        Storage s(dir.path);
        std::string e;
        for (int i = 0; i < 100; ++i) s.WriteAtomic("save.bin", bytes, e);
        --running;
    };
    std::thread w1(writer, std::cref(a)), w2(writer, std::cref(b));
    Storage reader(dir.path);
    // Bad reads are counted, not asserted on the spot: a return before the joins would destroy
    // running threads, which ends the program.
    int bad = 0;
    while (running > 0) {
        auto bytes = reader.Read("save.bin");
        if (!bytes || (*bytes != a && *bytes != b)) ++bad;
    }
    w1.join();
    w2.join();
    // If both writers finish before the loop is first tested, it makes no pass; this read still
    // checks the final file.
    auto last = reader.Read("save.bin");
    if (!last || (*last != a && *last != b)) ++bad;
    EXPECT_EQ(bad, 0);
}

// A save that is a link to a file elsewhere (a player keeping it in a synced folder, say) is
// written through the link: the linked file gets the new bytes, atomically, from a temporary file
// beside it, and the link stays a link. A link that names no file it could replace is refused.
TEST(StorageTest, AWriteThroughALinkReplacesTheLinkedFile) {
    TestDir dir;
    const std::filesystem::path data = dir.path / "data";
    const std::filesystem::path elsewhere = dir.path / "elsewhere";
    struct Case {
        std::string what;
        std::filesystem::path link;      // what save.bin links to, absolute or from the data folder
        std::filesystem::path linked;    // the file that must get the bytes, or empty when refused
        std::string refused;             // part of the error when refused
    };
    const std::vector<Case> cases = {
        {"relative link", "../elsewhere/real.bin", elsewhere / "real.bin", ""},
        {"absolute link", elsewhere / "real.bin", elsewhere / "real.bin", ""},
        {"link to a link", "hop.bin", elsewhere / "real.bin", ""},
        {"link to a file not made yet", elsewhere / "later.bin", elsewhere / "later.bin", ""},
        {"link to a folder", elsewhere, {}, "a link to a folder"},
        {"link in a loop", "save.bin", {}, "too many links"},
    };
    const std::vector<uint8_t> oldBytes(100, 1), newBytes(300, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(elsewhere);
        std::ofstream(elsewhere / "real.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(oldBytes.data()), static_cast<std::streamsize>(oldBytes.size()));
        std::filesystem::create_symlink(c.link, data / "save.bin");
        if (c.what == "link to a link") std::filesystem::create_symlink("../elsewhere/real.bin", data / "hop.bin");
        Storage s(data);
        std::string error;
        ASSERT_TRUE(s.TryLock(error)) << error;
        const bool written = s.WriteAtomic("save.bin", newBytes, error);
        EXPECT_TRUE(std::filesystem::is_symlink(data / "save.bin")) << "the link stays a link";
        if (c.linked.empty()) {
            EXPECT_FALSE(written);
            EXPECT_NE(error.find(c.refused), std::string::npos) << error;
        } else {
            ASSERT_TRUE(written) << error;
            EXPECT_EQ(Storage::ReadPath(c.linked).bytes, newBytes);
            EXPECT_EQ(*s.Read("save.bin"), newBytes);
        }
        if (c.linked != elsewhere / "real.bin") {
            EXPECT_EQ(Storage::ReadPath(elsewhere / "real.bin").bytes, oldBytes) << "nothing else is touched";
        }
        // No temporary file left beside either.
        for (const auto& folder : {data, elsewhere})
            for (const auto& e : std::filesystem::directory_iterator(folder))
                EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

// The lock is held on the folder itself. When that folder is moved away and a new one is made in
// its place (where a second game may then take the lock), the holder knows it and writes nothing
// into the new folder.
TEST(StorageTest, TheHolderWritesOnlyIntoTheFolderItHolds) {
    TestDir dir;
    const std::filesystem::path data = dir.path / "data";
    std::string error;
    Storage first(data);
    ASSERT_TRUE(first.TryLock(error)) << error;
    ASSERT_TRUE(first.StillOurFolder(error)) << error;
    ASSERT_TRUE(first.WriteAtomic("save.bin", {1}, error)) << error;

    std::filesystem::rename(data, dir.path / "moved");
    std::filesystem::create_directories(data);
    Storage second(data);
    ASSERT_TRUE(second.TryLock(error)) << "the new folder is nobody's: " << error;
    ASSERT_TRUE(second.WriteAtomic("save.bin", {2}, error)) << error;

    EXPECT_FALSE(first.StillOurFolder(error));
    EXPECT_NE(error.find("was moved or replaced"), std::string::npos) << error;
    EXPECT_FALSE(first.WriteAtomic("save.bin", {3}, error));
    EXPECT_NE(error.find("was moved or replaced"), std::string::npos) << error;
    EXPECT_EQ(*second.Read("save.bin"), std::vector<uint8_t>{2});
    EXPECT_EQ(Storage::ReadPath(dir.path / "moved" / "save.bin").bytes, std::vector<uint8_t>{1});

    // A folder that is gone altogether is no folder of ours either.
    std::filesystem::remove_all(data);
    EXPECT_FALSE(second.StillOurFolder(error));
    EXPECT_FALSE(second.WriteAtomic("save.bin", {4}, error));
    EXPECT_FALSE(std::filesystem::exists(data));
}

}  // namespace
