// Where the window opens: fitted to the display's usable area, or where it was left.

#include "engine/platform/sdl_gles/window_placement.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr float PORTRAIT = 9.0f / 16.0f;

TEST(WindowPlacementTest, TheWindowIsTheLargestPortraitViewThatFitsWithAMargin) {
    struct Case {
        const char* what;
        ScreenRect usable;
        ScreenRect window;
    };
    // In the first case the window is 900 high and 900 * 9 / 16 = 506 wide, centred at x = (1280 -
    // 506) / 2 = 387 and y = 24 + (1000 - 900) / 2 = 74. Fractions are dropped from the width. The
    // second screen's offset of 1920 is added to x in the same way.
    const Case cases[] = {
        // 1280 x 1024 with a 24-point panel: 51 points top and bottom.
        {"1280 x 1024", {0, 24, 1280, 1000}, {387, 74, 506, 900}},
        {"1920 x 1080", {0, 0, 1920, 1040}, {697, 52, 526, 936}},
        // A screen on its side is limited by its width.
        {"tall and narrow", {0, 0, 600, 2000}, {100, 644, 400, 711}},
        {"a second screen", {1920, 0, 1280, 1024}, {2301, 51, 518, 922}},
    };
    for (const Case& c : cases) {
        ScreenRect got = FitToUsableArea(c.usable, PORTRAIT);
        EXPECT_EQ(got, c.window) << c.what << ": " << got.x << " " << got.y << " " << got.width << " "
                                 << got.height;
        // Whatever the shape of the screen, at least 48 points must stay free in each direction.
        EXPECT_LE(got.height, c.usable.height - 48) << c.what;
        EXPECT_LE(got.width, c.usable.width - 48) << c.what;
    }
}

TEST(WindowPlacementTest, TheKeptWindowReturnsOnlyWhereItStillFits) {
    const std::vector<ScreenRect> displays = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1000}};
    struct Case {
        const char* what;
        ScreenRect kept;
        ScreenRect opens;
    };
    // The fallback is fitted to the first display in the list, even when the kept window was on
    // another.
    const ScreenRect fitted = FitToUsableArea(displays[0], PORTRAIT);
    // The window across two screens spans x = 1800 to 2200 and so crosses the edge at 1920; it is
    // refused although each screen is large enough for it.
    const Case cases[] = {
        {"on the first screen", {100, 50, 400, 711}, {100, 50, 400, 711}},
        {"on the second screen", {2000, 100, 500, 889}, {2000, 100, 500, 889}},
        {"on a screen that is gone", {4000, 100, 500, 889}, fitted},
        {"taller than any screen now", {0, 0, 720, 1280}, fitted},
        {"across two screens", {1800, 100, 400, 711}, fitted},
        {"too small to find", {10, 10, 20, 30}, fitted},
    };
    for (const Case& c : cases) {
        auto got = ChooseWindowRect(WindowState{c.kept, false}, displays, PORTRAIT);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, c.opens) << c.what;
    }
    // With no kept state the window is fitted as usual, but with no displays there is nothing to
    // fit to and the result is empty.
    EXPECT_EQ(ChooseWindowRect(std::nullopt, displays, PORTRAIT), fitted);
    EXPECT_FALSE(ChooseWindowRect(std::nullopt, {}, PORTRAIT));
}

TEST(WindowPlacementTest, TheStateFileRoundTripsAndADamagedOneIsRefused) {
    // The negative y is deliberate: a screen placed above the main one has such coordinates, so
    // the sign must survive.
    WindowState s{{12, -30, 506, 900}, true};
    auto back = WindowState::FromJson(s.ToJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rect, s.rect);
    EXPECT_TRUE(back->fullscreen);
    // Well-formed JSON is refused as well when it is not an object, lacks a side, has a zero or
    // fractional size, gives Fullscreen as a number, or holds a width too large for 32 bits.
    for (const char* bad :
         {"", "not json", "[]", R"({"X":1,"Y":2,"Width":3})", R"({"X":1,"Y":2,"Width":0,"Height":5})",
          R"({"X":1.5,"Y":2,"Width":3,"Height":4})", R"({"X":1,"Y":2,"Width":3,"Height":4,"Fullscreen":1})",
          R"({"X":1,"Y":2,"Width":99999999999,"Height":4})"})
        EXPECT_FALSE(WindowState::FromJson(bad)) << bad;
}

}  // namespace
}  // namespace engine
