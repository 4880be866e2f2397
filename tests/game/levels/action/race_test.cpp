#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/action/race1_manager.h"
#include "game/world/actors/walkers.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/race_solver.h"
#include "tests/support/scene_variant.h"

using game::Race1Manager;
using game::TriggerType;
using Player = Race1Manager::PlayerType;

namespace {

constexpr Player ALL[] = {Player::Human, Player::Bot1, Player::Bot2};

class RaceTest : public ::testing::Test {
protected:
    RaceTest() : session("race") {}
    void SetUp() override {
        session.Load("Race1");
        level = &race::WaitForRace(session);
        lines = std::make_unique<level_play::ScreenChangeRecorder>();
    }
    const std::vector<engine::Ref<game::Collidable>>& Lane(Player p) { return level->lanes[size_t(p)]; }
    /// Where a cube stands over its lane's first pixel, or its last one.
    engine::Vector3 StartOf(Player p, bool finish = false) {
        const auto& pixel = finish ? Lane(p).back()->pixels.back() : Lane(p).front()->pixels.front();
        return pixel->transform().position() + engine::Vector3{0, Race1Manager::CUBE_HEIGHT, 0};
    }
    engine::GameObject& Cube(Player p) { return *level->players[size_t(p)].Get(); }
    void LightLane(Player p) {
        for (const auto& tile : Lane(p)) tile->TurnOnNow();
    }
    /// Runs until the start signal.
    void WaitForGo() {
        ASSERT_TRUE(session.RunUntil([&] { return race::IsOn(*level); }, 5));
    }
    /// How often the level has said `text` so far.
    int TimesSaid(const std::string& text) {
        const auto said = Said();
        return static_cast<int>(std::count(said.begin(), said.end(), text));
    }
    /// The texts of the level's own lines so far.
    std::vector<std::string> Said() {
        std::vector<std::string> texts;
        for (const auto& line : lines->CustomLines()) {
            EXPECT_EQ(line.FaceType, "Smile");
            texts.push_back(line.Text);
        }
        return texts;
    }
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
        EXPECT_EQ(first.name().rfind(p == Player::Human ? "Human" : p == Player::Bot1 ? "Bot1" : "Bot2", 0), 0u);
        EXPECT_EQ(Lane(p).front()->id, "x14y" + std::to_string(first.y));
        EXPECT_EQ(Lane(p).back()->id, "x1y" + std::to_string(first.y));
        const engine::Vector3 cube = Cube(p).transform().position(), start = first.transform().position();
        EXPECT_NEAR(cube.x, start.x, 1e-3);
        EXPECT_NEAR(cube.z, start.z, 1e-3);
    }
    EXPECT_FALSE(race::IsOn(*level)) << "the countdown runs";
}

TEST_F(RaceTest, GoComesThreeSecondsAfterTheResetAndIsClearedTwoSecondsLater) {
    // The first reset ends as the level is built: the board stands, the cubes on their starts.
    const double startingAt = session.now();
    const double go = SaidAt("Go!");
    EXPECT_NEAR(go, startingAt + 3, 2 * level_play::FRAME);
    const double cleared = SaidAt("");
    EXPECT_NEAR(cleared - go, 2, 2 * level_play::FRAME);
}

/// The texts of the scene's opening lines, in order.
std::vector<std::string> OpeningLines() {
    const game::LevelConfig& script = game::AppManager::Instance->levelConfigManager->GetCurrentOrByName("Race1");
    std::vector<std::string> texts;
    for (const auto& phase : script.Phases)
        if (phase.TriggeredBy == "OpenScene")
            for (const auto& collection : phase.ScreenChangeCollections)
                for (const auto& change : collection.ScreenChanges) texts.push_back(change.Text);
    return texts;
}

