/*
 * Runs the real Race1 scene in a level session and checks its rules from lane setup to the next
 * scene. The fixture loads the scene, waits for the race and then starts recording the level's
 * lines. Most tests wait for the start signal, change the board directly by lighting a lane or
 * moving cubes, and step the engine so that the level itself judges the result. The content tests
 * load an edited copy of the scene text instead, and the last group plays the race through with
 * the solver.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/levels/action/race1_manager.h"
#include "game/world/actors/walkers.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/race_solver.h"
#include "tests/support/scene_variant.h"

using game::Race1Manager;
using game::TriggerType;
using Player = Race1Manager::PlayerType;
using State = Race1Manager::RaceState;

namespace {

constexpr Player ALL[] = {Player::Human, Player::Bot1, Player::Bot2};

class RaceTest : public ::testing::Test {
protected:
    RaceTest() : session("race") {}
    // The recorder comes last, so lines said before the race was found are not in it.
    void SetUp() override {
        session.Load("Race1");
        level = &race::WaitForRace(session);
        lines = std::make_unique<level_play::ScreenChangeRecorder>();
    }
    // The enum value is the index into the level's lanes, and likewise into its players in Cube.
    const std::vector<engine::Ref<game::Collidable>>& Lane(Player p) { return level->lanes[size_t(p)]; }
    engine::GameObject& Cube(Player p) { return *level->players[size_t(p)].Get(); }
    // Lights the tiles without moving a cube. The level notices a finished lane only when the
    // engine next runs, so callers step it before they look at the winner.
    void LightLane(Player p) {
        for (const auto& tile : Lane(p)) tile->TurnOnNow();
    }
    /// Runs until the start signal.
    void WaitForGo() {
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(session.RunUntil([&] { return level->raceState == State::Running; }, 5));
    }
    /// The texts of the level's own lines so far.
    std::vector<std::string> Said() {
        std::vector<std::string> texts;
        for (const auto& line : lines->CustomLines()) {
            // Checked on every call and for every line so far, so "You lost" has to come with a
            // smile too.
            EXPECT_EQ(line.FaceType, "Smile");
            texts.push_back(line.Text);
        }
        return texts;
    }
    // Returns the session time at which the newest line is the given text, or -1 after ten seconds
    // without it, which then fails the caller's time check. Only the newest line counts: an older
    // "Go!" with another line after it is no match.
    double SaidAt(const std::string& text) {
        return session.RunUntil([&] { return !Said().empty() && Said().back() == text; }, 10) ? session.now() : -1;
    }

    level_play::LevelSession session;
    Race1Manager* level = nullptr;
    std::unique_ptr<level_play::ScreenChangeRecorder> lines;
};

// The lanes follow the pixels' names in scene order; each cube stands over its lane's first pixel
// (where it is in the world, wherever the ground object is).
TEST_F(RaceTest, LanesComeFromThePixelNamesAndEachCubeStartsOverItsFirstPixel) {
    for (Player p : ALL) {
        ASSERT_EQ(Lane(p).size(), 14u);
        const game::PixelScript& first = *Lane(p).front()->pixels.front().Get();
        // rfind from position 0 can match only at the start, so a result of 0 means that the name
        // begins with the lane's prefix.
        EXPECT_EQ(first.name().rfind(p == Player::Human ? "Human" : p == Player::Bot1 ? "Bot1" : "Bot2", 0), 0u);
        EXPECT_EQ(Lane(p).front()->id, "x14y" + std::to_string(first.y));
        EXPECT_EQ(Lane(p).back()->id, "x1y" + std::to_string(first.y));
        const engine::Vector3 cube = Cube(p).transform().position(), start = first.transform().position();
        EXPECT_NEAR(cube.x, start.x, 1e-3);
        EXPECT_NEAR(cube.z, start.z, 1e-3);
    }
    EXPECT_EQ(level->raceState, State::Starting);
}

TEST_F(RaceTest, GoComesThreeSecondsAfterTheResetAndIsClearedTwoSecondsLater) {
    const double startingAt = level->setToStartingAt;
    const double go = SaidAt("Go!");
    EXPECT_NEAR(go, startingAt + 3, 2 * level_play::FRAME);
    const double cleared = SaidAt("");
    EXPECT_NEAR(cleared - go, 2, 2 * level_play::FRAME);
}

TEST_F(RaceTest, BotSpeedsLieBetweenTheBoundsAndChangeEveryTwoSeconds) {
    WaitForGo();
    auto speed = [&](Player p) { return Cube(p).GetComponent<game::BotCube>()->speed; };
    std::vector<std::vector<float>> samples;
    // The waits add up: samples are taken at 0, 1.0 and 2.1 s after the start signal. The first
    // two fall within one two-second period, the third just after the next draw.
    for (double wait : {0.0, 1.0, 1.1}) {
        session.engine().RunFor(wait);
        ASSERT_EQ(level->raceState, State::Running);
        samples.push_back({speed(Player::Bot1), speed(Player::Bot2)});
        for (float v : samples.back()) {
            EXPECT_GE(v, Race1Manager::MIN_BOT_SPEED);
            EXPECT_LE(v, Race1Manager::MAX_BOT_SPEED);
        }
    }
    // Drawn in the frame of the start signal, kept for 2 s, then drawn again.
    EXPECT_EQ(samples[0], samples[1]);
    // The pairs are compared as a whole, so one bot drawing its old speed again does not fail the
    // test.
    EXPECT_NE(samples[0], samples[2]);
}

// Both lanes all lit in one frame: the player wins the tie.
TEST_F(RaceTest, ATieGoesToThePlayer) {
    // The bot's lane is lit first, yet no frame runs between the two, so the level finds both
    // complete in the same step and the order of lighting cannot decide.
    WaitForGo();
    LightLane(Player::Bot1);
    LightLane(Player::Human);
    session.engine().Step(1);
    EXPECT_EQ(level->winningPlayer, Player::Human);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

TEST_F(RaceTest, ALostRaceSaysSoAndStartsAgainFromTheStarts) {
    WaitForGo();
    LightLane(Player::Bot2);
    session.engine().Step(1);
    EXPECT_EQ(level->winningPlayer, Player::Bot2);
    EXPECT_EQ(Said().back(), "You lost");
    const double lostAt = session.now();
    // Still zero here, so the count of one awaited below marks the moment of the reset.
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    // 2.5 s later: the reset sound, an empty text, the cubes back, the lanes dark; "Go!" 3 s after.
    ASSERT_TRUE(session.RunUntil([&] { return session.sound->Count("level_reset") == 1; }, 4));
    EXPECT_NEAR(session.now() - lostAt, 2.5, 2 * level_play::FRAME);
    EXPECT_EQ(Said().back(), "");
    for (Player p : ALL)
        for (size_t i = 1; i < Lane(p).size(); ++i) EXPECT_FALSE(Lane(p)[i]->ArePixelsOn());
    EXPECT_NEAR(Cube(Player::Bot2).transform().position().x,
                Lane(Player::Bot2).front()->pixels.front()->transform().position().x, 1e-3);
    const double go = SaidAt("Go!");
    // Measured from the loss, the signal is due after 5.6 s in all; one more frame of tolerance is
    // allowed than for a single wait.
    EXPECT_NEAR(go - lostAt, 2.5 + 0.1 + 3, 3 * level_play::FRAME);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

// Every cube at its finish and a tile missed in every lane: nobody can win that race, so it starts again.
TEST_F(RaceTest, ARaceWhereEveryCubeArrivedAndNoLaneIsLitStartsAgain) {
    // Setting the position carries each cube past the tiles between, so it arrives without having
    // lit its lane.
    WaitForGo();
    for (Player p : ALL) {
        Cube(p).transform().SetPosition(Lane(p).back()->pixels.back()->transform().position() +
                                        engine::Vector3{0, Race1Manager::CUBE_HEIGHT, 0});
    }
    ASSERT_TRUE(session.RunUntil([&] { return level->raceState == State::Ended; }, 2)) << session.LogTail();
    // No winner is set, which tells this end from a lost race.
    EXPECT_FALSE(level->winningPlayer);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    ASSERT_TRUE(session.RunUntil([&] { return level->raceState == State::Starting; }, 4));
    EXPECT_EQ(session.sound->Count("level_reset"), 1);
}

// ---- content errors ----

struct LaneFault {
    const char* name;
    const char* from;  // replaced in the real scene ...
    const char* to;    // ... by this
    const char* says;
};
void PrintTo(const LaneFault& f, std::ostream* out) { *out << f.name; }

class LaneFaults : public ::testing::TestWithParam<LaneFault> {};

TEST_P(LaneFaults, AreRefusedWhenTheSceneLoads) {
    const LaneFault& f = GetParam();
    std::string scene = level_play::SceneVariant::RealScene("Race1");
    size_t replaced = 0;
    // Replaces every occurrence. The search resumes one character past the last replacement's
    // start, so it moves on even where the new text resembles the old.
    for (size_t at = scene.find(f.from); at != std::string::npos; at = scene.find(f.from, at + 1), ++replaced)
        scene.replace(at, std::string(f.from).size(), f.to);
    // Without this, a scene that no longer contains the text would be loaded unchanged and the
    // case would test nothing.
    ASSERT_GT(replaced, 0u);
    level_play::SceneVariant variant("Race1", scene);
    const auto errors = variant.Load("Race1");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].message.find(f.says), std::string::npos) << errors[0].ToString();
}

// The first text includes the closing quote and so fits one whole name. The second stops after the
// prefix and so renames every object whose name begins with Bot2, which leaves that lane empty.
INSTANTIATE_TEST_SUITE_P(
    Race, LaneFaults,
    ::testing::Values(LaneFault{"UnknownLane", "\"Name\": \"Humanx7y8\"", "\"Name\": \"Carx7y8\"", "\"Carx7y8\" is in no lane"},
                      LaneFault{"EmptyLane", "\"Name\": \"Bot2", "\"Name\": \"Bot1", "no pixel of the Bot2 lane"}));

// ---- played through ----

struct RaceWay {
    const char* name;
    bool losesFirst;
};
void PrintTo(const RaceWay& w, std::ostream* out) { *out << w.name; }

class RacePlayedThrough : public ::testing::TestWithParam<RaceWay> {};

TEST_P(RacePlayedThrough, FromTheSceneStartToTheNextScene) {
    level_play::LevelSession session("race_play");
    session.Load("Race1");
    level_play::ScreenChangeRecorder lines;
    auto& level = race::WaitForRace(session);
    if (GetParam().losesFirst)
        race::LoseThenWin(session, level);
    else
        race::TapToWin(session, level);
    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != "Race1"; }, 40))
        << session.LogTail();
    int lost = 0;
    // The comparison adds 1 for each "You lost" and 0 for any other line.
    for (const auto& line : lines.CustomLines()) lost += line.Text == "You lost";
    EXPECT_EQ(lost, GetParam().losesFirst ? 1 : 0);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, RacePlayedThrough,
                         ::testing::Values(RaceWay{"TappingFromGo", false}, RaceWay{"LosingOneFirst", true}));

}  // namespace
