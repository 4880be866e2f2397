/*
 * Runs the built game as a separate headless process and judges it by its exit code and the files
 * it leaves. Each test makes its own temporary folder, passes paths inside it on the command line,
 * waits for the process to end and then reads pictures or logs back. The process output goes to a
 * file, which some checks print when the run fails.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/resources.h"

namespace {

namespace fs = std::filesystem;

// Owns a folder for the length of a test. It is emptied on entry as well as removed on exit, so
// files from a run that was killed before its cleanup cannot be counted as new ones.
struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& name) : path(fs::path(::testing::TempDir()) / name) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons below
// depend on. A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A missing file reaches the decoder as zero bytes. The decoder's error text is dropped, so
// callers learn just whether there is an image.
std::optional<engine::Image> ReadPng(const fs::path& file) {
    const std::string bytes = ReadBytes(file);
    std::string error;
    return engine::DecodeImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), error);
}

/// More than a handful of colours: something was drawn, not one cleared screen.
bool IsDrawn(const engine::Image& image) {
    std::set<uint32_t> colours;
    // Looks at one pixel in 97, at 4 bytes each, and stops once 16 colours are found. For 720 x
    // 1280 that is about 9,500 samples at the most. As 97 does not divide 720, the sampled columns
    // shift from row to row, and the i + 3 bound keeps the last read inside the buffer.
    for (size_t i = 0; i + 3 < image.rgba.size() && colours.size() < 16; i += 4 * 97)
        colours.insert(uint32_t(image.rgba[i]) << 16 | uint32_t(image.rgba[i + 1]) << 8 | image.rgba[i + 2]);
    return colours.size() >= 16;
}

// Blocks until the game exits. The arguments go through a shell, which splits them at spaces, so
// the paths put into them must have none.
int RunGame(const std::string& arguments, const fs::path& log) {
    // The order of the redirections matters: stderr joins stdout after stdout has been pointed at
    // the log, so both end up there.
    const std::string cmd = std::string(WOMPY_EXE) + " --headless " + arguments + " >" + log.string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    // A process ended by a signal has no exit code; -1 keeps a crash from passing for the 0 of a
    // good run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The staging through the game itself: six new pictures of the screen's size, each of its own
// board, numbered after the ones an earlier run left, which stay as they were.
TEST(CaptureRunTest, TheStagingSavesSixPicturesAfterAnEarlierRunsAndEndsByItself) {
    TempDir dir("capture-staging");
    const fs::path captures = dir.path / "data" / "captures";
    fs::create_directories(captures);
    // The text is no valid PNG, so a picture written over one of these files would show at once in
    // the comparison below.
    for (int i = 0; i < 6; ++i) std::ofstream(captures / ("capture-000" + std::to_string(i) + ".png")) << "earlier run";

    ASSERT_EQ(RunGame("--scene _Screenshots --data-dir " + (dir.path / "data").string(), dir.path / "log"), 0)
        << ReadBytes(dir.path / "log");

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ReadBytes(captures / ("capture-000" + std::to_string(i) + ".png")), "earlier run") << i;
    // Holds whole file contents, so two pictures of the same board would collapse into one entry
    // and leave fewer than six.
    std::set<std::string> distinct;
    for (int i = 6; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "capture-%04d.png", i);
        SCOPED_TRACE(name);
        auto image = ReadPng(captures / name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 720);
        EXPECT_EQ(image->height, 1280);
        EXPECT_TRUE(IsDrawn(*image));
        distinct.insert(ReadBytes(captures / name));
    }
    EXPECT_EQ(distinct.size(), 6u);
    // Numbers 6 to 11 are the six new pictures; a file numbered 12 would mean a seventh was taken.
    EXPECT_FALSE(fs::exists(captures / "capture-0012.png"));
}

// A few seconds of the trailer as video frames: one a tenth of a second, all one size, moving.
TEST(CaptureRunTest, TheTrailerIsRecordedAsNumberedFramesAtAnEvenRate) {
    TempDir dir("capture-trailer");
    const fs::path frames = dir.path / "frames";
    // At 10 frames a second, 1.5 seconds hold 15 intervals, and the frame at time 0 makes 16
    // files, numbered 0 to 15.
    ASSERT_EQ(RunGame("--scene _Trailer1 --seed 7 --seconds 1.5 --capture-fps 10 --capture-frames " + frames.string() +
                          " --data-dir " + (dir.path / "data").string(),
                      dir.path / "log"),
              0)
        << ReadBytes(dir.path / "log");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(frames)) files.push_back(entry.path());
    // Directory iteration has no promised order. The numbers are zero-padded, so sorting by name
    // is sorting by time.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 16u) << "frames at 0, 0.1, ... 1.5 s";
    EXPECT_EQ(files.front().filename(), "frame-000000.png");
    EXPECT_EQ(files.back().filename(), "frame-000015.png");
    auto first = ReadPng(files.front());
    auto last = ReadPng(files.back());
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->width, last->width);
    EXPECT_EQ(first->height, last->height);
    EXPECT_NE(ReadBytes(files.front()), ReadBytes(files.back())) << "the maker's label fades in";
}

// Under one seed the trailer's show runs the same way twice.
TEST(CaptureRunTest, TheTrailerIsTheSameUnderOneSeed) {
    TempDir dir("capture-trailer-seed");
    std::vector<std::string> logs;
    for (int run = 0; run < 2; ++run) {
        // A data folder for each run, so nothing the first run saved can change the second.
        const fs::path data = dir.path / ("data" + std::to_string(run));
        const fs::path log = dir.path / ("log" + std::to_string(run));
        ASSERT_EQ(RunGame("--scene _Trailer1 --seed 7 --seconds 40 --data-dir " + data.string() + " --log " + log.string(),
                          dir.path / "out"),
                  0);
        std::string text = ReadBytes(log);
        // The data folder's name is in the log; the rest must match.
        for (size_t at; (at = text.find(data.string())) != std::string::npos;) text.replace(at, data.string().size(), "DATA");
        logs.push_back(text);
    }
    // Proves that the show got as far as this action; two logs that broke off early could
    // otherwise be equal and pass.
    EXPECT_NE(logs[0].find("Trailer action LightsOff"), std::string::npos) << logs[0];
    EXPECT_EQ(logs[0], logs[1]);
}

}  // namespace
