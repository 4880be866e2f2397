#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/scene_shots.h"
#include "tests/support/level_session.h"

namespace {

struct Shot {
    double at;
    std::string file;
};

class SceneShotsTest : public ::testing::Test {
protected:
    level_play::LevelSession session{"scene-shots"};
    game::SceneShots shots{"sheet"};
    std::vector<Shot> taken;

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            session.engine().Step(1);
            if (auto file = shots.Due(session.engine())) taken.push_back({session.now(), file->string()});
        }
    }
    void Seconds(double seconds) { Frames(static_cast<int>(seconds / level_play::FRAME)); }
    void Press() {
        session.input.TouchDown(0, session.ScreenCentre());
        Frames(1);
        session.input.TouchUp(0, session.ScreenCentre());
        Frames(1);
    }
};

// A scene nobody presses still gets its picture; each visit its own file, numbered in order.
TEST_F(SceneShotsTest, AQuietSceneIsTakenAfterAFewSecondsAndEachVisitIsNumbered) {
    session.Load("TwoButtons1");
    const double loaded = session.now();
    Seconds(6);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].file, "sheet/01-TwoButtons1.png");
    EXPECT_NEAR(taken[0].at - loaded, game::SceneShots::QUIET_SHOT_SECONDS, 2 * level_play::FRAME);

    session.Load("LightsOn1");
    Seconds(6);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].file, "sheet/02-LightsOn1.png");
}

// The picture follows the presses up to the third, so it shows the board in play, not its opening.
TEST_F(SceneShotsTest, ThePictureIsRetakenAfterEachOfTheFirstThreePresses) {
    session.Load("TwoButtons1");
    Frames(2);  // the scene is seen before anyone presses
    std::vector<double> pressedAt;
    for (int i = 0; i < 4; ++i) {
        pressedAt.push_back(session.now());
        Press();
        Seconds(0.5);
    }
    Seconds(5);
    ASSERT_EQ(taken.size(), 3u) << "one picture after each of the first three presses, none for the fourth";
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].file, "sheet/01-TwoButtons1.png");
        EXPECT_NEAR(taken[i].at - pressedAt[i], game::SceneShots::AFTER_PRESS_SECONDS + level_play::FRAME,
                    2 * level_play::FRAME);
    }
}

}  // namespace
