#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A bounded log never grows past its bound: the file in use is set aside as ".1" (replacing the one
// before) when a line would take it past, and the newest lines are always in the file in use.
TEST(FileLogSinkTest, ABoundedLogIsSetAsideAtItsBoundAndKeepsTheNewestLines) {
    const fs::path dir = fs::path(::testing::TempDir()) / "log_sink";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "game.log";
    constexpr size_t BOUND = 200;
    {
        engine::FileLogSink sink(file.string(), BOUND);
        ASSERT_TRUE(sink.IsOpen());
        for (int i = 0; i < 40; ++i) sink.Write({engine::LogLevel::Info, "t", "line " + std::to_string(i)});
        sink.Write({engine::LogLevel::Error, "t", std::string(3 * BOUND, 'y')});
        sink.Write({engine::LogLevel::Info, "t", "the last line"});
    }
    EXPECT_LE(fs::file_size(file), BOUND);
    EXPECT_LE(fs::file_size(dir / "game.log.1"), BOUND) << "a line longer than the bound is cut to it";
    EXPECT_NE(ReadText(file).find("the last line"), std::string::npos);
    EXPECT_NE(ReadText(dir / "game.log.1").find("yyyy"), std::string::npos);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u) << "one file set aside, never more";
    fs::remove_all(dir);
}

}  // namespace
