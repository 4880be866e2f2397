// The two words level and the secret level, played by touches: which pair of
// words wins and which unlocks, where the game goes next, what is saved and
// when; the secret level's counted taps, its waiting floor and its backdrop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "game/app/registration.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/screen/backdrop.h"
#include "game/screen/type_text.h"
#include "tests/support/analytics_outbox.h"
#include "tests/support/level_session.h"
#include "tests/support/two_words_solver.h"

namespace {

using game::SecretLevelManager;
using game::TriggerType;
using game::TwoWordsManager;

// Hands out the live, in-memory save by reference, so a test can plant progress by writing to it.
// What has reached the disk is read separately, through the session's SavedRecord().
game::AppData& SaveData() { return game::AppManager::Instance->gameDataManager->appData; }

// The list of secret levels may be absent altogether, so it is tested before it is searched; an
// absent list counts as not unlocked. Takes the data as a parameter so the same question can be
// put to the live save and to the record on disk.
bool Unlocked(const game::AppData& data) {
    return data.unlockedSecretLevels && std::find(data.unlockedSecretLevels->begin(), data.unlockedSecretLevels->end(),
                                                  "SecretLevel") != data.unlockedSecretLevels->end();
}

// Counts only the custom triggers carrying the unlock text, over the whole session so far, so a
// second raise would show up as 2.
int UnlockRaised(level_play::LevelSession& s) {
    return s.TriggerCount(TriggerType::LevelCustom, {TwoWordsManager::SECRET_LEVEL_UNLOCKED.text});
}

// One row of the table at the bottom of this suite: the state of the save, what the player does,
// and the scene that must follow.
struct WayThrough {
    const char* name;
    bool unlockedBefore;  // the save holds the secret level from an earlier play
    bool findSecret;      // this play stops on the secret words first
    const char* next;
};

class TwoWordsWays : public ::testing::TestWithParam<WayThrough> {};

TEST_P(TwoWordsWays, LeadToTheNormalOrTheSecretNextScene) {
    const WayThrough& c = GetParam();
    level_play::LevelSession session("two_words");
    session.Load("TwoWords");
    // Planted after the scene is loaded but before the wait for the words, so the unlock is
    // already in the save when the first word is said.
    if (c.unlockedBefore) SaveData().unlockedSecretLevels = std::vector<std::string>{"SecretLevel"};
    TwoWordsManager& level = two_words::WaitForWords(session);

    if (c.findSecret) {
        two_words::Say(session, level, TwoWordsManager::SECRET_LEVEL_FIRST_WORD, TwoWordsManager::SECRET_LEVEL_SECOND_WORD);
        // On disk the moment it was found, long before the win would save.
        EXPECT_TRUE(Unlocked(session.SavedRecord().data));
        // The secret pair unlocks without winning; the level has to stay playable so that the
        // greeting can still be said.
        EXPECT_FALSE(level.IsComplete());
    }
    two_words::Say(session, level, TwoWordsManager::CORRECT_FIRST_WORD, TwoWordsManager::CORRECT_SECOND_WORD);
    EXPECT_TRUE(level.IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // Finding the secret raises the unlock only when the save did not hold it. In the
    // SecretFoundAgain row both flags are true, so 0 is expected although the secret words are
    // said.
    EXPECT_EQ(UnlockRaised(session), c.findSecret && !c.unlockedBefore ? 1 : 0);
    // An unlock already saved is not looked for again.
    EXPECT_EQ(session.log.sink().Count("unlocked secret"), c.findSecret && !c.unlockedBefore ? 1 : 0);

    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != "TwoWords"; }, 30))
        << session.LogTail();
    EXPECT_EQ(session.engine().activeSceneName(), c.next);
    // After the win the record must hold the unlock whichever way it came about: an unlock from an
    // earlier play survives the save even when this play never found the secret.
    EXPECT_EQ(Unlocked(session.SavedRecord().data), c.unlockedBefore || c.findSecret);
    // The makers hear of an unlock once, with the level it was found in.
    const auto unlocks =
        analytics_outbox::Only(analytics_outbox::Events(session.engine(), session.dataDir), "secret_level_unlocked");
    // A hard assertion, because the element read below relies on the size.
    ASSERT_EQ(unlocks.size(), c.findSecret && !c.unlockedBefore ? 1u : 0u);
    if (!unlocks.empty()) {
        EXPECT_EQ(unlocks[0].Text("level_name"), "TwoWords");
    }
}

