// The game's own scripts, played with saves that remember different things: the lines that wait on
// a memory are said exactly when the save holds it, and a conversation that follows a special
// dialog on the title carries on instead of greeting a second time.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/core/level_content.h"
#include "tests/support/level_session.h"
#include "title_fixture.h"

namespace {

using title_test::Local;

/// Every line the bus is asked to show while it listens, in order.
struct SaidLines {
    // The binding holds this object's address, so a SaidLines must not move or be copied while it
    // listens. Lines requested before this call are missing from the list, which is why callers
    // attach it before the words they check.
    void Listen(game::EventManager& bus) {
        bus.OnScreenChangeRequested.Add(game::ScreenChangeRequested::Bind<&SaidLines::On>(this));
    }
    // Changes with an empty text are kept too, so the first entry is the first change requested,
    // not merely the first one with words.
    void On(const game::ScreenChange& change) { texts.push_back(change.Text); }
    // The whole text has to match. Two script lines with the same wording cannot be told apart
    // here: either one counts as said.
    bool Said(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    std::vector<std::string> texts;
};

// Gives the first phase with this trigger. A missing one throws with the scene and trigger named,
// so a renamed phase ends the test there instead of passing with nothing checked. The reference
// points into the script, which must outlive it.
const game::LevelPhase& PhaseOf(const game::LevelConfig& script, const std::string& triggeredBy) {
    for (const auto& phase : script.Phases)
        if (phase.TriggeredBy == triggeredBy) return phase;
    throw std::runtime_error(script.SceneName + " has no phase " + triggeredBy);
}

// Flattens the phase's collections into one list in script order, whatever their When and Unless
// say; the callers decide which lines are due. The pointers are into the phase and last only as
// long as it does.
std::vector<const game::ScreenChange*> Lines(const game::LevelPhase& phase) {
    std::vector<const game::ScreenChange*> out;
    for (const auto& collection : phase.ScreenChangeCollections)
        for (const auto& change : collection.ScreenChanges) out.push_back(&change);
    return out;
}

// ---- the title's seams ----

class TitleSeams : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is static and outlives a test, so it is cleared before any title opens.
        game::TitleLevelManager::hasShownVumalaGamesLogo = false;
        folder = title_test::TestFolder();
        content = title_test::ContentWithStandIns(folder);
        dataDir = folder / "data";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder, content, dataDir;
    engine::ScopedLogCapture log;
};

// The flag completed counts only together with laterRun, because without a later run no save is
// written at all.
struct SeamCase {
    const char* name;
    engine::DateTime when;
    bool laterRun, completed;
    const char* special;       // the special dialog that comes first, or null
    const char* conversation;  // the conversation that follows
};

// Each case opens the title on its own save and clock, waits for the conversation's last line,
// then compares what was said with the When and Unless of the script's lines. The expectations
// come from the script itself, so rewording a line does not break the test.
TEST_F(TitleSeams, AConversationGreetsOnlyWhenNothingWasSaidBeforeIt) {
    const std::vector<SeamCase> cases = {
        {"first visit, ordinary day", title_test::OrdinaryNoon(), false, false, nullptr, "ShowConversationFirstPlay"},
        {"first visit, Halloween", Local(2026, 10, 31, 21), false, false, "SpecialDialogHaloween",
         "ShowConversationFirstPlay"},
        {"later run, ordinary day", title_test::OrdinaryNoon(), true, false, nullptr,
         "ShowConversationSubsequentPlayNotCheated"},
        {"later run, Christmas Day", Local(2026, 12, 25, 10), true, false, "SpecialDialogChristmas",
         "ShowConversationSubsequentPlayNotCheated"},
        {"game completed, late at night", Local(2026, 6, 10, 1), true, true, "SpecialDialogLateNight",
         "ShowConversationGameCompleted"},
        {"game completed, noon", title_test::OrdinaryNoon(), true, true, nullptr, "ShowConversationGameCompleted"},
    };
    for (const SeamCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has left its save here; without the removal a first visit would find an
        // earlier run.
        std::filesystem::remove_all(dataDir);
        game::TitleLevelManager::hasShownVumalaGamesLogo = false;
        if (c.laterRun) {
            game::AppData data = title_test::EarlierRun();
            data.playedLevels.push_back(title_test::Played("TwoButtons1"));
            data.hasCompletedGame = c.completed;
            title_test::WriteSave(dataDir, data);
        }
        title_test::TitleRun run(content, dataDir, c.when);
        run.OpenTitle();
        run.HoldOffIdleRemarks();
        SaidLines said;
        said.Listen(*game::AppManager::Instance->eventManager);
        const auto& script = game::AppManager::Instance->levelConfigManager->GetCurrentOrByName("_TitleScreen");
        // Conversations are phases triggered by a custom word, so the key looks like
        // LevelCustom|ShowConversationFirstPlay.
        const auto lines = Lines(PhaseOf(script, std::string("LevelCustom|") + c.conversation));
        // The last line serves as the end mark, so it has to be one that is said with and without
        // a special dialog; a conditional last line would run into the timeout.
        const std::string last = lines.back()->Text;
        ASSERT_TRUE(run.engine().RunUntil([&] { return said.Said(last); }, 60)) << "the conversation never ended";

        int greetings = 0;
        for (const auto* line : lines) {
            // A line with Unless SaidSomething is a greeting. On Halloween special is set, so it
            // must be absent; on an ordinary day it is null and the line must be heard. Lines with
            // When SaidSomething are checked the other way round.
            if (line->Unless == "SaidSomething") {
                ++greetings;
                EXPECT_EQ(said.Said(line->Text), !c.special) << line->Text;
            }
            if (line->When == "SaidSomething") {
                EXPECT_EQ(said.Said(line->Text), c.special != nullptr) << line->Text;
            }
        }
        // Without this a script that lost its conditions would pass, as the loop would have
        // compared nothing.
        EXPECT_GT(greetings, 0) << "the conversation opens with a greeting a special dialog stands in for";
        // The visit's first words are one greeting: the special dialog's, or else the conversation's.
        ASSERT_FALSE(said.texts.empty());
        // With no special dialog, a first line that carries a When is skipped and the second one
        // opens the visit; with no When the first line itself does.
        if (c.special)
            EXPECT_EQ(said.texts.front(), Lines(PhaseOf(script, std::string("LevelCustom|") + c.special)).front()->Text);
        else
            EXPECT_EQ(said.texts.front(), lines.front()->When.empty() ? lines.front()->Text : lines[1]->Text);
    }
}

// ---- the levels after the story ----

struct Memory {
    const char* name;
    bool sympathy, forgave, faceLost;
};

/// What each memory word says of a save that has been through the story (the words of the script guide).
bool Holds(const std::string& word, const Memory& m) {
    // True for all the saves used here, since each gets a level past the story scene. That is also
    // why the two negative words below can be plain negations: the questions count as answered.
    if (word == "AnsweredWompy") return true;
    if (word == "ShowedSympathy") return m.sympathy;
    if (word == "ShowedNoSympathy") return !m.sympathy;
    if (word == "Forgave") return m.forgave;
    if (word == "DidntForgive") return !m.forgave;
    if (word == "LostFace") return m.faceLost;
    // A new word in the scripts fails the test by name instead of silently counting as not held.
    ADD_FAILURE() << "a memory word this test does not know: " << word;
    return false;
}

TEST(RememberedLines, EachLevelsOpeningSaysTheLinesOfWhatTheSaveRemembers) {
    const std::vector<Memory> memories = {
        {"kind answers, face lost", true, true, true},
        {"hard answers, face lost", false, false, true},
        {"sympathy, no forgiveness, face kept", true, false, false},
    };
    // Every scene whose opening waits on a saved memory somewhere.
    std::vector<std::string> scenes;
    {
        // This session only serves to read the scripts, and the block ends it before the sessions
        // below start. The scene names are copied out, so they survive it.
        level_play::LevelSession probe("remembered-probe");
        probe.Load("_SocialDialog1");
        for (const auto& script : game::AppManager::Instance->levelConfigManager->levelConfigs)
            for (const auto& phase : script.Phases)
                if (phase.TriggeredBy == "OpenScene")
                    for (const auto* line : Lines(phase))
                        if ((!line->When.empty() && line->When != "SaidSomething") ||
                            (!line->Unless.empty() && line->Unless != "SaidSomething")) {
                            // A scene with several such lines is listed once. SaidSomething does
                            // not qualify a scene, because it depends on what was said in the
                            // visit and not on the save.
                            if (std::find(scenes.begin(), scenes.end(), script.SceneName) == scenes.end())
                                scenes.push_back(script.SceneName);
                        }
    }
    // Also keeps the loops below from passing on an empty list.
    ASSERT_GE(scenes.size(), 3u) << "the story is called back to in later openings";
    for (const std::string& scene : scenes)
        for (const Memory& m : memories) {
            SCOPED_TRACE(scene + ", " + m.name);
            level_play::LevelSession session("remembered");
            session.Load("_SocialDialog1");  // the app root, before the level opens
            // This is the live data, not a copy. It can be changed only after the first load has
            // brought up the app, and must be changed before the level opens and its lines are
            // chosen.
            game::AppData& data = game::AppManager::Instance->gameDataManager->appData;
            data.humanShowedWompySympathy = m.sympathy;
            data.humanForgaveWompy = m.forgave;
            game::AppDataLevel story;  // a level past the story scene, as any player here has started
            story.name = "TwoWords";
            data.playedLevels.push_back(story);
            // A lost face is no flag of its own: it is remembered as Blaster2 played and finished.
            // When the face was kept, no entry is added.
            if (m.faceLost) {
                game::AppDataLevel blaster;
                blaster.name = "Blaster2";
                blaster.finishedAtString = "2026-06-01T10:00:00.0000000Z";
                data.playedLevels.push_back(blaster);
            }
            // Attached after the app exists and before the scene loads, so that the very first
            // line of the opening is caught.
            SaidLines said;
            said.Listen(*game::AppManager::Instance->eventManager);
            session.Load(scene);
            const auto& script = game::AppManager::Instance->levelConfigManager->GetCurrentOrByName(scene);
            const auto lines = Lines(PhaseOf(script, "OpenScene"));
            // Both conditions must agree. With the hard answers, a line with When ShowedSympathy
            // is not due, while one with Unless ShowedSympathy is. Empty words are sorted out
            // first, since Holds would report them as unknown.
            auto expected = [&](const game::ScreenChange& line) {
                return (line.When.empty() || Holds(line.When, m)) && (line.Unless.empty() || !Holds(line.Unless, m));
            };
            // The script's last line may belong to another memory and never come, so the wait is
            // for the last line due with this one.
            std::string lastSaid;
            for (const auto* line : lines)
                if (expected(*line)) lastSaid = line->Text;
            // The opening runs to its last line for this save, and a little past it.
            ASSERT_TRUE(session.RunUntil([&] { return said.Said(lastSaid); }, 60)) << lastSaid;
            // A line wrongly said after the last expected one gets time to appear before the
            // absences are checked.
            session.engine().RunFor(5);
            for (const auto* line : lines) EXPECT_EQ(said.Said(line->Text), expected(*line)) << line->Text;
        }
}

}  // namespace
