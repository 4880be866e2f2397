/*
 * Runs the backdrop prefab in a small engine world and checks it from outside: scripted touches
 * and the mouse go in, and the tests read back the countdown text, the hold bar, the level label,
 * the light positions and the scene requests on the event bus. The fixture builds the app root
 * before the backdrop and gives the camera and input their places in SetUp; each test then moves
 * time on itself with Step or RunFor. Since a frame is exactly 1/64 s, moments can be compared to
 * the second. The last test needs no backdrop and fades a lone light.
 */
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/input.h"
#include "engine/physics/physics.h"
#include "game/screen/backdrop.h"
#include "screen_fixture.h"

using namespace game;
using screen_test::FRAME;
using screen_test::ScreenWorld;

namespace {

// Keeps the requested scene names in order, repeats included, so a test can tell one request from
// two.
struct SceneRequests : engine::Component {
    std::vector<std::string> scenes;
    void OnScene(const std::string& name) { scenes.push_back(name); }
};

// The members are built in the order they are declared, and that order matters: the event bus and
// its recorder stand before the backdrop is instantiated, and the child lookups come after it.
struct BackdropFixture : ::testing::Test {
    ScreenWorld world{"backdrop"};
    EventManager* events = world.MakeAppRoot();
    SceneRequests* requests = [&] {
        auto* r = world.engine().CreateObject("Level")->AddComponent<SceneRequests>();
        events->OnSceneChangeRequested.Add(SceneChangeRequested::Bind<&SceneRequests::OnScene>(r));
        return r;
    }();
    engine::GameObject* backdrop = Instantiate("Backdrop");
    BackdropMenu* menu = backdrop->GetComponent<BackdropMenu>();
    engine::TextMesh* countdown = backdrop->FindChild("MenuButton/Countdown")->GetComponent<engine::TextMesh>();
    engine::ShapeRenderer* fill = backdrop->FindChild("MenuButton/Fill")->GetComponent<engine::ShapeRenderer>();
    // Read before the first frame runs, while the bar still has the width the prefab gives it;
    // Filled() measures against this, so 1 means that full width.
    const float fullFill = fill->transform().localScale().x;
    /// How much of the button's face the hold bar covers (0: not shown).
    float Filled() const { return fill->color.a > 0 ? fill->transform().localScale().x / fullFill : 0; }
    engine::ScriptedInput input;
    engine::Vector2 onButton, offButton{40, 40};

    // Load errors are reported as test failures without stopping here, so all of them are listed.
    engine::GameObject* Instantiate(const std::string& name) {
        std::vector<engine::ContentError> errors;
        engine::Prefab p{name, world.engine().scenes().LoadPrefab(name, errors)};
        for (const auto& e : errors) ADD_FAILURE() << e.ToString();
        return world.engine().Instantiate(p, {0, 0, 0});
    }

    void SetUp() override {
        world.engine().AddSystem(std::make_unique<engine::PhysicsWorld>(world.engine()));
        world.engine().SetInputSource(&input);
        // A camera looking straight at the menu button.
        engine::GameObject* cam = world.engine().CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        const engine::Vector3 button = backdrop->FindChild("MenuButton")->transform().position();
        cam->transform().SetPosition(button + engine::Vector3{0, 0, -12});
        auto* camera = cam->AddComponent<engine::Camera>();
        const engine::Vector3 p = camera->WorldToScreenPoint(button);
        // The touch point is projected through the camera instead of written as pixels, so it
        // stays on the button whatever the screen size.
        onButton = {p.x, p.y};
        world.engine().Step(1);
    }
    // Announces a level on the event bus, which is how the backdrop's menu and label hear of it.
    void StartLevel(const std::string& name, int number, bool playable) {
        SceneFlow flow;
        flow.Scene = name;
        flow.SetLevelNumber(number);
        events->StartLevel(name, flow, playable);
    }
};

}  // namespace

