/*
 * Pins down how command-line arguments become the game's options, and what is said when they are
 * wrong. game::ParseOptions takes the arguments and either returns the options or returns nothing
 * and fills in an error text. The tests compare that text in full, so a change of wording there
 * needs the same change here. game::WatchesContent then decides from the parsed options whether a
 * run follows edits to its content.
 */
#include <gtest/gtest.h>

#include "game/app/options.h"

namespace {

TEST(OptionsTest, ParsesEveryFlag) {
    std::string error;
    // A repeated --screenshot adds a picture instead of replacing the last one, and each value
    // splits into a time and a file: "1.5:a.png" is a.png at 1.5 seconds.
    auto o = game::ParseOptions({"--headless", "--seconds", "2.5", "--input", "in.txt", "--record", "out.txt", "--seed",
                                 "42", "--data-dir", "d", "--content", "c", "--scene", "S", "--log", "l.txt",
                                 "--screenshot", "1.5:a.png", "--screenshot", "3:b.png", "--platform", "web",
                                 "--capture-frames", "f", "--capture-fps", "20", "--scene-shots", "s", "--no-analytics",
                                 "--analytics-endpoint", "https://collect.example:4318/v1/logs"},
                                error);
    // Has to stop the test, as the lines below read through the result.
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_DOUBLE_EQ(*o->seconds, 2.5);
    EXPECT_EQ(o->inputFile, "in.txt");
    EXPECT_EQ(o->recordFile, "out.txt");
    EXPECT_EQ(*o->seed, 42u);
    EXPECT_EQ(o->scene, "S");
    ASSERT_EQ(o->screenshots.size(), 2u);
    EXPECT_DOUBLE_EQ(o->screenshots[0].atSeconds, 1.5);
    EXPECT_EQ(o->screenshots[1].file, "b.png");
    EXPECT_EQ(o->platform, "web");
    EXPECT_EQ(o->captureFramesDir, "f");
    EXPECT_EQ(o->captureFps, 20);
    EXPECT_EQ(o->sceneShotsDir, "s");
    EXPECT_TRUE(o->noAnalytics);
    EXPECT_EQ(o->analyticsEndpoint, "https://collect.example:4318/v1/logs");
    // Analytics are on, with no endpoint of the run's own, unless told otherwise.
    auto plain = game::ParseOptions({}, error);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->noAnalytics);
    EXPECT_EQ(plain->analyticsEndpoint, "");
}

TEST(OptionsTest, BadFlagsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // "nan" and "inf" are here because the usual number parsers accept them, yet neither is a
    // length of time a run can have. The 300-letter scene name comes back as its first 60 letters
    // and "...", which keeps the message short. For --capture-fps, 7 leaves a remainder in 60,
    // while 120 and 0 can't divide it at all.
    const Case cases[] = {
        {{"--fast"}, "unknown option \"--fast\""},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--seconds", "soon"}, "--seconds needs a number of seconds, not \"soon\""},
        {{"--seconds", "-1"}, "--seconds needs a number of seconds, not \"-1\""},
        {{"--seed", "4x"}, "--seed needs a whole number, not \"4x\""},
        {{"--screenshot", "a.png"}, "--screenshot needs T:FILE, not \"a.png\""},
        {{"--platform", "toaster"}, "--platform is desktop, web or phone, not \"toaster\""},
        {{"--seconds", "nan"}, "--seconds needs a number of seconds, not \"nan\""},
        {{"--seconds", "inf"}, "--seconds needs a number of seconds, not \"inf\""},
        {{"--screenshot", "inf:a.png"}, "--screenshot needs T:FILE, not \"inf:a.png\""},
        {{"--scene", std::string(300, 'L')},
         "--scene needs a scene name of 1 to 200 characters without \"/\", not \"" + std::string(60, 'L') + "...\""},
        {{"--scene", "../secrets"}, "--scene needs a scene name of 1 to 200 characters without \"/\", not \"../secrets\""},
        {{"--capture-fps", "7"}, "--capture-fps is a frame rate that divides 60 (30, 20, 15, ...), not \"7\""},
        {{"--capture-fps", "120"}, "--capture-fps is a frame rate that divides 60 (30, 20, 15, ...), not \"120\""},
        {{"--capture-fps", "0"}, "--capture-fps is a frame rate that divides 60 (30, 20, 15, ...), not \"0\""},
        {{"--scene", ""}, "--scene needs a scene name of 1 to 200 characters without \"/\", not \"\""},
        {{"--analytics-endpoint", "file:///etc/passwd"},
         "--analytics-endpoint needs an http:// or https:// address, not \"file:///etc/passwd\""},
        {{"--analytics-endpoint", "http:///v1/logs"},
         "--analytics-endpoint needs an http:// or https:// address, not \"http:///v1/logs\""},
        {{"--analytics-endpoint", "http://a b/v1/logs"},
         "--analytics-endpoint needs an http:// or https:// address, not \"http://a b/v1/logs\""},
        {{"--analytics-endpoint"}, "--analytics-endpoint needs a value"},
    };
    for (const auto& c : cases) {
        // A new string for each case, so a message left by the one before can't pass for this one.
        std::string error;
        EXPECT_FALSE(game::ParseOptions(c.args, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace

namespace {

TEST(OptionsTest, OnlyAuthorsRunsWatchTheContentAndTakeF5) {
    struct Case {
        std::vector<std::string> args;
        bool watches;
    };
    // Watching needs --content or --authoring, and --headless or --input turns it off again.
    // --scene alone makes no difference either way.
    const Case cases[] = {
        {{}, false},  // the installed game as a player starts it
        {{"--scene", "TwoButtons1"}, false},
        {{"--content", "mine"}, true},
        {{"--authoring"}, true},
        {{"--authoring", "--scene", "TwoButtons1"}, true},
        {{"--content", "mine", "--headless"}, false},  // nobody edits while a headless run plays
        {{"--authoring", "--input", "replay.txt"}, false},  // a replay plays as it was recorded
    };
    for (const Case& c : cases) {
        std::string error;
        auto o = game::ParseOptions(c.args, error);
        ASSERT_TRUE(o) << error;
        // The arguments are printed on failure because the cases have no names.
        EXPECT_EQ(game::WatchesContent(*o), c.watches) << ::testing::PrintToString(c.args);
    }
}

// An empty value is a slip of the shell ("--data-dir $UNSET"), never "not given": taken as not given,
// --data-dir "" would play on the player's real folder and --record "" would record nothing.
TEST(OptionsTest, AnEmptyValueIsAnErrorNamingItsFlag) {
    // --scene is not in this list: its empty value is answered with the rule for scene names, as
    // the table of bad flags shows. Flags that take numbers are listed, since an empty value must
    // get this message and not the one about a malformed number.
    for (const char* flag : {"--data-dir", "--input", "--record", "--log", "--content", "--scene-shots",
                             "--capture-frames", "--seconds", "--seed", "--screenshot", "--platform", "--capture-fps"}) {
        SCOPED_TRACE(flag);
        std::string error;
        // The empty string is passed as a real argument, which differs from a flag at the end of
        // the line with nothing after it; that one gets only "needs a value".
        EXPECT_FALSE(game::ParseOptions({"--headless", flag, ""}, error));
        EXPECT_EQ(error, std::string(flag) + " needs a value, and \"\" is empty");
    }
}

}  // namespace
