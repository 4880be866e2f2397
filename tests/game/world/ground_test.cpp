// The ground: its factory's layouts and errors, and the route of a touch from
// the screen through a ray to a pixel and its tile.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "engine/core/log.h"
#include "tests/game/world/world_fixture.h"

namespace {

using engine::Vector3;
using game::PixelState;
using game::TouchPhase;
using world_test::GroundWorld;
using world_test::Narrow;
using world_test::TouchLog;

using Cells = std::vector<std::pair<int, int>>;

// Works for touchables and collidables alike, since it needs only a pixels list. It keeps the
// tile's own order, so a comparison with expected Cells checks the order as well as the
// membership.
template <class Tile>
Cells CellsOf(const Tile& tile) {
    Cells out;
    for (const auto& p : tile.pixels) out.emplace_back(p->x, p->y);
    return out;
}

/// The collider's size in world units along world x, y and z (the ground lies flat, turned 90 degrees about x).
Vector3 WorldColliderSize(game::PixelScript& pixel) {
    const auto* box = pixel.GetComponent<engine::BoxCollider>();
    // The size follows the pixel's current scale, so two results can be compared only if the pixel
    // had the same scale at both measurements. The tests therefore measure before making a tile
    // and again before a frame has run.
    const Vector3 s = engine::Vector3::Scale(box->size, pixel.transform().lossyScale());
    // The pixel's local z points along the world's height, so local y and z change places: a local
    // (2, 3, 4) comes back as (2, 4, 3).
    return {s.x, s.z, s.y};
}

class GroundTest : public ::testing::Test {
protected:
    // The folder is a parameter so that a derived fixture can load its own data and still share
    // this set-up. The default keeps the constructor callable without arguments, which TEST_F
    // needs.
    explicit GroundTest(const char* folder = "ground") : w(folder) {}
    void SetUp() override { w.MakeGround(); }
    GroundWorld w;
    TouchLog log;
};

// ---- start and plain pixels ----

TEST_F(GroundTest, StartsWithEveryPixelShrunkUntouchableAndWithoutCollider) {
    // A grid of 16 by 16, cells (0, 0) to (15, 15). The assertion stops the test on a wrong count,
    // so the loop below cannot pass by running over an empty list.
    ASSERT_EQ(w.ground->GetPixels().size(), 256u);
    for (const auto& p : w.ground->GetPixels()) {
        EXPECT_FALSE(p->IsOn());
        EXPECT_FALSE(p->isTouchable);
        EXPECT_FALSE(p->GetComponent<engine::BoxCollider>()->enabled());
    }
}

TEST_F(GroundTest, TurnPixelsOnRaisesTheWholeFloorSolidInHalfASecondAndNothingTouchable) {
    w.ground->TurnPixelsOn();
    w.Wait(0.25);
    // A pixel counts as on from the start of its growth, while its scale is still short of the
    // full 0.9.
    EXPECT_TRUE(w.Pixel(5, 5).IsOn());
    EXPECT_LT(w.Pixel(5, 5).transform().localScale().x, 0.9f);
    // Together with the first wait this makes 0.55 s, just past the half second the growth takes.
    w.Wait(0.3);
    for (const auto& p : w.ground->GetPixels()) {
        EXPECT_EQ(p->transform().localScale(), Vector3(0.9f, 0.9f, 0.25f));
        EXPECT_FALSE(p->isTouchable);
        EXPECT_TRUE(p->GetComponent<engine::BoxCollider>()->enabled());
        EXPECT_FALSE(p->GetComponent<engine::BoxCollider>()->isTrigger);
    }
    // No frame runs between this call and the checks: the pixel is off and loses its collider at
    // once, without waiting for any shrinking.
    w.ground->TurnPixelOff(w.Pixel(5, 5));
    EXPECT_FALSE(w.Pixel(5, 5).IsOn());
    EXPECT_FALSE(w.Pixel(5, 5).GetComponent<engine::BoxCollider>()->enabled());
}

// ---- factory layouts ----

TEST_F(GroundTest, TouchableTakesItsCellsColumnByColumnWidensAndGrowsThemAndSitsInTheMiddle) {
    // Measured before the tile exists, because making it changes the collider.
    const Vector3 authored = WorldColliderSize(w.Pixel(2, 1));
    game::Touchable* tile = w.ground->CreateTouchable("any", 2, 1, 3, 2);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->id, "any");
    // Both corners belong to the rectangle. x is the outer loop and y the inner one, so column 2
    // is complete before column 3 begins.
    EXPECT_EQ(CellsOf(*tile), (Cells{{2, 1}, {2, 2}, {3, 1}, {3, 2}}));
    for (const auto& p : tile->pixels) {
        EXPECT_TRUE(p->isTouchable);
        EXPECT_EQ(p->touchable.Get(), tile);
        EXPECT_TRUE(p->GetComponent<engine::BoxCollider>()->enabled());
        // The state is about the colour and is separate from IsOn, which tells whether the pixel
        // is raised. A new tile is dark even while it grows.
        EXPECT_EQ(p->state, PixelState::Off);  // made dark
        const Vector3 size = WorldColliderSize(*p);
        EXPECT_FLOAT_EQ(size.x, authored.x * 2);
        EXPECT_FLOAT_EQ(size.y, authored.y);  // the height stays
        EXPECT_FLOAT_EQ(size.z, authored.z * 2);
    }
    // These are opposite corners of the rectangle, so the midpoint between them is the middle of
    // all four pixels.
    const Vector3 a = w.Pixel(2, 1).transform().position(), b = w.Pixel(3, 2).transform().position();
    const Vector3 at = tile->transform().position();
    EXPECT_FLOAT_EQ(at.x, (a.x + b.x) / 2);
    EXPECT_FLOAT_EQ(at.y, 0);
    EXPECT_FLOAT_EQ(at.z, (a.z + b.z) / 2);

