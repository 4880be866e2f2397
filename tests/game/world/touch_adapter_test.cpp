// Sampling fingers and the mouse into touch records.

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "game/core/touch_adapter.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using game::TouchPhase;

// Each test queues events on the scripted input, steps the world one frame so the engine takes
// them in, and only then samples. A sample describes the frame just stepped, so without the step
// it would still show the state before the event.
class TouchSampling : public ::testing::Test {
protected:
    TouchSampling() : world(Options()) {
        world.SetInputSource(&input);
        // Both sampling functions take a component, so a bare one on an otherwise empty object
        // serves as the caller.
        caller = world.CreateObject("Caller")->AddComponent<engine::Component>();
        caller->transform().SetPosition({3, 4, 5});  // read by the sampling, never used
    }
    // Static because it runs in the initialiser of world, before the rest of the fixture exists.
    static engine::EngineOptions Options() {
        engine::EngineOptions o;
        o.dataDir = ::testing::TempDir() + "/world_touch_sampling";
        return o;
    }
    game::TouchAdapter One() { return game::GetTouchAdapter(*caller); }
    game::MultiTouchAdapter All() { return game::GetMultiTouchAdapter(*caller); }

    engine::Engine world;
    engine::ScriptedInput input;
    engine::Component* caller = nullptr;
};

TEST_F(TouchSampling, NothingHeldGivesEmptyRecords) {
    world.Step(1);
    const auto one = One();
    EXPECT_FALSE(one.isTouched());
    EXPECT_EQ(one.screenPosition, Vector3::Zero());
    // An empty record still carries the phase Began and id 0, which a real first press has too, so
    // a caller has to ask isTouched before reading either.
    EXPECT_EQ(one.phase, TouchPhase::Began);
    EXPECT_EQ(one.id, 0);
    EXPECT_TRUE(All().touches.empty());
    EXPECT_FALSE(All().isTouched());
}

TEST_F(TouchSampling, TouchAtTheOriginReadsAsUntouched) {
    input.TouchDown(0, {0, 0});
    world.Step(1);
    // A finger at exactly (0, 0) has the same position as an empty record and reads as no touch,
    // even though the list checked next does hold one entry for it.
    EXPECT_FALSE(One().isTouched());
    ASSERT_EQ(All().touches.size(), 1u);
    EXPECT_FALSE(All().isTouched());
}

TEST_F(TouchSampling, SingleReadsFingerZeroMultiReadsEveryFingerByIndex) {
    // The source numbers 7 and 3 do not come through. Finger records are numbered by their place
    // in the list, so 7 becomes id 0 and 3 becomes id 1.
    input.TouchDown(7, {100, 200});
    input.TouchDown(3, {300, 400});
    world.Step(1);
    const auto one = One();
    EXPECT_EQ(one.screenPosition, Vector3(100, 200, 0));
    EXPECT_EQ(one.phase, TouchPhase::Began);
    EXPECT_EQ(one.id, 0);

    input.TouchMove(3, {310, 400});
    world.Step(1);
    const auto all = All();
    ASSERT_EQ(all.touches.size(), 2u);
    EXPECT_EQ(all.touches[0].id, 0);
    // The first finger got no event this frame, so its phase went from Began to Stationary, while
    // the move from x 300 to 310 made the second one Moved.
    EXPECT_EQ(all.touches[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(all.touches[1].id, 1);
    EXPECT_EQ(all.touches[1].phase, TouchPhase::Moved);
    EXPECT_EQ(all.touches[1].screenPosition, Vector3(310, 400, 0));
    for (const auto& t : all.touches) EXPECT_FALSE(t.handled);
}

TEST_F(TouchSampling, HeldMouseIsMovedEveryFrameAndEndsWhereReleased) {
    struct Frame {
        const char* what;
        TouchPhase phase;
        Vector3 position;
    };
    input.MouseDown(0, {50, 60});
    world.Step(1);
    std::vector<Frame> seen{{"down", One().phase, One().screenPosition}};
    world.Step(1);  // held, not moving
    // A held mouse reports Moved even when it is still, where a still finger reports Stationary,
    // so code waiting for Stationary does not see it here.
    seen.push_back({"held still", One().phase, One().screenPosition});
    input.MouseMove({70, 80});
    world.Step(1);
    seen.push_back({"held moving", One().phase, One().screenPosition});
    input.MouseUp(0, {90, 95});
    world.Step(1);
    // The release carries its own position, (90, 95), which replaces the last dragged one, (70,
    // 80).
    seen.push_back({"up", One().phase, One().screenPosition});

    const std::vector<Frame> expected{{"down", TouchPhase::Began, {50, 60, 0}},
                                      {"held still", TouchPhase::Moved, {50, 60, 0}},
                                      {"held moving", TouchPhase::Moved, {70, 80, 0}},
                                      {"up", TouchPhase::Ended, {90, 95, 0}}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].phase, expected[i].phase) << expected[i].what;
        EXPECT_EQ(seen[i].position, expected[i].position) << expected[i].what;
    }
    // Ended lasts for one frame; the next sample is empty again.
    world.Step(1);
    EXPECT_FALSE(One().isTouched());
}