// An unlock sends the game to the secret level whether it was made in this play or an earlier one;
// only the row with neither goes straight on. The lambda turns each row's name into the test's
// suffix, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Ways, TwoWordsWays,
    ::testing::Values(WayThrough{"GreetingOnly", false, false, "CharacterJumble"},
                      WayThrough{"SecretThenGreeting", false, true, "SecretLevel"},
                      WayThrough{"UnlockedInAnEarlierPlay", true, false, "SecretLevel"},
                      WayThrough{"SecretFoundAgain", true, true, "SecretLevel"}),
    [](const ::testing::TestParamInfo<WayThrough>& info) { return info.param.name; });

TEST(TwoWords, AStoppedButtonIsLitAndGoesOnFromItsWord) {
    level_play::LevelSession session("two_words_stop");
    session.Load("TwoWords");
    TwoWordsManager& level = two_words::WaitForWords(session);
    const game::Button& button = *level.Buttons().front();
    // A pixel still fading in counts as lit, and a single dark pixel makes the answer false. With
    // no pixels at all it would be true, which the first check below would catch.
    auto lit = [&] {
        return std::all_of(button.pixels.begin(), button.pixels.end(), [](const auto& p) {
            return p->state == game::PixelState::On || p->state == game::PixelState::TurningOn;
        });
    };
    EXPECT_FALSE(lit()) << "a cycling button is dark";

    two_words::StopOn(session, level, 0, "Funny");
    // A reference to the live string, not a copy: the later checks and the wait see each new word
    // without fetching the text again.
    const auto& text = level.Buttons().front()->GetText()->text;
    // Longer than the 1.5 allowed further down for a restarted button to change its word, so a
    // button that was still cycling would have moved on by now.
    session.engine().RunFor(2.5);
    EXPECT_FALSE(level.isLoopingStates[0]);
    EXPECT_EQ(text, "Funny") << "a stopped button keeps its word";
    EXPECT_TRUE(lit());

    // The same tap that stops a cycling button sets a stopped one going again.
    two_words::TapButton(session, 0);
    EXPECT_TRUE(level.isLoopingStates[0]);
    ASSERT_TRUE(session.RunUntil([&] { return text != "Funny"; }, 1.5));
    EXPECT_EQ(text, "Bad") << "it goes on from the word it showed";
    // The word changes first and the lights get a little longer to go down; one pixel leaving the
    // lit states is enough.
    session.engine().RunFor(0.5);
    EXPECT_FALSE(lit());
}

TEST(TwoWords, TouchesAfterTheWinChangeNothing) {
    level_play::LevelSession session("two_words_after_win");
    session.Load("TwoWords");
    TwoWordsManager& level = two_words::WaitForWords(session);
    two_words::Say(session, level, TwoWordsManager::CORRECT_FIRST_WORD, TwoWordsManager::CORRECT_SECOND_WORD);
    ASSERT_TRUE(level.IsComplete());

    // The win phase is playing: the wheels stay stopped on the greeting whatever is tapped.
    for (int i = 0; i < 3; ++i)
        for (int button : {0, 1}) two_words::TapButton(session, button);
    EXPECT_FALSE(level.isLoopingStates[0] || level.isLoopingStates[1]);
    // Each button has its own word list, so the index is looked up with the button's number as
    // well as the word.
    EXPECT_EQ(level.buttonIndexes[0], TwoWordsManager::IndexOf(0, TwoWordsManager::CORRECT_FIRST_WORD));
    EXPECT_EQ(level.buttonIndexes[1], TwoWordsManager::IndexOf(1, TwoWordsManager::CORRECT_SECOND_WORD));
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(UnlockRaised(session), 0);
    EXPECT_FALSE(Unlocked(SaveData()));
}

// The scene order as the two words need it: the normal way on first, the secret level second; the
// secret level right after the two words and before the normal way on, which needs one finger.
TEST(TwoWords, TheSceneOrderHoldsBothWaysOn) {
    level_play::LevelSession session("two_words_order");
    session.Load("TwoWords");
    const auto& flows = game::AppManager::Instance->levelConfigManager->GetSceneFlows();
    const size_t at = game::FindSceneFlowIndex(flows, "TwoWords");
    // Both entries are read by position on the next line, so the count must hold before going on.
    ASSERT_EQ(flows[at].NextSceneOverrides.size(), 2u);
    const std::string normal = flows[at].NextSceneOverrides[0], secret = flows[at].NextSceneOverrides[1];
    // The name older saves' single flag turns into.
    EXPECT_EQ(secret, "SecretLevel");
    // Covers both neighbours read below, at + 1 and at + 2.
    ASSERT_LT(at + 2, flows.size());
    EXPECT_EQ(flows[at + 1].Scene, secret);
    EXPECT_TRUE(flows[at + 1].IsSecretLevel);
    EXPECT_EQ(flows[at + 2].Scene, normal);
    EXPECT_FALSE(flows[game::FindSceneFlowIndex(flows, normal)].RequiresMultitouch)
        << "an override is taken in the demo too, where two-finger levels are skipped";
    // The secret level leads back to the normal way on, so both routes meet in the same scene.
    EXPECT_EQ(game::ChooseNextScene(flows, secret, false).scene, normal);
}