    w.Wait(0.25);
    // Half of the full 0.9 is 0.45. The wide bounds show that the growth is under way without
    // fixing its exact curve.
    const float half = w.Pixel(2, 1).transform().localScale().x;
    EXPECT_GT(half, 0.2f);
    EXPECT_LT(half, 0.7f);
    w.Wait(0.3);
    for (const auto& p : tile->pixels) EXPECT_EQ(p->transform().localScale(), Vector3(0.9f, 0.9f, 0.25f));
}

TEST_F(GroundTest, OptionsRecolourAndCanLeaveTheScalingToTheLevel) {
    game::TouchableOptions o;
    o.offColor = engine::Color{0.3f, 0.3f, 0.3f, 1};
    o.onColor = engine::Color{1, 1, 1, 1};
    o.isScaledManually = true;
    o.colliderScaleMultiplier = 3;
    const Vector3 authored = WorldColliderSize(w.Pixel(6, 6));
    game::Touchable* tile = w.ground->CreateTouchable("grey", 6, 6, 6, 6, o);
    game::PixelScript& p = w.Pixel(6, 6);
    EXPECT_EQ(p.offColor, (engine::Color{0.3f, 0.3f, 0.3f, 1}));
    EXPECT_EQ(p.CurrentColor(), (engine::Color{0.3f, 0.3f, 0.3f, 1}));  // shown at once on the dark pixel
    EXPECT_FLOAT_EQ(WorldColliderSize(p).x, authored.x * 3);
    // Longer than the half second an automatic growth takes, so a growth started by mistake would
    // show in the next check.
    w.Wait(0.6);
    EXPECT_FALSE(p.IsOn());
    EXPECT_EQ(o.tileTemplate.name, "");  // the caller's record is not changed
    // With zero times the pixel is on as soon as StartRoutine returns. The check below runs no
    // frame first, so the routine must do this work within the call.
    tile->StartRoutine(tile->ScaleOn(true, 0, 0));
    EXPECT_TRUE(p.IsOn());
}

