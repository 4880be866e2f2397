/*
 * Drives the camera components through a simulated world and checks the pose, view angle, log and
 * events that come out. Input and settings are changed first, and a later `Step` or `Wait` lets
 * the components act on them, so expectations describe the state after those frames. The pan and
 * follow fixtures hang the camera under a rails object; the components move the rails and the
 * camera goes along. Results are mostly judged by projection: which ground point lies under a
 * pixel, or which pixel an object lands on. The frame-fitting cases also call the angle
 * calculation directly, without a world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/world/cameras/camera_follow.h"
#include "game/world/cameras/camera_pan_zoom.h"
#include "game/world/cameras/camera_shapers.h"
#include "tests/game/world_actors/actor_world.h"

using actor_test::ActorWorld;
using engine::Vector2;
using engine::Vector3;
using game::PanZoomState;

namespace {

// The bound cases rest on these numbers: with a bound of 2 the rails' x must stop at 5 - 2 = 3 or
// 5 + 2 = 7, and z must stay between -12 and -8.
constexpr Vector3 RAILS_AT{5, 20, -10};

/// Everything the pan rig raised, in order.
struct PanEvents {
    std::vector<Vector3> panned;
    std::vector<float> zooming;  // MoveDifference of each
    int finished = 0;
    void OnPanned(Vector3 p) { panned.push_back(p); }
    void OnZooming(const game::CameraPanZoomingEventArgs& a) { zooming.push_back(a.MoveDifference); }
    void OnFinished(const game::CameraFinishedPanZoomEventArgs&) { ++finished; }
    // Zero only if no event of the three kinds was raised, so one comparison is enough to prove
    // silence.
    int Total() const { return static_cast<int>(panned.size() + zooming.size()) + finished; }
};

/// A camera on rails above the floor, looking down ahead, with the pan rig on it.
class PanRigTest : public ::testing::Test {
protected:
    // The rails and the camera start at the same point, with the camera as the rails' child.
    // Pitched down 60 degrees from a height of 20, the view's centre meets the floor 20 / tan 60 =
    // 11.5 units ahead, near z = 1.5.
    PanRigTest() : world("pan") {
        rails = world.engine().CreateObject("Rails");
        rails->transform().SetPosition(RAILS_AT);
        engine::Camera& camera = world.MakeCamera(RAILS_AT, {60, 0, 0}, &rails->transform());
        rig = camera.gameObject().AddComponent<game::CameraPanZoomPerspective>();
        rig->cameraRailsGO = rails;
        rig->state = PanZoomState::PanOn;
        // The delegates keep the address of `events`, a member of the fixture, so it must outlive
        // the raising of events. GoogleTest builds a new fixture for each test, so the counts
        // start from nothing.
        rig->OnCameraPanned.Add(game::CameraPanned::Bind<&PanEvents::OnPanned>(&events));
        rig->OnCameraPanZooming.Add(game::CameraPanZooming::Bind<&PanEvents::OnZooming>(&events));
        rig->OnCameraFinishedPanZoom.Add(game::CameraFinishedPanZoom::Bind<&PanEvents::OnFinished>(&events));
        // This frame lets the rig start with its rails and state already set; by its end the rig's
        // `origin` is the rails' starting place, which the bound cases check.
        world.engine().Step(1);
    }

    Vector3 Rails() const { return rails->transform().position(); }
    // Answers for the camera's pose at the moment of the call. Called before and after a drag with
    // the two finger positions, it must give the same point if the view followed the finger.
    Vector3 GroundUnder(Vector2 screen) const { return rig->ScreenToPlanePosition({screen.x, screen.y, 0}, 0); }

    /// Mouse button 0 goes down at `from`, moves to `to` over `frames` frames and stays held.
    void Drag(Vector2 from, Vector2 to, int frames = 20) {
        // The press gets a frame of its own, so the rig sees the button go down at `from` and not
        // at the first moved position.
        world.input.MouseDown(0, from);
        world.engine().Step(1);
        // The count starts at 1 and ends at `frames`, so the last move lands on `to` itself. With
        // 20 frames, the first move covers a twentieth of the way.
        for (int i = 1; i <= frames; ++i) {
            world.input.MouseMove(from + (to - from) * (static_cast<float>(i) / frames));
            world.engine().Step(1);
        }
    }
    // Steps just one frame. Tests that expect the finished event step again before they count it.
    void Release(Vector2 at) {
        world.input.MouseUp(0, at);
        world.engine().Step(1);
    }

    ActorWorld world;
    engine::GameObject* rails = nullptr;
    game::CameraPanZoomPerspective* rig = nullptr;
    PanEvents events;
};

TEST_F(PanRigTest, ADragKeepsTheGroundPointUnderTheFinger) {
    const Vector2 from{360, 640}, to{520, 420};
    // Must be read before the drag: once the rails move, the same pixel shows another piece of
    // ground.
    const Vector3 grabbed = GroundUnder(from);
    EXPECT_NEAR(grabbed.y, 0, 1e-4);
    Drag(from, to);
    const Vector3 under = GroundUnder(to);
    EXPECT_NEAR(under.x, grabbed.x, 2e-3);
    EXPECT_NEAR(under.z, grabbed.z, 2e-3);
    EXPECT_NEAR(Rails().y, RAILS_AT.y, 1e-5) << "a drag on the ground plane leaves the height alone";
    EXPECT_TRUE(rig->IsPanZooming());

    // Every move is announced with the rails' new place; the drag reports how far it has come.
    ASSERT_FALSE(events.panned.empty());
    EXPECT_EQ(events.panned.back(), Rails());
    ASSERT_FALSE(events.zooming.empty());
    // The last report belongs to the last frame but was taken before that frame moved the rails.
    // It therefore matches the distance from the start to the last but one announced place, not to
    // the final one.
    EXPECT_NEAR(events.zooming.back(), Vector3::Distance(RAILS_AT, events.panned[events.panned.size() - 2]), 1e-4)
        << "measured before the frame's move";
    EXPECT_EQ(events.finished, 0);

    Release(to);
    world.engine().Step(1);
    EXPECT_EQ(events.finished, 1) << "once, in the first frame with nothing held";
    // Further idle frames must not raise the event again.
    world.engine().Step(5);
    EXPECT_EQ(events.finished, 1);
    EXPECT_FALSE(rig->IsPanZooming());
}

TEST_F(PanRigTest, AFingerDragsTheViewAsTheMouseDoes) {
    // The platform reports fingers only as touches, never as mouse buttons.
    const Vector2 from{360, 640}, to{200, 900};
    const Vector3 grabbed = GroundUnder(from);
    world.input.TouchDown(0, from);
    world.engine().Step(1);
    for (int i = 1; i <= 20; ++i) {
        // The float divisor matters: with whole numbers `i / 20` would be 0 until the last step,
        // and the finger would jump the full way in one frame.
        world.input.TouchMove(0, from + (to - from) * (i / 20.0f));
        world.engine().Step(1);
    }
    const Vector3 under = GroundUnder(to);
    EXPECT_NEAR(under.x, grabbed.x, 2e-3);
    EXPECT_NEAR(under.z, grabbed.z, 2e-3);
    world.input.TouchUp(0, to);
    world.engine().Step(2);
    EXPECT_EQ(events.finished, 1);
}

// One drag from the screen centre and where the rails may end up. A bound of 0 leaves that axis
// free, so the cases with 0 expect movement past two units if the drag runs along that axis.
struct BoundCase {
    const char* name;
    Vector2 to;  // from the screen centre
    float panBoundX, panBoundZ;
    float expectX;          // NAN: free
    bool zLeavesTwoUnits;   // z runs past origin ± 2
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `BoundCase`. Failures then show the case's name instead of its raw bytes.
void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class PanBounds : public PanRigTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(PanBounds, TheRailsStayWithinTheBoundsAroundWhereTheyStarted) {
    const BoundCase& c = GetParam();
    // The bounds are set after the rig has started, so they have to take effect on a running rig,
    // measured from the `origin` it already holds.
    rig->panBoundX = c.panBoundX;
    rig->panBoundZ = c.panBoundZ;
    EXPECT_EQ(rig->origin, RAILS_AT);
    Drag({360, 640}, c.to, 40);
    // NaN equals nothing, itself included, so a free x needs its own branch; `EXPECT_NEAR` against
    // NaN could not pass.
    if (std::isnan(c.expectX)) {
        EXPECT_GT(std::fabs(Rails().x - RAILS_AT.x), 2.0f);
    } else {
        EXPECT_NEAR(Rails().x, c.expectX, 1e-4);
    }
    // Compared as a yes or no so that one line serves both outcomes: with the z bound the rails
    // stay within 2, without it the same upward drag must carry them further.
    EXPECT_EQ(std::fabs(Rails().z - RAILS_AT.z) > 2.0f, c.zLeavesTwoUnits) << Rails().z;
    if (!c.zLeavesTwoUnits) {
        EXPECT_LE(std::fabs(Rails().z - RAILS_AT.z), 2.0f + 1e-5);
    }
}

// The generator at the end turns each name into a suffix of the test's name, so names must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pan, PanBounds,
    ::testing::Values(
        // The finger goes right: the view follows it and the rails go left, as far as origin x - 2.
        BoundCase{"RightStopsAtThreeWhenXIsBound", {710, 640}, 2, 0, 3, false},
        BoundCase{"LeftStopsAtSeven", {10, 640}, 2, 0, 7, false},
        BoundCase{"ZRunsFreeWithNoZBound", {360, 1270}, 2, 0, 5, true},
        BoundCase{"ZStopsWithAZBound", {360, 1270}, 2, 2, 5, false},
        BoundCase{"NothingBoundsXAtZero", {710, 640}, 0, 0, NAN, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tries a mouse drag and then two fingers on top of it, since either path could move the rails or
// raise an event by itself.
TEST_F(PanRigTest, SwitchedOffItNeitherMovesNorSpeaks) {
    rig->state = PanZoomState::Off;
    Drag({360, 640}, {600, 300});
    world.input.TouchDown(0, {100, 100});
    world.input.TouchDown(1, {300, 300});
    world.engine().Step(3);
    world.input.TouchUp(0, {100, 100});
    world.input.TouchUp(1, {300, 300});
    Release({600, 300});
    world.engine().Step(2);
    EXPECT_EQ(Rails(), RAILS_AT);
    EXPECT_EQ(events.Total(), 0);
}

// A press that begins under the state `before` and is still held when panning is switched on.
struct HeldAcrossCase {
    const char* name;
    PanZoomState before;
    bool finger;  // else mouse button 0
};
void PrintTo(const HeldAcrossCase& c, std::ostream* out) { *out << c.name; }

// Runs one script with either a finger or the mouse, as the parameter says. Each helper ends with
// one frame, so a press, a move and a release are seen separately and in order.
class PanHeldAcrossTheSwitch : public PanRigTest, public ::testing::WithParamInterface<HeldAcrossCase> {
protected:
    void Down(Vector2 at) {
        if (GetParam().finger) world.input.TouchDown(0, at);
        else world.input.MouseDown(0, at);
        world.engine().Step(1);
    }
    void MoveTo(Vector2 at) {
        if (GetParam().finger) world.input.TouchMove(0, at);
        else world.input.MouseMove(at);
        world.engine().Step(1);
    }
    void Up(Vector2 at) {
        if (GetParam().finger) world.input.TouchUp(0, at);
        else world.input.MouseUp(0, at);
        world.engine().Step(1);
    }
};

TEST_P(PanHeldAcrossTheSwitch, APressFromBeforePanningCameOnDragsNothingTheNextPressDoes) {
    // `ZoomOn` is a case of its own: there the rig is working when the finger goes down, yet the
    // press still must not become a drag later.
    rig->state = GetParam().before;
    rig->panBoundX = 7;
    rig->panBoundZ = 7;
    Down({200, 300});
    MoveTo({250, 350});
    rig->state = PanZoomState::PanOn;
    // Moves the held pointer 200 pixels, from x = 250 to 450, with panning on. If the rig took up
    // the old press, the rails would leave their start here.
    for (int i = 1; i <= 10; ++i) MoveTo({250.0f + 20.0f * static_cast<float>(i), 350});
    EXPECT_EQ(Rails(), RAILS_AT);
    EXPECT_TRUE(events.panned.empty());
    Up({450, 350});
    // Pressed again while panning is on: the view follows the finger from where it went down.
    const Vector3 grabbed = GroundUnder({360, 640});
    // A new press made while panning is on must be taken up. It travels 100 pixels, and the ground
    // point staying under the finger also shows that the bounds of 7 did not cut the drag short.
    Down({360, 640});
    for (int i = 1; i <= 10; ++i) MoveTo({360.0f + 10.0f * static_cast<float>(i), 640});
    const Vector3 under = GroundUnder({460, 640});
    EXPECT_NEAR(under.x, grabbed.x, 2e-3);
    EXPECT_NEAR(under.z, grabbed.z, 2e-3);
    EXPECT_FALSE(events.panned.empty());
    Up({460, 640});
}

INSTANTIATE_TEST_SUITE_P(Pan, PanHeldAcrossTheSwitch,
                         ::testing::Values(HeldAcrossCase{"MouseFromOff", PanZoomState::Off, false},
                                           HeldAcrossCase{"FingerFromOff", PanZoomState::Off, true},
                                           HeldAcrossCase{"FingerFromZoomOnly", PanZoomState::ZoomOn, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanRigTest, APinchIsReportedButNeverZoomsAndBlocksTheDragUntilEveryFingerIsUp) {
    rig->state = PanZoomState::PanAndZoomOn;
    // Limits are given so that an unchanged view angle cannot be put down to missing zoom
    // settings.
    rig->zoomOutMin = 3;
    rig->zoomOutMax = 4;
    const float fov = world.camera->fieldOfView;
    world.input.TouchDown(0, {200, 600});
    world.input.TouchDown(1, {500, 700});
    world.engine().Step(1);
    // The fingers move from about 316 pixels apart to about 583, a clear spreading pinch. Two
    // fingers are down for five frames in all, and at least four reports are expected.
    world.input.TouchMove(0, {100, 500});
    world.input.TouchMove(1, {600, 800});
    world.engine().Step(4);
    EXPECT_TRUE(rig->IsZooming());
    EXPECT_GE(events.zooming.size(), 4u);
    EXPECT_EQ(world.camera->fieldOfView, fov) << "zoom limits or not, the rig does not zoom";
    EXPECT_EQ(Rails(), RAILS_AT);

    // One finger up, and a mouse drag: still blocked while a finger stays down.
    world.input.TouchUp(1, {600, 800});
    world.engine().Step(1);
    // Finger 0 is still down here, so the mouse drag must neither move the rails nor count as the
    // end of the gesture.
    Drag({360, 640}, {600, 300});
    EXPECT_EQ(Rails(), RAILS_AT);
    EXPECT_EQ(events.finished, 0);
    // The finger is lifted without a step of its own; `Release` lets go of the mouse and then runs
    // the frame, so both are gone in the same frame.
    world.input.TouchUp(0, {100, 500});
    Release({600, 300});
    world.engine().Step(1);
    EXPECT_EQ(events.finished, 1);
    EXPECT_FALSE(rig->IsZooming());

    Drag({360, 640}, {600, 300});
    EXPECT_NE(Rails(), RAILS_AT) << "a new drag pans again";
}

TEST_F(PanRigTest, ATouchBeganOnTheUiHoldsTheDragForThatFrameOnly) {
    // The object has to exist before the new rig starts. The fixture's rig started without it and
    // so cannot serve here.
    world.engine().CreateObject(game::CameraPanZoomPerspective::EVENT_SYSTEM_NAME);
    rig->state = PanZoomState::PanOn;
    // The rig looks for the UI's dispatcher when it starts: start a fresh one.
    auto* fresh = rig->gameObject().AddComponent<game::CameraPanZoomPerspective>();
    fresh->cameraRailsGO = rails;
    fresh->state = PanZoomState::PanOn;
    // Both rigs share the same rails and input. With the old one off, any movement comes from
    // `fresh`.
    rig->state = PanZoomState::Off;
    world.engine().Step(1);

    engine::ScopedLogCapture log;
    // The mouse press comes a frame before the touch, so a drag is already held when the touch
    // begins over the UI.
    world.input.MouseDown(0, {360, 640});
    world.engine().Step(1);
    world.engine().input().SetPointerOverUi(true);
    world.input.TouchDown(0, {360, 640});
    // The mouse moves in the same frame in which the touch begins. Without the UI check this move
    // would drag the rails, which is what the unchanged position rules out.
    world.input.MouseMove({500, 500});
    world.engine().Step(1);
    EXPECT_TRUE(log.sink().Contains("Touched the UI"));
    EXPECT_EQ(Rails(), RAILS_AT);
    world.input.MouseMove({520, 480});
    world.engine().Step(1);
    EXPECT_NE(Rails(), RAILS_AT) << "the touch is no longer beginning";
}

TEST(PanRigSetupTest, SwitchesItselfOffOnAnOrthographicCamera) {
    ActorWorld world("pan_ortho");
    engine::Camera& camera = world.MakeCamera({0, 10, 0}, {90, 0, 0});
    // Set before the first step, so the three components meet an orthographic camera when they
    // start. They need a perspective view and must disable themselves.
    camera.orthographic = true;
    auto* rig = camera.gameObject().AddComponent<game::CameraPanZoomPerspective>();
    auto* follow = camera.gameObject().AddComponent<game::CameraFollowObjectPerspective>();
    auto* jump = camera.gameObject().AddComponent<game::FollowObjectPerspective>();
    world.engine().Step(1);
    EXPECT_FALSE(rig->enabled());
    EXPECT_FALSE(follow->enabled());
    EXPECT_FALSE(jump->enabled());
}

// ---- following ----

class FollowTest : public ::testing::Test {
protected:
    // To centre the ball from a height of 12 with a pitch of 50 degrees, the rails must stand (12
    // - 0.5) / tan 50 = 9.65 units behind it, at z = -7.65. They start at -8, so even the first
    // goal asks for a short move.
    FollowTest() : world("follow") {
        rails = world.engine().CreateObject("Rails");
        rails->transform().SetPosition({0, 12, -8});
        world.MakeCamera({0, 12, -8}, {50, 0, 0}, &rails->transform());
        ball = world.engine().CreateObject("Ball");
        ball->transform().SetPosition({0, 0.5f, 2});
    }
    Vector2 BallOnScreen() const { return world.OnScreen(ball->transform().position()); }

    ActorWorld world;
    engine::GameObject* rails = nullptr;
    engine::GameObject* ball = nullptr;
};

TEST_F(FollowTest, WithNoMoveTimeTheObjectIsInTheMiddleEveryFrame) {
    auto* follow = world.camera->gameObject().AddComponent<game::CameraFollowObjectPerspective>();
    follow->cameraRailsGO = rails;
    follow->moveTime = 0;
    follow->SetObjectToFollow(ball);
    EXPECT_TRUE(follow->HasObjectToFollow());
    for (int i = 0; i < 30; ++i) {
        // The ball moves before each step, so a follower that lagged by one frame would leave it
        // off the middle, at pixel 360, 640.
        ball->transform().Translate({0.3f, 0, 0.1f});
        world.engine().Step(1);
        const Vector2 s = BallOnScreen();
        ASSERT_NEAR(s.x, 360, 0.5) << "frame " << i;
        ASSERT_NEAR(s.y, 640, 0.5) << "frame " << i;
        ASSERT_NEAR(rails->transform().position().y, 12, 1e-4) << "the rails keep their height";
    }
}

// The two limits are a band around the curve's value at a quarter of the time: 0.25 for the
// straight line, and about 0.16 for a cubic with flat ends (3 · 0.25² - 2 · 0.25³).
struct EaseCase {
    const char* name;
    engine::AnimationCurve curve;
    float quarterAtMost, quarterAtLeast;  // share of the way done a quarter into the glide
};
void PrintTo(const EaseCase& c, std::ostream* out) { *out << c.name; }

class FollowEasing : public FollowTest, public ::testing::WithParamInterface<EaseCase> {};

TEST_P(FollowEasing, AGlideFollowsItsCurveAndEndsExactlyOnTheGoal) {
    const EaseCase& c = GetParam();
    auto* follow = world.camera->gameObject().AddComponent<game::CameraFollowObjectPerspective>();
    follow->cameraRailsGO = rails;
    follow->moveTime = 1;
    follow->moveAnimationCurve = c.curve;
    follow->SetObjectToFollow(ball);
    world.engine().Step(1);
    // Longer than the move time of 1, so the rails are at rest and the measured glide starts from
    // a known place.
    world.Wait(1.2);  // the first glide brings the ball to the middle

    ball->transform().Translate({4, 0, 0});
    world.engine().Step(1);
    const Vector3 from = rails->transform().position();
    const Vector3 to = follow->MoveToGoal();
    // Moving the ball 4 along x moves the goal by the same 4. The tight tolerance also requires
    // that the rails have not yet left in the frame that set the goal: a linear glide's first 64th
    // would already be 0.0625.
    ASSERT_NEAR(to.x - from.x, 4, 1e-3);
    // Reads the rails each time it is called, so it gives the share done at that moment: 0 at
    // `from`, 1 at `to`.
    auto share = [&] { return (rails->transform().position().x - from.x) / (to.x - from.x); };
    world.Wait(0.25);
    EXPECT_LE(share(), c.quarterAtMost);
    EXPECT_GE(share(), c.quarterAtLeast);
    // Together with the first wait this makes 1.05 seconds, just past the glide's end. The
    // comparison after it is exact, so the glide must finish on the goal itself and not merely
    // near it.
    world.Wait(0.8);
    EXPECT_EQ(rails->transform().position(), to);
    const Vector2 s = BallOnScreen();
    EXPECT_NEAR(s.x, 360, 0.5);
    EXPECT_NEAR(s.y, 640, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Follow, FollowEasing,
                         ::testing::Values(EaseCase{"Linear", engine::AnimationCurve::Linear(0, 0, 1, 1), 0.3f, 0.24f},
                                           EaseCase{"EaseInOut", engine::AnimationCurve::EaseInOut(0, 0, 1, 1), 0.2f,
                                                    0.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FollowTest, OnlyAGoalThatMovesMoreThanATenthRestartsTheGlide) {
    auto* follow = world.camera->gameObject().AddComponent<game::CameraFollowObjectPerspective>();
    follow->cameraRailsGO = rails;
    follow->moveTime = 10;  // a slow glide
    follow->moveAnimationCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    follow->SetObjectToFollow(ball);
    world.engine().Step(1);
    // Well above the threshold of 0.1, so this sets the glide that the smaller moves are compared
    // with.
    ball->transform().Translate({5, 0, 0});
    world.engine().Step(1);
    const Vector3 goal = follow->MoveToGoal();
    world.Wait(1);

    // Half the threshold. The goal must stay equal to the bit, which a recalculated one would not.
    ball->transform().Translate({0.05f, 0, 0});
    world.engine().Step(1);
    EXPECT_EQ(follow->MoveToGoal(), goal) << "a small move keeps the glide";
    const Vector3 before = rails->transform().position();
    ball->transform().Translate({0.5f, 0, 0});
    world.engine().Step(1);
    EXPECT_NE(follow->MoveToGoal(), goal);
    // 0.55 and not 0.5: the 0.05 that was ignored is not lost, because the new goal comes from
    // where the ball is now.
    EXPECT_NEAR(follow->MoveToGoal().x - goal.x, 0.55f, 1e-3);
    // The new glide starts from where the rails are: no jump back to the first start.
    EXPECT_NEAR(rails->transform().position().x, before.x, 0.01f);
}

TEST_F(FollowTest, TheJumpingFollowerCentresEveryFrameAndAFlatLineGivesTheObjectsOwnPlace) {
    auto* jump = world.camera->gameObject().AddComponent<game::FollowObjectPerspective>();
    jump->cameraRailsGO = rails;
    jump->objectToFollowGO = ball;
    // Placed far from the middle, and only one frame follows, so a follower that glided would
    // still be on its way.
    ball->transform().SetPosition({-3, 0.5f, 6});
    world.engine().Step(1);
    EXPECT_NEAR(BallOnScreen().x, 360, 0.5);
    EXPECT_NEAR(BallOnScreen().y, 640, 0.5);
    // A camera looking along the plane never meets it: the object's own position.
    EXPECT_EQ(game::RailsPositionToCentre({1, 2, 3}, {0, 0, 1}, 12), (Vector3{1, 2, 3}));
}

// ---- fitting the screen, orbiting, holding ----

struct FitCase {
    const char* name;
    float horizontal, width, height, vertical;
};
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class FitScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitScreen, KeepsTheHorizontalAngleWhateverTheScreensShape) {
    const FitCase& c = GetParam();
    ActorWorld world("fit");
    // The shape is set before the component's first frame, because the angle depends on the
    // screen's ratio and not on its size alone.
    world.engine().input().SetScreenSize(static_cast<int>(c.width), static_cast<int>(c.height));
    engine::Camera& camera = world.MakeCamera({0, 0, 0}, {0, 0, 0});
    camera.gameObject().AddComponent<game::CameraAdjustToScreen>()->horizontalFoV = c.horizontal;
    world.engine().Step(1);
    EXPECT_NEAR(camera.fieldOfView, c.vertical, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Fit, FitScreen,
                         ::testing::Values(FitCase{"Portrait", 30, 1080, 1920, 50.90f},
                                           FitCase{"Square", 30, 1000, 1000, 30},
                                           FitCase{"Landscape", 60, 1920, 1080, 35.98f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitScreenTest, TheWebPlayerSeesAWiderAngle) {
    ActorWorld world("fit_web");
    // The platform must be set before the component runs its first frame. The component then
    // writes the wider angle into its own `horizontalFoV`.
    world.engine().app().platform = engine::PlatformKind::Web;
    engine::Camera& camera = world.MakeCamera({0, 0, 0}, {0, 0, 0});
    auto* fit = camera.gameObject().AddComponent<game::CameraAdjustToScreen>();
    world.engine().Step(1);
    EXPECT_FLOAT_EQ(fit->horizontalFoV, 63.46f);
    // From the same relation: tan 31.73 · 1280 / 720 = 1.099, and twice its arctangent is 95.4
    // degrees.
    EXPECT_NEAR(camera.fieldOfView, 95.4, 0.1);  // on the 720 x 1280 screen
}

// ---- keeping the level's frame whole on the screen ----

/// A level's frame as the level camera sees it: a pixel screen standing up ahead and a flat box
/// (the board) below and nearer, looked at from above and behind.
class FrameFitTest : public ::testing::Test {
protected:
    // Camera, screen and board are all centred on x = 0, so the frame is symmetrical from left to
    // right, and a width fit must touch both side margins. Nothing makes it symmetrical from top
    // to bottom.
    FrameFitTest() : world("frame_fit") {
        screen = world.Make("FaceScreen", {0, 11.6f, 12});
        screen->transform().SetEulerAngles({26, 0, 0});
        board = world.engine().CreateObject("Board");
        board->transform().SetPosition({0, 0.25f, -3.5f});
        board->transform().SetLocalScale({16, 0.5f, 16});
        camera = &world.MakeCamera({0, 20, -33}, {26, 0, 0});
        fit = camera->gameObject().AddComponent<game::CameraFitToScreen>();
        fit->frame = {engine::Ref<engine::GameObject>(screen), engine::Ref<engine::GameObject>(board)};
    }
    /// Every corner of the frame on the screen now, in pixels.
    std::vector<Vector3> FrameOnScreen() const {
        std::vector<Vector3> out;
        for (const engine::GameObject* o : {screen, board})
            for (const Vector3& corner : game::CameraFitToScreen::FrameCorners(*o)) out.push_back(camera->WorldToScreenPoint(corner));
        return out;
    }
    ActorWorld world;
    engine::GameObject* screen = nullptr;
    engine::GameObject* board = nullptr;
    engine::Camera* camera = nullptr;
    game::CameraFitToScreen* fit = nullptr;
};

TEST_F(FrameFitTest, TheFrameIsWholeAndAsLargeAsItFitsOnEveryShapeOfScreen) {
    struct Shape {
        const char* name;
        int width, height;
        // True where the frame's width decides the angle, false where its height does.
        bool widthBinds;
    };
    const Shape shapes[] = {{"9:21", 540, 1260, true}, {"9:16", 720, 1280, true}, {"1:1", 900, 900, false},
                            {"4:3", 1024, 768, false}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        world.engine().input().SetScreenSize(shape.width, shape.height);
        world.engine().Step(1);
        const float w = static_cast<float>(shape.width), h = static_cast<float>(shape.height);
        // Margins of the half-view each side: the frame comes that close to one pair of edges.
        const float spareX = fit->margin * w / 2, spareY = fit->margin * h / 2;
        // The extremes start at the opposite edges, so the first projected corners replace them.
        float left = w, right = 0, bottom = h, top = 0;
        for (const Vector3& p : FrameOnScreen()) {
            // A point behind the camera still projects to some pixel, so the edge checks mean
            // something only if the depth is positive.
            EXPECT_GT(p.z, 0);
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            bottom = std::min(bottom, p.y);
            top = std::max(top, p.y);
        }
        EXPECT_GE(left, spareX - 0.5f);
        EXPECT_LE(right, w - spareX + 0.5f);
        EXPECT_GE(bottom, spareY - 0.5f);
        EXPECT_LE(top, h - spareY + 0.5f);
        if (shape.widthBinds) {
            EXPECT_NEAR(right, w - spareX, 1) << "a tall screen is filled across";
            EXPECT_NEAR(left, spareX, 1);
        } else {
            // Only the vertical edge further from the centre can touch its margin: the component
            // changes the angle, not the aim, so the other side may keep spare room.
            EXPECT_NEAR(std::max(top - h / 2, h / 2 - bottom), h / 2 - spareY, 1) << "a wide screen is filled up or down";
        }
    }
}

TEST_F(FrameFitTest, ACameraMovedByARigKeepsItsAngleAndAShapeChangeIsFollowedAtOnce) {
    world.engine().Step(1);
    const float fitted = camera->fieldOfView;
    // The angle fitted to the starting screen is kept for the comparisons below.
    EXPECT_GT(fitted, 50) << "the ground's near corners need more than the scene's 50 degrees on a phone";
    // A pan or a glide moves the camera: what it sees changes, not how wide it sees.
    camera->transform().SetPosition({7, 20, -40});
    world.engine().Step(3);
    EXPECT_FLOAT_EQ(camera->fieldOfView, fitted);
    // The window turns tall: the very next frame is drawn wider.
    world.engine().input().SetScreenSize(540, 1260);
    world.engine().Step(1);
    // Width over height falls from 0.5625 to about 0.43. The same frame then needs a larger
    // vertical angle to keep its sides on the screen.
    EXPECT_GT(camera->fieldOfView, fitted + 5);
    // An orthographic camera keeps what it has.
    camera->orthographic = true;
    // A value well below the fitted angles, so that a fit made in spite of the orthographic
    // setting would show.
    camera->fieldOfView = 50;
    world.engine().Step(1);
    EXPECT_EQ(camera->fieldOfView, 50);
}

TEST(FrameFitAngleTest, CountsOnlyPointsInFrontAndNoneLeavesTheAngleAlone) {
    using Fit = game::CameraFitToScreen;
    // Unturned, the camera looks along +z with y up, so a point's z is its depth and its x and y
    // are its offsets.
    const engine::Quaternion ahead = engine::Quaternion::Identity();
    // One point 10 ahead and 5 up on a square screen, no margin: 2 atan(0.5).
    const Vector3 up[] = {{0, 5, 10}};
    // The tangent needed is 5 / 10 = 0.5, which gives about 53.1 degrees.
    EXPECT_NEAR(Fit::FieldOfViewFor(up, {}, ahead, 1, 0), 2 * std::atan(0.5f) * engine::RAD2DEG, 1e-3);
    // The same point to the side of a screen twice as tall as wide needs twice the tangent.
    const Vector3 side[] = {{5, 0, 10}};
    // Sideways offsets are divided by the width-to-height ratio: 5 / 10 / 0.5 = 1, so the vertical
    // angle is 90 degrees.
    EXPECT_NEAR(Fit::FieldOfViewFor(side, {}, ahead, 0.5f, 0), 2 * std::atan(1.0f) * engine::RAD2DEG, 1e-3);
    // A margin of a tenth of each half-view.
    EXPECT_NEAR(Fit::FieldOfViewFor(up, {}, ahead, 1, 0.1f), 2 * std::atan(0.5f / 0.9f) * engine::RAD2DEG, 1e-3);
    // Behind the camera, or none at all: no angle to set.
    const Vector3 behind[] = {{0, 5, -10}};
    // Zero stands for "no angle"; a caller must test for it before writing it to a camera.
    EXPECT_EQ(Fit::FieldOfViewFor(behind, {}, ahead, 1, 0), 0);
    EXPECT_EQ(Fit::FieldOfViewFor({}, {}, ahead, 1, 0), 0);
    // Seen from where the camera stands and as it is turned.
    const Vector3 turned[] = {{10, 5, 0}};
    // A quarter turn about y points the camera along +x, so this point is again 10 ahead and 5 up
    // and needs the same angle as the first case.
    EXPECT_NEAR(Fit::FieldOfViewFor(turned, {0, 0, 0}, engine::Quaternion::Euler({0, 90, 0}), 1, 0),
                2 * std::atan(0.5f) * engine::RAD2DEG, 1e-3);
}

TEST(OrbitTest, CirclesTheOriginAtItsSpeedLookingAtIt) {
    ActorWorld world("orbit");
    engine::GameObject* o = world.engine().CreateObject("Orbiter");
    o->transform().SetPosition({10, 5, 0});
    // The speed is in degrees per second: 90 over 64 frames is about 1.4 degrees a frame and a
    // quarter circle in all, from (10, 5, 0) to (0, 5, -10).
    o->AddComponent<game::RandomCameraRotation>()->speed = 90;
    world.engine().Step(64);  // one second
    const Vector3 p = o->transform().position();
    EXPECT_NEAR(p.x, 0, 1e-3);
    EXPECT_NEAR(p.y, 5, 1e-4);
    EXPECT_NEAR(p.z, -10, 1e-3) << "a positive turn goes from +x towards -z";
    // The orbiter keeps its height of 5 while the target is at height 0, so facing the origin
    // includes looking down and not only turning about y.
    const Vector3 towardsOrigin = (Vector3::Zero() - p).Normalized();
    EXPECT_NEAR(Vector3::Dot(o->transform().forward(), towardsOrigin), 1, 1e-4);
}

TEST(FixRotationTest, PutsTheStartRotationBackEveryFrame) {
    ActorWorld world("fix");
    engine::GameObject* o = world.engine().CreateObject("Fixed");
    o->transform().SetEulerAngles({10, 20, 30});
    const engine::Quaternion start = o->transform().rotation();
    o->AddComponent<game::FixRotation>();
    // One frame passes before the first turn, so the component has started while the object still
    // has its original rotation.
    world.engine().Step(1);
    for (int i = 0; i < 5; ++i) {
        o->transform().Rotate({0, 45, 0});
        world.engine().Step(1);
        // Compared as an angle, since two quaternions of opposite sign stand for the same
        // rotation. Without the component the first pass would already be about 45 degrees off.
        EXPECT_LT(engine::Quaternion::Angle(o->transform().rotation(), start), 1e-3f);
    }
}

}  // namespace
