// Where the window opens: fitted to the display's usable area, or where it was left.

#include "engine/platform/sdl_gles/window_placement.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Width over height, so a window 900 points high is 506.25 wide, which becomes 506.
constexpr float PORTRAIT = 9.0f / 16.0f;

// In the first case 900 is nine tenths of the usable height of 1000, and centring gives x = (1280
// - 506) / 2 = 387 and y = 24 + (1000 - 900) / 2 = 74. The usable area's own origin has to be
// added in. Without it the last case would open on the first screen instead of at 1920 + (1280 -
// 518) / 2 = 2301.
TEST(WindowPlacementTest, TheWindowIsTheLargestPortraitViewThatFitsWithAMargin) {
    struct Case {
        const char* what;
        ScreenRect usable;
        ScreenRect window;
    };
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
        // At least 48 points must stay free in each direction, which is 24 on each side of a
        // centred window.
        EXPECT_LE(got.height, c.usable.height - 48) << c.what;
        EXPECT_LE(got.width, c.usable.width - 48) << c.what;
    }
}

// A kept window comes back unchanged only if it lies wholly inside one display's usable area and
// is big enough to use. At 2000, 100 the window of 500 x 889 ends at 2500 and 989, inside the
// second screen. The one across two screens runs from 1800 to 2200, over the border at 1920, so it
// is refused.
TEST(WindowPlacementTest, TheKeptWindowReturnsOnlyWhereItStillFits) {
    const std::vector<ScreenRect> displays = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1000}};
    struct Case {
        const char* what;
        ScreenRect kept;
        ScreenRect opens;
    };
    // The fallback is fitted to the first display in the list, even when the kept window lay
    // mostly on the second one.
    const ScreenRect fitted = FitToUsableArea(displays[0], PORTRAIT);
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
        // Stops here on an empty result, as the next line dereferences it.
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, c.opens) << c.what;
    }
    EXPECT_EQ(ChooseWindowRect(std::nullopt, displays, PORTRAIT), fitted);
    // With no display there is nothing to fit to, so the answer is empty rather than a made-up
    // rectangle.
    EXPECT_FALSE(ChooseWindowRect(std::nullopt, {}, PORTRAIT));
}

TEST(WindowPlacementTest, TheStateFileRoundTripsAndADamagedOneIsRefused) {
    // The negative Y must survive the round trip: a window on a screen above or left of the main
    // one has such coordinates.
    WindowState s{{12, -30, 506, 900}, true};
    auto back = WindowState::FromJson(s.ToJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rect, s.rect);
    EXPECT_TRUE(back->fullscreen);
    // Each text breaks one rule: nothing to parse, not JSON, an array instead of an object, no
    // Height, a zero width, a fractional X, a number where Fullscreen needs a boolean, and a width
    // too large for a 32-bit integer. A refused file gives an empty optional, not a partly filled
    // state.
    for (const char* bad :
         {"", "not json", "[]", R"({"X":1,"Y":2,"Width":3})", R"({"X":1,"Y":2,"Width":0,"Height":5})",
          R"({"X":1.5,"Y":2,"Width":3,"Height":4})", R"({"X":1,"Y":2,"Width":3,"Height":4,"Fullscreen":1})",
          R"({"X":1,"Y":2,"Width":99999999999,"Height":4})"})
        EXPECT_FALSE(WindowState::FromJson(bad)) << bad;
}

// How each kind of platform asks for its window. A phone's is the whole of its screen, upright and
// fullscreen for good, whatever a desktop run kept; a desktop's and a browser's fit the screen or
// come back as they were left.
TEST(WindowPlacementTest, EachKindOfPlatformAsksForItsOwnWindow) {
    // The first rectangle is the whole screen, the second what panels leave of it. They differ on
    // both devices, so a case that used the wrong one would fail.
    const DisplayArea laptop{{0, 0, 1366, 768}, {0, 0, 1366, 740}};
    const DisplayArea phone{{0, 0, 720, 1440}, {0, 32, 720, 1408}};
    const WindowState keptWindow{{100, 20, 389, 692}, false};
    const WindowState keptFullscreen{{100, 20, 389, 692}, true};
    PlatformOptions fitted;
    fitted.fitToDisplay = true;
    PlatformOptions fixed;  // 720 x 1280, as asked
    struct Case {
        const char* what;
        PlatformKind platform;
        PlatformOptions options;
        std::optional<WindowState> kept;
        std::vector<DisplayArea> displays;
        WindowRequest asks;
    };
    // A fixed size takes only the position from the kept window: 100, 20 stays, while 389 x 692
    // gives way to 720 x 1280, although that is taller than the laptop's usable 740. Kept
    // fullscreen still passes its rectangle along with the flag. A phone takes the bounds of the
    // first display listed, which is why the laptop's screen wins when both are there.
    const Case cases[] = {
        {"a desktop's first run", PlatformKind::Desktop, fitted, std::nullopt, {laptop},
         {FitToUsableArea(laptop.usable, PORTRAIT), false, false}},
        {"a desktop's kept window", PlatformKind::Desktop, fitted, keptWindow, {laptop},
         {keptWindow.rect, false, false}},
        {"a desktop's kept fullscreen", PlatformKind::Desktop, fitted, keptFullscreen, {laptop},
         {keptFullscreen.rect, true, false}},
        {"a fixed size, nothing kept", PlatformKind::Desktop, fixed, std::nullopt, {laptop},
         {std::nullopt, false, false}},
        {"a fixed size at the kept place", PlatformKind::Desktop, fixed, keptWindow, {laptop},
         {ScreenRect{100, 20, 720, 1280}, false, false}},
        {"a desktop without displays", PlatformKind::Desktop, fitted, std::nullopt, {},
         {std::nullopt, false, false}},
        {"a browser", PlatformKind::Web, fitted, std::nullopt, {laptop},
         {FitToUsableArea(laptop.usable, PORTRAIT), false, false}},
        // Panels do not come into a phone's game, nor does a window a desktop run kept.
        {"a phone", PlatformKind::Phone, fitted, std::nullopt, {phone}, {phone.bounds, true, true}},
        {"a phone with a desktop's kept window", PlatformKind::Phone, fitted, keptWindow, {phone},
         {phone.bounds, true, true}},
        {"a phone asked for a fixed size", PlatformKind::Phone, fixed, std::nullopt, {phone},
         {phone.bounds, true, true}},
        {"a phone's game on a laptop's screen", PlatformKind::Phone, fitted, std::nullopt, {laptop, phone},
         {laptop.bounds, true, true}},
        {"a phone that names no display", PlatformKind::Phone, fitted, std::nullopt, {},
         {std::nullopt, true, true}},
    };
    for (const Case& c : cases) {
        const WindowRequest got = RequestWindow(c.platform, c.options, c.kept, c.displays);
        // A request without a rectangle prints as -1 x -1, so a failure message can be built for
        // those cases too.
        EXPECT_EQ(got, c.asks) << c.what << ": " << (got.rect ? got.rect->width : -1) << " x "
                               << (got.rect ? got.rect->height : -1) << (got.fullscreen ? " fullscreen" : "")
                               << (got.phoneScreen ? " phone" : "");
    }
}

}  // namespace
}  // namespace engine