TEST_F(GroundTest, ReusedPixelIsWidenedFromItsAuthoredSizeNotAgain) {
    const Vector3 authored = WorldColliderSize(w.Pixel(4, 4));
    w.ground->CreateTouchable("first", 4, 4, 5, 5);
    // The second tile takes over (4, 4), whose collider the first has already doubled. Widening
    // the current size again would give 4 times the authored width; starting from the authored
    // size gives 2.
    game::Touchable* second = w.ground->CreateTouchable("second", 4, 4, 4, 4);
    EXPECT_FLOAT_EQ(WorldColliderSize(w.Pixel(4, 4)).x, authored.x * 2);
    EXPECT_EQ(w.Pixel(4, 4).touchable.Get(), second);
    // Only cells inside the new rectangle change hands, so (5, 5) stays with the first tile.
    EXPECT_EQ(w.Pixel(5, 5).touchable->GetComponent<game::Touchable>()->id, "first");
}

TEST_F(GroundTest, ButtonUsesTheButtonTemplateAndLabelsIt) {
    game::Button* button = w.ground->CreateButton("reset", "reset", 4, 13, 11, 14);
    ASSERT_NE(button, nullptr);
    // Columns 4 to 11 by rows 13 to 14: 8 * 2 = 16 pixels.
    EXPECT_EQ(button->pixels.size(), 16u);
    EXPECT_EQ(button->GetText()->text, "reset");
    EXPECT_FLOAT_EQ(button->yUnpressed, w.Pixel(4, 13).transform().position().y);
    // Pixel (15, 15) lies outside the button and serves as the sample of an unchanged colour.
    EXPECT_EQ(w.Pixel(4, 13).offColor, w.Pixel(15, 15).offColor);  // no colour: the pixel's own is kept

    game::Button* blue = w.ground->CreateButton("blue", "b", 0, 0, 1, 1, engine::Color{0, 0, 1, 1});
    for (const auto& p : blue->pixels) EXPECT_EQ(p->offColor, (engine::Color{0, 0, 1, 1}));
}

TEST_F(GroundTest, CollidableOutlineTakesOnlyTheBorderAndDoesNotWiden) {
    const Vector3 authored = WorldColliderSize(w.Pixel(0, 0));
    game::CollidableOptions outline;
    outline.isOutline = true;
    game::Collidable* ring = w.ground->CreateCollidable("ring", 0, 0, 3, 3, outline);
    // A 4 by 4 square without its inner 2 by 2 leaves 12 cells. Columns 0 and 3 are taken whole,
    // columns 1 and 2 give only their two ends.
    EXPECT_EQ(CellsOf(*ring), (Cells{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 3}, {2, 0}, {2, 3}, {3, 0},
                                      {3, 1}, {3, 2}, {3, 3}}));
    EXPECT_EQ(w.Pixel(1, 1).collidable.Get(), nullptr);
    for (const auto& p : ring->pixels) {
        EXPECT_EQ(p->collidable.Get(), ring);
        EXPECT_FALSE(p->isTouchable);
        // Exact equality rather than a float tolerance, since a collidable must leave the
        // collider's size alone.
        EXPECT_EQ(WorldColliderSize(*p).x, authored.x);
        EXPECT_FALSE(p->GetComponent<engine::BoxCollider>()->isTrigger);
    }

    // Rows 12 to 13. A band two rows high has no inside, so even as an outline it takes all 16 * 2
    // = 32 cells.
    game::Collidable* band = w.ground->CreateCollidable("band", 0, 2 + 10, 15, 3 + 10, outline);
    EXPECT_EQ(band->pixels.size(), 32u);
    game::CollidableOptions sensor;
    sensor.isTrigger = true;
    game::Collidable* row = w.ground->CreateCollidable("row", 0, 6, 15, 7, sensor);
    // Both ends count: 15 - 0 + 1 = 16 columns, and 7 - 6 + 1 = 2 rows.
    EXPECT_EQ(row->Width(), 16);
    EXPECT_EQ(row->Height(), 2);
    EXPECT_TRUE(w.Pixel(3, 6).GetComponent<engine::BoxCollider>()->isTrigger);
}

