// Every glyph a player sees is the font's own, each font pixel a square block of whole screen
// pixels, at every window width players have: the real title and a level drawn offscreen at each
// width, read back, and every glyph on screen compared with the font's atlas, pixel for pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/platform/sdl_gles/gles_render_backend.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "engine/render/components.h"
#include "engine/render/render_backend.h"
#include "engine/render/text_layout.h"
#include "game/app/registration.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/levels/story/title_manager.h"
#include "game/screen/type_text.h"

namespace {

/// The game view's height for a window `width` wide (the game keeps 9:16).
int HeightFor(int width) { return static_cast<int>(std::lround(width * 16.0 / 9.0)); }

struct Scene {
    const char* name;
    double seconds;  // played before the picture: the scene's labels are all out
};

/// What a player sees of one scene at one size.
class Picture {
public:
    Picture(int width, int height, const Scene& scene) {
        engine::EngineOptions o;
        o.contentDir = WOMPY_CONTENT_DIR;
        o.dataDir = ::testing::TempDir() + "/text_pixels";
        o.fixedFrameStep = true;
        game_ = std::make_unique<engine::Engine>(o);
        game::TitleLevelManager::hasShownVumalaGamesLogo = true;
        game::SetUpGame(*game_);
        engine::PlatformOptions po;
        po.offscreen = true;
        po.width = width;
        po.height = height;
        platform = engine::SdlPlatform::Create(*game_, po, error);
        if (!platform) return;
        const auto errors = game_->LoadSceneNow(scene.name);
        if (!errors.empty()) {
            error = errors.front().ToString();
            platform.reset();
            return;
        }
        platform->renderer().SetDrawingEveryFrame(false);
        const double until = game_->time().time + scene.seconds;
        while (game_->time().time < until) platform->Tick();
    }
    ~Picture() {
        platform.reset();
        game_.reset();
        std::filesystem::remove_all(::testing::TempDir() + "/text_pixels");
    }

    /// Puts `line` on the text screen at once, as a line of the script would end up.
    void Say(const std::string& line) {
        auto* level = game_->FindObjectOfType<game::AbstractLevelManager>();
        ASSERT_NE(level, nullptr);
        game::TypeText* typed = level->typeText.Get();
        ASSERT_NE(typed, nullptr);
        typed->StopAnimation();
        engine::TextMesh* label = typed->textLabel.Get();
        ASSERT_NE(label, nullptr);
        game_->Destroy(typed);
        label->text = line;
        label->color.a = 1;
        typedLabel = label;
    }
    /// Draws one frame and reads it back.
    void Draw() {
        platform->renderer().SetDrawingEveryFrame(true);
        platform->Tick();
        frame = platform->renderer().ReadFrame();
    }

    std::unique_ptr<engine::Engine> game_;
    std::unique_ptr<engine::SdlPlatform> platform;
    std::string error;
    engine::Image frame;
    const engine::TextMesh* typedLabel = nullptr;
};

/// The screen pixel corner nearest a world point, and how far from it the point is seen.
struct Corner {
    int x = 0, y = 0;  // pixels, y up from the bottom
    float off = 0;
};
Corner SeenAt(const engine::Camera& camera, engine::Vector3 world) {
    const engine::Vector3 s = camera.WorldToScreenPoint(world);
    Corner c{static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)), 0};
    c.off = std::max(std::fabs(s.x - static_cast<float>(c.x)), std::fabs(s.y - static_cast<float>(c.y)));
    return c;
}

