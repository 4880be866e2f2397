/*
 * Tests how a pixel turns requests written to its state field into colours, and how it passes
 * touches and contacts on to its targets. A request is a plain assignment that the pixel picks up
 * in its next per-frame step; On and Off take effect at once, while TurningOn and TurningOff start
 * a blend that ends in the matching resting state. Most of the blend tests write a second request
 * while a blend is running and check that the newest one decides both colour and state. The later
 * tests call the pixel's touch, contact and collider methods directly, with small recording
 * targets in place of real tiles.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/screen/pixel_script.h"
#include "screen_fixture.h"

using namespace game;
using screen_test::DARK;
using screen_test::LIT;
using screen_test::ScreenWorld;

namespace {

// Sets a pixel's state in its own per-frame step, after the pixel's step of
// the same frame (it is created later) and before that frame's routines.
struct LateRequest : engine::Component {
    std::function<void()> onUpdate;
    void Update() override {
        // The callback is empty until a test sets it, and calling an empty std::function would
        // throw.
        if (onUpdate) onUpdate();
    }
};

struct PixelFixture : ::testing::Test {
    ScreenWorld world{"pixel"};
    // The blend lasts 0.25 s, or 16 frames of 1/64 s; the frame counts in the tests below rest on
    // this number.
    PixelScript* pixel = world.MakePixel(nullptr, "Pixel", 0.25f);
    engine::ShapeRenderer* renderer = pixel->gameObject().GetComponent<engine::ShapeRenderer>();

    void SetUp() override { world.engine().Step(1); }  // start step: dark
    // Writes the request and runs one frame, so on return the pixel has acted on it. For a blend
    // this means its first colour, at t = 0, is already painted.
    void Request(PixelState s) {
        pixel->state = s;
        world.engine().Step(1);
    }
    /// Runs frames until the pixel rests; returns how many it took.
    int FramesUntilRest(int limit = 200) {
        int n = 0;
        // Both tests are needed: a turning state covers a request the pixel has not yet acted on,
        // and IsBlending covers a blend still running whatever the state says. The limit keeps a
        // blend that does not end from hanging the test.
        while ((pixel->IsBlending() || pixel->state == PixelState::TurningOn || pixel->state == PixelState::TurningOff) &&
               n < limit) {
            world.engine().Step(1);
            ++n;
        }
        return n;
    }
};

}  // namespace

TEST_F(PixelFixture, RestingRequestsSnapAndRepeatedRequestsDoNotBlend) {
    EXPECT_EQ(renderer->color, DARK);
    EXPECT_EQ(pixel->state, PixelState::Off);

    Request(PixelState::On);
    EXPECT_EQ(renderer->color, LIT);
    EXPECT_EQ(pixel->state, PixelState::On);

    // A lit pixel asked to turn on stays lit with no flicker.
    pixel->state = PixelState::TurningOn;
    // Five frames lie well inside the 16 of a blend, so a blend started by mistake would show up
    // as a colour other than LIT.
    for (int i = 0; i < 5; ++i) {
        world.engine().Step(1);
        EXPECT_EQ(renderer->color, LIT);
        EXPECT_EQ(pixel->state, PixelState::On);
        EXPECT_FALSE(pixel->IsBlending());
    }

    Request(PixelState::Off);
    EXPECT_EQ(renderer->color, DARK);
    // The same check from the dark side: a request for the state the pixel already rests in
    // changes nothing visible.
    pixel->state = PixelState::TurningOff;
    for (int i = 0; i < 5; ++i) {
        world.engine().Step(1);
        EXPECT_EQ(renderer->color, DARK);
        EXPECT_EQ(pixel->state, PixelState::Off);
    }
}

TEST_F(PixelFixture, BlendFollowsTheCurveOverItsDurationThenRests) {
    Request(PixelState::TurningOn);
    EXPECT_EQ(renderer->color, DARK) << "the blend starts at t = 0";
    // Begins with the colour painted during Request, so the index in this list equals the number
    // of frames since the blend began.
    std::vector<float> reds{renderer->color.r};
    while (pixel->state == PixelState::TurningOn) {
        world.engine().Step(1);
        reds.push_back(renderer->color.r);
    }
    EXPECT_EQ(pixel->state, PixelState::On);
    EXPECT_EQ(renderer->color, LIT);
    // 0.25 s at 1/64 s: timer 0, 1/64 ... 16/64 are painted (17 frames), then it rests.
    ASSERT_EQ(reds.size(), 18u);
    // The last entry belongs to the resting frame and is left out. The curve here is a straight
    // line, so for example entry 4 is 4/16 = 0.25.
    for (size_t i = 0; i + 1 < reds.size(); ++i) EXPECT_NEAR(reds[i], static_cast<float>(i) / 16.0f, 1e-5) << i;

    Request(PixelState::TurningOff);
    EXPECT_EQ(renderer->color, LIT) << "turning off starts from the lit colour";
    // Request has already painted the first of the 17 frames, so 16 painted frames and the resting
    // one remain.
    EXPECT_EQ(FramesUntilRest(), 17);
    EXPECT_EQ(pixel->state, PixelState::Off);
    EXPECT_EQ(renderer->color, DARK);
}

TEST_F(PixelFixture, OppositeRequestMidBlendRestartsFromTheFarEndAndRestsInTheLastRequest) {
    Request(PixelState::TurningOn);
    // Together with the frame in Request, the timer stands at 7/16 of the blend, about 0.44, which
    // is safely between the two bounds below.
    world.engine().Step(7);
    ASSERT_GT(renderer->color.r, 0.3f);
    ASSERT_LT(renderer->color.r, 0.7f);

    Request(PixelState::TurningOff);
    EXPECT_EQ(renderer->color, LIT) << "a reversed blend starts from the resting lit colour";
    float last = renderer->color.r;
    // The first blend would have rested about ten frames after the reversal and the second after
    // 17, so 40 frames take in both endings.
    for (int i = 0; i < 40; ++i) {
        world.engine().Step(1);
        EXPECT_NE(pixel->state, PixelState::On) << "the superseded blend never puts back its own state (frame " << i << ")";
        // Red may only fall or stay equal. If the old blend still painted, its rising values would
        // break this.
        EXPECT_LE(renderer->color.r, last) << "only the newest blend paints (frame " << i << ")";
        last = renderer->color.r;
    }
    EXPECT_EQ(pixel->state, PixelState::Off);
    EXPECT_EQ(renderer->color, DARK);
}

TEST_F(PixelFixture, InstantRequestDuringABlendWins) {
    struct Case {
        PixelState blend, instant;
        engine::Color colour;
    } cases[] = {{PixelState::TurningOn, PixelState::Off, DARK}, {PixelState::TurningOff, PixelState::On, LIT}};
    for (const auto& c : cases) {
        // Puts the pixel at rest at the opposite end first. Without this the blend request could
        // match the resting state and start no blend at all.
        Request(c.blend == PixelState::TurningOn ? PixelState::Off : PixelState::On);
        Request(c.blend);
        world.engine().Step(5);
        Request(c.instant);
        // Much longer than the rest of the interrupted blend, so a late write from it would show
        // in the checks below.
        world.engine().Step(40);
        EXPECT_EQ(pixel->state, c.instant);
        EXPECT_EQ(renderer->color, c.colour);
    }
}

TEST(PixelRequestTest, RequestMadeInTheFrameABlendEndsIsKept) {
    // First run: find the frame in which the blend rests.
    int restFrame = 0;
    {
        ScreenWorld world("pixel_late_probe");
        PixelScript* pixel = world.MakePixel(nullptr, "Pixel");
        world.engine().Step(1);
        pixel->state = PixelState::TurningOn;
        // Counts frames from the request on. When the loop ends, restFrame is the frame in which
        // the state became On; the cap of 100 stops a blend that does not finish.
        for (int f = 1; pixel->state != PixelState::On && f < 100; ++f) {
            world.engine().Step(1);
            restFrame = f;
        }
    }
    // More than one frame means that a real blend ran; a snap would make the second run
    // meaningless.
    ASSERT_GT(restFrame, 1);
    // Second run: a later component asks for dark in exactly that frame,
    // after the pixel's own step and before the blend's last step.
    ScreenWorld world("pixel_late");
    // Must repeat the probe exactly, with the same default blend time and one step before the
    // request, or restFrame would point at a different frame.
    PixelScript* pixel = world.MakePixel(nullptr, "Pixel");
    // Created after the pixel, because the order of creation is what makes its step run later
    // within a frame.
    auto* late = world.engine().CreateObject("Late")->AddComponent<LateRequest>();
    world.engine().Step(1);
    int frame = 0;
    // Set after the starting step, so the count begins at 1 with the first blend frame, just as f
    // does in the probe.
    late->onUpdate = [&] {
        if (++frame == restFrame) pixel->state = PixelState::TurningOff;
    };
    pixel->state = PixelState::TurningOn;
    world.engine().Step(restFrame);
    EXPECT_EQ(pixel->state, PixelState::TurningOff) << "the blend ending must not overwrite the newer request";
    // Lets the newer request play out, to show that it is not just kept but also carried through
    // to dark.
    world.engine().Step(40);
    EXPECT_EQ(pixel->state, PixelState::Off);
    EXPECT_EQ(pixel->gameObject().GetComponent<engine::ShapeRenderer>()->color, DARK);
}

TEST_F(PixelFixture, StateSetInTheSceneIsShownAtStart) {
    PixelScript* lit = world.MakePixel(nullptr, "Lit");
    // Set before the new pixel's first step, so the starting step has to show the state it finds
    // and not reset it to Off.
    lit->state = PixelState::On;
    world.engine().Step(1);
    EXPECT_EQ(lit->gameObject().GetComponent<engine::ShapeRenderer>()->color, LIT);
    EXPECT_TRUE(lit->IsOn());
    lit->transform().SetLocalScale(engine::Vector3::Zero());
    // IsOn looks at the scale as well as the state, which is still On here.
    EXPECT_FALSE(lit->IsOn()) << "a pixel scaled to nothing is hidden";
}

// ---- touches and collisions ----

namespace {

// Notes each call with its touch id, phase and pixel, so the tests can check what was passed on
// and how often. It answers true to all of them.
struct FakeTile : PixelTouchTarget {
    struct Call {
        int id;
        engine::TouchPhase phase;
        PixelScript* pixel;
    };
    std::vector<Call> calls;
    bool Touch(int touchId, engine::TouchPhase touchPhase, PixelScript& pixel) override {
        calls.push_back({touchId, touchPhase, &pixel});
        return true;
    }
};

struct FakeCollidable : PixelCollisionTarget {
    std::vector<std::pair<PixelScript*, engine::GameObject*>> hits;
    void Collide(PixelScript& pixel, engine::GameObject& other) override { hits.emplace_back(&pixel, &other); }
};

}  // namespace

TEST_F(PixelFixture, TouchesReachTheTileAndOnlyTheHeldTouchIsEnded) {
    pixel->Touch(3, engine::TouchPhase::Began);
    EXPECT_FALSE(pixel->touchedId) << "no tile: nothing is held";

    auto* tile = world.engine().CreateObject("Tile")->AddComponent<FakeTile>();
    // From here on the pixel has a target to pass touches to; before this call a touch was dropped
    // and no id was kept.
    pixel->MakeTouchable(tile);
    EXPECT_TRUE(pixel->isTouchable);
    pixel->Touch(3, engine::TouchPhase::Began);
    ASSERT_EQ(tile->calls.size(), 1u);
    EXPECT_EQ(tile->calls[0].pixel, pixel);
    EXPECT_EQ(pixel->touchedId, 3);

    // The pixel remembers which finger it holds and compares the ids, so lifting finger 4 leaves
    // finger 3 in place.
    pixel->TryStopTouch(4);
    EXPECT_EQ(tile->calls.size(), 1u) << "another finger's lift does nothing";
    EXPECT_EQ(pixel->touchedId, 3);

    pixel->TryStopTouch(3);
    ASSERT_EQ(tile->calls.size(), 2u);
    EXPECT_EQ(tile->calls[1].phase, engine::TouchPhase::Ended);
    EXPECT_FALSE(pixel->touchedId);
    // The held id was cleared by the first stop, so the same finger has nothing left to end.
    pixel->TryStopTouch(3);
    EXPECT_EQ(tile->calls.size(), 2u) << "ended once";
}

TEST_F(PixelFixture, ContactsReachTheCollidableWhenThereIsOne) {
    engine::GameObject* ball = world.engine().CreateObject("Ball");
    engine::Component::Contact contact;
    // Filled in by hand and passed straight to the handlers, so no physics system is needed; other
    // is the field the target gets to see.
    contact.other = ball;
    pixel->OnContactBegin(contact);  // no collidable: nothing happens

    auto* target = world.engine().CreateObject("Tile")->AddComponent<FakeCollidable>();
    pixel->collidable = target;
    pixel->OnContactBegin(contact);
    // Solid contacts and sensor overlaps go to the same Collide call, which is why two hits are
    // expected from two different handlers.
    pixel->OnSensorEnter(contact);
    ASSERT_EQ(target->hits.size(), 2u);
    EXPECT_EQ(target->hits[0].first, pixel);
    EXPECT_EQ(target->hits[0].second, ball);
}

TEST(PixelColliderTest, ThePixelSwitchesTheColliderItsTemplateCarries) {
    ScreenWorld world("pixel_collider");
    world.engine().AddSystem(std::make_unique<engine::PhysicsWorld>(world.engine()));
    PixelScript* pixel = world.MakePixel(nullptr, "Ground pixel");
    // Added after the pixel was made, so the pixel must find the collider when it is asked to
    // switch it; a lookup at creation would have missed this one.
    auto* collider = pixel->gameObject().AddComponent<engine::BoxCollider>();

    pixel->DisableCollider();
    EXPECT_FALSE(collider->enabled());
    pixel->EnableCollider(true);
    EXPECT_TRUE(collider->enabled());
    EXPECT_TRUE(collider->isTrigger) << "a sensor: reports overlaps, pushes nothing";
    // Enabling again with false must also take back the sensor flag, or the collider would keep
    // letting things through.
    pixel->EnableCollider(false);
    EXPECT_FALSE(collider->isTrigger);

    // A face-screen pixel has no collider; switching it is harmless.
    PixelScript* face = world.MakePixel(nullptr, "Face");
    // There is nothing to assert here: the two calls pass if they return without touching a
    // missing collider.
    face->EnableCollider(true);
    face->DisableCollider();
}
