/*
 * Builds a small but complete content folder on disk, runs the content checker over it and
 * compares the faults it reports, written as file, path inside the JSON and message. The fixture
 * lays down a menu and one level that pass without a fault; a test then changes a script, scene,
 * face, prefab or the scene order and checks again. Most cases are text replacements in one good
 * script, so its exact wording and spacing matter to them. A level manager made for these tests
 * supplies the words that scripts may wait for and the actions they may call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <regex>

#include "engine/core/log.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/level_registry.h"
#include "tools/content_check/content_check.h"

namespace {

namespace fs = std::filesystem;

// A level that raises "FirstTileLit" and "Tap1", "Tap2"… and answers "ResetLevel".
class FakeLevelManager : public game::AbstractLevelManager {
public:
    // The checker holds a script's words against these lists. FirstTileLit is known as it stands,
    // while Tap is known with a count from 1 up: Tap18 passes and Tap0 is a fault. ResetLevel is
    // tied to the method that answers it.
    static game::LevelWords Words() {
        return {.raises = {"FirstTileLit"}, .answers = {Answer<&FakeLevelManager::ResetLevel>("ResetLevel")}, .counted = {"Tap"}};
    }
    static void Reflect(engine::FieldList<FakeLevelManager>& f) { ReflectLevelBase(f); }

protected:
    void ResetLevel() {}
    // These two do nothing, but the good script calls both by name. They are accepted as actions
    // without being listed in Words.
    engine::Routine ShowLevel() override { co_return; }
    engine::Routine DestroyLevel() override { co_return; }
};

// Handed to the checker so that it knows this component. The name must be the Type written in the
// scene files below, and it is also the name that faults about unknown words give.
void RegisterFake(engine::ComponentRegistry& r) { game::LevelRegistry::Register<FakeLevelManager>(r, "FakeLevelManager"); }

// Paths in faults count from 0, so the phase with Id 2 is /Phases/1. Replacements take the first
// match, so a piece of text added earlier in the script can draw a replacement away from the phase
// it was meant for. There is no NoUserInput phase, which is allowed only while LevelX closes the
// game.
const char* GOOD_SCRIPT = R"({
  "SceneName": "LevelX",
  "Phases": [
    {"Id": 1, "TriggeredBy": "OpenScene", "Action": "ShowLevel",
     "ScreenChangeCollections": [{"CollectionType": "Sequence", "EndAction": "",
       "ScreenChanges": [{"FaceType": "Smile", "Text": "Hello, human."}]}]},
    {"Id": 2, "TriggeredBy": "LevelCustom|FirstTileLit",
     "ScreenChangeCollections": [{"CollectionType": "Sequence", "EndAction": "ResetLevel",
       "ScreenChanges": [{"FaceType": "Wink", "Text": "One down."}]}]},
    {"Id": 3, "TriggeredBy": "LevelComplete",
     "ScreenChangeCollections": [{"CollectionType": "Sequence", "EndAction": "GoToNextScene",
       "ScreenChanges": [{"FaceType": "Happy", "Text": "Done!", "EndTypingAction": "DestroyLevel"}]}]}
  ]
})";

class ContentCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder, so tests of this fixture running side by side do
        // not write over one another.
        dir = fs::path(::testing::TempDir()) /
              (std::string("content_check_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run left, and lets a test call SetUp again to get back to good
        // content.
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "LevelConfigs");
        // Every face but Cool, so a script can name a real face that has no image.
        fs::create_directories(dir / "faces");
        for (const auto& f : fs::directory_iterator(fs::path(WOMPY_CONTENT_DIR) / "faces"))
            if (f.path().filename().string().find("Cool") == std::string::npos)
                fs::copy_file(f.path(), dir / "faces" / f.path().filename());
        fs::create_directories(dir / "prefabs");
        // The frame comes from the test data rather than the game's content, so a change to the
        // game's own frame does not reach these tests.
        fs::copy_file(fs::path(WOMPY_TEST_DATA_DIR) / "web" / "prefabs" / "LevelFrame.json", dir / "prefabs" / "LevelFrame.json");
        Write("scenes/LevelX.json",
              R"({"Objects": [{"Prefab": "LevelFrame"}, {"Name": "Level", "Components": [{"Type": "FakeLevelManager"}]}]})");
        Write("scenes/_Menu.json",
              R"({"Objects": [{"Prefab": "LevelFrame"}, {"Name": "Level", "Components": [{"Type": "FakeLevelManager"}]}]})");
        Write("LevelConfigs/LevelX.json", GOOD_SCRIPT);
        // A menu may have no phases at all; it owes neither lines nor idle remarks.
        Write("LevelConfigs/_Menu.json", R"({"SceneName": "_Menu", "Phases": []})");
        // LevelX comes last and so closes the game, which frees it from needing idle remarks.
        // Tests that add LevelY behind it take that away.
        Write("scene-flows.json", R"({"SceneFlows": [{"Scene": "_Menu", "IsMenuLevel": true}, {"Scene": "LevelX"}]})");
    }
    // Replaces the whole file if it exists. The stream is closed at the end of the statement, so
    // the text is on disk before Check reads it. The folder must already be there, as a failed
    // open goes unnoticed.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    std::vector<std::string> Check() {
        // Must live until the checker is done, since it captures what is logged only while it is
        // in scope.
        engine::ScopedLogCapture quiet;
        std::vector<std::string> out;
        for (const auto& e : game::CheckContent(dir, RegisterFake)) out.push_back(e.ToString());
        return out;
    }
    fs::path dir;
};

// The ground for the other tests: a fault found after a change comes from that change. Comparing
// with an empty list, rather than asking whether it is empty, prints the faults when it fails.
TEST_F(ContentCheckTest, GoodContentHasNoFaults) { EXPECT_EQ(Check(), std::vector<std::string>{}); }

TEST_F(ContentCheckTest, ACountedWordIsKnownWithAnyCount) {
    std::string script = GOOD_SCRIPT;
    // 24 is the length of the text being replaced: 11 for LevelCustom, 1 for the bar and 12 for
    // FirstTileLit.
    script.replace(script.find("LevelCustom|FirstTileLit"), 24, "LevelCustom|Tap18");
    Write("LevelConfigs/LevelX.json", script);
    EXPECT_EQ(Check(), std::vector<std::string>{});
}

TEST_F(ContentCheckTest, EachFaultIsReportedWithItsFileAndPath) {
    struct Case {
        std::string from, to;  // text replaced in the good script
        std::string expected;  // the start of the one expected fault
    };
    // The pairs show where the lines are drawn. Grin is no face, while Cool is one but has no
    // image in this folder. Action names are matched by case, so destroylevel is unknown. A second
    // OpenScene phase is reported at the later of the two. When and Unless on the same word cancel
    // out, which is reported at Unless.
    const std::vector<Case> cases = {
        {"LevelCustom|FirstTileLit", "LevelCustom|SecondTileLit",
         "LevelConfigs/LevelX.json: /Phases/1/TriggeredBy: \"SecondTileLit\" is never raised by FakeLevelManager"},
        {"LevelCustom|FirstTileLit", "LevelCustom|Tap0",
         "LevelConfigs/LevelX.json: /Phases/1/TriggeredBy: \"Tap0\" is never raised by FakeLevelManager"},
        {"\"TriggeredBy\": \"LevelComplete\"", "\"TriggeredBy\": \"LevelCompleted\"",
         "LevelConfigs/LevelX.json: /Phases/2/TriggeredBy: \"LevelCompleted\" is not a trigger type"},
        {"\"EndAction\": \"ResetLevel\"", "\"EndAction\": \"Explode\"",
         "LevelConfigs/LevelX.json: /Phases/1/ScreenChangeCollections/0/EndAction: action \"Explode\" is not answered"},
        {"\"FaceType\": \"Wink\"", "\"FaceType\": \"Grin\"",
         "LevelConfigs/LevelX.json: /Phases/1/ScreenChangeCollections/0/ScreenChanges/0/FaceType: \"Grin\" is not a face"},
        {"\"FaceType\": \"Wink\"", "\"FaceType\": \"Cool\"",
         "LevelConfigs/LevelX.json: /Phases/1/ScreenChangeCollections/0/ScreenChanges/0/FaceType: no face image named \"Cool\""},
        {"\"EndTypingAction\": \"DestroyLevel\"", "\"EndTypingAction\": \"destroylevel\"",
         "LevelConfigs/LevelX.json: /Phases/2/ScreenChangeCollections/0/ScreenChanges/0/EndTypingAction: action \"destroylevel\""},
        {"\"Id\": 1,", "\"Id\": \"one\",", "LevelConfigs/LevelX.json: /Phases/0/Id: "},
        {"\"Id\": 3, \"TriggeredBy\": \"LevelComplete\"", "\"Id\": 3, \"TriggeredBy\": \"OpenScene\"",
         "LevelConfigs/LevelX.json: /Phases/2/TriggeredBy: "},
        // A memory word a line waits on must be one Wompy can have: a misspelt one would never hold.
        {"\"Text\": \"One down.\"", "\"Text\": \"One down.\", \"When\": \"Forgiven\"",
         "LevelConfigs/LevelX.json: /Phases/1/ScreenChangeCollections/0/ScreenChanges/0/When: \"Forgiven\" is not a memory word"},
        {"\"Text\": \"One down.\"", "\"Text\": \"One down.\", \"Unless\": \"saidsomething\"",
         "LevelConfigs/LevelX.json: /Phases/1/ScreenChangeCollections/0/ScreenChanges/0/Unless: \"saidsomething\" is not a memory word"},
        {"\"Text\": \"One down.\"", "\"Text\": \"One down.\", \"When\": \"LostFace\", \"Unless\": \"LostFace\"",
         "LevelConfigs/LevelX.json: /Phases/1/ScreenChangeCollections/0/ScreenChanges/0/Unless: the line can never be said"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // Starts from the good script for each case, so changes do not pile up. Only this one file
        // is rewritten, so the folder need not be laid down again.
        std::string script = GOOD_SCRIPT;
        auto at = script.find(c.from);
        // Catches a case whose text no longer occurs in the good script; replacing at npos would
        // throw.
        ASSERT_NE(at, std::string::npos);
        script.replace(at, c.from.size(), c.to);
        Write("LevelConfigs/LevelX.json", script);
        auto faults = Check();
        // A search from the back that may start only at 0 asks whether the fault begins with the
        // expected text. Other faults may stand beside it here; the exact lists are checked in a
        // later test.
        bool found = std::any_of(faults.begin(), faults.end(),
                                 [&](const std::string& f) { return f.rfind(c.expected, 0) == 0; });
        EXPECT_TRUE(found) << (faults.empty() ? std::string("no faults") : faults[0]);
    }
}

TEST_F(ContentCheckTest, ScenesScriptsAndTheOrderMustMatchUp) {
    struct Case {
        std::string file, text, expected;
    };
    // The first two cases are the two directions of one rule: a scene in the order needs a script,
    // and a script's scene needs a place in the order. The broken JSON has no path to give, so it
    // shows / and the line; its column is left out of the comparison.
    const std::vector<Case> cases = {
        {"scene-flows.json", R"({"SceneFlows": [{"Scene": "_Menu", "IsMenuLevel": true}, {"Scene": "LevelX"}, {"Scene": "LevelY"}]})",
         "scene-flows.json: /SceneFlows/2/Scene: scene \"LevelY\" has no level script"},
        {"scene-flows.json", R"({"SceneFlows": [{"Scene": "_Menu", "IsMenuLevel": true}]})",
         "LevelConfigs/LevelX.json: /SceneName: scene \"LevelX\" is not in the scene order"},
        {"scenes/LevelX.json", R"({"Objects": [{"Name": "Level", "Components": [{"Type": "NoSuchManager"}]}]})",
         "scenes/LevelX.json: /Objects/0/Components/0/Type: unknown component type \"NoSuchManager\""},
        {"LevelConfigs/LevelX.json", "{\"SceneName\": \"LevelX\",\n \"Phases\": [}",
         "LevelConfigs/LevelX.json: /: invalid JSON at line 2, column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The cases write different files, so the folder is put back to good content first.
        // Otherwise the scene order of one case would still be there for the next.
        SetUp();
        Write(c.file, c.text);
        auto faults = Check();
        bool found = std::any_of(faults.begin(), faults.end(),
                                 [&](const std::string& f) { return f.rfind(c.expected, 0) == 0; });
        EXPECT_TRUE(found) << (faults.empty() ? std::string("no faults") : faults[0]);
    }
}

TEST_F(ContentCheckTest, TriggersThatCanNeverMatchAndOtherScriptFaultsAreReportedOnce) {
    struct Case {
        std::string from, to;  // text replaced in the good script
        std::vector<std::string> faults;  // all of them, each once
    };
    const std::string x = "LevelConfigs/LevelX.json: ";
    // A bar after LevelComplete is a fault even with nothing behind it, as that trigger carries no
    // words, while LevelCustom does carry them and is faulted for the empty one. The last case
    // gives two faults because the phase it changes is the sole carrier of both DestroyLevel and
    // GoToNextScene.
    const std::vector<Case> cases = {
        {"\"LevelComplete\"", "\"LevelComplete|Foo\"",
         {x + "/Phases/2/TriggeredBy: \"LevelComplete|Foo\" can never match: LevelComplete triggers carry no words"}},
        {"\"LevelComplete\"", "\"LevelComplete|\"",
         {x + "/Phases/2/TriggeredBy: \"LevelComplete|\" can never match: LevelComplete triggers carry no words"}},
        {"\"OpenScene\"", "\"OpenScene|Foo\"",
         {x + "/Phases/0/TriggeredBy: \"OpenScene|Foo\" can never match: OpenScene triggers carry no words"}},
        {"\"OpenScene\"", "\"NoUserInput|x\"",
         {x + "/Phases/0/TriggeredBy: \"NoUserInput|x\" can never match: NoUserInput triggers carry no words"}},
        {"\"LevelCustom|FirstTileLit\"", "\"LevelCustom|\"",
         {x + "/Phases/1/TriggeredBy: \"LevelCustom|\" can never match: it has an empty word"}},
        {"\"Text\": \"One down.\"", "\"Text\": \"One down.\", \"IsCustom\": true",
         {x + "/Phases/1/ScreenChangeCollections/0/ScreenChanges/0/IsCustom: a script line is never custom: its "
              "sequence would stop at it"}},
        {"\"FaceType\": \"Wink\"", "\"FaceType\": \"Grin\"",
         {x + "/Phases/1/ScreenChangeCollections/0/ScreenChanges/0/FaceType: \"Grin\" is not a face"}},
        {"\"TriggeredBy\": \"LevelComplete\"", "\"TriggeredBy\": \"LevelCompleted\"",
         {x + "/Phases/2/TriggeredBy: \"LevelCompleted\" is not a trigger type"}},
        // The win's words moved into an idle remark: the next remark could cut them off.
        {"\"TriggeredBy\": \"LevelComplete\"", "\"TriggeredBy\": \"NoUserInput\"",
         {x + "/Phases/2/ScreenChangeCollections/0/ScreenChanges/0/EndTypingAction: \"DestroyLevel\" is carried only "
              "by an idle remark, which the next remark can cut off",
          x + "/Phases/2/ScreenChangeCollections/0/EndAction: \"GoToNextScene\" is carried only by an idle remark, "
              "which the next remark can cut off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        std::string script = GOOD_SCRIPT;
        auto at = script.find(c.from);
        ASSERT_NE(at, std::string::npos);
        script.replace(at, c.from.size(), c.to);
        Write("LevelConfigs/LevelX.json", script);
        auto faults = Check();
        // Both lists are sorted, so the order of reporting is left open, but a missing, extra or
        // doubled fault still fails the comparison.
        std::sort(faults.begin(), faults.end());
        auto expected = c.faults;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(faults, expected);
    }
}

TEST_F(ContentCheckTest, ABadFaceImageIsReportedAndTheOtherFacesStillCount) {
    fs::path any;
    // Whichever image comes last will do, since it is the copy's name that is at fault.
    for (const auto& f : fs::directory_iterator(dir / "faces")) any = f.path();
    fs::copy_file(any, dir / "faces" / "face,16x16,Grin.png");
    // The name splits into face, 16x16 and Grin, three fields where four are needed. This being
    // the sole fault shows the other images were still read: without them Smile, Wink and Happy
    // would be reported as well.
    EXPECT_EQ(Check(), std::vector<std::string>{"faces/face,16x16,Grin.png: /: image name \"face,16x16,Grin\" has 3 "
                                                "','-separated fields, needs at least 4"});
}

}  // namespace

TEST_F(ContentCheckTest, ALineThatOverflowsTheTextScreenIsReported) {
    // The frame's typed text as the game's own: the font, its size and its box.
    fs::copy(fs::path(WOMPY_CONTENT_DIR) / "fonts", dir / "fonts", fs::copy_options::recursive);
    Write("prefabs/LevelFrame.json", R"({"Name": "LevelFrame", "Children": [
        {"Name": "FaceScreen", "Components": [{"Type": "ScreenScript"}]},
        {"Name": "TextScreen", "Components": [{"Type": "ScreenScript"}]},
        {"Name": "TypedText", "Components": [{"Type": "TextMesh", "FontSize": 0.85, "BoxSize": [12, 4.4],
                                              "Alignment": "TopLeft", "RichText": true},
                                             {"Type": "TypeText"}]},
        {"Name": "Ground", "Components": [{"Type": "ScreenScript"}, {"Type": "GroundManager"}]}]})");
    // Checked before the long line goes in, so the new prefab and fonts are known to bring no
    // faults of their own.
    EXPECT_EQ(Check(), std::vector<std::string>{}) << "the good script's short lines fit";

    std::string script = GOOD_SCRIPT;
    const std::string shortLine = "One down.";
    std::string longLine;
    // 40 times "word " is 200 characters, with spaces to wrap at, so the line runs out of height
    // and not merely of width.
    for (int i = 0; i < 40; ++i) longLine += "word ";
    script.replace(script.find(shortLine), shortLine.size(), longLine);
    Write("LevelConfigs/LevelX.json", script);
    const auto faults = Check();
    ASSERT_EQ(faults.size(), 1u);
    // Stops before the measured size, so the test does not hang on the exact figure the font
    // gives.
    EXPECT_EQ(faults[0].rfind("LevelConfigs/LevelX.json: /Phases/1/ScreenChangeCollections/0/ScreenChanges/0/Text: "
                              "the line takes ",
                              0),
              0u)
        << faults[0];
}

namespace {

// Changes the first match only, in its own copy of the text. The piece must occur: otherwise find
// gives npos and replace throws, which ends the test instead of letting it pass on unchanged text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The same words in two places, whatever their case or spacing, are one joke told twice: the second
// place is the fault, and it names the first.
TEST_F(ContentCheckTest, ALineSaidTwiceInTheGameIsReportedWhereItIsRepeated) {
    Write("scenes/LevelY.json",
          R"({"Objects": [{"Prefab": "LevelFrame"}, {"Name": "Level", "Components": [{"Type": "FakeLevelManager"}]}]})");
    // LevelY starts as a copy of LevelX, so each line that should not count as a repeat has to be
    // reworded. "All   done!" has other words than "Done!", so its spacing does not matter; "ONE
    // down." differs from "One down." in case and spacing alone and is the one repeat.
    std::string other = Replaced(GOOD_SCRIPT, "\"LevelX\"", "\"LevelY\"");
    other = Replaced(other, "Hello, human.", "Hello again.");
    other = Replaced(other, "Done!", "All   done!");
    other = Replaced(other, "One down.", "ONE  down.");
    Write("LevelConfigs/LevelY.json", other);
    Write("scene-flows.json",
          R"({"SceneFlows": [{"Scene": "_Menu", "IsMenuLevel": true}, {"Scene": "LevelX"}, {"Scene": "LevelY"}]})");
    // LevelX is no longer the closing level, so it owes idle remarks too; give it some.
    Write("LevelConfigs/LevelX.json",
          Replaced(GOOD_SCRIPT, R"({"Id": 3,)", R"({"Id": 9, "TriggeredBy": "NoUserInput",
     "ScreenChangeCollections": [{"CollectionType": "Random", "EndAction": "",
       "ScreenChanges": [{"FaceType": "Meh", "Text": "Still there?"}]}]},
    {"Id": 3,)"));
    // The fault quotes the line as written, not in the form used for comparing. LevelX's idle
    // phase goes in after the phase with Id 2, so the first telling is still at /Phases/1.
    EXPECT_EQ(Check(), (std::vector<std::string>{
                           "LevelConfigs/LevelY.json: /Phases/1/ScreenChangeCollections/0/ScreenChanges/0/Text: \"ONE  "
                           "down.\" is said already (LevelConfigs/LevelX.json /Phases/1/ScreenChangeCollections/0/ScreenChanges/0/Text)",
                       }));
}

// Every level but the closing one has something to say to a player who stops; story scenes and
// menus need not.
TEST_F(ContentCheckTest, ALevelWithoutIdleRemarksIsReportedUnlessItClosesTheGame) {
    Write("scenes/LevelY.json",
          R"({"Objects": [{"Prefab": "LevelFrame"}, {"Name": "Level", "Components": [{"Type": "FakeLevelManager"}]}]})");
    // The spoken lines are all reworded, so that no repeat is reported beside the missing idle
    // remarks.
    Write("LevelConfigs/LevelY.json", Replaced(Replaced(Replaced(Replaced(GOOD_SCRIPT, "\"LevelX\"", "\"LevelY\""),
                                                                 "Hello, human.", "Hi."),
                                                        "One down.", "Two down."),
                                               "Done!", "Over!"));
    Write("scene-flows.json",
          R"({"SceneFlows": [{"Scene": "_Menu", "IsMenuLevel": true}, {"Scene": "LevelX"}, {"Scene": "LevelY"}]})");
    // Neither level has a NoUserInput phase, but LevelY is last in the order and is let off.
    EXPECT_EQ(Check(), (std::vector<std::string>{
                           "LevelConfigs/LevelX.json: /Phases: the level has no idle remarks: a NoUserInput phase with "
                           "lines, for a player who stops",
                       }));
}

// Idle remarks that all wait on a memory are none for a player who does not have it.
TEST_F(ContentCheckTest, IdleRemarksThatAllWaitOnAMemoryAreReported) {
    // Puts a NoUserInput phase with the given lines ahead of the closing one. It works from the
    // good script at each call, so the second call replaces the first one's lines instead of
    // adding to them.
    auto withIdle = [&](const std::string& lines) {
        Write("LevelConfigs/LevelX.json", Replaced(GOOD_SCRIPT, R"({"Id": 3,)", R"({"Id": 9, "TriggeredBy": "NoUserInput",
     "ScreenChangeCollections": [{"CollectionType": "Sequence", "EndAction": "", "ScreenChanges": [)" + lines + R"(]}]},
    {"Id": 3,)"));
    };
    Write("scenes/LevelY.json",
          R"({"Objects": [{"Prefab": "LevelFrame"}, {"Name": "Level", "Components": [{"Type": "FakeLevelManager"}]}]})");
    // LevelY is there to be the last level, so that LevelX owes idle remarks. With no phases it
    // has no lines that could repeat LevelX's.
    Write("LevelConfigs/LevelY.json", R"({"SceneName": "LevelY", "Phases": []})");
    Write("scene-flows.json",
          R"({"SceneFlows": [{"Scene": "_Menu", "IsMenuLevel": true}, {"Scene": "LevelX"}, {"Scene": "LevelY"}]})");
    // Unless counts as waiting on a memory just as When does: a player with Forgave but without
    // LostFace would hear neither line.
    withIdle(R"({"FaceType": "Meh", "Text": "My face!", "When": "LostFace"},
                {"FaceType": "Meh", "Text": "Still cross?", "Unless": "Forgave"})");
    EXPECT_EQ(Check(), (std::vector<std::string>{
                           "LevelConfigs/LevelX.json: /Phases: every idle remark waits on a memory: give one line that is "
                           "said whatever Wompy remembers",
                       }));
    // One line without a condition is enough, even beside one that has it.
    withIdle(R"({"FaceType": "Meh", "Text": "My face!", "When": "LostFace"}, {"FaceType": "Meh", "Text": "Still there?"})");
    EXPECT_EQ(Check(), std::vector<std::string>{});
}

}  // namespace
