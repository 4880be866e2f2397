/*
 * Checks how level scripts and the scene order are read from JSON, checked for faults and used to
 * pick and number scenes. Tests of the loaders pass in JSON text and compare the whole list of
 * faults as text, so wording, place and order all count. Tests of scene choice and numbering build
 * their lists in code instead. The last tests load whole folders, among them the shipped content,
 * so an edit to that content alone can make them fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "game/core/level_config_manager.h"
#include "game/core/level_content.h"

using namespace game;

namespace {

// Turns faults into plain strings so that a whole list can be compared in one EXPECT_EQ and
// printed readably when it differs. The text has the form file, place, message, as in
// "LevelConfigs/T.json: /SceneName: expected a string, got a number".
std::vector<std::string> Texts(const std::vector<engine::ContentError>& errors) {
    std::vector<std::string> out;
    for (const auto& e : errors) out.push_back(e.ToString());
    return out;
}

// For texts that should load without a fault. ASSERT macros can't be used in a function that
// returns a value, so a failed load is recorded with EXPECT and the caller goes on with a default
// LevelConfig. Callers should therefore check sizes or use at() before they index into the result.
LevelConfig MustLoad(const std::string& text) {
    auto result = LoadLevelConfig(text, "LevelConfigs/T.json");
    EXPECT_TRUE(result.Ok()) << ::testing::PrintToString(Texts(result.errors));
    return result.value.value_or(LevelConfig{});
}

TEST(LevelContentTest, MissingKeysTakeTheirDefaultsAndUnknownKeysAreIgnored) {
    // The first screen change and the second phase leave nearly everything out, to show the
    // defaults, while the second screen change sets its values. The whole number 3 is given for a
    // delay on purpose: it has to be accepted and come out as 3.0f.
    LevelConfig c = MustLoad(R"({
        "SceneName": "A", "Comment": "not a field",
        "Phases": [ { "Id": 7, "TriggeredBy": "OpenScene",
            "ScreenChangeCollections": [ { "CollectionType": "Sequence",
                "ScreenChanges": [ { "FaceType": "Smile", "Text": "hi", "Id": "ignored" },
                                   { "Text": "two", "InitialTextDelay": 0.5, "SequenceTextDelay": 3,
                                     "EndTypingAction": "ShowLevel", "TransitionIn": null,
                                     "OnlyWithMouse": true } ] } ] },
            { "Id": 8 } ] })");
    EXPECT_EQ(c.SceneName, "A");
    EXPECT_EQ(c.TransitionIn, "");
    EXPECT_EQ(c.TransitionOut, "");
    // ASSERT and not EXPECT, because the lines below index into the phases and would read past the
    // end if one were lacking.
    ASSERT_EQ(c.Phases.size(), 2u);
    EXPECT_EQ(c.Phases[0].Id, 7);
    EXPECT_EQ(c.Phases[0].Action, "");
    const auto& changes = c.Phases[0].ScreenChangeCollections.at(0).ScreenChanges;
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].InitialTextDelay, 0.0f);    // typing starts at once
    EXPECT_EQ(changes[0].SequenceTextDelay, 1.8f);   // the line stays 1.8 s after typing
    EXPECT_FALSE(changes[0].IsCustom);
    EXPECT_EQ(changes[0].EndTypingAction, "");
    EXPECT_EQ(changes[1].InitialTextDelay, 0.5f);
    EXPECT_EQ(changes[1].SequenceTextDelay, 3.0f);
    EXPECT_EQ(changes[1].EndTypingAction, "ShowLevel");
    EXPECT_FALSE(changes[0].OnlyWithMouse);  // said everywhere
    EXPECT_TRUE(changes[1].OnlyWithMouse);
    EXPECT_TRUE(c.Phases[1].ScreenChangeCollections.empty());
    EXPECT_EQ(c.Phases[1].TriggeredBy, "");
}

TEST(LevelContentTest, EqualScreenChangesAreToldApartByTheirIds) {
    // Two changes with identical content, so nothing but the Id can tell them apart.
    LevelConfig c = MustLoad(R"({ "Phases": [ { "ScreenChangeCollections": [ { "ScreenChanges": [
        { "FaceType": "Meh", "Text": "same" }, { "FaceType": "Meh", "Text": "same" } ] } ] } ] })");
    const auto& changes = c.Phases.at(0).ScreenChangeCollections.at(0).ScreenChanges;
    EXPECT_FALSE(changes[0].Id == changes[1].Id);
    // And a change built in code gets its own as well.
    ScreenChange a, b;
    EXPECT_FALSE(a.Id == b.Id);
    // This is the text form of a version 4 UUID: 36 characters in groups of 8-4-4-4-12 with
    // hyphens between. Index 14 is the first digit of the third group, which holds the version.
    EXPECT_EQ(a.Id.ToString().size(), 36u);
    EXPECT_EQ(a.Id.ToString()[14], '4');
}

TEST(LevelContentTest, FaultsNameTheFileAndThePlace) {
    struct Case {
        std::string text;
        std::vector<std::string> errors;
    };
    const std::string f = "LevelConfigs/T.json: ";
    // A place is the path of keys and array positions from the root, which is "/" itself.
    // Positions count from 0, so a fault in the second phase starts with /Phases/1. The value
    // 4294967296 is 2 to the power of 32, one more than even an unsigned 32-bit integer can hold.
    const std::vector<Case> cases = {
        {R"([])", {f + "/: expected an object, got an array"}},
        {R"({"SceneName": 3})", {f + "/SceneName: expected a string, got a number"}},
        {R"({"Phases": {}})", {f + "/Phases: expected an array, got an object"}},
        {R"({"Phases": [ 1 ]})", {f + "/Phases/0: expected an object, got a number"}},
        {R"({"Phases": [ {"Id": "one"} ]})", {f + "/Phases/0/Id: expected an integer, got a string"}},
        {R"({"Phases": [ {"Id": 1.5} ]})", {f + "/Phases/0/Id: expected an integer, got a fraction"}},
        {R"({"Phases": [ {"Id": 4294967296} ]})", {f + "/Phases/0/Id: integer out of the 32-bit range"}},
        {R"({"Phases": [ {}, {"ScreenChangeCollections": [ {"ScreenChanges": [ {"IsCustom": "yes"} ]} ]} ]})",
         {f + "/Phases/1/ScreenChangeCollections/0/ScreenChanges/0/IsCustom: expected a boolean, got a string"}},
        {R"({"Phases": [ {"ScreenChangeCollections": [ {"ScreenChanges": [ {"SequenceTextDelay": "1.8"} ]} ]} ]})",
         {f + "/Phases/0/ScreenChangeCollections/0/ScreenChanges/0/SequenceTextDelay: expected a number, got a string"}},
        // Every fault of the file, not just the first.
        {R"({"SceneName": [], "TransitionOut": false})",
         {f + "/SceneName: expected a string, got an array", f + "/TransitionOut: expected a string, got a boolean"}},
    };
    for (const auto& c : cases) {
        auto result = LoadLevelConfig(c.text, "LevelConfigs/T.json");
        EXPECT_FALSE(result.Ok()) << c.text;
        // Compares the full list, so an extra fault, a missing one or a changed order fails as
        // well as a changed wording.
        EXPECT_EQ(Texts(result.errors), c.errors) << c.text;
    }
}

TEST(LevelContentTest, ParseErrorsGiveLineAndColumn) {
    // The stray brace stands on the third line of the text, after two line breaks. The test fixes
    // the line number but leaves the column open, so it doesn't depend on where exactly the parser
    // says it stopped.
    auto result = LoadLevelConfig("{\n  \"SceneName\": \"A\",\n  \"Phases\": [ }\n", "LevelConfigs/Broken.json");
    ASSERT_FALSE(result.Ok());
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].file, "LevelConfigs/Broken.json");
    EXPECT_NE(result.errors[0].message.find("line 3, column"), std::string::npos) << result.errors[0].message;
}

// Tens of thousands of brackets stop at the parser, with the file and the place, in both formats.
TEST(LevelContentTest, NestingTooDeepIsAFaultNotACrash) {
    const std::string deep = std::string(29000, '[') + std::string(29000, ']');
    std::string zeros;
    // The root object is level 1 and the array under the key is level 2, so each "/0" added to the
    // path goes one level deeper. With 127 of them the place is at level 129, the first one beyond
    // the limit of 128. If the limit changes, this count must change with it.
    for (int i = 0; i < 127; ++i) zeros += "/0";
    const std::string message = ": nested deeper than 128 levels of arrays and objects";
    auto script = LoadLevelConfig("{\"SceneName\": \"A\", \"Phases\": " + deep + "}", "LevelConfigs/Deep.json");
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0].ToString(), "LevelConfigs/Deep.json: /Phases" + zeros + message);
    auto order = LoadSceneFlowCollection("{\"SceneFlows\": " + deep + "}", "scene-flows.json");
    ASSERT_EQ(order.errors.size(), 1u);
    EXPECT_EQ(order.errors[0].ToString(), "scene-flows.json: /SceneFlows" + zeros + message);
}

TEST(LevelContentTest, SceneOrderReadsItsFlagsAndOverrides) {
    auto result = LoadSceneFlowCollection(R"({ "SceneFlows": [
        { "Scene": "_Title", "IsMenuLevel": true, "levelNumber": 9 },
        { "Scene": "A", "NextSceneOverrides": ["B", "C"], "IsSecretLevel": true, "RequiresMultitouch": true,
          "IsEndOfDemo": true } ] })",
                                          "scene-flows.json");
    // The value is dereferenced next, so the test has to stop here if the load failed.
    ASSERT_TRUE(result.Ok());
    const auto& flows = result.value->SceneFlows;
    ASSERT_EQ(flows.size(), 2u);
    EXPECT_TRUE(flows[0].IsMenuLevel);
    EXPECT_EQ(flows[0].GetLevelNumber(), 0);  // not part of the file
    EXPECT_TRUE(flows[0].NextSceneOverrides.empty());
    EXPECT_EQ(flows[1].NextSceneOverrides, (std::vector<std::string>{"B", "C"}));
    EXPECT_TRUE(flows[1].IsSecretLevel && flows[1].RequiresMultitouch && flows[1].IsEndOfDemo);

    // One wrong element inside a list of strings is reported by its own position: "B" is at 0 and
    // passes, the number 2 is at 1.
    auto bad = LoadSceneFlowCollection(R"({ "SceneFlows": [ { "NextSceneOverrides": ["B", 2] } ] })", "scene-flows.json");
    EXPECT_EQ(Texts(bad.errors),
              (std::vector<std::string>{"scene-flows.json: /SceneFlows/0/NextSceneOverrides/1: expected a string, got a number"}));
}

// Builds one scene order entry. The flags are positional, so Flow("B", false, true) is no menu but
// needs multi-touch.
SceneFlow Flow(std::string scene, bool menu = false, bool multitouch = false, bool endOfDemo = false,
               std::vector<std::string> overrides = {}) {
    SceneFlow f;
    f.Scene = std::move(scene);
    f.IsMenuLevel = menu;
    f.RequiresMultitouch = multitouch;
    f.IsEndOfDemo = endOfDemo;
    f.NextSceneOverrides = std::move(overrides);
    return f;
}

// [title (menu), A, menu M, B (multi-touch), C]
std::vector<SceneFlow> Order() {
    // Tests below index into this list, with A at 1 and C at 4, and their expected results follow
    // from its order. A new entry here would shift them. Each call returns a fresh list, so a test
    // can change its own.
    return {Flow("_Title", true), Flow("A"), Flow("_M", true), Flow("B", false, true), Flow("C")};
}

TEST(LevelContentTest, NextSceneSkipsMenusAndInDemoModeMultiTouchLevels) {
    struct Case {
        std::vector<SceneFlow> flows;
        std::string current;
        bool demo;
        std::string next;
        bool completedDemo;
    };
    auto withEnd = Order();
    withEnd[1].IsEndOfDemo = true;
    auto withOverride = Order();
    // Two names are given and the first is the one expected. The entry is also marked as the end
    // of the demo, to show that the override wins there too and completedDemo stays false.
    withOverride[4].NextSceneOverrides = {"_M", "A"};
    withOverride[4].IsEndOfDemo = true;
    // From A the search passes _M, a menu, and stops at B; in demo mode it passes B as well and
    // stops at C. In the last case the only other entry is a menu, so the search comes back round
    // to the scene it started from.
    const std::vector<Case> cases = {
        {Order(), "A", false, "B", false},
        {Order(), "B", false, "C", false},
        {Order(), "C", false, "_Title", false},  // wraps round to entry 0
        {Order(), "_Title", false, "A", false},
        {Order(), "A", true, "C", false},        // the multi-touch level is left out of the demo
        {withEnd, "A", false, "B", false},       // the end of the demo means nothing outside it
        {withEnd, "A", true, "_Title", true},
        // An override wins over everything, even when it names a menu scene, demo or not.
        {withOverride, "C", false, "_M", false},
        {withOverride, "C", true, "_M", false},
        // Entry 0 is eligible even though it is a menu.
        {{Flow("_Title", true), Flow("_Other", true)}, "_Title", false, "_Title", false},
    };
    for (const auto& c : cases) {
        NextSceneChoice choice = ChooseNextScene(c.flows, c.current, c.demo);
        EXPECT_EQ(choice.scene, c.next) << c.current << (c.demo ? " (demo)" : "");
        EXPECT_EQ(choice.completedDemo, c.completedDemo) << c.current;
    }
}

TEST(LevelContentTest, LevelNumbersSkipMenusAndStoryScenes) {
    auto withStory = Order();
    // A story scene in the order is not a played level: it takes no number.
    withStory.insert(withStory.begin() + 2, Flow("_Story"));
    const std::vector<std::pair<std::vector<SceneFlow>, std::vector<int>>> cases = {
        {Order(), {0, 1, 0, 2, 3}},
        {withStory, {0, 1, 0, 0, 2, 3}},
    };
    // Takes each pair by copy because NumberLevels writes the numbers into the list it is given,
    // and the table is const.
    for (auto [flows, expected] : cases) {
        NumberLevels(flows);
        std::vector<int> numbers;
        for (const auto& f : flows) numbers.push_back(f.GetLevelNumber());
        EXPECT_EQ(numbers, expected);
    }
}

TEST(LevelContentTest, SceneLookupsWantExactlyOneEntry) {
    auto flows = Order();
    EXPECT_THROW(ChooseNextScene(flows, "Nowhere", false), LevelContentError);
    EXPECT_THROW(ChooseNextScene(flows, "a", false), LevelContentError);  // case-sensitive
    // Now A is in the order twice, and a lookup that matches two entries must throw just like one
    // that matches none.
    flows.push_back(Flow("A"));
    EXPECT_THROW(ChooseNextScene(flows, "A", false), LevelContentError);
}

TEST(LevelContentTest, CheckerFindsWhatOnlyPlayingWouldShow) {
    // This script has the right types throughout, so it loads without a fault; what is wrong with
    // it lies in the values. Phase 1 repeats both the trigger and the Id of phase 0, and the names
    // that differ only in case must not match.
    LevelConfig c = MustLoad(R"({ "SceneName": "A", "Phases": [
        { "Id": 1, "TriggeredBy": "OpenScene" },
        { "Id": 1, "TriggeredBy": "OpenScene" },
        { "Id": 2, "TriggeredBy": "Levelcustom|X" },
        { "Id": 3, "TriggeredBy": "LevelCustom|X", "ScreenChangeCollections": [
            { "CollectionType": "Random", "ScreenChanges": [ { "FaceType": "Grin" } ] },
            { "CollectionType": "Random" },
            { "CollectionType": "sequence" } ] } ] })");
    const std::string f = "LevelConfigs/T.json: ";
    // The order is part of the expectation: phase by phase, and within phase 1 the trigger comes
    // before the Id. A repeat is reported at the later entry and points back to the earlier one.
    EXPECT_EQ(Texts(CheckLevelConfig(c, "LevelConfigs/T.json")),
              (std::vector<std::string>{
                  f + "/Phases/1/TriggeredBy: \"OpenScene\" also starts phase 0",
                  f + "/Phases/1/Id: Id 1 is also the Id of phase 0",
                  f + "/Phases/2/TriggeredBy: \"Levelcustom\" is not a trigger type",
                  f + "/Phases/3/ScreenChangeCollections/0/ScreenChanges/0/FaceType: \"Grin\" is not a face",
                  f + "/Phases/3/ScreenChangeCollections/1/CollectionType: \"Random\" is also the type of collection 0",
                  f + "/Phases/3/ScreenChangeCollections/2/CollectionType: \"sequence\" is not a collection type",
              }));
}

TEST(LevelContentTest, EnumerationNamesRoundTrip) {
    EXPECT_EQ(FaceTypeName(FaceType::Embaressed), "Embaressed");
    EXPECT_EQ(FaceTypeFromName("SharkFace"), FaceType::SharkFace);
    EXPECT_EQ(FaceTypeFromName("smile"), std::nullopt);
    // Going to the name and back also proves that no two of these values share a name, since one
    // of them would then come back as the other. The bounds are written out by hand, so a value
    // added after 16, or after 3 below, is covered only once they are raised.
    for (int i = 0; i <= 16; ++i) EXPECT_EQ(FaceTypeFromName(FaceTypeName(FaceType(i))), FaceType(i));
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(TriggerTypeFromName(TriggerTypeName(TriggerType(i))), TriggerType(i));
    EXPECT_EQ(CollectionTypeFromName("Random"), CollectionType::Random);
}

TEST(LevelContentTest, FixtureContentLoadsNumbered) {
    // The path is joined from two adjacent string literals, so the macro has to expand to a quoted
    // string.
    engine::Resources resources(WOMPY_TEST_DATA_DIR "/core");
    LevelContent content = LoadLevelContent(resources);
    EXPECT_TRUE(content.errors.empty()) << ::testing::PrintToString(Texts(content.errors));
    ASSERT_EQ(content.levelConfigs.size(), 2u);
    ASSERT_EQ(content.sceneFlows.size(), 3u);
    // Nothing here calls NumberLevels, so these numbers show that LoadLevelContent has already
    // numbered the list it returns.
    EXPECT_EQ(content.sceneFlows[1].GetLevelNumber(), 1);
    EXPECT_EQ(content.sceneFlows[2].GetLevelNumber(), 2);
}

TEST(LevelContentTest, ShippedContentLoadsAndPassesTheChecks) {
    engine::Resources resources(WOMPY_CONTENT_DIR);
    LevelContent content = LoadLevelContent(resources);
    EXPECT_TRUE(content.errors.empty()) << ::testing::PrintToString(Texts(content.errors));
    EXPECT_FALSE(content.levelConfigs.empty());
    // The scene name is passed where the file name would go, so that a fault still says which
    // script it belongs to.
    for (const auto& config : content.levelConfigs)
        EXPECT_EQ(Texts(CheckLevelConfig(config, config.SceneName)), std::vector<std::string>{});
    EXPECT_EQ(Texts(CheckSceneFlows({content.sceneFlows}, "scene-flows.json")), std::vector<std::string>{});
}

// A line that tells how to play with a mouse is said only to a mouse: marked OnlyWithMouse, or in
// a level's opening for a mouse. Otherwise a phone would be told to hold its right button.
TEST(LevelContentTest, ShippedLinesAboutTheMouseAreSaidOnlyWithOne) {
    engine::Resources resources(WOMPY_CONTENT_DIR);
    LevelContent content = LoadLevelContent(resources);
    ASSERT_TRUE(content.errors.empty());
    // The words are all in lower case because they are searched for in a lowered copy of the line.
    // They match anywhere in the text, even inside a longer word.
    const char* mouseWords[] = {"mouse", "right button", "left button", "right click", "left click",
                                "click right", "click left", "hold right", "hold left"};
    int mouseLines = 0;
    for (const auto& config : content.levelConfigs)
        for (const auto& phase : config.Phases)
            for (const auto& collection : phase.ScreenChangeCollections)
                for (const auto& line : collection.ScreenChanges) {
                    std::string text = line.Text;
                    for (char& ch : text)
                        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    const auto has = [&](const char* w) { return text.find(w) != std::string::npos; };
                    if (std::none_of(std::begin(mouseWords), std::end(mouseWords), has)) continue;
                    ++mouseLines;
                    // Either mark is enough: the flag on the line itself, or the trigger of the
                    // phase, which covers all the lines in it.
                    EXPECT_TRUE(line.OnlyWithMouse || phase.TriggeredBy == "LevelCustom|PlayedWithMouse")
                        << config.SceneName << ", phase " << phase.Id << ": \"" << line.Text << "\"";
                }
    // Without this check the test would pass with nothing tested if no line matched the words any
    // more.
    EXPECT_GT(mouseLines, 0) << "the words looked for no longer find the mouse lines";
}

TEST(LevelContentTest, BrokenFilesAreAllReported) {
    // A content folder made here: one good script, two broken ones, no scene order.
    auto dir = std::filesystem::path(::testing::TempDir()) / "core-broken-content";
    // Clears what an earlier run may have left, since a leftover script would change the counts
    // below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "LevelConfigs");
    auto write = [&](const std::string& name, const std::string& text) {
        // The stream is a temporary, so it is closed and its text written out at the end of this
        // statement, before the folder is loaded.
        std::ofstream(dir / "LevelConfigs" / name) << text;
    };
    write("Good.json", R"({"SceneName": "Good"})");
    write("Bad.json", R"({"SceneName": "Bad", "Phases": [ {"Id": true} ]})");
    write("Worse.json", "{ \"SceneName\": ");
    LevelContent content = LoadLevelContent(engine::Resources(dir));
    // One fault for each broken script and one for the lacking scene order: a bad file doesn't
    // keep the others from being read. The checks below also fix their order, with the scene order
    // last.
    ASSERT_EQ(content.errors.size(), 3u) << ::testing::PrintToString(Texts(content.errors));
    EXPECT_EQ(content.errors[0].ToString(), "LevelConfigs/Bad.json: /Phases/0/Id: expected an integer, got a boolean");
    EXPECT_EQ(content.errors[1].file, "LevelConfigs/Worse.json");
    EXPECT_EQ(content.errors[2].ToString(), "scene-flows.json: /: missing");
    // Only one of the three scripts yields a config. Bad.json has a readable SceneName, yet a
    // single fault is enough to keep it out of the list.
    ASSERT_EQ(content.levelConfigs.size(), 1u);
}

}  // namespace
