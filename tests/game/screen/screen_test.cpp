/*
 * Drives a ScreenScript inside a stepped engine: it numbers the pixels of its rows, shows static
 * and blinking faces, refuses grids that do not fit and is built from a prefab. A face given to
 * Display reaches the pixels on a following step, so tests step between request and check, whereas
 * SetPixelStates acts at once. Pictures are written top row first with '#' for lit, both on the
 * way in and when read back through Shown, so a flipped image shows as a mismatch. Time moves in
 * steps of exactly 1/64 s, which allows tight bounds on frame changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/screen/screen_script.h"
#include "screen_fixture.h"

using namespace game;
using screen_test::ScreenWorld;
using screen_test::Shown;

namespace {

// Has no symmetry, so a picture that is mirrored, upside down or transposed cannot pass for it.
const std::vector<std::string> ARROW{
    "#...",
    "##..",
    "###.",
    "....",
};
const std::vector<std::string> EYES_OPEN{
    "#..#",
    "#..#",
    "....",
    ".##.",
};
// Differs from the open eyes in the top row alone: pixels (0, 0) and (3, 0) are lit when open and
// dark when shut, which makes (0, 0) a good one to watch.
const std::vector<std::string> EYES_SHUT{
    "....",
    "#..#",
    "....",
    ".##.",
};
// Used under the name of a face already on screen, to tell whether the name or the picture decides
// about a redraw.
const std::vector<std::string> DARK4(4, "....");

// Returns the message of a thrown exception, or a marker text when the call went through.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ScreenNumberingTest, PixelsAreNumberedRowByRowWithAFreshShuffledOrder) {
    ScreenWorld world("screen_numbering");
    // Two screens of the same size, so that their shuffled orders can be compared place by place.
    ScreenScript* a = world.MakeScreen(16, 16, 0.25f, "A");
    ScreenScript* b = world.MakeScreen(16, 16, 0.25f, "B");
    EXPECT_TRUE(a->isScreenOn);
    ASSERT_EQ(a->GetAllPixels().size(), 256u);
    std::set<int> shuffled;
    for (int i = 0; i < 256; ++i) {
        const PixelScript* p = a->GetAllPixels()[static_cast<size_t>(i)].Get();
        EXPECT_EQ(p->index, i);
        // Numbering runs along a row and then down: pixel 37 is at x = 37 % 16 = 5, y = 37 / 16 =
        // 2.
        EXPECT_EQ(p->x, i % 16);
        EXPECT_EQ(p->y, i / 16);
        EXPECT_EQ(p->totalPixels, 256);
        shuffled.insert(p->shuffledIndex);
    }
    // 256 different values with lowest 0 and highest 255 mean that each number from 0 to 255
    // occurs exactly once.
    EXPECT_EQ(shuffled.size(), 256u);
    EXPECT_EQ(*shuffled.begin(), 0);
    EXPECT_EQ(*shuffled.rbegin(), 255);

    int same = 0, inPlace = 0;
    for (size_t i = 0; i < 256; ++i) {
        same += a->GetAllPixels()[i]->shuffledIndex == b->GetAllPixels()[i]->shuffledIndex;
        inPlace += a->GetAllPixels()[i]->shuffledIndex == static_cast<int>(i);
    }
    // Two independent shuffles agree in about one place on average, so 16 leaves ample room for
    // chance, while a shared order would agree in all 256.
    EXPECT_LT(same, 16) << "each screen draws its own order";
    EXPECT_LT(inPlace, 16) << "the order is shuffled";

    // rows[0] is the top row: its pixels are y = 0, and the row object is the first child.
    EXPECT_EQ(a->GetPixel(3, 0)->gameObject().transform().parent()->gameObject().name(), "Row0");
    // GetPixel takes x first, unlike Array2D, which takes the row first. (15, 15) is index 15 x 16
    // + 15 = 255.
    EXPECT_EQ(a->GetPixel(15, 15), a->GetAllPixels()[255].Get());
    // Coordinates off the screen give null instead of an exception, so callers have to check the
    // result.
    EXPECT_EQ(a->GetPixel(16, 0), nullptr);
    EXPECT_EQ(a->GetPixel(0, -1), nullptr);
}

TEST(ScreenNumberingTest, AMissingRowIsLoggedAndTheScreenGoesOn) {
    engine::ScopedLogCapture log;
    ScreenWorld world("screen_missing_row");
    engine::GameObject* rowObject = world.engine().CreateObject("Row0");
    auto* row = rowObject->AddComponent<PixelRowScript>();
    row->pixels.emplace_back(world.MakePixel(&rowObject->transform(), "P0"));
    row->pixels.emplace_back(world.MakePixel(&rowObject->transform(), "P1"));
    engine::GameObject* gone = world.engine().CreateObject("Gone");
    // The reference is taken while the row exists, and the object is then destroyed, which leaves
    // a list entry that no longer leads to a row.
    engine::Ref<PixelRowScript> goneRow(gone->AddComponent<PixelRowScript>());
    world.engine().Destroy(gone);

    engine::GameObject* screenObject = world.engine().CreateObject("FaceScreen");
    screenObject->SetActive(false);  // so the rows can be set before it numbers them
    auto* screen = screenObject->AddComponent<ScreenScript>();
    // The dead row comes second, so the two pixels of the first row are gathered before the fault
    // is met.
    screen->rows = {engine::Ref<PixelRowScript>(row), goneRow};
    // Activation is what makes the screen number its rows; the fault is logged there and does not
    // escape as an exception.
    screenObject->SetActive(true);
    EXPECT_TRUE(log.sink().Contains("ahhh in FaceScreen"));
    EXPECT_EQ(screen->GetAllPixels().size(), 2u) << "pixels gathered before the fault are kept";
    EXPECT_TRUE(screen->isScreenOn);
    EXPECT_EQ(screen->GetPixel(1, 0), row->pixels[1].Get());
}

TEST(ScreenDisplayTest, StaticFaceSnapsUprightInOneFrame) {
    engine::ScopedLogCapture log;
    ScreenWorld world("screen_static");
    ScreenScript* screen = world.MakeScreen(4, 4);
    world.engine().Step(1);
    screen->Display(screen_test::StaticFile("Arrow", ARROW));
    EXPECT_TRUE(log.sink().Contains("Request to display Arrow when current is Empty"));
    EXPECT_TRUE(log.sink().Contains("Diplaying Arrow"));
    world.engine().Step(1);
    EXPECT_EQ(Shown(*screen, 4, 4), ARROW);
    for (const auto& p : screen->GetAllPixels()) {
        // A blend would show here: one step of 1/64 s is 1/16 of the 0.25 s duration, so a linear
        // curve would leave a lit pixel at about 0.06 brightness.
        const auto colour = p->gameObject().GetComponent<engine::ShapeRenderer>()->color;
        EXPECT_TRUE(colour == screen_test::LIT || colour == screen_test::DARK) << "no blend for a static face";
    }

    // The same face again: only the request line, nothing changes.
    screen->GetPixel(3, 3)->state = PixelState::On;
    world.engine().Step(1);
    // Drops the lines of the first request, which would otherwise satisfy or spoil the checks
    // below.
    log.sink().Clear();
    // Same name, different picture. Pixel (3, 3), dark in both pictures, was switched on by hand,
    // so a redraw of either one would turn it off again.
    screen->Display(screen_test::StaticFile("Arrow", DARK4));
    EXPECT_TRUE(log.sink().Contains("Request to display Arrow when current is Arrow"));
    EXPECT_FALSE(log.sink().ContainsPart("Diplaying"));
    world.engine().Step(1);
    EXPECT_EQ(screen->GetPixel(3, 3)->state, PixelState::On);
}

TEST(ScreenDisplayTest, BlinkingFaceBlendsInThenSwitchesFramesInstantlyOnTime) {
    ScreenWorld world("screen_blink");
    ScreenScript* screen = world.MakeScreen(4, 4, 0.25f);
    world.engine().Step(1);
    const ScreenFile blink = screen_test::BlinkFile("Smile", EYES_OPEN, EYES_SHUT);
    screen->Display(blink);
    world.engine().Step(1);
    PixelScript* eye = screen->GetPixel(0, 0);
    EXPECT_EQ(eye->state, PixelState::TurningOn) << "the first frame blends in";
    // The blend takes 0.25 s, or 16 steps. Twenty steps finish it and still end well before the
    // shortest open time of 2 s.
    world.engine().Step(20);
    EXPECT_EQ(Shown(*screen, 4, 4), EYES_OPEN);

    // Record when the frame changes, and how long the open frame was drawn to last.
    struct Change {
        double at;
        int frame;
        float drawn;
    };
    std::vector<Change> changes;
    int last = *screen->currentFrameIndex;
    // The drawn length is copied right away, because the entry is shared and gets a new value when
    // the open frame is shown again.
    changes.push_back({screen->currentFrameShownAt, last, blink.Frames[0].LengthConfig->Length});
    const auto& lengths = screen->screenFile->Frames;
    // Six entries cover three open and two shut spans, at most 3 x 5 + 2 x 0.15 = 15.3 s. The
    // limit of 40 s ends the loop if the frames stop changing.
    while (changes.size() < 6 && world.engine().time().time < 40) {
        world.engine().Step(1);
        if (*screen->currentFrameIndex != last) {
            last = *screen->currentFrameIndex;
            changes.push_back({screen->currentFrameShownAt, last, lengths[0].LengthConfig->Length});
            if (last == 1) {
                EXPECT_EQ(Shown(*screen, 4, 4), EYES_SHUT) << "later frames snap";
                // The pixel is fully Off in the very step that changes the frame, with no
                // turning-off phase in between.
                EXPECT_EQ(eye->state, PixelState::Off);
            }
        }
    }
    ASSERT_EQ(changes.size(), 6u);
    std::set<float> drawn;
    for (size_t i = 1; i < changes.size(); ++i) {
        // The time between two entries belongs to the frame of the earlier one, so that entry
        // decides which limits apply.
        const double held = changes[i].at - changes[i - 1].at;
        if (changes[i - 1].frame == 0) {
            const float length = changes[i - 1].drawn;
            EXPECT_GE(length, 2.0f);
            EXPECT_LE(length, 5.0f);
            drawn.insert(length);
            // Strict: the frame changes on the first frame after its time is over.
            EXPECT_GT(held, length);
            // Changes happen on steps, so a frame may overrun by up to one step; the extra 1e-9
            // absorbs rounding.
            EXPECT_LE(held, length + screen_test::FRAME + 1e-9);
        } else {
            // 0.15 s is 9.6 steps, so shut eyes last 10 steps, or 0.15625 s.
            EXPECT_GT(held, 0.15);
            EXPECT_LE(held, 0.15 + screen_test::FRAME + 1e-9);
        }
    }
    // Entries 0, 2 and 4 are open frames, and the set merges equal values, so three members mean
    // three different draws.
    EXPECT_EQ(drawn.size(), 3u) << "the open time is drawn anew at each showing";
}

TEST(ScreenDisplayTest, ReturningToAnAnimationKeepsItsPlaceAndStepsOnWhenItsFrameRunsOut) {
    ScreenWorld world("screen_return");
    ScreenScript* screen = world.MakeScreen(4, 4, 0.25f);
    world.engine().Step(1);
    const ScreenFile blink = screen_test::BlinkFile("Smile", EYES_OPEN, EYES_SHUT);
    screen->Display(blink);
    world.engine().Step(1);
    // Kept from the first showing, because the time limit below is counted from here and not from
    // the return to the face.
    const double shownAt = screen->currentFrameShownAt;
    const float openFor = blink.Frames[0].LengthConfig->Length;

    screen->Display(screen_test::StaticFile("Arrow", ARROW));
    world.engine().Step(2);
    EXPECT_EQ(Shown(*screen, 4, 4), ARROW);
    // Coming back leaves the arrow on the pixels: frame 0 still counts as shown, so nothing is
    // drawn until its time is over.
    screen->Display(blink);
    world.engine().Step(1);
    EXPECT_EQ(Shown(*screen, 4, 4), ARROW) << "the animation is not restarted";
    EXPECT_EQ(screen->currentFrameIndex, 0);

    // Ten seconds is twice the longest open time, so the change must fall within the wait.
    world.engine().RunUntil([&] { return screen->currentFrameIndex == 1; }, 10);
    EXPECT_GT(world.engine().time().time, shownAt + openFor);
    EXPECT_LE(world.engine().time().time, shownAt + openFor + screen_test::FRAME + 1e-9);
    world.engine().Step(1);
    EXPECT_EQ(Shown(*screen, 4, 4), EYES_SHUT) << "the next frame shows at once";
}

TEST(ScreenDisplayTest, AScreenSwitchedOffFreezesItsAnimation) {
    ScreenWorld world("screen_off");
    ScreenScript* screen = world.MakeScreen(4, 4);
    world.engine().Step(1);
    screen->Display(screen_test::BlinkFile("Smile", EYES_OPEN, EYES_SHUT));
    world.engine().Step(1);
    // Switched off after the step that showed frame 0, so there is a current frame to hold.
    screen->isScreenOn = false;
    world.engine().RunFor(12);
    EXPECT_EQ(screen->currentFrameIndex, 0);
}

TEST(ScreenDisplayTest, GridOfTheWrongSizeIsRefused) {
    ScreenWorld world("screen_sizes");
    ScreenScript* screen = world.MakeScreen(16, 16);
    world.engine().Step(1);
    // A single size makes a square, so this grid has 225 cells. The first check compares the
    // square root of the cell count, here 15, with the number of rows.
    EXPECT_EQ(ErrorOf([&] { screen->SetPixelStates(Array2D<bool>(15), true); }),
              "Length of pixelStatesArray (15) does not match number of rows (16)");
    // 8 x 32 is 256 cells with root 16, which passes the first check; the row then finds 32 values
    // for its 16 pixels.
    EXPECT_EQ(ErrorOf([&] { screen->SetPixelStates(Array2D<bool>(8, 32), true); }),
              "Length of pixelStates (32) does not match number of pixels in row (16)")
        << "the side check only looks at the cell count; the rows catch the rest";
    // 5 x 3 gives 15 cells, and the message prints their root, 3.87298, not a real side length.
    EXPECT_EQ(ErrorOf([&] { screen->SetPixelStates(Array2D<bool>(5, 3), true); }),
              "Length of pixelStatesArray (3.87298) does not match number of rows (16)");

    Array2D<bool> all(16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) all.Set(r, c, true);
    // Passing false asks for a blend, so the pixels are TurningOn right after the call, before a
    // step has run.
    screen->SetPixelStates(all, false);
    for (const auto& p : screen->GetAllPixels()) EXPECT_EQ(p->state, PixelState::TurningOn);
}

TEST(ScreenDisplayTest, RowsWithHoldersSetTheirPixelsThroughThem) {
    ScreenWorld world("screen_holders");
    engine::GameObject* screenObject = world.engine().CreateObject("Screen");
    for (int r = 0; r < 2; ++r) {
        engine::GameObject* rowObject = world.engine().CreateObject("Row" + std::to_string(r), &screenObject->transform());
        for (int c = 0; c < 2; ++c) {
            engine::GameObject* holder = world.engine().CreateObject("Holder", &rowObject->transform());
            world.MakePixel(&holder->transform(), "Pixel");
            // The scripts are added from the inside out: holder after its pixel, row after its
            // holders, screen after its rows. Nothing is assigned by hand here, so each level has
            // to find its children already in place.
            holder->AddComponent<PixelAnchorScript>();
        }
        rowObject->AddComponent<PixelRowScript>();
    }
    ScreenScript* screen = screenObject->AddComponent<ScreenScript>();
    ASSERT_EQ(screen->GetAllPixels().size(), 4u);
    screen->Display(screen_test::StaticFile("Dot", {"#.", ".."}));
    world.engine().Step(1);
    EXPECT_EQ(Shown(*screen, 2, 2), (std::vector<std::string>{"#.", ".."}));
    // A row checks the length by itself as well, so calling it directly with one value for two
    // pixels is refused.
    EXPECT_EQ(ErrorOf([&] { screen->rows[0]->SetPixelStates({true}, true); }),
              "Length of pixelStates (1) does not match number of pixels in row (2)");
}

TEST(ScreenLayoutTest, LayoutMakesCentredRowsFromATemplateAndTheTemplatesLoad) {
    ScreenWorld world("screen_layout");
    std::vector<engine::ContentError> errors;
    for (const char* name : {"Pixel", "PixelText", "FaceScreen", "TextScreen", "TypedText"}) {
        EXPECT_TRUE(world.engine().scenes().LoadPrefab(name, errors)) << name;
    }
    // Reports the collected load errors one by one without stopping, so a single run names all the
    // faults.
    for (const auto& e : errors) ADD_FAILURE() << e.ToString();

    engine::Prefab face{"FaceScreen", world.engine().scenes().LoadPrefab("FaceScreen", errors)};
    engine::GameObject* o = world.engine().Instantiate(face, {0, 0, 10});
    ASSERT_NE(o, nullptr);
    auto* screen = o->GetComponent<ScreenScript>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->rows.size(), 16u);
    ASSERT_EQ(screen->GetAllPixels().size(), 256u);
    const auto* layout = o->GetComponent<PixelScreenLayout>();
    const PixelScript* topLeft = screen->GetPixel(0, 0);
    const PixelScript* bottomRight = screen->GetPixel(15, 15);
    // Sixteen centred pixels have 15 gaps, so the outermost ones lie 7.5 spacings from the middle.
    // The object's scale is applied because the positions compared below are in world space.
    const float half = 7.5f * layout->pixelSpacing * o->transform().localScale().x;
    EXPECT_NEAR(topLeft->transform().position().x, -half, 1e-4);
    EXPECT_NEAR(topLeft->transform().position().y, half, 1e-4) << "row 0 is the top row";
    EXPECT_NEAR(bottomRight->transform().position().x, half, 1e-4);
    EXPECT_NEAR(bottomRight->transform().position().y, -half, 1e-4);
    // The depth comes from the position given to Instantiate; the layout spreads pixels across x
    // and y.
    EXPECT_NEAR(topLeft->transform().position().z, 10, 1e-4);
    EXPECT_NE(topLeft->GetComponent<engine::ShapeRenderer>(), nullptr);

    // With no face requested, one step leaves the pixel in its own off colour.
    world.engine().Step(1);
    EXPECT_EQ(topLeft->GetComponent<engine::ShapeRenderer>()->color, topLeft->offColor);
}