int Distance(const uint8_t* a, const uint8_t* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

/// Checks every glyph of every text of the frame against the atlas; returns the screen pixels per
/// font pixel of the typed text (0 when it was not drawn).
int CheckEveryGlyph(Picture& p) {
    const engine::FontSet* fonts = engine::FontLibrary::Of(*p.game_).Fonts();
    EXPECT_NE(fonts, nullptr);
    if (!fonts) return 0;
    std::string error;
    const auto fontAtlas = p.game_->resources().LoadImage(fonts->fontImageName, error);
    const auto spriteAtlas = fonts->sprites ? p.game_->resources().LoadImage(fonts->spriteImageName, error)
                                            : std::optional<engine::Image>{};
    EXPECT_TRUE(fontAtlas) << error;
    if (!fontAtlas) return 0;
    const engine::Camera* camera = engine::Camera::Main(*p.game_);
    EXPECT_NE(camera, nullptr);
    if (!camera) return 0;
    const engine::Image& frame = p.frame;
    const engine::DrawList& list = p.platform->renderer().lastDrawList();
    int typedPixels = 0;
    int glyphsChecked = 0;
    for (const auto& text : list.texts) {
        const bool typed = p.typedLabel && text.model == p.typedLabel->transform().LocalToWorld();
        const std::string what = typed ? "the typed line" : "a label";
        EXPECT_NE(text.corners, nullptr) << what << " is not laid on the screen's pixel grid";
        if (!text.corners) continue;
        for (size_t qi = 0; qi < text.layout->quads.size(); ++qi) {
            const engine::GlyphQuad& q = text.layout->quads[qi];
            const engine::Vector3* world = &(*text.corners)[qi * 4];
            const Corner bottomLeft = SeenAt(*camera, world[0]), topRight = SeenAt(*camera, world[2]);
            const Corner bottomRight = SeenAt(*camera, world[1]), topLeft = SeenAt(*camera, world[3]);
            EXPECT_LT(std::max({bottomLeft.off, topRight.off, bottomRight.off, topLeft.off}), 0.02f)
                << what << ": a glyph's corner is off the pixel grid";
            EXPECT_TRUE(bottomRight.y == bottomLeft.y && topLeft.x == bottomLeft.x && topRight.x == bottomRight.x &&
                        topRight.y == topLeft.y)
                << what << ": a glyph is not an upright rectangle on the screen";
            const int w = topRight.x - bottomLeft.x, h = topRight.y - bottomLeft.y;
            if (q.cell.width <= 0 || q.cell.height <= 0) continue;
            const int n = w / q.cell.width;
            EXPECT_TRUE(n >= 1 && w == n * q.cell.width && h == n * q.cell.height)
                << what << ": a glyph of " << q.cell.width << "x" << q.cell.height << " font pixels is " << w << "x" << h
                << " screen pixels";
            if (n < 1 || w != n * q.cell.width || h != n * q.cell.height) continue;
            if (typed) typedPixels = n;
            const engine::Image& atlas = q.sprite && spriteAtlas ? *spriteAtlas : *fontAtlas;
            int wrong = 0;
            for (int j = 0; j < q.cell.height; ++j)
                for (int i = 0; i < q.cell.width; ++i) {
                    const uint8_t* texel = atlas.At(q.cell.x + i, q.cell.y + j);
                    if (texel[3] != 0 && texel[3] != 255) continue;  // a soft edge of a sprite: no one answer
                    const uint8_t ink[3] = {
                        static_cast<uint8_t>(std::lround(texel[0] * q.color.r)),
                        static_cast<uint8_t>(std::lround(texel[1] * q.color.g)),
                        static_cast<uint8_t>(std::lround(texel[2] * q.color.b))};
                    for (int b = 0; b < n; ++b)
                        for (int a = 0; a < n; ++a) {
                            const int x = bottomLeft.x + i * n + a, yUp = topRight.y - 1 - (j * n + b);
                            const int row = frame.height - 1 - yUp;
                            if (x < 0 || row < 0 || x >= frame.width || row >= frame.height) continue;
                            const int d = Distance(frame.At(x, row), ink);
                            // Ink is the text's colour; the font's gaps show what is behind, far darker.
                            if (texel[3] == 255 ? d > 12 : d < 60) ++wrong;
                        }
                }
            EXPECT_EQ(wrong, 0) << what << ": " << wrong << " screen pixels of the glyph at " << bottomLeft.x << ","
                                << bottomLeft.y << " (" << n << " pixels per font pixel) are not the font's";
            ++glyphsChecked;
        }
    }
    EXPECT_GT(glyphsChecked, 10);
    return typedPixels;
}

TEST(TextPixels, EveryGlyphIsTheFontsOwnInWholeScreenPixelsAtEveryWindowWidth) {
    // Widths a player's window or browser has, odd and even: 389 x 692 is the window on a 1366 x 768
    // laptop, 405 and 415 other laptops', 432 a browser's view on one; 540 x 960 is what a phone's
    // 1080 x 1920 canvas (360 x 640 at device scale 3) is drawn at, each pixel shown as 2 x 2.
    engine::ViewMapping phone;
    phone.view = {0, 0, 1080, 1920};
    phone.drawScale = engine::ViewMapping::DrawScaleFor(phone.view, engine::PlatformOptions{}.maxDrawPixels);
    ASSERT_FLOAT_EQ(1 / phone.drawScale, std::round(1 / phone.drawScale)) << "the phone's frame is scaled up by a whole number";
    const int widths[] = {360, 361, 375, 389, 390, 405, 411, 414, 415, 420, 432, 433, 480, 501, 546, 559, 560,
                          phone.gameWidth()};
    const Scene scenes[] = {{"TwoButtons1", 0.5}, {"_TitleScreen", 4.0}};
    for (const Scene& scene : scenes)
        for (int width : widths) {
            const int height = width == phone.gameWidth() ? phone.gameHeight() : HeightFor(width);
            SCOPED_TRACE(std::string(scene.name) + " at " + std::to_string(width) + "x" + std::to_string(height));
            Picture p(width, height, scene);
            if (!p.platform) GTEST_SKIP() << "no GL ES 3 context on this machine: " << p.error;
            p.Say("Stuck on the very first one? Oh, human.");
            p.Draw();
            ASSERT_EQ(p.frame.width, width);
            const int typedPixels = CheckEveryGlyph(p);
            // From the laptop's window up, two screen pixels or more a font pixel. In windows narrower
            // than any laptop's (360 to 375 wide), where the whole board is framed too, a long line at
            // two would overflow the text screen: it takes one, crisp.
            const int least = width >= 389 ? 2 : 1;
            EXPECT_GE(typedPixels, least) << "the line is drawn at " << typedPixels
                                          << " screen pixels per font pixel: too small to read";
        }
}

}  // namespace
