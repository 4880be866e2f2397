#include "game/core/app_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "engine/nrbf/dotnet.h"
#include "engine/nrbf/reader.h"
#include "engine/nrbf/writer.h"
#include "game/core/app_data_reader.h"
#include "tests/engine/nrbf/stream_bytes.h"
#include "tests/game/core_app_data/fixture_records.h"

namespace {

using namespace app_data_test;
namespace nrbf = engine::nrbf;
using game::AppData;
using game::AppDataLevel;

std::string DataPath(const std::string& name) { return std::string(WOMPY_TEST_DATA_DIR) + "/nrbf/" + name; }

std::vector<std::uint8_t> ReadData(const std::string& name) {
    std::ifstream file(DataPath(name), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Field by field, so that a failure names the field.
void ExpectSameRecord(const AppData& actual, const AppData& expected) {
    EXPECT_EQ(actual.currentLevel, expected.currentLevel);
    EXPECT_EQ(actual.isDemoMode, expected.isDemoMode);
    ASSERT_EQ(actual.playedLevels.size(), expected.playedLevels.size());
    for (std::size_t i = 0; i < actual.playedLevels.size(); ++i) {
        const AppDataLevel& a = actual.playedLevels[i];
        const AppDataLevel& e = expected.playedLevels[i];
        SCOPED_TRACE("playedLevels[" + std::to_string(i) + "]");
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.attemptNumber, e.attemptNumber);
        EXPECT_EQ(a.firstStartedAtString, e.firstStartedAtString);
        EXPECT_EQ(a.startedAtString, e.startedAtString);
        EXPECT_EQ(a.finishedAtString, e.finishedAtString);
        EXPECT_EQ(a.actions, e.actions);
        EXPECT_EQ(a.durationSeconds, e.durationSeconds);
    }
    EXPECT_EQ(actual.unlockedSecretLevels, expected.unlockedSecretLevels);
    EXPECT_EQ(actual.unlockedSecretLevel, expected.unlockedSecretLevel);
    EXPECT_EQ(actual.humanShowedWompySympathy, expected.humanShowedWompySympathy);
    EXPECT_EQ(actual.humanForgaveWompy, expected.humanForgaveWompy);
    EXPECT_EQ(actual.hasCompletedGame, expected.hasCompletedGame);
    EXPECT_EQ(actual.hasCompletedDemo, expected.hasCompletedDemo);
    EXPECT_EQ(actual.hasShownMakeYourMindUp, expected.hasShownMakeYourMindUp);
    EXPECT_EQ(actual.specialDialogsSeen, expected.specialDialogsSeen);
    EXPECT_EQ(actual.isMusicEnabled, expected.isMusicEnabled);
    EXPECT_EQ(actual.isSoundEnabled, expected.isSoundEnabled);
    EXPECT_EQ(actual.createdAtString, expected.createdAtString);
    EXPECT_EQ(actual.updatedAtString, expected.updatedAtString);
    EXPECT_EQ(actual.latestVersionOpened, expected.latestVersionOpened);
    EXPECT_EQ(actual.sessionType, expected.sessionType);
    EXPECT_TRUE(actual == expected);
}

struct ReferenceFile {
    const char* file;
    AppData (*record)();
};

const ReferenceFile REFERENCE_FILES[] = {
    {"fresh.bin", Fresh},
    {"progress.bin", Progress},
    {"older_version.bin", Older},
};

TEST(LoadBytes, ReadsTheRuntimesFiles) {
    for (const ReferenceFile& reference : REFERENCE_FILES) {
        SCOPED_TRACE(reference.file);
        auto loaded = game::LoadBytes(ReadData(reference.file));
        ASSERT_TRUE(loaded.Ok()) << loaded.Error().message;
        ExpectSameRecord(loaded.Value(), reference.record());
    }
}

// Our bytes for the progress record are committed and were read back by the
// runtime's formatter when they were made: any change in what we write shows
// here first.
TEST(SaveBytes, MatchesTheCommittedFile) {
    std::vector<std::uint8_t> bytes = game::SaveBytes(Progress());
    const char* flag = std::getenv("WOMPY_UPDATE_GOLDEN");
    if (flag != nullptr && std::string_view(flag) == "1") {
        std::ofstream(DataPath("ours_progress.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(bytes, ReadData("ours_progress.bin"));
    // Rewriting what we read from our file gives the same bytes.
    auto loaded = game::LoadBytes(ReadData("ours_progress.bin"));
    ASSERT_TRUE(loaded.Ok()) << loaded.Error().message;
    EXPECT_EQ(game::SaveBytes(loaded.Value()), bytes);
}

// The runtime's own files of the record, read and saved again unchanged, come back byte for byte
// through either reader: each list at its item slots and change count, each string shared where
// it was, and the ids the runtime gives. Read into a record that held another file first, too.
TEST(SaveBytes, RewritesTheRuntimesFilesByteForByte) {
    for (const char* name : {"fresh.bin", "progress.bin", "null_lists.bin", "shapes.bin", "levels_10.bin",
                             "levels_60.bin", "levels_500.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> theirs = ReadData(name);
        auto quick = game::LoadBytes(theirs);
        ASSERT_TRUE(quick.Ok()) << quick.Error().message;
        std::vector<std::uint8_t> ours = game::SaveBytes(quick.Value(), REFERENCE_LIBRARY);
        EXPECT_TRUE(ours == theirs) << nrbf_test::FirstDifference(ours, theirs);

        auto graph = nrbf::Read(theirs);
        ASSERT_TRUE(graph.Ok()) << graph.Error().message;
        auto general = game::FromGraph(graph.Value());
        ASSERT_TRUE(general.Ok()) << general.Error().message;
        ours = game::SaveBytes(general.Value(), REFERENCE_LIBRARY);
        EXPECT_TRUE(ours == theirs) << "through the graph: " << nrbf_test::FirstDifference(ours, theirs);
        auto graphBytes = nrbf::Write(game::ToGraph(general.Value(), REFERENCE_LIBRARY));
        ASSERT_TRUE(graphBytes.Ok()) << graphBytes.Error().message;
        EXPECT_TRUE(graphBytes.Value() == theirs) << "ToGraph: " << nrbf_test::FirstDifference(graphBytes.Value(), theirs);

        AppData reused = game::LoadBytes(ReadData("shapes.bin")).Value();
        ASSERT_FALSE(game::LoadBytesInto(theirs, reused).has_value());
        ours = game::SaveBytes(reused, REFERENCE_LIBRARY);
        EXPECT_TRUE(ours == theirs) << "read into another record: " << nrbf_test::FirstDifference(ours, theirs);
    }
}

// A record made the way the runtime's fixture makes it, never read from a file, is written as
// the runtime wrote it: lists filled one item at a time, one string where one instance was.
TEST(SaveBytes, WritesARecordMadeByAddingAsTheRuntimeDoes) {
    for (int levels : {10, 60, 500}) {
        SCOPED_TRACE(levels);
        const std::vector<std::uint8_t> theirs = ReadData("levels_" + std::to_string(levels) + ".bin");
        const std::vector<std::uint8_t> ours = game::SaveBytes(LongRecord(levels), REFERENCE_LIBRARY);
        EXPECT_TRUE(ours == theirs) << nrbf_test::FirstDifference(ours, theirs);
    }
}

// A list that grows after it was read gets the item slots the runtime's list would have by then:
// it doubles its slots (from four) when it runs out, and counts each item added.
TEST(ListShape, GrowsAsTheRuntimesListDoes) {
    struct Case {
        std::int32_t slots, changes, size;  // as read
        std::size_t items;
        std::int32_t capacity;
        std::int32_t version;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},     {0, 0, 0, 1, 4, 1},       {0, 0, 0, 5, 8, 5},
        {16, 10, 10, 10, 16, 10}, {16, 10, 10, 17, 32, 17}, {300, 7, 5, 6, 300, 8},
        {10, 3, 3, 11, 20, 11}, {4, 2, 0, 0, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " slots, " + std::to_string(c.items) + " items");
        game::ListShape read;
        read.capacity = c.slots;
        read.version = c.changes;
        read.size = c.size;
        EXPECT_EQ(read.CapacityFor(c.items), c.capacity);
        EXPECT_EQ(read.VersionFor(c.items), c.version);
    }
}

AppData Unusual() {
    AppData data;
    data.currentLevel = "";
    data.unlockedSecretLevels = std::vector<std::string>{"", "x"};
    data.specialDialogsSeen = std::vector<game::SpecialDialogType>{
        game::SpecialDialogType::ChristmasEve,   game::SpecialDialogType::NewYear,
        game::SpecialDialogType::BonfireNight,   game::SpecialDialogType::EarlyMorning,
        static_cast<game::SpecialDialogType>(0), static_cast<game::SpecialDialogType>(-3)};
    data.sessionType = static_cast<game::SessionType>(7);
    AppDataLevel level = Level("L", INT32_MAX, "", std::nullopt, std::nullopt, INT32_MIN);
    level.actions = {"kept", ""};
    data.playedLevels = {level, level};
    return data;
}

AppData SixtyLevels() {
    AppData data = Progress();
    data.playedLevels.clear();
    for (int i = 0; i < 60; ++i) {
        data.playedLevels.push_back(Level("Level" + std::to_string(i), i, "2027-01-01T00:00:00.0000000Z",
                                          "2027-01-02T00:00:00.0000000Z", std::nullopt, i * 3));
    }
    return data;
}

TEST(SaveBytes, RoundTripsEveryKindOfRecord) {
    for (AppData (*make)() : {Fresh, Progress, Older, Unusual, SixtyLevels, +[] { return AppData{}; }}) {
        AppData data = make();
        auto loaded = game::LoadBytes(game::SaveBytes(data));
        ASSERT_TRUE(loaded.Ok()) << loaded.Error().message;
        ExpectSameRecord(loaded.Value(), data);
    }
}

// SaveBytes writes the file without building the graph; what it writes
// must stay what the generic writer makes of the record's graph, which the
// runtime reads.
TEST(SaveBytes, WritesWhatTheGraphWriterWrites) {
    auto withActions = [] {
        AppData data = Progress();
        data.playedLevels[1].actions = {"kept", "", "kept"};
        data.playedLevels[3].actions = {data.playedLevels[3].name.value()};
        return data;
    };
    auto emptyLists = [] {
        AppData data = SixtyLevels();
        data.unlockedSecretLevels = std::vector<std::string>{};  // shares its array with the levels' actions
        data.specialDialogsSeen = std::vector<game::SpecialDialogType>{};
        return data;
    };
    auto brokenText = [] {
        AppData data = Progress();
        data.currentLevel = "bad\xFF";
        data.playedLevels[0].name = "bad\xFE";  // mends to the same text, yet is another string
        data.unlockedSecretLevels->push_back("bad\xFF");
        return data;
    };
    auto noLevels = [] {
        AppData data = Fresh();
        data.unlockedSecretLevels.reset();
        return data;
    };
    for (AppData (*make)() :
         {Fresh, Progress, Older, Unusual, SixtyLevels, +[] { return AppData{}; }, +withActions, +emptyLists,
          +brokenText, +noLevels}) {
        AppData data = make();
        auto graphBytes = nrbf::Write(game::ToGraph(data));
        ASSERT_TRUE(graphBytes.Ok()) << graphBytes.Error().message;
        EXPECT_EQ(game::SaveBytes(data), graphBytes.Value());
    }
}

// The runtime's own long records: ours read them field for field as the
// runtime printed them, and our file is no larger than the runtime's.
TEST(SaveBytes, NoLargerThanTheRuntimesFile) {
    for (const char* name : {"levels_10.bin", "levels_60.bin", "levels_500.bin", "progress.bin", "fresh.bin"}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> reference = ReadData(name);
        auto loaded = game::LoadBytes(reference);
        ASSERT_TRUE(loaded.Ok()) << loaded.Error().message;
        std::vector<std::uint8_t> ours = game::SaveBytes(loaded.Value());
        EXPECT_LE(ours.size(), reference.size());
        auto again = game::LoadBytes(ours);
        ASSERT_TRUE(again.Ok()) << again.Error().message;
        ExpectSameRecord(again.Value(), loaded.Value());
    }
}

TEST(SaveBytes, MendsTextThatIsNotUtf8) {
    AppData data;
    data.currentLevel = std::string("Level\xFF") + "1";
    auto loaded = game::LoadBytes(game::SaveBytes(data));
    ASSERT_TRUE(loaded.Ok()) << loaded.Error().message;
    EXPECT_EQ(loaded.Value().currentLevel,
              "Level\xEF\xBF\xBD"
              "1");
}

TEST(LoadBytes, RefusesARecordOfAnotherClass) {
    auto loaded = game::LoadBytes(ReadData("wrong_root.bin"));
    ASSERT_FALSE(loaded.Ok());
    EXPECT_EQ(loaded.Error().message, "the saved record is of class AppDataLevel, not AppData");
}

TEST(LoadBytes, ErrorsInTheStreamSayWhere) {
    std::vector<std::uint8_t> bytes = ReadData("progress.bin");
    bytes.resize(bytes.size() / 2);
    auto loaded = game::LoadBytes(bytes);
    ASSERT_FALSE(loaded.Ok());
    EXPECT_TRUE(loaded.Error().message.starts_with("at byte ")) << loaded.Error().message;
    EXPECT_FALSE(game::LoadBytes({}).Ok());
}

// LoadBytes reads straight from the bytes, FromGraph from a graph; damaged
// files must get the same answer from both, down to the error message.
TEST(LoadBytes, AgreesWithReadingTheGraph) {
    std::mt19937 random(20270101);
    for (const char* name : {"progress.bin", "levels_10.bin", "older_version.bin", "ours_progress.bin", "shapes.bin"}) {
        const std::vector<std::uint8_t> original = ReadData(name);
        for (int round = 0; round < 300; ++round) {
            std::vector<std::uint8_t> bytes = original;
            int damage = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < damage; ++i) {
                std::size_t at = random() % bytes.size();
                if (random() % 2 == 0) {
                    bytes[at] = static_cast<std::uint8_t>(random());
                } else {
                    bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                }
            }
            auto direct = game::LoadBytes(bytes);
            auto graph = nrbf::Read(bytes);
            auto viaGraph = graph.Ok() ? game::FromGraph(graph.Value()) : nrbf::Result<AppData>(graph.Error());
            ASSERT_EQ(direct.Ok(), viaGraph.Ok()) << name << " round " << round << ": "
                                                  << (direct.Ok() ? viaGraph.Error() : direct.Error()).message;
            if (direct.Ok()) {
                ASSERT_TRUE(direct.Value() == viaGraph.Value()) << name << " round " << round;
                // And the same shapes: the same bytes when saved again.
                ASSERT_EQ(game::SaveBytes(direct.Value()), game::SaveBytes(viaGraph.Value()))
                    << name << " round " << round;
            } else {
                ASSERT_EQ(direct.Error().message, viaGraph.Error().message) << name << " round " << round;
            }
        }
    }
}

// A shared string is one object in the file but a copy in every record
// that holds it: a file made of references to one long string must not
// make the loader copy it without bound.
TEST(LoadBytes, SharedTextIsNotCopiedWithoutBound) {
    AppData data;
    std::string longName(200000, 'x');
    data.playedLevels = {Level(longName, 1, longName, longName, longName, 0)};
    nrbf::Graph graph = game::ToGraph(data);
    // The one level, listed twenty thousand times: five bytes each.
    const auto& root = std::get<nrbf::ClassObject>(graph.Get(*graph.Root()));
    nrbf::ObjectRef list = std::get<nrbf::ObjectRef>(root.Find("playedLevels")->value);
    auto& listObject = std::get<nrbf::ClassObject>(graph.Get(list));
    nrbf::ObjectRef items = std::get<nrbf::ObjectRef>(listObject.members[0].value);
    auto& array = std::get<nrbf::ArrayObject>(graph.Get(items));
    array.elements.assign(20000, array.elements[0]);
    listObject.members[1].value = std::int32_t{20000};
    auto bytes = nrbf::Write(graph);
    ASSERT_TRUE(bytes.Ok()) << bytes.Error().message;
    ASSERT_LT(bytes.Value().size(), 400000u);

    auto loaded = game::LoadBytes(bytes.Value());
    ASSERT_FALSE(loaded.Ok());
    EXPECT_NE(loaded.Error().message.find("takes more memory than a save may"), std::string::npos)
        << loaded.Error().message;
    EXPECT_EQ(loaded.Error().kind, nrbf::Error::Kind::TooLarge) << "a sound file, only too large";
    auto viaGraph = game::FromGraph(graph);
    ASSERT_FALSE(viaGraph.Ok());
    EXPECT_EQ(viaGraph.Error().kind, nrbf::Error::Kind::TooLarge);
}

// How a load fails says whether the file is damaged or only more than a load may take: only
// damage is a reason to set the file aside. A save's budget is the same whatever the file's
// size: a long name shared by many levels is one string in the file but a copy in each level.
TEST(LoadBytes, SaysWhetherAFileIsDamagedOrOnlyTooLarge) {
    auto sharedName = [](std::size_t length, int levels) {
        AppData data;
        for (int i = 0; i < levels; ++i) data.playedLevels.push_back(Level(std::string(length, 'n'), 1, {}, {}, {}, 0));
        return game::SaveBytes(data);
    };
    std::vector<std::uint8_t> cut = ReadData("progress.bin");
    cut.resize(cut.size() / 2);
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        bool loads;
        nrbf::Error::Kind kind;
    };
    const std::vector<Case> cases = {
        {"a real record", ReadData("levels_500.bin"), true, {}},
        {"one name of 4 MiB shared by 15 levels", sharedName(4 << 20, 15), true, {}},
        {"one name of 4 MiB shared by 17 levels", sharedName(4 << 20, 17), false, nrbf::Error::Kind::TooLarge},
        {"truncated", cut, false, nrbf::Error::Kind::Malformed},
        {"another class", ReadData("wrong_root.bin"), false, nrbf::Error::Kind::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.bytes.size(), game::MAX_SAVE_BYTES);
        auto loaded = game::LoadBytes(c.bytes);
        ASSERT_EQ(loaded.Ok(), c.loads) << (loaded.Ok() ? "" : loaded.Error().message);
        if (!c.loads) {
            EXPECT_EQ(loaded.Error().kind, c.kind) << loaded.Error().message;
        }
    }
}

// A file whose record lacks most members, as one from an older build would.
std::vector<std::uint8_t> FewMembers() {
    nrbf::Graph graph;
    nrbf::ClassObject root;
    root.name = "AppData";
    root.library = "Anything";
    root.Add("currentLevel", nrbf::MemberType::String(), graph.AddString("Here"));
    root.Add("somethingNewer", nrbf::MemberType::Of(nrbf::PrimitiveType::Int32), std::int32_t{5});
    graph.SetRoot(graph.AddClass(std::move(root)));
    return nrbf::Write(graph).Value();
}

AppData NullLists() {
    AppData data = Progress();
    data.unlockedSecretLevels.reset();
    data.specialDialogsSeen.reset();
    data.playedLevels[1].actions.reset();
    return data;
}

// Loading into a record that held something else must leave nothing of it
// behind: every field comes from the file, members the file lacks included.
TEST(LoadBytesInto, GivesWhatANewRecordGets) {
    struct File {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<File> files;
    for (const char* name : {"fresh.bin", "progress.bin", "older_version.bin", "null_lists.bin", "levels_10.bin",
                             "levels_60.bin", "ours_progress.bin"}) {
        files.push_back({name, ReadData(name)});
    }
    files.push_back({"few members", FewMembers()});
    files.push_back({"unusual", game::SaveBytes(Unusual())});
    files.push_back({"defaults", game::SaveBytes(AppData{})});
    for (AppData (*before)() : {+[] { return AppData{}; }, Progress, SixtyLevels, Unusual, NullLists}) {
        for (const File& file : files) {
            SCOPED_TRACE(file.name);
            auto expected = game::LoadBytes(file.bytes);
            ASSERT_TRUE(expected.Ok()) << expected.Error().message;
            AppData record = before();
            auto error = game::LoadBytesInto(file.bytes, record);
            ASSERT_FALSE(error) << error->message;
            ExpectSameRecord(record, expected.Value());
            // And once more into what it just read.
            error = game::LoadBytesInto(file.bytes, record);
            ASSERT_FALSE(error) << error->message;
            ExpectSameRecord(record, expected.Value());
        }
    }
}

// A damaged file fails as it does for LoadBytes, and the record it left
// half read takes the next file as a new record would.
TEST(LoadBytesInto, FailsAsLoadBytesAndRecovers) {
    std::vector<std::uint8_t> truncated = ReadData("levels_60.bin");
    truncated.resize(truncated.size() * 2 / 3);
    // The 41st level is another list instead: a fault found after forty
    // levels were read over the record's own.
    nrbf::Graph graph = game::ToGraph(SixtyLevels());
    {
        const auto& root = std::get<nrbf::ClassObject>(graph.Get(*graph.Root()));
        auto list = std::get<nrbf::ObjectRef>(root.Find("playedLevels")->value);
        auto other = std::get<nrbf::ObjectRef>(root.Find("unlockedSecretLevels")->value);
        auto items = std::get<nrbf::ObjectRef>(std::get<nrbf::ClassObject>(graph.Get(list)).members[0].value);
        std::get<nrbf::ArrayObject>(graph.Get(items)).elements[40] = other;
    }
    auto written = nrbf::Write(graph);
    ASSERT_TRUE(written.Ok()) << written.Error().message;
    const std::vector<std::uint8_t> good = ReadData("progress.bin");
    for (const std::vector<std::uint8_t>& damaged : {truncated, ReadData("wrong_root.bin"), written.Value()}) {
        AppData record = SixtyLevels();
        auto error = game::LoadBytesInto(damaged, record);
        auto expected = game::LoadBytes(damaged);
        ASSERT_FALSE(expected.Ok());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, expected.Error().message);
        SCOPED_TRACE(error->message);
        error = game::LoadBytesInto(good, record);
        ASSERT_FALSE(error) << error->message;
        ExpectSameRecord(record, Progress());
    }
}

// Graphs that are valid streams but not valid saves, made by changing one
// member of a good record's graph.
class FromGraphErrors : public ::testing::Test {
  protected:
    void SetUp() override {
        graph = game::ToGraph(Progress());
        root = *graph.Root();
    }

    nrbf::Member& MemberOf(nrbf::ObjectRef object, std::string_view name) {
        for (nrbf::Member& member : std::get<nrbf::ClassObject>(graph.Get(object)).members) {
            if (member.name == name) return member;
        }
        ADD_FAILURE() << "no member " << name;
        static nrbf::Member none;
        return none;
    }

    nrbf::ObjectRef ListItem(std::string_view list, std::size_t index) {
        auto items = nrbf::ListItems(graph, MemberOf(root, list).value);
        return std::get<nrbf::ObjectRef>(items.Value()[index]);
    }

    nrbf::Value& ListSlot(std::string_view list, std::size_t index) {
        nrbf::ObjectRef listObject = std::get<nrbf::ObjectRef>(MemberOf(root, list).value);
        nrbf::ObjectRef array = std::get<nrbf::ObjectRef>(MemberOf(listObject, "_items").value);
        return std::get<nrbf::ArrayObject>(graph.Get(array)).elements[index];
    }

    std::string Error() {
        auto parsed = game::FromGraph(graph);
        return parsed.Ok() ? "no error" : parsed.Error().message;
    }

    nrbf::Graph graph;
    nrbf::ObjectRef root;
};

TEST_F(FromGraphErrors, WrongTypesNameTheField) {
    MemberOf(root, "isDemoMode").value = std::int32_t{1};
    EXPECT_EQ(Error(), "AppData.isDemoMode: not a Boolean");
    SetUp();
    MemberOf(root, "currentLevel").value = MemberOf(root, "playedLevels").value;
    EXPECT_EQ(Error(), "AppData.currentLevel: not a string");
    SetUp();
    MemberOf(root, "playedLevels").value = MemberOf(root, "unlockedSecretLevels").value;
    EXPECT_EQ(Error(), "AppData.playedLevels: not a list of AppDataLevel");
    SetUp();
    MemberOf(ListItem("playedLevels", 1), "attemptNumber").value = graph.AddString("3");
    EXPECT_EQ(Error(), "AppData.playedLevels[1].attemptNumber: not an Int32");
    SetUp();
    MemberOf(root, "sessionType").value = ListItem("specialDialogsSeen", 0);
    EXPECT_EQ(Error(), "AppData.sessionType: not a SessionType value");
    SetUp();
    ListSlot("specialDialogsSeen", 2) = graph.AddString("Haloween");
    EXPECT_EQ(Error(), "AppData.specialDialogsSeen[2]: not a SpecialDialogType value");
    SetUp();
    nrbf::ObjectRef list = std::get<nrbf::ObjectRef>(MemberOf(root, "playedLevels").value);
    MemberOf(list, "_size").value = std::int32_t{9};
    EXPECT_NE(Error().find("AppData.playedLevels: "), std::string::npos) << Error();
}

TEST_F(FromGraphErrors, NullsTheGameCanLiveWithAreTolerated) {
    ListSlot("unlockedSecretLevels", 0) = nrbf::Null{};
    ListSlot("playedLevels", 2) = nrbf::Null{};
    MemberOf(ListItem("playedLevels", 0), "actions").value = nrbf::Null{};
    auto parsed = game::FromGraph(graph);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error().message;
    EXPECT_EQ(parsed.Value().unlockedSecretLevels,
              (std::vector<std::string>{"", Progress().unlockedSecretLevels->at(1)}));
    ASSERT_EQ(parsed.Value().playedLevels.size(), 4u);
    EXPECT_EQ(parsed.Value().playedLevels[2].name, "Träumerei_夜_🌙");
    EXPECT_FALSE(parsed.Value().playedLevels[0].actions.has_value());  // written back as null, as it was

    MemberOf(root, "playedLevels").value = nrbf::Null{};
    parsed = game::FromGraph(graph);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error().message;
    EXPECT_TRUE(parsed.Value().playedLevels.empty());
}

// A member missing from the file gets what the runtime gives a field it
// does not find: false, 0, null; not our defaults for a new record.
TEST(FromGraph, MissingMembersTakeTheRuntimesZeroValues) {
    nrbf::Graph graph;
    nrbf::ClassObject root;
    root.name = "AppData";
    root.library = "Anything";
    root.Add("currentLevel", nrbf::MemberType::String(), graph.AddString("Here"));
    root.Add("somethingNewer", nrbf::MemberType::Of(nrbf::PrimitiveType::Int32), std::int32_t{5});
    graph.SetRoot(graph.AddClass(std::move(root)));
    auto parsed = game::FromGraph(graph);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error().message;
    AppData expected;
    expected.currentLevel = "Here";
    expected.unlockedSecretLevels.reset();
    expected.specialDialogsSeen.reset();
    expected.isMusicEnabled = false;
    expected.isSoundEnabled = false;
    ExpectSameRecord(parsed.Value(), expected);
}

TEST(RoundTripTimeString, WritesSevenFractionalDigitsAndZ) {
    using namespace std::chrono;
    struct Case {
        system_clock::time_point time;
        const char* text;
    };
    const Case cases[] = {
        {sys_days{2026y / 12 / 17} + 16h + 40min + 47s + nanoseconds(123456789),
         "2026-12-17T16:40:47.1234567Z"},
        {sys_days{1970y / 1 / 1}, "1970-01-01T00:00:00.0000000Z"},
        // Before 1970 the ticks still count forward within the second.
        {sys_days{1969y / 12 / 31} + 23h + 59min + 59s + microseconds(999999),
         "1969-12-31T23:59:59.9999990Z"},
        {sys_days{2028y / 2 / 29} + 9h + nanoseconds(100), "2028-02-29T09:00:00.0000001Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(game::RoundTripTimeString(c.time), c.text);
}

// The quick reader of the usual layout and the general reader must agree:
// what the quick one takes, it reads as the general one does; what it
// leaves, LoadBytes reads the general way.
nrbf::Result<AppData> ReadTheGeneralWay(const std::vector<std::uint8_t>& bytes) {
    auto graph = nrbf::Read(bytes);
    if (!graph.Ok()) return graph.Error();
    return game::FromGraph(graph.Value());
}

void ExpectTheGeneralAnswer(const std::vector<std::uint8_t>& bytes, bool quick) {
    AppData record = SixtyLevels();
    EXPECT_EQ(game::detail::ReadUsualLayout(bytes, record), quick);
    auto general = ReadTheGeneralWay(bytes);
    if (quick) {
        ASSERT_TRUE(general.Ok()) << general.Error().message;
        ExpectSameRecord(record, general.Value());
    }
    auto loaded = game::LoadBytes(bytes);
    ASSERT_EQ(loaded.Ok(), general.Ok()) << (loaded.Ok() ? general : loaded).Error().message;
    if (loaded.Ok())
        ExpectSameRecord(loaded.Value(), general.Value());
    else
        EXPECT_EQ(loaded.Error().message, general.Error().message);
}

TEST(UsualLayout, TakesTheRuntimesFilesAndOurs) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool quick;
    };
    const Case cases[] = {
        {"levels_10.bin", ReadData("levels_10.bin"), true},
        {"levels_60.bin", ReadData("levels_60.bin"), true},
        {"levels_500.bin", ReadData("levels_500.bin"), true},
        {"fresh.bin", ReadData("fresh.bin"), true},
        {"progress.bin", ReadData("progress.bin"), true},
        {"null_lists.bin", ReadData("null_lists.bin"), true},
        {"ours_progress.bin", ReadData("ours_progress.bin"), true},
        {"ours: unusual", game::SaveBytes(Unusual()), true},
        {"ours: sixty levels", game::SaveBytes(SixtyLevels()), true},
        {"ours: null lists", game::SaveBytes(NullLists()), true},
        {"ours: defaults", game::SaveBytes(AppData{}), true},
        // Not the usual layout: an older record's members, another class.
        {"older_version.bin", ReadData("older_version.bin"), false},
        {"wrong_root.bin", ReadData("wrong_root.bin"), false},
        {"all_types.bin", ReadData("all_types.bin"), false},
        {"few members", FewMembers(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectTheGeneralAnswer(c.bytes, c.quick);
    }
}

// Sound files whose layout differs from ours in one way each.
TEST(UsualLayout, LeavesOtherLayoutsToTheGeneralReader) {
    auto levelsArray = [](nrbf::Graph& graph) -> nrbf::ArrayObject& {
        const auto& root = std::get<nrbf::ClassObject>(graph.Get(*graph.Root()));
        auto list = std::get<nrbf::ObjectRef>(root.Find("playedLevels")->value);
        auto items = std::get<nrbf::ObjectRef>(std::get<nrbf::ClassObject>(graph.Get(list)).members[0].value);
        return std::get<nrbf::ArrayObject>(graph.Get(items));
    };
    auto eachLevel = [](nrbf::Graph& graph, auto change) {
        for (std::uint32_t i = 0; i < graph.ObjectCount(); ++i) {
            auto* object = std::get_if<nrbf::ClassObject>(&graph.Get(nrbf::ObjectRef{i}));
            if (object != nullptr && object->name == "AppDataLevel") change(*object);
        }
    };
    struct Case {
        const char* name;
        void (*change)(nrbf::Graph&);
    };
    static decltype(levelsArray)* array = &levelsArray;
    static decltype(eachLevel)* levels = &eachLevel;
    const Case cases[] = {
        {"a peer's member order",
         [](nrbf::Graph& graph) {
             (*levels)(graph, [](nrbf::ClassObject& level) { std::swap(level.members[0], level.members[1]); });
         }},
        {"a member we do not know",
         [](nrbf::Graph& graph) {
             (*levels)(graph, [](nrbf::ClassObject& level) {
                 level.Add("stars", nrbf::MemberType::Of(nrbf::PrimitiveType::Int32), std::int32_t{3});
             });
         }},
        {"a level listed twice", [](nrbf::Graph& graph) { (*array)(graph).elements[1] = (*array)(graph).elements[0]; }},
        {"two levels sharing their actions",
         [](nrbf::Graph& graph) {
             std::vector<nrbf::ClassObject*> found;
             (*levels)(graph, [&found](nrbf::ClassObject& level) { found.push_back(&level); });
             found[1]->members[5].value = found[0]->members[5].value;
         }},
        {"a null level, dropped", [](nrbf::Graph& graph) { (*array)(graph).elements[2] = nrbf::Null{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nrbf::Graph graph = game::ToGraph(SixtyLevels());
        c.change(graph);
        auto bytes = nrbf::Write(graph);
        ASSERT_TRUE(bytes.Ok()) << bytes.Error().message;
        // A null level is still the usual layout.
        ExpectTheGeneralAnswer(bytes.Value(), std::string_view(c.name).starts_with("a null"));
    }
}

// Every cut and every changed byte of a good file gets the general
// reader's answer, down to the error message.
TEST(UsualLayout, DamageGetsTheGeneralAnswer) {
    for (const char* name : {"levels_10.bin", "progress.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> good = ReadData(name);
        std::vector<std::uint8_t> longer = good;
        longer.push_back(0);
        ExpectTheGeneralAnswer(longer, false);
        for (std::size_t at = 0; at < good.size(); ++at) {
            SCOPED_TRACE(at);
            std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at));
            ExpectTheGeneralAnswer(cut, false);
            for (std::uint8_t change : {0x01, 0x80, 0xFF}) {
                std::vector<std::uint8_t> bytes = good;
                bytes[at] ^= change;
                AppData record;
                bool quick = game::detail::ReadUsualLayout(bytes, record);
                ExpectTheGeneralAnswer(bytes, quick);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// Files of the usual layout that describe more than their size allows:
// the quick reader gives up on them where the general one does.
TEST(UsualLayout, KeepsTheGeneralReadersBounds) {
    // One long text in every field of two hundred levels: one string in the
    // file, a copy in every field of the record.
    AppData shared;
    const std::string longText(100000, 'x');
    for (int i = 0; i < 200; ++i) shared.playedLevels.push_back(Level(longText, i, longText, longText, longText, 0));
    // Sixty levels in an item array of ten million, the rest a few null runs.
    nrbf::Graph graph = game::ToGraph(SixtyLevels());
    {
        const auto& root = std::get<nrbf::ClassObject>(graph.Get(*graph.Root()));
        auto list = std::get<nrbf::ObjectRef>(root.Find("playedLevels")->value);
        auto items = std::get<nrbf::ObjectRef>(std::get<nrbf::ClassObject>(graph.Get(list)).members[0].value);
        std::get<nrbf::ArrayObject>(graph.Get(items)).elements.resize(10'000'000, nrbf::Null{});
    }
    auto nulls = nrbf::Write(graph);
    ASSERT_TRUE(nulls.Ok()) << nulls.Error().message;
    ASSERT_LT(nulls.Value().size(), 100000u);
    for (const std::vector<std::uint8_t>& bytes : {game::SaveBytes(shared), nulls.Value()}) {
        AppData record;
        EXPECT_FALSE(game::detail::ReadUsualLayout(bytes, record));
        // The graph's reader counts its budget from the graph, not the
        // file, so the level it stops at may differ: only the reason is
        // the same.
        for (const auto& loaded : {game::LoadBytes(bytes), ReadTheGeneralWay(bytes)}) {
            ASSERT_FALSE(loaded.Ok());
            EXPECT_EQ(loaded.Error().kind, nrbf::Error::Kind::TooLarge) << loaded.Error().message;
        }
    }
}

}  // namespace