TEST_F(GroundTest, ReversedRectangleMakesATileWithoutPixels) {
    // Only x runs backwards here, and only y in the strip below. One reversed axis is enough to
    // leave the tile empty, and it is not an error.
    game::Touchable* tile = w.ground->CreateTouchable("none", 5, 1, 4, 2);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->pixels.empty());
    game::Collidable* strip = w.ground->CreateCollidable("none", 3, 5, 3, 4);
    EXPECT_TRUE(strip->pixels.empty());
    // Without pixels there is no extent to measure. The call throws instead of returning 0, so
    // callers must check for an empty strip first.
    EXPECT_THROW(strip->Width(), std::logic_error);
    EXPECT_THROW(strip->Height(), std::logic_error);
}

TEST_F(GroundTest, RectangleOffTheGridIsAClearErrorAndMakesNothing) {
    struct Case {
        int fromX, fromY, toX, toY;
        const char* cell;
    };
    // The error names a corner of the rectangle, not the first bad cell in column order: 14 to 16
    // by 3 to 4 reports (16, 4) although (16, 3) comes earlier. When both corners are off, as in
    // the last case, the first corner is named.
    const Case cases[] = {{14, 3, 16, 4, "(16, 4)"}, {-1, 0, 2, 2, "(-1, 0)"}, {0, 15, 1, 16, "(1, 16)"},
                          {20, 20, 21, 21, "(20, 20)"}};
    for (const Case& c : cases) {
        const size_t objects = w.engine().AllObjects().size();
        try {
            w.ground->CreateTouchable("A", c.fromX, c.fromY, c.toX, c.toY);
            // Reached only if the call returns normally; without it a missing error would go
            // unnoticed.
            ADD_FAILURE() << "no error for " << c.cell;
        } catch (const game::GroundError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("CreateTouchable \"A\": cell ") + c.cell +
                                                 " is off the ground; the ground's cells run from (0, 0) to (15, 15)");
        }
        // Counted without running a frame, so an object that was made and then merely marked for
        // destruction could still show up here.
        EXPECT_EQ(w.engine().AllObjects().size(), objects) << c.cell;
        EXPECT_THROW(w.ground->CreateCollidable("c", c.fromX, c.fromY, c.toX, c.toY), game::GroundError);
        EXPECT_THROW(w.ground->CreateButton("b", "b", c.fromX, c.fromY, c.toX, c.toY), game::GroundError);
    }
    for (const auto& p : w.ground->GetPixels()) {
        EXPECT_FALSE(p->isTouchable);
        EXPECT_EQ(p->collidable.Get(), nullptr);
    }
}

TEST_F(GroundTest, TemplateWithoutTheAskedTileIsAnErrorAndLeavesNoObject) {
    game::TouchableOptions plain;
    // A template that holds a Touchable but no Button, while the call below asks for a Button.
    plain.tileTemplate = w.Template("Touchable");
    const size_t objects = w.engine().AllObjects().size();
    try {
        w.ground->CreateTouchable<game::Button>("B", 1, 1, 2, 2, plain);
        ADD_FAILURE() << "no error";
    } catch (const game::GroundError& e) {
        // The message takes its method name from the type asked for, so CreateTouchable with
        // Button reports itself as CreateButton.
        EXPECT_EQ(std::string(e.what()), "CreateButton \"B\": the template \"Touchable\" has no Button");
    }
    // Destroyed objects are freed at the end of a frame, so one frame has to pass before the count
    // can be back where it was.
    w.engine().Step(1);
    EXPECT_EQ(w.engine().AllObjects().size(), objects);
    EXPECT_FALSE(w.Pixel(1, 1).isTouchable);

    // With the ground's own template cleared and none given in the options, the factory has
    // nothing to build from.
    w.ground->touchableTemplate = {};
    EXPECT_THROW(w.ground->CreateTouchable("T", 1, 1, 2, 2), game::GroundError);
}