TEST_F(BackdropFixture, HoldingTheButtonCountsDownAndAsksForTheTitleOnce) {
    ASSERT_TRUE(menu->HitsMenuButton(onButton));
    ASSERT_FALSE(menu->HitsMenuButton(offButton));
    input.TouchDown(0, onButton);
    world.engine().Step(1);
    // Taken after the frame that saw the press, so the times below count from the press itself.
    const double began = world.engine().time().time;
    ASSERT_TRUE(menu->isMenuPressed);
    EXPECT_EQ(countdown->text, "3");
    std::vector<std::pair<double, std::string>> shown;
    std::vector<float> filled;  // the bar as each new number shows
    std::string last = countdown->text;
    // The bar's left end is its centre less half its width. Growing by scale alone would push this
    // end outwards, so the centre must move right by half of what the width gains.
    const float left = fill->transform().localPosition().x - fill->transform().localScale().x / 2;
    // The five-second limit lets a hold that never finishes fail the count below instead of
    // looping for ever.
    while (requests->scenes.empty() && world.engine().time().time < began + 5) {
        world.engine().Step(1);
        if (countdown->text != last) {
            shown.emplace_back(world.engine().time().time - began, last = countdown->text);
            filled.push_back(Filled());
        }
        if (Filled() > 0) {
            EXPECT_NEAR(fill->transform().localPosition().x - fill->transform().localScale().x / 2, left, 1e-4f);
        }
    }
    // The text goes from "3" to "2", "1" and then empty, which makes three changes. These are
    // asserts because the lines below index both lists.
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(filled.size(), 3u);
    // The bar fills the button as the hold goes on, its left end staying put: a player sees holding work.
    EXPECT_NEAR(filled[0], 1.0f / 3, 0.02f);
    // One frame adds 1/192 of the bar, about 0.005, so the tolerance allows a lag of three frames.
    EXPECT_NEAR(filled[1], 2.0f / 3, 0.02f);
    EXPECT_EQ(filled[2], 0) << "gone as the menu leaves";
    EXPECT_EQ(shown[0].second, "2");
    EXPECT_NEAR(shown[0].first, 1, 1e-9) << "\"3\" for the whole first second";
    EXPECT_EQ(shown[1].second, "1");
    EXPECT_NEAR(shown[1].first, 2, 1e-9);
    EXPECT_EQ(shown[2].second, "") << "cleared as it leaves";
    EXPECT_NEAR(shown[2].first, 3, 1e-9) << "after three full seconds";
    EXPECT_EQ(requests->scenes, (std::vector<std::string>{"_TitleScreen"}));
    EXPECT_TRUE(menu->isNavigating);

    // Four seconds is longer than a whole hold, so a countdown that began again would have made a
    // second request by now.
    world.engine().RunFor(4);  // still held: nothing more until the next level starts
    EXPECT_EQ(requests->scenes.size(), 1u);
    StartLevel("Level1", 1, true);
    EXPECT_FALSE(menu->isNavigating);
}