// The opening lines are the race's only instructions: each is typed whole and the last one stays
// on screen a good while before "Go!"; nothing of the level's own clears them.
TEST(RaceWords, TheInstructionsAreReadBeforeGo) {
    level_play::LevelSession session("race_words");
    session.Load("Race1");
    level_play::ScreenChangeRecorder lines;
    const std::vector<std::string> opening = OpeningLines();
    ASSERT_FALSE(opening.empty());
    std::vector<double> shownAt(opening.size(), -1);
    double goAt = -1;
    std::string shownBeforeGo;
    auto* level = session.Find<Race1Manager>();
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(session.RunUntil(
        [&] {
            if (!lines.CustomLines().empty() && lines.CustomLines().back().Text == "Go!") {
                goAt = session.now();
                return true;
            }
            const std::string shown = level->typeText->ShownText();
            for (size_t i = 0; i < opening.size(); ++i)
                if (shownAt[i] < 0 && shown == opening[i]) shownAt[i] = session.now();
            shownBeforeGo = shown;
            return false;
        },
        15));
    for (size_t i = 0; i < opening.size(); ++i) {
        EXPECT_GE(shownAt[i], 0) << "never shown whole: " << opening[i];
        if (i > 0) {
            EXPECT_GT(shownAt[i], shownAt[i - 1]) << opening[i];
        }
    }
    EXPECT_GE(goAt - shownAt.back(), 0.75) << "\"" << opening.back() << "\" shown whole at " << shownAt.back()
                                          << " s, \"Go!\" at " << goAt << " s";
    EXPECT_EQ(shownBeforeGo, opening.back()) << "replaced before \"Go!\"";
    // The level's lines before the first "Go!": none (there is nothing of its own to clear).
    EXPECT_EQ(lines.CustomLines().size(), 1u);
}

// The line that clears "Go!" clears only "Go!": a line the script shows meanwhile stays.
TEST_F(RaceTest, ClearingGoLeavesALineThatReplacedIt) {
    WaitForGo();
    const double go = session.now();
    LightLane(Player::Human);
    session.engine().Step(1);
    ASSERT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    session.engine().RunFor(go + Race1Manager::CLEAR_GO_SECONDS + 0.2 - session.now());
    EXPECT_EQ(Said(), (std::vector<std::string>{"Go!"}));
    EXPECT_NE(level->typeText->ShownText(), "") << "the win line was cleared";
}

TEST_F(RaceTest, BotSpeedsLieBetweenTheBoundsAndChangeEveryTwoSeconds) {
    WaitForGo();
    auto speed = [&](Player p) { return Cube(p).GetComponent<game::BotCube>()->speed; };
    std::vector<std::vector<float>> samples;
    for (double wait : {0.0, 1.0, 1.1}) {
        session.engine().RunFor(wait);
        ASSERT_TRUE(race::IsOn(*level));
        samples.push_back({speed(Player::Bot1), speed(Player::Bot2)});
        for (float v : samples.back()) {
            EXPECT_GE(v, Race1Manager::MIN_BOT_SPEED);
            EXPECT_LE(v, Race1Manager::MAX_BOT_SPEED);
        }
    }
    // Drawn in the frame of the start signal, kept for 2 s, then drawn again.
    EXPECT_EQ(samples[0], samples[1]);
    EXPECT_NE(samples[0], samples[2]);
}