TEST_F(GroundTest, DestroyingATileShrinksItAndItsLabelAwayButKeepsTheBindings) {
    game::Button* button = w.ground->CreateButton("A", "A", 4, 13, 6, 15);
    game::Collidable* row = w.ground->CreateCollidable("row", 0, 2, 15, 3);
    w.Wait(0.6);
    w.ground->DestroyTouchable(*button);
    w.ground->DestroyCollidable(*row);
    // Touchability goes at once, while the shrinking still has to play.
    for (const auto& p : button->pixels) EXPECT_FALSE(p->isTouchable);
    w.Wait(0.6);
    EXPECT_EQ(button->GetText()->transform().localScale(), Vector3::Zero());
    for (const auto& p : button->pixels) {
        EXPECT_FALSE(p->IsOn());
        // The binding outlives the tile's teardown so that a finger still resting on the pixel can
        // deliver its lift; the routing test of a torn-down tile relies on this.
        EXPECT_EQ(p->touchable.Get(), button);
    }
    for (const auto& p : row->pixels) {
        EXPECT_FALSE(p->IsOn());
        EXPECT_EQ(p->collidable.Get(), row);
    }
    // Tearing a tile down through the ground hides it but does not destroy its object, so the
    // pointers used here stay valid.
    EXPECT_TRUE(button->gameObject().IsAlive());
}

// ---- routing ----

class RoutingTest : public GroundTest {
protected:
    RoutingTest() : GroundTest("routing") {}
    void SetUp() override {
        // The ground must exist before tiles can be made on it.
        GroundTest::SetUp();
        // Each tile is two columns wide on rows 4 and 5: A has columns 2 and 3, B 6 and 7, C 10
        // and 11. Columns 4, 5, 8 and 9 stay bare between them.
        for (auto [id, x] : {std::pair{"A", 2}, std::pair{"B", 6}, std::pair{"C", 10}}) {
            game::Touchable* t = w.ground->CreateTouchable(id, x, 4, x + 1, 5, Narrow());
            t->OnTouched.Add(log.Handler());
            tiles.push_back(t);
        }
        // Lets the tiles finish growing first; clearing the log then leaves each test only the
        // entries it causes itself.
        w.Wait(0.6);
        log.Clear();
    }
    // In order of creation: 0 is A, 1 is B, 2 is C.
    std::vector<game::Touchable*> tiles;
};

TEST_F(RoutingTest, TapReachesTheTileThroughTheRayWithItsPixel) {
    w.input.TouchDown(0, w.At(3, 5));
    w.engine().Step(1);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].tile, "A");
    EXPECT_EQ(log.entries[0].phase, TouchPhase::Began);
    EXPECT_EQ(log.entries[0].touchId, 0);
    EXPECT_EQ(std::pair(log.entries[0].x, log.entries[0].y), std::pair(3, 5));
    w.input.TouchUp(0, w.At(3, 5));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("A", TouchPhase::Ended), 1);
    EXPECT_FALSE(w.Pixel(3, 5).touchedId.has_value());
}

TEST_F(RoutingTest, TouchOnBareGroundOrBetweenTilesIsDropped) {
    w.input.TouchDown(0, w.At(0, 0));
    w.input.TouchDown(1, w.At(4, 4));  // the gap between A and B
    w.engine().Step(2);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(RoutingTest, FingerSlidingFromOneTileToAnotherEndsOnBothPerPixelPassed) {
    w.input.TouchDown(0, w.At(3, 4));
    // Each wait outlasts the 0.2 s window that follows a press, within which a held finger is not
    // reported to the tile.
    w.Wait(0.25);
    w.input.TouchMove(0, w.At(3, 5));
    w.Wait(0.25);
    w.input.TouchMove(0, w.At(6, 5));
    w.Wait(0.25);
    w.input.TouchUp(0, w.At(6, 5));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("A", TouchPhase::Began), 1);
    EXPECT_GE(log.Count("A", TouchPhase::Moved) + log.Count("A", TouchPhase::Stationary), 1);
    // A finger that slides onto a tile arrives as Moved. Began is kept for a press that starts
    // there.
    EXPECT_EQ(log.Count("B", TouchPhase::Began), 0);
    EXPECT_GE(log.Count("B", TouchPhase::Moved), 1);
    // One lift gives three ends, because every pixel the finger passed holds it until then: two on
    // A and (6, 5) on B.
    EXPECT_EQ(log.Count("A", TouchPhase::Ended), 2);  // (3, 4) and (3, 5)
    EXPECT_EQ(log.Count("B", TouchPhase::Ended), 1);
}

