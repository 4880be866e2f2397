#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

int RunGame(const std::string& args) {
    std::string cmd = std::string(WOMPY_EXE) + " " + args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code itself. A process ended by a signal gives
    // -1, so a crash never passes for one of the expected codes.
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
    // Flags that would abort or never end.
    EXPECT_EQ(RunGame("--headless --content " + Fixture() + " --scene " + std::string(300, 'L') + " --data-dir " + DataDir()), 2);
    // Every comparison with NaN is false, so a time limit of NaN would never count as reached.
    EXPECT_EQ(RunGame("--headless --seconds nan --content " + Fixture() + " --scene Empty --data-dir " + DataDir()), 2);
}

// Names neither content nor scene, so the game's own defaults are what is tested.
TEST(ExecutableTest, RunsTheGamesOwnFirstSceneHeadless) {
    EXPECT_EQ(RunGame("--headless --seconds 5 --data-dir " + DataDir()), 0);
}

namespace fs = std::filesystem;

// Empty flag values and a recording that cannot be written are errors. The game's own data folder
// is pointed into the test's folder, so a run that took "" for "not given" would show there
// instead of writing the machine's real save.
TEST(ExecutableTest, EmptyValuesAndARecordingThatWasNotWrittenAreErrors) {
    const fs::path home = fs::path(::testing::TempDir()) / "wompy_exe_home";
    fs::remove_all(home);
    const std::string env = "HOME=" + home.string() + " XDG_DATA_HOME=" + (home / "data").string() + " ";
    const std::string run = "--headless --seconds 0.5 --content " + Fixture() + " --scene Empty ";
    struct Case {
        const char* what;
        std::string args;
        int code;
    };
    const std::vector<Case> cases = {
        {"an empty data folder", run + "--data-dir ''", 2},
        {"an empty replay", run + "--data-dir " + DataDir() + " --input ''", 2},
        {"an empty recording", run + "--data-dir " + DataDir() + " --record ''", 2},
        {"an empty log", run + "--data-dir " + DataDir() + " --log ''", 2},
        {"an empty content folder", "--headless --seconds 0.5 --scene Empty --data-dir " + DataDir() + " --content ''", 2},
        // A full disk takes the bytes into its cache and fails them later: only the close tells.
        {"a recording to a full disk", run + "--data-dir " + DataDir() + " --record /dev/full", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cmd = env + WOMPY_EXE + " " + c.args + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.code);
        EXPECT_FALSE(fs::exists(home / "data" / "wompy")) << "the player's own data folder was used";
        fs::remove_all(home);
    }
}


// A replay is read only when it is a file of a replay's size and every line inside its bounds; the
// run stops at once with exit 2 and the reason. Under a time limit: today's faults here are hangs.
TEST(ExecutableTest, ReplaysPastWhatARunCanHaveAreRefusedAtOnce) {
    const fs::path dir = fs::path(::testing::TempDir()) / "wompy_exe_replays";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::ofstream(dir / "far.replay") << "wompy-replay 1\nstep 0.0166666667\n100000000 key-down A\n";
    std::ofstream(dir / "last.replay") << "wompy-replay 1\nstep 0.0166666667\n18446744073709551615 key-down A\n";
    std::ofstream(dir / "hands.replay") << "wompy-replay 1\nstep 0.0166666667\n1 touch-down 20000 5 5\n";
    struct Case {
        const char* what;
        fs::path file;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"a device", "/dev/zero", "it is not a regular file"},
        {"a pipe with no writer", dir / "pipe", "it is not a regular file"},
        {"a folder", dir / "folder", "it is a folder, not a file"},
        {"an event hours away", dir / "far.replay", "line 3: frame 100000000 is past the last frame"},
        {"the last frame there is", dir / "last.replay", "line 3: frame 18446744073709551615 is past the last frame"},
        {"a finger no hand has", dir / "hands.replay", "line 3: finger 20000 is not one a device reports"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path err = dir / "stderr.txt";
        const std::string cmd = "timeout 20 " + std::string(WOMPY_EXE) + " --headless --content " + Fixture() +
                                " --scene Empty --data-dir " + DataDir() + " --input " + c.file.string() +
                                " >/dev/null 2>" + err.string();
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
        std::ifstream in(err);
        std::stringstream printed;
        printed << in.rdbuf();
        EXPECT_NE(printed.str().find(c.printed), std::string::npos) << printed.str();
    }
    fs::remove_all(dir);
}