// ---- the secret level ----

SecretLevelManager& WaitForSecret(level_play::LevelSession& session) {
    SecretLevelManager* level = nullptr;
    // The search runs again on each check until the component turns up, and the lambda stores what
    // it found for the return below.
    EXPECT_TRUE(session.RunUntil([&] { return (level = session.Find<SecretLevelManager>()) != nullptr; }, 5));
    return *level;
}

TEST(SecretLevel, TapsBeforeTheFloorIsReadyAreNotCounted) {
    level_play::LevelSession session("secret_early");
    session.Load("SecretLevel");
    SecretLevelManager& level = WaitForSecret(session);
    session.engine().RunFor(1);
    EXPECT_EQ(session.engine().Find(SecretLevelManager::BACKDROP_NAME), nullptr) << "the backdrop is hidden";
    // The lights component still exists while its object is switched off, so its instance is
    // checked before its object is asked for.
    ASSERT_TRUE(game::BackdropLights::Instance);
    EXPECT_FALSE(game::BackdropLights::Instance->gameObject().activeSelf());

    while (session.now() < SecretLevelManager::WAIT_SECONDS - 0.5) two_words::TapScreen(session);
    EXPECT_EQ(level.numTaps, 0);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"Tap1"}), 0);
    ASSERT_TRUE(session.RunUntil([&] { return level.IsLevelBuilt(); }, 2));
    two_words::TapScreen(session);
    EXPECT_EQ(level.numTaps, 1);
    // Early taps use up no numbers: the first tap after the floor is built is Tap1.
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"Tap1"}), 1);
}

TEST(SecretLevel, EightPixelsComeUpPerTapFromTheEighteenthAndTheFiftiethWins) {
    level_play::LevelSession session("secret_taps");
    session.Load("SecretLevel");
    SecretLevelManager& level = WaitForSecret(session);
    ASSERT_TRUE(session.RunUntil([&] { return level.IsLevelBuilt(); }, 20));
    const auto& pixels = session.Ground().GetPixels();
    // The arithmetic below depends on this size: 32 taps of 8 pixels empty the list exactly.
    ASSERT_EQ(pixels.size(), 256u);
    for (const auto& p : pixels) {
        EXPECT_EQ(p->state == game::PixelState::TurningOn || p->state == game::PixelState::On, true);
        EXPECT_FLOAT_EQ(p->transform().position().y, SecretLevelManager::START_Y) << "every pixel waits below";
    }

    for (int tap = 1; tap <= 50; ++tap) {
        SCOPED_TRACE("tap " + std::to_string(tap));
        two_words::TapScreen(session);
        // Pixels sent up so far; pixelIndexes holds those still waiting. Tap 17 gives 0, tap 18
        // gives 8, tap 20 gives 3 * 8 = 24, and tap 49 gives 32 * 8 = 256. Tap 50 would give 33
        // and is clamped to 32, as there is nothing left to send.
        const int up = std::clamp(tap - SecretLevelManager::START_SHOWING_AT_TAP_NUM, 0, 32) * 8;
        EXPECT_EQ(level.pixelIndexes.size(), 256u - static_cast<size_t>(up));
        EXPECT_EQ(session.TriggerCount(TriggerType::LevelCustom, {"Tap" + std::to_string(tap)}), 1);
        // The fiftieth wins once the last pixels it follows have landed.
        if (tap == 50) {
            ASSERT_TRUE(session.RunUntil([&] { return level.IsComplete(); }, 1.5));
        }
        // Checked on every tap, so a win at 49, when the list is already empty, would fail too.
        EXPECT_EQ(level.IsComplete(), tap == 50);
        if (tap == 20) {
            // Nothing happens between taps.
            session.engine().RunFor(1.5);
            EXPECT_EQ(level.pixelIndexes.size(), 256u - 24u);
        }
    }
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_GT(session.sound->Count(game::AppManager::Instance->audioManager->sfxLightOn.name), 0);
    // Every pixel has landed back on the floor.
    session.engine().RunFor(1.5);
    const float floorY = session.Ground().transform().position().y;
    for (const auto& p : pixels) EXPECT_NEAR(p->transform().position().y, floorY, 1e-3);

    // Taps after the win count no more, and the level moves on with the typing as it was.
    two_words::TapScreen(session);
    EXPECT_EQ(level.numTaps, 50);
    // Fetched before the teardown so that its delay can be read right after it, while the secret
    // level is still the active scene.
    auto* typed = session.Find<game::TypeText>();
    ASSERT_TRUE(session.RunUntil([&] { return level.IsLevelTornDown(); }, 20)) << session.LogTail();
    EXPECT_GT(typed->delayBetweenCharacters, 0);
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != "SecretLevel"; }, 20));
    EXPECT_EQ(session.engine().activeSceneName(), "CharacterJumble");
}

