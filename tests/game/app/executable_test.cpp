#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

int RunGame(const std::string& args) {
    std::string cmd = std::string(WOMPY_EXE) + " " + args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Fixture() { return std::string(WOMPY_TEST_DATA_DIR) + "/app"; }
std::string DataDir() { return ::testing::TempDir() + "/wompy_exe_data"; }

TEST(ExecutableTest, ExitCodesSayWhatHappened) {
    EXPECT_EQ(RunGame("--headless --seconds 5 --content " + Fixture() + " --scene Empty --data-dir " + DataDir()), 0);
    EXPECT_EQ(RunGame("--no-such-flag"), 2);
    EXPECT_EQ(RunGame("--headless --seconds 1 --content " + Fixture() + " --scene Broken --data-dir " + DataDir()), 1);
    EXPECT_EQ(RunGame("--headless --seconds 1 --content " + Fixture() + " --scene Missing --data-dir " + DataDir()), 1);
    EXPECT_EQ(RunGame("--help"), 0);
}

TEST(ExecutableTest, RunsTheGamesOwnFirstSceneHeadless) {
    EXPECT_EQ(RunGame("--headless --seconds 5 --data-dir " + DataDir()), 0);
}

}  // namespace
