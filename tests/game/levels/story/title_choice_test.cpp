// The title's choices on their own: which dated dialog is due, which
// conversation fits the player's history, what the level select offers.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "game/core/level_content.h"
#include "game/level_base/level_registry.h"
#include "game/levels/story/title_manager.h"
#include "tests/game/levels/story/title_fixture.h"

namespace {

using game::SpecialDialogType;
using game::TitleLevelManager;
using title_test::Local;

// ChooseSpecialDialog gets the time and the seen list as arguments, so each row stands alone. The
// rows pin the edges of the hours: 00:00 to 02:59 is LateNight, 04:00 to 05:59 is EarlyMorning,
// and 03:59, 06:00 and 23:59 belong to neither. A date beats an hour when both match.
TEST(TitleChoiceTest, SpecialDialogIsTheFirstUnseenOneWhoseDateOrHourItIs) {
    using T = SpecialDialogType;
    struct Case {
        const char* what;
        engine::DateTime now;
        // Order does not matter here: the "both seen" row lists EarlyMorning before ChristmasEve,
        // the reverse of the order in which they are chosen.
        std::vector<T> seen;
        // Empty when no dialog is due, either because nothing matches or because whatever matches
        // has been seen.
        std::optional<T> expected;
    };
    // 24 December at 05:00 matches two dialogs. With nothing seen it gives ChristmasEve, with that
    // seen EarlyMorning, with both seen none. Seen entries carry no year, so Haloween stays seen
    // in 2027.
    const Case cases[] = {
        {"an ordinary noon", Local(2026, 6, 10, 12), {}, std::nullopt},
        {"Christmas Eve", Local(2026, 12, 24, 12), {}, T::ChristmasEve},
        {"Christmas Day", Local(2026, 12, 25, 18), {}, T::Christmas},
        {"New Year's Day", Local(2027, 1, 1, 15), {}, T::NewYear},
        {"Halloween", Local(2026, 10, 31, 20), {}, T::Haloween},
        {"Bonfire Night", Local(2026, 11, 5, 19), {}, T::BonfireNight},
        {"a day either side of a date", Local(2026, 12, 26, 12), {}, std::nullopt},
        {"the same day and month of another month", Local(2026, 11, 24, 12), {}, std::nullopt},
        {"04:00", Local(2026, 6, 10, 4), {}, T::EarlyMorning},
        {"05:59", Local(2026, 6, 10, 5, 59), {}, T::EarlyMorning},
        {"06:00", Local(2026, 6, 10, 6), {}, std::nullopt},
        {"03:59", Local(2026, 6, 10, 3, 59), {}, std::nullopt},
        {"midnight", Local(2026, 6, 10, 0), {}, T::LateNight},
        {"02:59", Local(2026, 6, 10, 2, 59), {}, T::LateNight},
        {"23:59", Local(2026, 6, 10, 23, 59), {}, std::nullopt},
        {"24 December at 05:00: the lower value wins", Local(2026, 12, 24, 5), {}, T::ChristmasEve},
        {"the same, Christmas Eve seen", Local(2026, 12, 24, 5), {T::ChristmasEve}, T::EarlyMorning},
        {"the same, both seen", Local(2026, 12, 24, 5), {T::EarlyMorning, T::ChristmasEve}, std::nullopt},
        {"New Year just after midnight", Local(2027, 1, 1, 0, 30), {}, T::NewYear},
        {"the same, New Year seen", Local(2027, 1, 1, 0, 30), {T::NewYear}, T::LateNight},
        {"a date seen in another year is still seen", Local(2027, 10, 31, 12), {T::Haloween}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TitleLevelManager::ChooseSpecialDialog(c.now, c.seen), c.expected) << c.what;
}

// Rules are tried in a fixed order and the first match wins: demo completed, game completed, first
// session (split by whether anything was played), a record of SinglePath2, then the plain later
// run. Rows that satisfy two rules pin that order: a first run with SinglePath2 still gets the
// first-return conversation, and a completed game hides the same record.
TEST(TitleChoiceTest, ConversationFollowsThePlayersHistoryFirstRuleFirst) {
    using game::SessionType;
    struct Case {
        const char* what;
        bool demoCompleted, gameCompleted;
        SessionType session;
        std::vector<std::string> played;
        // The full trigger word with its ShowConversation prefix, the same word the scene tests
        // wait for on the bus.
        const char* expected;
    };
    const Case cases[] = {
        {"first run, nothing played", false, false, SessionType::First, {}, "ShowConversationFirstPlay"},
        {"first run, back from a level", false, false, SessionType::First, {"TwoButtons1"},
         "ShowConversationFirstReturnToMenu"},
        {"later run", false, false, SessionType::Standard, {"TwoButtons1"},
         "ShowConversationSubsequentPlayNotCheated"},
        {"later run, nothing played", false, false, SessionType::Standard, {},
         "ShowConversationSubsequentPlayNotCheated"},
        {"run after an update", false, false, SessionType::Upgrade, {"TwoButtons1"},
         "ShowConversationSubsequentPlayNotCheated"},
        {"later run with a record of SinglePath2", false, false, SessionType::Standard,
         {"TwoButtons1", "SinglePath2"}, "ShowConversationSubsequentPlayCheated"},
        {"first run with a record of SinglePath2", false, false, SessionType::First, {"SinglePath2"},
         "ShowConversationFirstReturnToMenu"},
        {"game completed", false, true, SessionType::Standard, {"SinglePath2"}, "ShowConversationGameCompleted"},
        {"game completed on the first run", false, true, SessionType::First, {}, "ShowConversationGameCompleted"},
        {"demo completed beats game completed", true, true, SessionType::Standard, {},
         "ShowConversationDemoCompleted"},
    };
    for (const Case& c : cases) {
        // A fresh save for each row, so that no flag or played record carries over from the row
        // before.
        game::AppData data;
        data.hasCompletedDemo = c.demoCompleted;
        data.hasCompletedGame = c.gameCompleted;
        data.sessionType = c.session;
        for (const auto& scene : c.played) data.playedLevels.push_back(title_test::Played(scene));
        EXPECT_EQ(TitleLevelManager::ChooseConversation(data), c.expected) << c.what;
    }
}

/// A scene order: the title, then A B C D as levels 1 to 4, with a menu M between B and C.
std::vector<game::SceneFlow> Order() {
    std::vector<game::SceneFlow> flows;
    for (const char* scene : {"_TitleScreen", "A", "B", "M", "C", "D"}) {
        game::SceneFlow flow;
        flow.Scene = scene;
        // Must be set before NumberLevels runs, since menus take no level number.
        flow.IsMenuLevel = scene[0] == '_' || scene[0] == 'M';
        flows.push_back(flow);
    }
    // Numbers follow the order but skip menus: C is the fifth entry, yet becomes level 3, because
    // the title and M are not counted.
    game::NumberLevels(flows);
    return flows;
}

// Reduces a list to its scene names, so that a row can be compared with plain strings and a
// mismatch prints readably.
std::vector<std::string> Scenes(const TitleLevelManager::LevelList& list) {
    std::vector<std::string> out;
    for (const auto& flow : list.sceneFlows) out.push_back(flow.Scene);
    return out;
}

// The offered list is the scene order filtered down to the played scenes plus the current one. The
// order of the played records is therefore lost, and names the order lacks drop out.
TEST(TitleChoiceTest, LevelListIsThePlayedLevelsAndTheCurrentOneInLevelOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> played;
        std::string current;
        std::vector<std::string> offered;
        // Position within the offered list, not within the whole order. It falls back to 0 when
        // the current scene is not in the order, and is -1 when nothing is offered.
        int selected;
    };
    // In the first row C, A, B come out as A, B, C, so the current C sits at index 2. With B and C
    // played and "Gone" current, index 0 selects B.
    const Case cases[] = {
        {"played in another order", {"C", "A", "B"}, "C", {"A", "B", "C"}, 2},
        {"the current level not played yet", {"A"}, "B", {"A", "B"}, 1},
        {"nothing played: the current level alone", {}, "A", {"A"}, 0},
        {"a played name the order no longer has", {"A", "Gone"}, "A", {"A"}, 0},
        {"a current level the order no longer has: the first level", {"B", "C"}, "Gone", {"B", "C"}, 0},
        {"nothing in the order at all", {"Gone"}, "Lost", {}, -1},
    };
    for (const Case& c : cases) {
        const auto list = TitleLevelManager::MakeLevelList(Order(), c.played, c.current);
        EXPECT_EQ(Scenes(list), c.offered) << c.what;
        EXPECT_EQ(list.selectedIndex, c.selected) << c.what;
    }
}

// Only C and D are offered, yet they keep 3 and 4 from the order instead of being renumbered 1 and
// 2.
TEST(TitleChoiceTest, LevelListTakesLevelNumbersFromTheOrder) {
    const auto list = TitleLevelManager::MakeLevelList(Order(), {"D", "C"}, "D");
    // Stops the test here on a wrong size, as the lines below index both entries.
    ASSERT_EQ(list.sceneFlows.size(), 2u);
    EXPECT_EQ(list.sceneFlows[0].GetLevelNumber(), 3);
    EXPECT_EQ(list.sceneFlows[1].GetLevelNumber(), 4);
}

// Checks the real title script against TitleLevelManager::Words() in both directions, so a word
// renamed on one side alone fails here. Otherwise a phase could wait for a trigger that never
// comes, or an action could go unanswered.
TEST(TitleChoiceTest, TheTitlesScriptUsesOnlyWordsTheTitleRaisesAndAnswers) {
    engine::Resources resources(WOMPY_CONTENT_DIR);
    const auto text = resources.LoadText("LevelConfigs/_TitleScreen");
    ASSERT_TRUE(text);
    const auto config = game::LoadLevelConfig(*text, "_TitleScreen.json");
    ASSERT_TRUE(config.Ok());
    const game::LevelWords words = TitleLevelManager::Words();
    EXPECT_FALSE(words.raisesLevelComplete);
    auto raised = [&](const std::string& word) {
        return std::find(words.raises.begin(), words.raises.end(), word) != words.raises.end();
    };
    // An empty action asks for nothing and passes. Any other must be a standard action of the
    // registry or have an answer among the title's own words.
    auto answered = [&](const std::string& action) {
        return action.empty() || game::LevelRegistry::IsStandardAction(action) ||
               words.AnswerTo(action) != nullptr;
    };
    // Gathers the custom words the script listens for, for the reverse check after the loop.
    std::vector<std::string> heard;
    for (const auto& phase : config.value->Phases) {
        const std::string custom = "LevelCustom|";
        // Matches only at the start of the string: "LevelCustom|MakeUpYourMind" is recorded as
        // "MakeUpYourMind".
        if (phase.TriggeredBy.rfind(custom, 0) == 0) {
            heard.push_back(phase.TriggeredBy.substr(custom.size()));
            EXPECT_TRUE(raised(heard.back())) << phase.TriggeredBy;
        } else {
            // Besides custom words, the title's phases may start only on these two triggers; one
            // waiting for LevelComplete would never run, as the title does not raise it.
            EXPECT_TRUE(phase.TriggeredBy == "OpenScene" || phase.TriggeredBy == "NoUserInput") << phase.TriggeredBy;
        }
        // Actions sit at three depths, on the phase, at the end of a collection and at the end of
        // a typed line, and each is checked.
        EXPECT_TRUE(answered(phase.Action)) << phase.Action;
        for (const auto& collection : phase.ScreenChangeCollections) {
            EXPECT_TRUE(answered(collection.EndAction)) << collection.EndAction;
            for (const auto& change : collection.ScreenChanges)
                EXPECT_TRUE(answered(change.EndTypingAction)) << change.EndTypingAction;
        }
    }
    // And every word the title raises has lines to go with it.
    for (const auto& word : words.raises)
        EXPECT_NE(std::find(heard.begin(), heard.end(), word), heard.end()) << word;
}

}  // namespace