// A copy of a fixture game (each scene leaves for the next at once) that a case may break.
struct BrokenGame {
    fs::path dir = fs::path(::testing::TempDir()) / "wompy_exe_broken";
    BrokenGame() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy(std::string(WOMPY_TEST_DATA_DIR) + "/web", dir / "content", fs::copy_options::recursive);
    }
    ~BrokenGame() { fs::remove_all(dir); }
    /// The game's own font, which the fixture game draws no text with otherwise.
    void CopyFonts() { fs::copy(std::string(WOMPY_CONTENT_DIR) + "/fonts", dir / "content/fonts", fs::copy_options::recursive); }
    void Write(const std::string& name, const std::string& text) {
        fs::create_directories((dir / "content" / name).parent_path());
        std::ofstream(dir / "content" / name) << text;
    }
    /// Exit code and what the game printed on stderr.
    std::pair<int, std::string> Run() {
        const fs::path err = dir / "stderr.txt";
        std::string cmd = std::string(WOMPY_EXE) + " --headless --seconds 0.5 --content " + (dir / "content").string() +
                          " --data-dir " + (dir / "data").string() + " >/dev/null 2>" + err.string();
        int status = std::system(cmd.c_str());
        std::ifstream in(err);
        std::stringstream text;
        text << in.rdbuf();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }
};

TEST(ExecutableTest, AContentErrorPrintsWhereAndExitsOne) {
    struct Case {
        const char* what;
        std::function<void(BrokenGame&)> breakIt;
        std::string printed;  // a line of stderr begins with this
    };
    const std::vector<Case> cases = {
        {"sound content", [](BrokenGame&) {}, ""},
        {"a broken script", [](BrokenGame& g) { g.Write("LevelConfigs/LevelB.json", "{\"SceneName\": \"LevelB\",\n ["); },
         "LevelConfigs/LevelB.json: /: invalid JSON"},
        {"a broken scene order", [](BrokenGame& g) { g.Write("scene-flows.json", R"({"SceneFlows": [{"Scene": 5}]})"); },
         "scene-flows.json: /SceneFlows/0/Scene: expected a string"},
        {"a scene of the order without a script",
         [](BrokenGame& g) { fs::remove(g.dir / "content/LevelConfigs/LevelD.json"); },
         "scene-flows.json: /SceneFlows/4/Scene: scene \"LevelD\" has 0 level scripts"},
        {"a bad face image",
         [](BrokenGame& g) {
             fs::create_directories(g.dir / "content/faces");
             fs::copy_file(std::string(WOMPY_CONTENT_DIR) + "/faces/face,16x16,0,Dead.png", g.dir / "content/faces/face,Cool.png");
         },
         "faces/face,Cool.png: /: image name"},
        // The checker names these; the game played every scene with no text, or a dark face, and exited 0.
        {"a missing font",
         [](BrokenGame& g) {
             g.CopyFonts();
             fs::remove(g.dir / "content/fonts/pixel_font.json");
         },
         "fonts/pixel_font.json: "},
        {"a broken font atlas",
         [](BrokenGame& g) {
             g.CopyFonts();
             g.Write("fonts/pixel_font.png", "\x89PNG\r\n\x1a\n but then nothing");
         },
         "fonts/pixel_font.png: /: the atlas image of fonts/pixel_font.json does not load"},
        {"a face the scripts show that has no image",
         [](BrokenGame& g) {
             g.Write("LevelConfigs/LevelA.json", R"({"SceneName": "LevelA", "Phases": [{"Id": 11, "TriggeredBy": "OpenScene",
                 "Action": "GoToNextScene", "ScreenChangeCollections": [{"CollectionType": "Sequence",
                 "ScreenChanges": [{"FaceType": "Happy", "Text": "Hello."}]}]}]})");
         },
         "LevelConfigs/LevelA.json: /Phases/0/ScreenChangeCollections/0/ScreenChanges/0/FaceType: no face image named \"Happy\""},
        // Met only when the run gets there: LevelC is the third scene the title leads to.
        {"a later scene that does not build", [](BrokenGame& g) { g.Write("scenes/LevelC.json", "{ \"Objects\": 3 }"); },
         "scenes/LevelC.json: /Objects: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrokenGame game;
        c.breakIt(game);
        auto [code, printed] = game.Run();
        EXPECT_EQ(code, c.printed.empty() ? 0 : 1) << printed;
        if (!c.printed.empty()) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
    }
}

}  // namespace
