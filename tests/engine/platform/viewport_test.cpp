#include <gtest/gtest.h>

#include "engine/platform/platform.h"

namespace engine {
namespace {

TEST(Viewport, LetterboxKeepsThePortraitAspectCentred) {
    struct Case {
        int width, height;
        float aspect;
        Viewport expected;
    };
    const Case cases[] = {
        {720, 1280, 9.0f / 16, {0, 0, 720, 1280}},      // exact fit
        {1280, 1280, 9.0f / 16, {280, 0, 720, 1280}},   // too wide: bars left and right
        {720, 1600, 9.0f / 16, {0, 160, 720, 1280}},    // too tall: bars top and bottom
        {1440, 2560, 9.0f / 16, {0, 0, 1440, 2560}},    // high-DPI drawable
        {1921, 1080, 9.0f / 16, {656, 0, 608, 1080}},   // odd sizes round to whole pixels
        {800, 600, 0, {0, 0, 800, 600}},                // no aspect: the whole window
        {0, 0, 9.0f / 16, {0, 0, 1, 1}},                // a minimised window never gives a zero view
    };
    for (const auto& c : cases) {
        Viewport v = Viewport::Letterbox(c.width, c.height, c.aspect);
        EXPECT_EQ(v, c.expected) << c.width << "x" << c.height << " gave " << v.x << "," << v.y << " " << v.width
                                 << "x" << v.height;
    }
}

}  // namespace
}  // namespace engine
