// Labels read on whatever is behind them. Every scene of the scene order is
// built and drawn offscreen through GL ES; each label is read back from the
// picture: the pixels it covers, drawn with it and drawn again without it,
// give its colour and its background as the player sees them, lights and
// glows included. Button labels are read on their button dark and lit, other
// texts of the level as they stand once the board is built.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/sdl_gles/gles_render_backend.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "game/core/level_content.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/world/touchable.h"
#include "tests/support/level_session.h"
#include "tests/support/scene_order.h"
#include "tests/support/screen_layout.h"

namespace {

/// What a label needs to read at a glance on a phone (the ratio asked of large text).
constexpr float READABLE_CONTRAST = 3;
/// Seconds a lit or darkened button takes to blend to its new colour, with some to spare.
constexpr double BLEND_SECONDS = 0.3;
/// The view of a browser on a 1366 x 768 screen.
constexpr int WIDTH = 432, HEIGHT = 768;

/// Relative luminance of an sRGB pixel.
float Luminance(const uint8_t* p) {
    auto linear = [](uint8_t v) {
        const float c = static_cast<float>(v) / 255;
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear(p[0]) + 0.7152f * linear(p[1]) + 0.0722f * linear(p[2]);
}

/// One label as drawn: its contrast with what lies behind it, or nothing when none of it is drawn.
struct Reading {
    std::optional<float> contrast;
    int pixels = 0;
};

/// A running level scene with a GL ES view of its own, drawn only when asked.
class DrawnScene {
public:
    DrawnScene(level_play::LevelSession& session, std::string& error) : session(session) {
        engine::PlatformOptions po;
        po.offscreen = true;
        po.width = WIDTH;
        po.height = HEIGHT;
        platform = engine::SdlPlatform::Create(session.engine(), po, error);
    }
    bool ok() const { return platform != nullptr; }

    /// Draws the scene as it is now, with `label` and without it, and compares the pixels it covers.
    Reading Read(engine::TextMesh& label) {
        const engine::FontSet* fonts = engine::FontLibrary::Of(session.engine()).Fonts();
        const engine::Camera* camera = engine::Camera::Main(session.engine());
        Reading reading;
        if (!fonts || !camera) return reading;
        const screen_layout::Outline outline =
            screen_layout::Projector(*camera).Project(screen_layout::TextShape(label, *fonts));
        if (outline.behind) return reading;
        const engine::Image with = Draw();
        const float alpha = label.color.a;
        label.color.a = 0;
        const engine::Image without = Draw();
        label.color.a = alpha;
        const int x0 = std::max(0, static_cast<int>(outline.rect.left)), x1 = std::min(with.width, static_cast<int>(outline.rect.right) + 1);
        const int y0 = std::max(0, static_cast<int>(outline.rect.bottom)), y1 = std::min(with.height, static_cast<int>(outline.rect.top) + 1);
        double inked = 0, behind = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const int row = with.height - 1 - y;  // images run from the top
                const uint8_t* a = with.At(x, row);
                const uint8_t* b = without.At(x, row);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24) continue;
                inked += Luminance(a);
                behind += Luminance(b);
                ++reading.pixels;
            }
        if (reading.pixels == 0) return reading;
        const double l1 = inked / reading.pixels, l2 = behind / reading.pixels;
        reading.contrast = static_cast<float>((std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05));
        return reading;
    }

private:
    engine::Image Draw() {
        platform->renderer().Render();
        return platform->renderer().ReadFrame();
    }

    level_play::LevelSession& session;
    std::unique_ptr<engine::SdlPlatform> platform;
};

class LabelContrastTest : public ::testing::TestWithParam<std::string> {};

// Every label of the scene reads on what is behind it: at least READABLE_CONTRAST between its drawn
// pixels and the same pixels drawn without it. A button whose label follows its light is read dark
// and lit; one whose level colours its label, and every other text, as they stand.
TEST_P(LabelContrastTest, LabelsReadOnWhateverIsBehindThem) {
    const std::string scene = GetParam();
    level_play::LevelSession session("contrast");
    session.Load(scene);
    const auto* level = session.Find<game::AbstractLevelManager>();
    ASSERT_NE(level, nullptr);
    session.RunUntil([&] { return level->IsBoardReady(); }, 25);
    std::string error;
    DrawnScene drawn(session, error);
    if (!drawn.ok()) GTEST_SKIP() << "no GL ES 3 context on this machine: " << error;

    int read = 0;
    auto expectReadable = [&](engine::TextMesh& label, const std::string& as) {
        const Reading r = drawn.Read(label);
        if (!r.contrast) return;  // out of view, or not drawn at all
        ++read;
        EXPECT_GE(*r.contrast, READABLE_CONTRAST)
            << scene << ": \"" << label.text << "\" (" << screen_layout::PathOf(label.gameObject()) << ") " << as
            << " over " << r.pixels << " pixels";
    };
    for (game::Button* button : session.engine().FindObjectsOfType<game::Button>()) {
        engine::TextMesh* label = button->GetText();
        if (!label || label->text.empty() || label->color.a <= 0.01f) continue;
        if (!button->LabelFollowsLight()) {
            expectReadable(*label, "as its level shows it");
            continue;
        }
        for (const bool lit : {false, true}) {
            if (lit) button->TurnOnNow();
            else button->TurnOffNow();
            session.engine().RunFor(BLEND_SECONDS);
            expectReadable(*label, lit ? "on its button lit" : "on its button dark");
        }
    }
    // The level's other texts: the counter of the timer level, the messages and plates of the ball levels.
    const screen_layout::Scene shown = screen_layout::Gather(session.engine());
    for (const screen_layout::Shape& shape : shown.levelObjects) {
        auto* text = const_cast<engine::GameObject*>(shape.object)->GetComponent<engine::TextMesh>();
        const engine::Transform* parent = shape.object->transform().parent();
        const bool isButtonLabel = parent && parent->gameObject().GetComponent<game::Button>();
        if (text && !isButtonLabel) expectReadable(*text, "as the level stands");
    }
    RecordProperty("labels_read", read);
}

INSTANTIATE_TEST_SUITE_P(EveryScene, LabelContrastTest, ::testing::ValuesIn(level_play::OrderedScenes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::erase(name, '_');
                             return name;
                         });

}  // namespace