TEST_F(RoutingTest, HandledTouchReachesNoTileNotEvenItsEnd) {
    struct Catcher {
        bool catching = true;
        void OnScreen(std::span<game::TouchAdapter> touches) {
            // The touches are taken by reference, so the mark reaches the ground's own list, which
            // is consulted before any tile is called.
            for (auto& t : touches) t.handled = catching;
        }
    } catcher;
    // The binding points at a local object, so frames may run only while this test's body is
    // active.
    w.ground->OnScreenTouched.Add(game::ScreenTouched::Bind<&Catcher::OnScreen>(&catcher));
    w.input.TouchDown(0, w.At(2, 4));
    w.engine().Step(1);
    EXPECT_TRUE(log.entries.empty());

    // Caught only at its end: the tile heard the Began, never hears the Ended, and
    // the pixel forgets the finger.
    catcher.catching = false;
    // Finger 0 is still down on A and no longer caught, which is why the counts below look at B
    // alone.
    w.input.TouchDown(1, w.At(6, 4));
    w.engine().Step(1);
    catcher.catching = true;
    w.input.TouchUp(1, w.At(6, 4));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("B", TouchPhase::Began), 1);
    EXPECT_EQ(log.Count("B", TouchPhase::Ended), 0);
    EXPECT_FALSE(w.Pixel(6, 4).touchedId.has_value());
}

TEST_F(RoutingTest, TwoFingersOnOneTileInOneFrameFirstWinsEachLiftEndsOnItsOwn) {
    w.input.TouchDown(0, w.At(2, 4));
    w.input.TouchDown(1, w.At(3, 5));
    w.engine().Step(1);
    // Both presses land on A in the same frame, but the tile accepts one. The second finger's
    // pixel remembers it all the same, so its lift is heard later.
    ASSERT_EQ(log.Count("A", TouchPhase::Began), 1);
    EXPECT_EQ(log.entries[0].touchId, 0);
    w.input.TouchUp(0, w.At(2, 4));
    w.engine().Step(1);
    w.input.TouchUp(1, w.At(3, 5));
    w.engine().Step(1);
    ASSERT_EQ(log.Count("A", TouchPhase::Ended), 2);
    // Entry 0 is the press, so the two ends follow in the order in which the fingers lifted.
    EXPECT_EQ(log.entries[1].touchId, 0);
    EXPECT_EQ(log.entries[2].touchId, 1);
}

