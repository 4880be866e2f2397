/*
 * Checks which words a ScriptMemory recalls from a save and how those words decide whether a
 * script line is said. The helpers build a scene order and played levels, and each test joins them
 * in a ScriptMemory through pointers, so the save and the order must outlive it. What has happened
 * is worked out from the played levels and their place in the order, while SaidSomething follows
 * the count of lines said in the scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/level_content.h"
#include "game/core/script_memory.h"

using namespace game;

namespace {

std::vector<SceneFlow> Order(std::initializer_list<const char*> scenes) {
    std::vector<SceneFlow> flows;
    for (const char* s : scenes) {
        SceneFlow f;
        f.Scene = s;
        flows.push_back(f);
    }
    return flows;
}

// A level without finishedAtString counts as started but not won, which is the difference the
// LostFace cases turn on.
AppDataLevel Played(const char* name, bool finished) {
    AppDataLevel level;
    level.name = name;
    level.attemptNumber = 1;
    level.startedAtString = "2026-12-17T16:40:47.1234567Z";
    if (finished) level.finishedAtString = "2026-12-17T16:41:47.1234567Z";
    return level;
}

// Position matters here: Blaster2 stands before the dialogs, TwoWords and Race1 after them, so
// playing either of the last two shows that the answers were given.
const std::vector<SceneFlow> ORDER =
    Order({"_TitleScreen", "Blaster1", "Blaster2", "_SocialDialog1", "_SocialDialog2", "TwoWords", "Race1"});

struct Case {
    const char* name;
    std::vector<AppDataLevel> played;
    // The two flags as the save holds them; the fields below are what Remembers should make of
    // them.
    bool sympathy, forgave;
    // What is remembered, in the order of MemoryWords() but SaidSomething.
    bool answered, showedSympathy, showedNoSympathy, forgaveWord, didntForgive, lostFace;
};

// The answers read false before the story scene as after a hard "no": only a level past the scene
// tells the two apart, and the face is lost only once the level that takes it is won.
TEST(ScriptMemory, SavedAnswersAndTheLostFaceAreRememberedOnlyOnceTheyHappened) {
    // In the hard answers case Race1 is played without TwoWords, so any later level will do, not
    // just the next one. In the case after it TwoWords is only started and Blaster2 is not in the
    // save: the answers count, but LostFace stays false.
    const std::vector<Case> cases = {
        {"a new save", {}, false, false, false, false, false, false, false, false},
        {"the face level started, not won", {Played("Blaster2", false)}, false, false, false, false, false, false, false, false},
        {"the face level won, before the story", {Played("Blaster2", true)}, false, false, false, false, false, false, false, true},
        {"flags set but no level past the story", {Played("Blaster2", true)}, true, true, false, false, false, false, false, true},
        {"kind answers, the next level started", {Played("Blaster2", true), Played("TwoWords", false)}, true, true,
         true, true, false, true, false, true},
        {"hard answers, a later level", {Played("Blaster2", true), Played("Race1", true)}, false, false, true, false,
         true, false, true, true},
        {"sympathy but no forgiveness", {Played("TwoWords", false)}, true, false, true, true, false, false, true, false},
        {"a level not in the order counts for nothing", {Played("Elsewhere", true)}, true, true, false, false, false,
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppData data;
        data.playedLevels = c.played;
        data.humanShowedWompySympathy = c.sympathy;
        data.humanForgaveWompy = c.forgave;
        const ScriptMemory memory{&data, &ORDER, 0};
        EXPECT_EQ(memory.Remembers("AnsweredWompy"), c.answered);
        EXPECT_EQ(memory.Remembers("ShowedSympathy"), c.showedSympathy);
        EXPECT_EQ(memory.Remembers("ShowedNoSympathy"), c.showedNoSympathy);
        EXPECT_EQ(memory.Remembers("Forgave"), c.forgaveWord);
        EXPECT_EQ(memory.Remembers("DidntForgive"), c.didntForgive);
        EXPECT_EQ(memory.Remembers("LostFace"), c.lostFace);
        // No line has been said in the scene, so this stays false whatever the save holds.
        EXPECT_FALSE(memory.Remembers("SaidSomething"));
    }
}

TEST(ScriptMemory, WithoutASaveOrAnOrderNothingIsRemembered) {
    AppData data;
    data.playedLevels = {Played("Blaster2", true), Played("TwoWords", true)};
    data.humanForgaveWompy = true;
    for (const ScriptMemory& memory : {ScriptMemory{}, ScriptMemory{&data, nullptr, 0}, ScriptMemory{nullptr, &ORDER, 0}}) {
        // SaidSomething rests on neither pointer. LostFace is left unchecked where there is a
        // save, because Blaster2 is won in it and a missing order need not deny that.
        for (const MemoryWord& w : MemoryWords())
            if (w.word != "SaidSomething" && !(memory.appData && w.word == "LostFace"))
                EXPECT_FALSE(memory.Remembers(w.word)) << w.word;
    }
    // Blaster2 and TwoWords are still in this order and forgiveness is set, so only the absent
    // scene can make Forgave false.
    const auto noStory = Order({"_TitleScreen", "Blaster2", "TwoWords"});
    EXPECT_FALSE((ScriptMemory{&data, &noStory, 0}).Remembers("Forgave")) << "an order without the story scene";
    EXPECT_FALSE((ScriptMemory{&data, &ORDER, 0}).Remembers("Forgiven")) << "not a memory word";
}

TEST(ScriptMemory, ALineIsSaidWhenItsWhenHoldsAndItsUnlessDoesNot) {
    ScreenChange always, when, unless, both;
    when.When = "SaidSomething";
    unless.Unless = "SaidSomething";
    both.When = "SaidSomething";
    both.Unless = "LostFace";
    AppData data;
    ScriptMemory memory{&data, &ORDER, 0};
    EXPECT_TRUE(memory.Says(always));
    EXPECT_FALSE(memory.Says(when));
    EXPECT_TRUE(memory.Says(unless));
    EXPECT_FALSE(memory.Says(both));
    memory.linesSaidInScene = 1;
    EXPECT_TRUE(memory.Says(always));
    EXPECT_TRUE(memory.Says(when));
    EXPECT_FALSE(memory.Says(unless));
    EXPECT_TRUE(memory.Says(both));
    // The memory sees this change through its pointer without being rebuilt. LostFace now holds,
    // and a true Unless silences the line although its When is still true.
    data.playedLevels = {Played("Blaster2", true)};
    EXPECT_FALSE(memory.Says(both));
    EXPECT_TRUE(IsMemoryWord("DidntForgive"));
    EXPECT_FALSE(IsMemoryWord("didntforgive")) << "words are compared exactly";
}

}  // namespace
