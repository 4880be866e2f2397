// Linked into every test executable: each run of one gets a temporary folder of
// its own under the build tree's test folder (or the machine's), points
// TEST_TMPDIR and TMPDIR at it, and removes it with everything in it when the
// run ends. Tests may then make what they like under ::testing::TempDir() and
// leave nothing behind, however they end their own cleanup.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

class TempFolderPerRun : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        const char* base = std::getenv("TEST_TMPDIR");
        std::error_code ec;
        fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path(ec);
        folder = root / ("run-" + std::to_string(::getpid()));
        fs::remove_all(folder, ec);
        if (!fs::create_directories(folder, ec)) {
            folder.clear();
            return;
        }
        ::setenv("TEST_TMPDIR", folder.c_str(), 1);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (folder.empty()) return;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
};

// Runs before main: gtest's own main then sees the listener in place.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempFolderPerRun);
    return true;
}();

}  // namespace