TEST_F(BackdropFixture, LiftingCancellingOrSlidingOffClearsTheHold) {
    struct Case {
        const char* what;
        std::function<void()> end;
    };
    // The cases share one world and run in turn, so each also shows that the one before left
    // nothing behind.
    const std::vector<Case> cases = {
        {"lift", [&] { input.TouchUp(0, onButton); }},
        // The platform cancels the touches when the window loses focus.
        {"cancel", [&] { input.TouchCancel(0); }},
        {"slide off", [&] { input.TouchMove(0, offButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        input.TouchDown(0, onButton);
        world.engine().RunFor(1.5);
        EXPECT_EQ(countdown->text, "2");
        // 1.5 s of a 3 s hold is half the bar, and falls within the second that shows "2".
        EXPECT_NEAR(Filled(), 0.5f, 0.02f);
        c.end();
        world.engine().Step(1);
        EXPECT_EQ(countdown->text, "");
        EXPECT_EQ(Filled(), 0);
        EXPECT_FALSE(menu->isMenuPressed);
        EXPECT_EQ(menu->menuPressStartedAt, 0);
        input.TouchMove(0, onButton);  // back on, but not a new press
        world.engine().RunFor(4);
        EXPECT_EQ(countdown->text, "");
        input.TouchUp(0, onButton);
        // Frames with no finger down, so that the next case's touch counts as a new press.
        world.engine().Step(2);
    }
    EXPECT_TRUE(requests->scenes.empty());
}

TEST_F(BackdropFixture, ATouchThatSlidesOntoTheButtonDoesNotStartAHold) {
    input.TouchDown(0, offButton);
    world.engine().Step(2);
    input.TouchMove(0, onButton);
    world.engine().RunFor(4);
    EXPECT_FALSE(menu->isMenuPressed);
    EXPECT_EQ(countdown->text, "");
    EXPECT_TRUE(requests->scenes.empty());

    // The mouse stands in for a finger.
    input.TouchUp(0, onButton);
    // Lets the lifted finger be seen before the mouse goes down, so the two do not meet in one
    // frame.
    world.engine().Step(1);
    input.MouseDown(0, onButton);
    world.engine().RunFor(1.2);
    EXPECT_EQ(countdown->text, "2");
}

TEST_F(BackdropFixture, LevelStartShowsTheButtonAndNumberOnlyOnPlayableLevels) {
    auto* label = backdrop->FindChild("LevelLabel")->GetComponent<engine::TextMesh>();
    engine::GameObject* button = backdrop->FindChild("MenuButton");
    StartLevel("_TitleScreen", 0, false);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(label->text, "");
    input.TouchDown(0, onButton);
    world.engine().RunFor(4);
    EXPECT_TRUE(requests->scenes.empty()) << "a hidden button cannot be held";
    input.TouchUp(0, onButton);
    world.engine().Step(1);

    StartLevel("Level12", 12, true);
    EXPECT_TRUE(button->activeSelf());
    EXPECT_EQ(label->text, "LEVEL 12");

    // Re-enabling the backdrop for a level must not subscribe twice.
    backdrop->SetActive(false);
    backdrop->SetActive(true);
    // A second subscription on re-enabling would make this 4.
    EXPECT_EQ(events->OnLevelStarted.Count(), 2u) << "one handler each for the menu and the label";
}

TEST_F(BackdropFixture, ALaterBackdropRemovesItselfAndTheFirstStays) {
    BackdropLights* first = BackdropLights::Instance.Get();
    ASSERT_EQ(first, backdrop->GetComponent<BackdropLights>());
    engine::GameObject* second = Instantiate("Backdrop");
    // No frame runs after Instantiate, so the copy has to be gone by the time that call returns.
    EXPECT_FALSE(second->IsAlive());
    EXPECT_EQ(BackdropLights::Instance.Get(), first);
    EXPECT_EQ(events->OnLevelStarted.Count(), 2u) << "the copy subscribed nothing";
}

TEST_F(BackdropFixture, LightsSlideOnlyWhenSwitchedOnTenToFifteenSecondsApart) {
    auto* lights = backdrop->GetComponent<BackdropLights>();
    engine::Transform& left = lights->pointLightLeft->transform();
    engine::Transform& right = lights->pointLightRight->transform();
    const engine::Vector3 leftStart = left.position(), rightStart = right.position();
    EXPECT_EQ(leftStart, lights->pointLightLeftStartPos);
    // Longer than the longest gap of 15 s, so a slide that ignored the switch would have shown.
    world.engine().RunFor(20);
    EXPECT_EQ(left.position(), leftStart) << "no slides while off";

    lights->isLightMoveOn = true;
    const double created = 0;  // the backdrop was made in the first frame
    std::vector<double> starts;
    double farthest = 0;
    bool moving = false;
    while (world.engine().time().time < 60) {
        world.engine().Step(1);
        const engine::Vector3 dl = left.position() - leftStart, dr = right.position() - rightStart;
        EXPECT_TRUE(dl.y == 0 && dl.z == 0 && dr.x == 0 && dr.y == 0) << "left slides along -x, right along -z";
        const double away = std::max(-dl.x, -dr.z);
        EXPECT_LE(away, 100.0 + 1e-3);
        farthest = std::max(farthest, away);
        // A slide starts on the frame the lights leave home, and counts as over only once both are
        // back at exactly their start. Lights that stopped even slightly short would hide the
        // later starts, and the count of three would fail.
        if (!moving && away > 0) starts.push_back(world.engine().time().time);
        moving = away > 0;
    }
    ASSERT_GE(starts.size(), 3u);
    EXPECT_GT(starts[0], created + 20 + FRAME) << "not before the slides were switched on";
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], 10 - 1e-6);
        // Starts are noticed only at whole frames, hence the two frames of slack.
        EXPECT_LE(starts[i] - starts[i - 1], 15 + 2 * FRAME);
    }
    // Looking once a frame can miss the peak of 100 itself, so nearly there is enough.
    EXPECT_GT(farthest, 99);
}

TEST(DirectionalLightTest, IntensityFollowsTheCurveAndEndsExactly) {
    ScreenWorld world("scene_light");
    engine::GameObject* o = world.engine().CreateObject("Sun");
    auto* light = o->AddComponent<engine::Light>();
    light->intensity = 0.5f;
    auto* sun = o->AddComponent<DirectionalLight>();
    sun->animationCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    EXPECT_EQ(DirectionalLight::Instance.Get(), sun);
    world.engine().Step(1);

    auto run = sun->StartRoutine(sun->ToIntensity(1.5f, 0.5f));
    world.engine().Step(16);
    // 16 frames are 0.25 s, half of the 0.5 s fade; on the linear curve that gives 0.5 + (1.5 -
    // 0.5) * 0.5 = 1.0.
    EXPECT_NEAR(light->intensity, 1.0f, 1e-5);
    world.engine().RunUntil([&] { return !run.IsRunning(); }, 2);
    // Compared exactly: the fade must finish on the target itself, not on the last value read from
    // the curve.
    EXPECT_EQ(light->intensity, 1.5f);

    sun->StartRoutine(sun->ToIntensity(0.25f, 0));
    // There is no Step before this check, so StartRoutine itself has to run the routine's first
    // step.
    EXPECT_EQ(light->intensity, 0.25f) << "a zero duration sets the target in the first step";
}
