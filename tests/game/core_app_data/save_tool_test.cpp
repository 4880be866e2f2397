/*
 * Drives the save tool as a separate process and judges it from outside: by its exit status, its
 * printed text and the files it leaves. Each SaveTool test works in a temporary folder, runs the
 * tool through the shell with Tool() and gets the captured output back in a ToolRun. One round
 * trip also loads the files with game::LoadBytes, to hold the tool's result against the game's own
 * loader. The SaveJson tests start no process: they call the conversion between AppData and JSON
 * directly.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "game/core/app_data.h"
#include "tools/save_tool/save_json.h"

namespace {

std::string DataPath(const std::string& name) { return std::string(WOMPY_TEST_DATA_DIR) + "/nrbf/" + name; }

// A file that cannot be opened reads as an empty string, with no error, so check the tool's status
// as well before relying on a comparison with this text.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Each char becomes the byte with the same bits: a char of -1 turns into 255.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::string text = ReadText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The temporary stream is closed at the end of the statement, so the whole text is on disk before
// a tool started next reads it. An older file of that name is replaced, which lets loops reuse
// record.json.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The result of one run: status is the tool's exit code, or -1 when it did not exit by itself, for
// instance when a signal killed it.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class SaveTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // Test name and process id together keep apart tests that run at the same time, as in
        // save_tool_WrongUsageExitsWithTwo_4711.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("save_tool_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    // Runs after a failed ASSERT too, so a failing test leaves no folder behind.
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // Runs the tool with `args`; `shellPrefix` goes before it in the same shell (limits, traps).
    ToolRun Tool(const std::string& args, const std::string& shellPrefix = "") {
        // With exec the tool takes the shell's place, so the status is the tool's own, and limits
        // or ignored signals set by shellPrefix stay in force for it. Such a file-size limit
        // covers the redirected out and err files too. Paths inside args must be quoted by the
        // caller, and none may contain a single quote.
        std::string command = shellPrefix + "exec '" + WOMPY_SAVE_TOOL + "' " + args + " >'" + Path("out") +
                              "' 2>'" + Path("err") + "'";
        int raw = std::system(command.c_str());
        // Both texts are copied out here because the next run overwrites out and err. A system()
        // that fails returns -1, which WIFEXITED does not take for a normal exit, so that ends as
        // status -1 too.
        return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(Path("out")), ReadText(Path("err"))};
    }

    std::filesystem::path dir;
};

// Each name stands for a pair in the test data: name.bin, the save, and name.json, the text its
// dump must give.
const char* const REFERENCE_FILES[] = {"fresh", "progress", "null_lists", "older_version"};

// The runtime's reader printed these JSON files from the same .bin files;
// our dump must print exactly the same text.
TEST_F(SaveTool, DumpPrintsWhatTheRuntimeReads) {
    for (const char* name : REFERENCE_FILES) {
        ToolRun run = Tool("dump '" + DataPath(std::string(name) + ".bin") + "'");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, ReadText(DataPath(std::string(name) + ".json"))) << name;
    }
}

// The round trip is bin to JSON to bin. It is judged by the loaded records and by a second dump,
// not by the bytes, so the made file may be laid out differently from the original as long as it
// holds the same data.
TEST_F(SaveTool, DumpThenMakeGivesTheSameRecord) {
    for (const char* name : REFERENCE_FILES) {
        std::string original = DataPath(std::string(name) + ".bin");
        ToolRun dump = Tool("dump '" + original + "'");
        ASSERT_EQ(dump.status, 0) << dump.err;
        WriteText(Path("record.json"), dump.out);
        ToolRun make = Tool("make '" + Path("record.json") + "' '" + Path("made.bin") + "'");
        ASSERT_EQ(make.status, 0) << make.err;
        auto before = game::LoadBytes(ReadBytes(original));
        auto after = game::LoadBytes(ReadBytes(Path("made.bin")));
        // Value() is read on the next line, so both loads must have succeeded first; ASSERT stops
        // the test here otherwise.
        ASSERT_TRUE(before.Ok() && after.Ok()) << name;
        EXPECT_TRUE(before.Value() == after.Value()) << name;
        EXPECT_EQ(Tool("dump '" + Path("made.bin") + "'").out, dump.out) << name;
    }
}

// What we write, dumped and made again, is the same file to the byte.
TEST_F(SaveTool, DumpThenMakeOfOurOwnFileGivesTheSameBytes) {
    ToolRun dump = Tool("dump '" + DataPath("ours_progress.bin") + "'");
    ASSERT_EQ(dump.status, 0) << dump.err;
    WriteText(Path("record.json"), dump.out);
    ToolRun make = Tool("make '" + Path("record.json") + "' '" + Path("made.bin") + "'");
    ASSERT_EQ(make.status, 0) << make.err;
    EXPECT_EQ(ReadBytes(Path("made.bin")), ReadBytes(DataPath("ours_progress.bin")));
}

// A failed make leaves the file it was to replace as it was (here the write runs into a
// file-size limit, as it would into a full disk), and leaves nothing half written beside it.
TEST_F(SaveTool, AFailedMakeKeepsTheOldFile) {
    // The old content need not be a save, just something easy to recognise. The test itself writes
    // it, outside the limit that applies to the tool's shell.
    std::string old(300, 'o');
    WriteText(Path("target.bin"), old);
    ToolRun dump = Tool("dump '" + DataPath("progress.bin") + "'");
    ASSERT_EQ(dump.status, 0) << dump.err;
    WriteText(Path("record.json"), dump.out);
    // Files of at most 512 bytes; the made save is larger.
    ToolRun make = Tool("make '" + Path("record.json") + "' '" + Path("target.bin") + "'",
                        "trap '' XFSZ; ulimit -f 1; ");
    // Going over the limit normally kills a process with SIGXFSZ, which would show as -1 here. The
    // prefix ignores that signal, and exec passes this on, so the write returns an error and the
    // tool lives to report it with status 1.
    EXPECT_EQ(make.status, 1);
    EXPECT_NE(make.err.find("cannot write the file"), std::string::npos) << make.err;
    EXPECT_EQ(ReadText(Path("target.bin")), old);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// What `make` writes, the game must load: a record whose file would be longer than a save can be,
// or whose load would take more memory than a save may (one long name shared by many levels is
// one string in the file, a copy in every level), is refused before anything is touched: the old
// save stays as it was and a missing folder is not made.
TEST_F(SaveTool, MakeRefusesWhatTheGameWouldRefuse) {
    // Builds a record with count levels that share one name and leaves out all other keys.
    auto levelsNamed = [](const std::string& name, int count) {
        tools::Json json = tools::Json::object();
        json["playedLevels"] = tools::Json::array();
        for (int i = 0; i < count; ++i) json["playedLevels"].push_back({{"name", name}});
        return json.dump();
    };
    struct Case {
        std::string what;
        std::string json;
        std::string error;
    };
    // The first name alone is 16777216 bytes, so with anything around it the file is over the
    // limit. The second is 4194304 bytes, well within a file when stored once, but 17 copies come
    // to 71303168 bytes on loading.
    const std::vector<Case> cases = {
        {"a file longer than a save can be", levelsNamed(std::string(game::MAX_SAVE_BYTES, 'n'), 1),
         "bytes, more than the 16777216 bytes a save can be"},
        {"more than a save may take to load", levelsNamed(std::string(4 << 20, 'n'), 17),
         "not made: the game could not load it: "},
    };
    const std::string old = ReadText(DataPath("progress.bin"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(Path("record.json"), c.json);
        // Written again for each case, so that one case going wrong cannot spoil the next.
        WriteText(Path("target.bin"), old);
        ToolRun run = Tool("make '" + Path("record.json") + "' '" + Path("target.bin") + "'");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(ReadText(Path("target.bin")), old);
        // The same record, now aimed at a folder that does not exist: the refusal must come before
        // the tool creates it. The first run's texts are already held in run.
        ToolRun elsewhere = Tool("make '" + Path("record.json") + "' '" + Path("no_folder/target.bin") + "'");
        EXPECT_EQ(elsewhere.status, 1);
        EXPECT_FALSE(std::filesystem::exists(Path("no_folder")));
        // Looks at the test's folder itself, not below it; no_folder was just checked to be
        // absent.
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// Only regular files of a save's size are read: a folder, a device that never ends, or a huge file
// is refused at once, without reading it.
TEST_F(SaveTool, ReadsOnlyFilesThatCanBeSaves) {
    std::filesystem::create_directories(Path("folder"));
    {
        // Seeking past the end and writing one byte gives a file of 16777216 + 1 + 1 = 16777218
        // bytes without writing out the content. The block closes the stream, so the size is final
        // before the tool looks.
        std::ofstream big(Path("big.bin"), std::ios::binary);
        big.seekp(static_cast<std::streamoff>(game::MAX_SAVE_BYTES) + 1);
        big.put('x');
    }
    struct Case {
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {Path("folder"), "cannot read the file: it is a folder, not a file"},
        {"/dev/zero", "cannot read the file: it is not a regular file"},
        {Path("big.bin"), "not a save file: it is 16777218 bytes, more than the 16777216 bytes it can be"},
        {Path("nothing_here.bin"), "cannot read the file: there is no such file"},
    };
    for (const auto& c : cases) {
        // Both commands that read a save must refuse alike.
        for (const char* command : {"check", "dump"}) {
            SCOPED_TRACE(c.file + " " + command);
            ToolRun run = Tool(std::string(command) + " '" + c.file + "'");
            EXPECT_EQ(run.status, 1);
            // The whole error text is compared, so a second message or a missing path prefix fails
            // as well.
            EXPECT_EQ(run.err, c.file + ": " + c.error + "\n");
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST_F(SaveTool, CheckAcceptsGoodFilesAndSaysWhyOthersFail) {
    ToolRun good = Tool("check '" + DataPath("progress.bin") + "'");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "ok\n");

    WriteText(Path("garbage.bin"), "this is not a save file at all");
    ToolRun garbage = Tool("check '" + Path("garbage.bin") + "'");
    EXPECT_EQ(garbage.status, 1);
    EXPECT_NE(garbage.err.find("not a binary-formatter stream"), std::string::npos) << garbage.err;

    // Taking off the last ten bytes leaves the beginning valid, so the reader gets into the stream
    // before it fails and has to say at which byte.
    std::string cut = ReadText(DataPath("progress.bin"));
    WriteText(Path("cut.bin"), cut.substr(0, cut.size() - 10));
    ToolRun truncated = Tool("check '" + Path("cut.bin") + "'");
    EXPECT_EQ(truncated.status, 1);
    EXPECT_NE(truncated.err.find("at byte "), std::string::npos) << truncated.err;

    ToolRun wrong = Tool("check '" + DataPath("wrong_root.bin") + "'");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("not AppData"), std::string::npos) << wrong.err;

    ToolRun missing = Tool("check '" + Path("nothing_here.bin") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

// One run must report all six mistakes, not stop at the first. Paths count list entries from 0:
// "Christmas" at index 0 is accepted, while "Easter" at index 1 is named as /specialDialogsSeen/1.
// The messages are searched for one by one, so their order is free.
TEST_F(SaveTool, MakeNamesTheJsonPathOfEachError) {
    WriteText(Path("bad.json"), R"({
      "isDemoMode": 1,
      "playedLevels": [{"name": "A", "attemptNumber": 1.5, "nmae": "x"}],
      "specialDialogsSeen": ["Christmas", "Easter"],
      "sessionType": "Firts",
      "colour": "blue"
    })");
    ToolRun run = Tool("make '" + Path("bad.json") + "' '" + Path("out.bin") + "'");
    EXPECT_EQ(run.status, 1);
    for (const char* expected :
         {"/isDemoMode: expected true or false", "/playedLevels/0/attemptNumber: expected a 32-bit integer",
          "/playedLevels/0/nmae: unknown key",
          "/specialDialogsSeen/1: \"Easter\" is not a SpecialDialogType name",
          "/sessionType: \"Firts\" is not a SessionType name", "/colour: unknown key"}) {
        EXPECT_NE(run.err.find(expected), std::string::npos) << expected << "\n" << run.err;
    }
    // With any error in the record, no output file may appear.
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));

    // Text that does not parse has no path to name, so the message is a different one.
    WriteText(Path("broken.json"), "{\"isDemoMode\": tru");
    ToolRun broken = Tool("make '" + Path("broken.json") + "' '" + Path("out.bin") + "'");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("not JSON"), std::string::npos) << broken.err;
}

TEST_F(SaveTool, WrongUsageExitsWithTwo) {
    // In turn: no command, a missing file, one file too many, a missing output and an unknown
    // command. Status 2 keeps these apart from a file or record that is refused, which gives 1.
    for (const char* args : {"", "dump", "check a b", "make only-one", "frobnicate x"}) {
        ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << args;
    }
}

// Numbers stand in for enumeration values that have no name, so such a file
// survives dump and make.
TEST(SaveJson, UnnamedEnumerationValuesTravelAsNumbers) {
    game::AppData data;
    data.sessionType = static_cast<game::SessionType>(9);
    // The list mixes a named value with an unnamed one, so names and numbers must be able to stand
    // side by side in one JSON array.
    data.specialDialogsSeen = std::vector<game::SpecialDialogType>{game::SpecialDialogType::NewYear,
                                                                   static_cast<game::SpecialDialogType>(0)};
    tools::Json json = tools::AppDataToJson(data);
    EXPECT_EQ(json["sessionType"], 9);
    EXPECT_EQ(json["specialDialogsSeen"], tools::Json::parse(R"(["NewYear", 0])"));
    std::vector<std::string> errors;
    game::AppData back = tools::AppDataFromJson(json, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(back == data);
}

TEST(SaveJson, LeftOutKeysKeepANewRecordsDefaults) {
    std::vector<std::string> errors;
    game::AppData data = tools::AppDataFromJson(tools::Json::parse(R"({"currentLevel": "X"})"), errors);
    EXPECT_TRUE(errors.empty());
    // Expected values come from a fresh AppData, not from literals, so the test stays right when a
    // default changes.
    game::AppData expected;
    expected.currentLevel = "X";
    EXPECT_TRUE(data == expected);

    // The vector is still empty from the first call, so the exact comparison holds whether the
    // call appends to it or replaces it.
    tools::AppDataFromJson(tools::Json::parse("[1, 2]"), errors);
    EXPECT_EQ(errors, std::vector<std::string>{"/: expected an object"});
}

}  // namespace