TEST_F(RoutingTest, LiftedLowerFingerDoesNotShiftTheOthersOntoNewIds) {
    // Finger 10 on A (list place 0), finger 11 on B (list place 1).
    w.input.TouchDown(10, w.At(2, 4));
    w.input.TouchDown(11, w.At(6, 4));
    w.engine().Step(1);
    w.input.TouchUp(10, w.At(2, 4));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("A", TouchPhase::Ended), 1);
    // Finger 11 is now first in the list. It slides onto C, and a new finger 12
    // taps A and lifts: B must not hear that lift.
    w.Wait(0.25);
    w.input.TouchMove(11, w.At(10, 4));
    // If touch numbers were list places, finger 12 would now get 1, the number B's pixel still
    // remembers from finger 11, and its lift would wrongly end B.
    w.input.TouchDown(12, w.At(3, 4));
    w.Wait(0.25);
    w.input.TouchUp(12, w.At(3, 4));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("B", TouchPhase::Ended), 0);
    // One end from finger 10 and one from finger 12.
    EXPECT_EQ(log.Count("A", TouchPhase::Ended), 2);
    // Finger 11 lifts: both pixels it held end, with the number it had from the start.
    w.input.TouchUp(11, w.At(10, 4));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("B", TouchPhase::Ended), 1);
    EXPECT_EQ(log.Count("C", TouchPhase::Ended), 1);
    for (const auto& e : log.entries) {
        // A is left out because it was touched by fingers 10 and 12. B and C were touched by
        // finger 11 alone, which keeps number 1 although it moved up to list place 0.
        if (e.tile != "A") {
            EXPECT_EQ(e.touchId, 1) << e.tile << " " << engine::TouchPhaseName(e.phase);
        }
    }
    for (const auto& p : w.ground->GetPixels()) EXPECT_FALSE(p->touchedId.has_value());
}

TEST_F(RoutingTest, CanceledTouchLetsGoOfEveryPixelItHeld) {
    w.input.TouchDown(0, w.At(2, 4));
    w.engine().Step(1);
    w.input.TouchCancel(0);
    w.engine().Step(1);
    EXPECT_EQ(log.Count("A", TouchPhase::Ended), 1);
    // A cancel reaches the tile as Ended, so a subscriber that handles Ended also covers touches
    // the system takes away.
    EXPECT_EQ(log.Count("A", TouchPhase::Canceled), 0);
    EXPECT_FALSE(w.Pixel(2, 4).touchedId.has_value());
    // A later touch with the same number ends only what it touched itself.
    w.Wait(0.25);
    // If (2, 4) still remembered number 0, this finger's lift would end A a second time.
    w.input.TouchDown(0, w.At(6, 4));
    w.engine().Step(1);
    w.input.TouchUp(0, w.At(6, 4));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("A", TouchPhase::Ended), 1);
    EXPECT_EQ(log.Count("B", TouchPhase::Ended), 1);
}

TEST_F(RoutingTest, MouseStandsInForAFinger) {
    w.input.MouseDown(0, w.At(6, 5));
    w.engine().Step(1);
    // 16 frames of 1/64 s. 0.2 s is 12.8 frames, so frames 13 to 16 after the press lie past the
    // window and give the 4 Moved counted below.
    w.Wait(0.25);
    w.input.MouseUp(0, w.At(6, 5));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("B", TouchPhase::Began), 1);
    // Held still: Moved, in every frame past the press's window (a held button starts no new
    // window), that is from 0.2 s to 0.25 s after the press in frames of 1/64 s.
    EXPECT_EQ(log.Count("B", TouchPhase::Moved), 4);
    EXPECT_EQ(log.Count("B", TouchPhase::Ended), 1);
}

TEST_F(RoutingTest, ClickDownAndUpWithinOneFrameStillEnds) {
    w.input.MouseDown(0, w.At(10, 5));
    // Press and lift are both queued before a frame runs. They are delivered one frame apart, so
    // the tile sees Began first and Ended in the next frame.
    w.input.MouseUp(0, w.At(10, 5));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("C", TouchPhase::Began), 1);
    w.engine().Step(1);
    EXPECT_EQ(log.Count("C", TouchPhase::Ended), 1);
    EXPECT_FALSE(w.Pixel(10, 5).touchedId.has_value());
}

TEST_F(RoutingTest, ShrunkTileIsNotTouchableUntilItGrowsAgain) {
    game::Touchable* a = tiles[0];
    // Zero times shrink the tile at once, before the tap below.
    a->StartRoutine(a->ScaleOn(false, 0, 0));
    w.input.TouchDown(0, w.At(2, 4));
    w.engine().Step(1);
    w.input.TouchUp(0, w.At(2, 4));
    w.engine().Step(1);
    EXPECT_TRUE(log.entries.empty());
    a->StartRoutine(a->ScaleOn(true, 0.1f, 0));
    // Outlasts the 0.1 given to the growth, so the tile is solid again when the finger comes down.
    w.Wait(0.2);
    w.input.TouchDown(0, w.At(2, 4));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("A", TouchPhase::Began), 1);
}