TEST_F(TouchSampling, SecondMouseButtonIsOnlyInTheMultiTouchList) {
    input.MouseDown(1, {40, 40});
    world.Step(1);
    EXPECT_FALSE(One().isTouched());
    const auto all = All();
    ASSERT_EQ(all.touches.size(), 1u);
    // A mouse record's id is its button number, not its place in the list: button 1 keeps id 1
    // although it is the entry at index 0.
    EXPECT_EQ(all.touches[0].id, 1);
    EXPECT_EQ(all.touches[0].phase, TouchPhase::Began);
}

TEST_F(TouchSampling, TheRightButtonIsASecondFingerThatFollowsThePointer) {
    // Two fingers from one mouse: the right button held is a finger that goes where the pointer
    // goes; the left button, pressed meanwhile, is another one there.
    input.MouseDown(1, {40, 40});
    world.Step(1);
    input.MouseMove({200, 300});
    world.Step(1);
    auto all = All();
    ASSERT_EQ(all.touches.size(), 1u);
    EXPECT_EQ(all.touches[0].id, 1);
    EXPECT_EQ(all.touches[0].screenPosition, (Vector3{200, 300, 0})) << "it follows the pointer";
    EXPECT_EQ(all.touches[0].phase, TouchPhase::Moved);

    input.MouseDown(0, {260, 500});
    world.Step(1);
    all = All();
    ASSERT_EQ(all.touches.size(), 2u);
    EXPECT_EQ(all.touches[0].id, 0);
    EXPECT_EQ(all.touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(all.touches[1].id, 1);
    EXPECT_EQ(all.touches[1].phase, TouchPhase::Moved);
    // There is one pointer for both buttons, so the left press at (260, 500) carries the right
    // button's finger along from (200, 300).
    for (const auto& t : all.touches) EXPECT_EQ(t.screenPosition, (Vector3{260, 500, 0}));

    input.MouseUp(0, {260, 500});
    // This frame uses up the left button's Ended record. Released together, both buttons would be
    // in the list below.
    world.Step(1);
    input.MouseUp(1, {300, 520});
    world.Step(1);
    all = All();
    ASSERT_EQ(all.touches.size(), 1u);
    EXPECT_EQ(all.touches[0].id, 1);
    EXPECT_EQ(all.touches[0].phase, TouchPhase::Ended);
    EXPECT_EQ(all.touches[0].screenPosition, (Vector3{300, 520, 0})) << "it lifts where the pointer is";
}

TEST_F(TouchSampling, FingerAlsoReportedAsMouseIsListedTwiceTouchesFirst) {
    input.TouchDown(0, {120, 130});
    input.MouseDown(0, {120, 130});
    input.MouseDown(1, {120, 130});
    world.Step(1);
    const auto all = All();
    ASSERT_EQ(all.touches.size(), 3u);
    EXPECT_EQ(all.touches[0].id, 0);  // the finger
    EXPECT_EQ(all.touches[1].id, 0);  // mouse button 0: the same id, not removed
    EXPECT_EQ(all.touches[2].id, 1);  // mouse button 1
    for (const auto& t : all.touches) EXPECT_EQ(t.screenPosition.z, 0);
    // With a finger down the single form does not look at the mouse.
    input.MouseMove({500, 500});
    world.Step(1);
    // The pointer is now at (500, 500), yet the sample stays on the finger.
    EXPECT_EQ(One().screenPosition, Vector3(120, 130, 0));
}

TEST_F(TouchSampling, WorldPositionWithoutACameraIsTheOrigin) {
    input.TouchDown(0, {120, 130});
    world.Step(1);
    // The fixture creates no camera, so there is nothing to project through and the result falls
    // back to zero.
    EXPECT_EQ(One().worldPosition(world), Vector3::Zero());
}

}  // namespace