// Both lanes all lit in one frame: the player wins the tie.
TEST_F(RaceTest, ATieGoesToThePlayer) {
    WaitForGo();
    LightLane(Player::Bot1);
    LightLane(Player::Human);
    session.engine().Step(1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(TimesSaid("You lost"), 0);
}

TEST_F(RaceTest, ALostRaceSaysSoAndStartsAgainFromTheStarts) {
    WaitForGo();
    LightLane(Player::Bot2);
    session.engine().Step(1);
    EXPECT_EQ(Said().back(), "You lost");
    const double lostAt = session.now();
    EXPECT_EQ(session.sound->Count("level_reset"), 0);
    // The winner stays; the others shrink away.
    session.engine().RunFor(Race1Manager::LOSER_SHRINK_SECONDS + 0.1);
    EXPECT_EQ(Cube(Player::Human).transform().localScale(), engine::Vector3::Zero());
    EXPECT_EQ(Cube(Player::Bot1).transform().localScale(), engine::Vector3::Zero());
    EXPECT_NE(Cube(Player::Bot2).transform().localScale(), engine::Vector3::Zero());
    // 2.5 s later: the reset sound, an empty text, the cubes back, the lanes dark; "Go!" 3 s after.
    ASSERT_TRUE(session.RunUntil([&] { return session.sound->Count("level_reset") == 1; }, 4));
    EXPECT_NEAR(session.now() - lostAt, 2.5, 2 * level_play::FRAME);
    EXPECT_EQ(Said().back(), "");
    for (Player p : ALL)
        for (size_t i = 1; i < Lane(p).size(); ++i) EXPECT_FALSE(Lane(p)[i]->ArePixelsOn());
    EXPECT_NEAR(Cube(Player::Bot2).transform().position().x,
                Lane(Player::Bot2).front()->pixels.front()->transform().position().x, 1e-3);
    const double go = SaidAt("Go!");
    EXPECT_NEAR(go - lostAt, 2.5 + 0.1 + 3, 3 * level_play::FRAME);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
}

// The reset after a lost race clears "You lost", but not a line of the script shown since.
TEST_F(RaceTest, TheResetClearsOnlyTheLevelsOwnLine) {
    WaitForGo();
    LightLane(Player::Bot1);
    session.engine().Step(1);
    ASSERT_EQ(Said().back(), "You lost");
    game::ScreenChange remark;
    remark.FaceType = "Smug";
    remark.Text = "I bet on the blue ones.";
    game::AppManager::Instance->eventManager->RequestScreenChange(remark);
    // The reset: its sound, and the countdown 0.1 s after.
    ASSERT_TRUE(session.RunUntil([&] { return session.sound->Count("level_reset") == 1; }, 4));
    session.engine().RunFor(1.1);
    EXPECT_EQ(Said(), (std::vector<std::string>{"Go!", "You lost"}));
    EXPECT_EQ(level->typeText->ShownText(), remark.Text);
}

// The tear-down after a win takes the track away under the winning cube: the cube does not fall
// through it, it shrinks away where it stands.
TEST_F(RaceTest, TheWinningCubeStaysOnItsFinishAndShrinksAwayInTheTearDown) {
    WaitForGo();
    engine::GameObject& cube = Cube(Player::Human);
    cube.transform().SetPosition(StartOf(Player::Human, true));
    LightLane(Player::Human);
    session.engine().RunFor(0.5);
    ASSERT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    const engine::Ref<engine::GameObject> winner(&cube);
    const float standing = cube.transform().position().y;
    float lowest = standing;
    ASSERT_TRUE(session.RunUntil(
        [&] {
            if (winner && winner->transform().localScale().x > 0.01f)
                lowest = std::min(lowest, winner->transform().position().y);
            return level->IsLevelTornDown();
        },
        10))
        << session.LogTail();
    EXPECT_GT(lowest, standing - 0.05f) << "fell through the track";
    session.engine().RunFor(0.5);
    EXPECT_TRUE(!winner || winner->transform().localScale() == engine::Vector3::Zero()) << "still shown";
}

// Every cube at its finish and a tile missed in every lane: nobody can win that race, so it starts again.
TEST_F(RaceTest, ARaceWhereEveryCubeArrivedAndNoLaneIsLitStartsAgain) {
    WaitForGo();
    for (Player p : ALL) {
        Cube(p).transform().SetPosition(Lane(p).back()->pixels.back()->transform().position() +
                                        engine::Vector3{0, Race1Manager::CUBE_HEIGHT, 0});
    }
    ASSERT_TRUE(session.RunUntil([&] { return !race::IsOn(*level); }, 2)) << session.LogTail();
    // Nobody won it: no "You lost", no win; the reset follows with its sound.
    EXPECT_EQ(TimesSaid("You lost"), 0);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    ASSERT_TRUE(session.RunUntil([&] { return session.sound->Count("level_reset") == 1; }, 4));
}

// ---- taps on slow devices ----

/// A player tapping in the middle of the screen `tapsPerSecond` times a second on the real clock
/// (each press held 30 ms), on a device whose frames come every `frameSeconds`: each frame
/// brings what happened since the last one, each event with its age, as a window does.
class SteadyTapper {
public:
    SteadyTapper(level_play::LevelSession& session, double tapsPerSecond, double frameSeconds)
        : session(session), period(1 / tapsPerSecond), frame(frameSeconds), nextDown(session.now() + 0.01) {
        session.engine().SetFrameStep(frame);
    }
    ~SteadyTapper() { session.engine().SetFrameStep(level_play::FRAME); }
    /// One frame of the device, with the taps of its time.
    void Frame() {
        const double end = session.now() + frame;
        const engine::Vector2 at = session.ScreenCentre();
        using K = engine::InputEvent::Kind;
        auto queue = [&](K kind, double when) {
            engine::InputEvent e{kind, 0, at};
            e.age = end - when;
            session.input.Queue(e);
        };
        while (true) {
            const double when = isDown ? upAt : nextDown;
            if (when > end) break;
            queue(isDown ? K::TouchUp : K::TouchDown, when);
            if (!isDown) {
                ++taps;
                upAt = nextDown + HOLD_SECONDS;
                nextDown += period;
            }
            isDown = !isDown;
        }
        session.engine().Step(1);
    }
    void RunFor(double seconds) {
        for (const double until = session.now() + seconds - 1e-9; session.now() < until;) Frame();
    }
    int taps = 0;

private:
    static constexpr double HOLD_SECONDS = 0.03;
    level_play::LevelSession& session;
    double period, frame, nextDown;
    bool isDown = false;
    double upAt = 0;
};

struct SlowDevice {
    const char* name;
    double frameSeconds;
    double tapsPerSecond;
    bool wins;
};
void PrintTo(const SlowDevice& d, std::ostream* out) { *out << d.name; }

class RaceOnDevices : public RaceTest, public ::testing::WithParamInterface<SlowDevice> {};

// Every press since the last frame counts at its own moment: the cube walks at the player's
// tapping rate / 3 whatever the frame rate, so 8 taps a second beat the bots' 1.5 to 2.5 and 4 do not.
TEST_P(RaceOnDevices, TheTappingRateNotTheFrameRateDrivesTheCube) {
    const SlowDevice& d = GetParam();
    WaitForGo();
    SteadyTapper tapper(session, d.tapsPerSecond, d.frameSeconds);
    tapper.RunFor(2);
    const auto* cube = Cube(Player::Human).GetComponent<game::CubeRepeatTapToMove>();
    EXPECT_NEAR(cube->Speed(), d.tapsPerSecond / 3, 1.0 / 3 + 1e-4);
    for (int frames = 0; race::IsOn(*level) && frames < 2000; ++frames) tapper.Frame();
    ASSERT_FALSE(race::IsOn(*level));
    EXPECT_EQ(level->IsLaneLit(Player::Human), d.wins) << "taps " << tapper.taps;
    EXPECT_EQ(TimesSaid("You lost"), d.wins ? 0 : 1);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), d.wins ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, RaceOnDevices,
                         ::testing::Values(SlowDevice{"EightTapsASecondAt60Fps", 1.0 / 60, 8, true},
                                           SlowDevice{"EightTapsASecondAt20Fps", 1.0 / 20, 8, true},
                                           SlowDevice{"EightTapsASecondAt10Fps", 1.0 / 10, 8, true},
                                           SlowDevice{"FourTapsASecondAt60FpsLose", 1.0 / 60, 4, false},
                                           SlowDevice{"FourTapsASecondAt10FpsLose", 1.0 / 10, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Taps before "Go!" are ignored: a cube with nowhere to go yet counts none, so it starts from rest.
TEST_F(RaceTest, TapsDuringTheCountdownAreIgnored) {
    ASSERT_FALSE(race::IsOn(*level)) << "the countdown runs";
    const auto* cube = Cube(Player::Human).GetComponent<game::CubeRepeatTapToMove>();
    SteadyTapper tapper(session, 8, level_play::FRAME);
    while (!race::IsOn(*level)) {
        tapper.Frame();
        EXPECT_EQ(cube->Speed(), 0);
    }
    const engine::Vector3 startedAt = Cube(Player::Human).transform().position();
    session.engine().RunFor(0.5);
    EXPECT_EQ(cube->Speed(), 0);
    EXPECT_NEAR(Cube(Player::Human).transform().position().x, startedAt.x, 1e-3);
    // Taps after "Go!" count from the first.
    race::QuickTap(session);
    EXPECT_NEAR(cube->Speed(), 1.0 / 3, 1e-6);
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