// ---- removal while touched ----

TEST_F(RoutingTest, TileRemovedUnderAHeldFingerHearsNothingMore) {
    w.input.TouchDown(0, w.At(2, 4));
    w.engine().Step(1);
    ASSERT_EQ(log.Count("A", TouchPhase::Began), 1);
    // Destroys the object itself, unlike DestroyTouchable. After the next frame tiles[0] points at
    // freed memory, so the rest of the test reads only the log and the pixels.
    w.engine().Destroy(&tiles[0]->gameObject());
    w.engine().Step(1);  // freed at the end of this frame
    w.input.TouchMove(0, w.At(3, 4));
    w.Wait(0.3);
    w.input.TouchUp(0, w.At(3, 4));
    w.engine().Step(1);
    EXPECT_EQ(log.entries.size(), 1u);
    // The pixels belong to the ground and outlive the tile, so they must drop the finger even with
    // no tile left to tell.
    for (const auto& p : w.ground->GetPixels()) EXPECT_FALSE(p->touchedId.has_value());
}

TEST_F(RoutingTest, TileTornDownUnderAHeldFingerStillHearsTheLiftButNoNewTouch) {
    w.input.TouchDown(0, w.At(6, 4));
    w.engine().Step(1);
    // The tile's object and its bindings stay, so the pixel can still pass on the lift of the
    // finger it holds.
    w.ground->DestroyTouchable(*tiles[1]);
    w.Wait(0.3);
    w.input.TouchUp(0, w.At(6, 4));
    w.engine().Step(1);
    EXPECT_EQ(log.Count("B", TouchPhase::Ended), 1);
    w.Wait(0.6);
    w.input.TouchDown(0, w.At(6, 4));
    w.engine().Step(2);
    // Still the one press from the start: the second finger finds no touchable pixel.
    EXPECT_EQ(log.Count("B", TouchPhase::Began), 1);
}

TEST_F(RoutingTest, SubscriberDestroyedWithoutUnsubscribingIsNotCalled) {
    struct Listener : engine::Component {
        int calls = 0;
        void OnTouched(game::Touchable&, int, TouchPhase, game::PixelScript&) { ++calls; }
    };
    // On an object of its own, so it can be destroyed while the tile lives on with the
    // subscription still in its list.
    auto* listener = w.engine().CreateObject("Level")->AddComponent<Listener>();
    tiles[2]->OnTouched.Add(game::Touched::Bind<&Listener::OnTouched>(listener));
    w.engine().Destroy(&listener->gameObject());
    w.engine().Step(1);
    w.input.TouchDown(0, w.At(10, 4));
    w.engine().Step(1);
    // The log's handler on the same tile still hears the press, so the dead subscriber does not
    // stop delivery to the others.
    EXPECT_EQ(log.Count("C", TouchPhase::Began), 1);
}

TEST_F(RoutingTest, PixelRebuiltIntoANewTileForgetsTheFingerOfTheOldOne) {
    w.input.TouchDown(0, w.At(10, 4));
    w.engine().Step(1);
    // Covers exactly the cells of C, so the held pixel (10, 4) now belongs to D.
    game::Touchable* fresh = w.ground->CreateTouchable("D", 10, 4, 11, 5, Narrow());
    fresh->OnTouched.Add(log.Handler());
    // Bare ground, so an Ended could come only from a pixel that still remembers the finger.
    // Rebinding has cleared that memory, and neither the new tile nor the old one is told.
    w.input.TouchUp(0, w.At(12, 12));  // lifted elsewhere
    w.engine().Step(1);
    EXPECT_EQ(log.Count("D", TouchPhase::Ended), 0);
    EXPECT_EQ(log.Count("C", TouchPhase::Ended), 0);
}

}  // namespace