// The win's line waits for a whole floor: taps as fast as a finger goes, and the one after the last
// pixels were sent up wins only once every pixel has landed, not while the last ones fly.
TEST(SecretLevel, TheWinWaitsUntilTheLastPixelsHaveLanded) {
    // Unlike the test above, this one presses and releases directly, so the taps come faster than
    // the pixels can land.
    level_play::LevelSession session("secret_fast");
    session.Load("SecretLevel");
    SecretLevelManager& level = WaitForSecret(session);
    ASSERT_TRUE(session.RunUntil([&] { return level.IsLevelBuilt(); }, 20));
    const auto& pixels = session.Ground().GetPixels();
    const float floorY = session.Ground().transform().position().y;
    auto landed = [&] {
        return std::all_of(pixels.begin(), pixels.end(), [&](const auto& p) { return std::fabs(p->transform().position().y - floorY) < 1e-3f; });
    };
    int taps = 0;
    // The cap of 100 only ends the loop if the list never empties; the assertion after it tells
    // the two endings apart.
    for (; !level.pixelIndexes.empty() && taps < 100; ++taps) {
        session.PressAt(session.ScreenCentre());
        session.Release();
    }
    ASSERT_TRUE(level.pixelIndexes.empty());
    // The test proves something only if pixels are still in the air when the next tap is made.
    ASSERT_FALSE(landed()) << "the last pixels are still on their way";
    session.PressAt(session.ScreenCentre());
    session.Release();
    int laterTaps = 0;
    while (!level.IsComplete() && session.now() < 60) {
        // The level is not complete on entering a pass, so the win must not have been raised
        // either.
        EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
        // laterTaps counts passes, not taps: passes 0, 4, 8 and so on tap, and the three between
        // step the engine. Tapping thus goes on during the flight without holding up the pixels.
        if (laterTaps++ % 4 == 0) {
            session.PressAt(session.ScreenCentre());
            session.Release();
        } else {
            session.engine().Step(1);
        }
    }
    ASSERT_TRUE(level.IsComplete());
    // Nothing is stepped between the end of the loop and this check, so it sees the floor as it
    // was when the win was noticed.
    EXPECT_TRUE(landed()) << "the level was won with holes in the floor";
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    // Time for the extra taps to have raised a second win, if they could.
    session.engine().RunFor(1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

// Builds a throwaway content folder that links to the real one for everything but the scenes, then
// loads a secret level whose scene leaves out the backdrop.
TEST(SecretLevel, ASceneWithoutABackdropDoesNotLoad) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "secret_no_backdrop";
    // Clears what an interrupted run may have left; creating a link where one already exists would
    // throw.
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    for (const char* d : {"prefabs", "faces", "fonts", "sounds", "LevelConfigs"})
        fs::create_directory_symlink(fs::path(WOMPY_CONTENT_DIR) / d, root / d);
    fs::create_symlink(fs::path(WOMPY_CONTENT_DIR) / "scene-flows.json", root / "scene-flows.json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the engine reads it.
    std::ofstream(root / "scenes" / "SecretLevel.json")
        << R"({"Objects": [{"Prefab": "AppRoot"}, {"Prefab": "LevelFrame"},
              {"Name": "Level", "Components": [{"Type": "SecretLevelManager"}]}]})";
    {
        // Declared before the engine and so destroyed after it, which keeps the capture in place
        // through the engine's shutdown. The enclosing block ends both before the folder is
        // deleted.
        engine::ScopedLogCapture quiet;
        engine::EngineOptions o;
        o.contentDir = root;
        o.dataDir = root / "data";
        engine::Engine e(o);
        game::SetUpGame(e);
        const auto errors = e.LoadSceneNow("SecretLevel");
        // Exactly one error: the missing backdrop must be reported, and nothing else in the
        // cut-down scene may fail. It also guards the element read next.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].ToString().find("\"Backdrop\""), std::string::npos) << errors[0].ToString();
    }
    // Removes the links themselves and does not follow them, so the real content stays untouched.
    fs::remove_all(root);
}

}  // namespace
