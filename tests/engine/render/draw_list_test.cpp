/*
 * Sets up small scenes in a headless engine, steps it and checks the list of shapes, lights, texts
 * and particles that the renderer would draw. Most tests share a fixture with one camera: they add
 * components, call Frame() to advance the engine by a step, and read the list or the statistics
 * that belong to it. The text tests also project the drawn glyphs back through the camera to
 * measure them in screen pixels. The last test loads a real scene from the content folder instead,
 * with an engine of its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/render/components.h"
#include "engine/render/render_backend.h"
#include "engine/render/text_layout.h"

namespace engine {
namespace {

// Gives each test a fresh engine, so objects, screen size and counters do not carry over from one
// test to the next.
class DrawListTest : public ::testing::Test {
protected:
    // The camera stands 10 units back on z, facing the origin, where the tests leave their
    // objects. The pixel sizes expected of the texts depend on this distance.
    DrawListTest() : e(Options()), platform(e) {
        RegisterRenderComponents(e.registry());
        GameObject* cam = e.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>()->transform().SetPosition({0, 0, -10});
    }
    static EngineOptions Options() {
        EngineOptions o;
        o.contentDir = WOMPY_TEST_DATA_DIR "/render";
        o.dataDir = ::testing::TempDir() + "/draw_list_test";
        return o;
    }
    // Returns the renderer so that a test can go on to change or switch off the shape before the
    // next frame.
    ShapeRenderer* Shape(const char* name, ShapeRenderer::Shape shape, Color color) {
        auto* r = e.CreateObject(name)->AddComponent<ShapeRenderer>();
        r->shape = shape;
        r->color = color;
        return r;
    }
    // Each call moves the engine on by one step, so two calls in one test look at two different
    // frames. The result refers to the renderer's own list, not to a copy: finish with it before
    // stepping again.
    const DrawList& Frame() {
        e.Step();
        return platform.renderer()->lastDrawList();
    }
    // Keep this order: the platform is built on the engine, so the engine must be constructed
    // first and destroyed last.
    Engine e;
    HeadlessPlatform platform;
};

// Of seven shapes three drop out: one with its renderer off, one on an inactive object and one
// with zero alpha. Opaque shapes of the same kind share a draw even if their colours differ, as
// the white and the red box do, while half-transparent glass needs its own.
TEST_F(DrawListTest, DrawsWhatIsOnAndCountsInstancedDraws) {
    Shape("a", ShapeRenderer::Shape::Box, Color::White());
    Shape("b", ShapeRenderer::Shape::Box, {1, 0, 0, 1});
    Shape("glass", ShapeRenderer::Shape::Box, {1, 1, 1, 0.5f});
    Shape("ball", ShapeRenderer::Shape::Sphere, Color::White());
    Shape("switchedOff", ShapeRenderer::Shape::Box, Color::White())->SetEnabled(false);
    Shape("hidden", ShapeRenderer::Shape::Quad, Color::White())->gameObject().SetActive(false);
    Shape("invisible", ShapeRenderer::Shape::Quad, {1, 1, 1, 0});

    const DrawList& list = Frame();
    EXPECT_EQ(list.views.size(), 1u);
    EXPECT_EQ(list.shapes.size(), 4u);
    // Read after Frame(), which has the list gathered that these numbers count.
    const RenderStats& s = platform.renderer()->stats();
    EXPECT_EQ(s.shapes, 4);
    EXPECT_EQ(s.drawCalls, 4) << "one draw for both opaque boxes, one for the sphere, one for the glows of the "
                                 "white shapes, one for the glass";
}

TEST_F(DrawListTest, EachRendererKeepsItsOwnColour) {
    ShapeRenderer* a = Shape("a", ShapeRenderer::Shape::Box, Color::White());
    Shape("b", ShapeRenderer::Shape::Box, Color::White());
    // Changed after both exist: if the two boxes shared one colour or material, the second would
    // turn blue as well.
    a->color = {0, 0, 1, 1};
    const DrawList& list = Frame();
    ASSERT_EQ(list.shapes.size(), 2u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(list.shapes[0].color, (Color{0, 0, 1, 1}));
    EXPECT_EQ(list.shapes[1].color, Color::White());
}

TEST_F(DrawListTest, LightsAndAmbient) {
    auto* sun = e.CreateObject("Sun")->AddComponent<Light>();
    // An unturned light points along +z, and a quarter turn about x swings that to -y.
    sun->transform().SetEulerAngles({90, 0, 0});
    EXPECT_EQ(Frame().ambient, DEFAULT_AMBIENT) << "a scene without ambient light gets a soft one";
    ASSERT_EQ(Frame().lights.size(), 1u);
    EXPECT_NEAR(Frame().lights[0].direction.y, -1, 1e-5f) << "tilted 90 degrees, the light shines down";

    auto* fill = e.CreateObject("Fill")->AddComponent<Light>();
    fill->type = Light::Type::Ambient;
    fill->color = {0.5f, 0.25f, 0, 1};
    // Intensity scales the colour: 0.5 * 0.5 = 0.25 for red and 0.25 * 0.5 = 0.125 for green. The
    // soft default is replaced, not added on top.
    fill->intensity = 0.5f;
    const DrawList& list = Frame();
    EXPECT_EQ(list.lights.size(), 1u) << "ambient light is not a light with a direction";
    EXPECT_FLOAT_EQ(list.ambient.r, 0.25f);
    EXPECT_FLOAT_EQ(list.ambient.g, 0.125f);
}

// The second check compares pointers, not contents, so a new layout with equal quads would fail
// it. The later edit is a plain assignment to the field, so the change has to be noticed when the
// next frame is gathered.
TEST_F(DrawListTest, TextIsLaidOutOnceUntilItChanges) {
    auto* t = e.CreateObject("Text")->AddComponent<TextMesh>();
    t->text = "AB";
    auto first = Frame().texts.at(0).layout;
    EXPECT_EQ(first->quads.size(), 2u);
    EXPECT_EQ(Frame().texts.at(0).layout, first) << "unchanged text keeps its layout";
    t->text = "ABA";
    EXPECT_EQ(Frame().texts.at(0).layout->quads.size(), 3u);
    t->SetAlpha(0);
    EXPECT_TRUE(Frame().texts.empty()) << "a faded-out text draws nothing";
}

// How many screen pixels one font pixel of the drawn text covers, across (x) and up (y), at its origin.
Vector2 DrawnFontPixel(Engine& e, const DrawList::Text& text) {
    const Camera* camera = Camera::Main(e);
    // One glyph is enough, as the scale is the same across a text. Its cell is measured in font
    // pixels and its width and height in the text's own units. The text must have at least one
    // quad, or at() throws.
    const GlyphQuad& q = text.layout->quads.at(0);
    if (text.corners) {  // laid on the pixel grid: the corners are where it is drawn
        const Vector3 bottomLeft = camera->WorldToScreenPoint(text.corners->at(0));
        const Vector3 topRight = camera->WorldToScreenPoint(text.corners->at(2));
        return {(topRight.x - bottomLeft.x) / static_cast<float>(q.cell.width),
                (topRight.y - bottomLeft.y) / static_cast<float>(q.cell.height)};
    }
    // The size of one font pixel in the text's local units, needed because the model matrix works
    // in those units.
    const float perX = q.width / static_cast<float>(q.cell.width), perY = q.height / static_cast<float>(q.cell.height);
    // Projects the origin and a point one font pixel along each axis, then takes the distances on
    // screen. Using hypot rather than a difference of x or y keeps the measure right for a text
    // that is rotated on the screen.
    const Vector3 o = camera->WorldToScreenPoint(text.model.MultiplyPoint3x4({0, 0, 0}));
    const Vector3 x = camera->WorldToScreenPoint(text.model.MultiplyPoint3x4({perX, 0, 0}));
    const Vector3 y = camera->WorldToScreenPoint(text.model.MultiplyPoint3x4({0, perY, 0}));
    return {std::hypot(x.x - o.x, x.y - o.y), std::hypot(y.x - o.x, y.y - o.y)};
}

// For the first case, 640 pixels over 11.55 units is 55.4 pixels per unit. A line of 0.3 units is
// then 16.6 pixels high, and divided by its 6 font pixels that gives 2.77, drawn at 3.
TEST_F(DrawListTest, ThePixelFontIsDrawnAtWholeScreenPixels) {
    struct Case {
        int screenWidth, screenHeight;
        float fontSize, pitchDegrees;  // a text turned away from the camera is seen shorter than wide
        float wholeX, wholeY;          // screen pixels per font pixel as drawn
    };
    // The test font's lines are 6 font pixels; the camera 10 units away sees 10 * tan(30°) * 2 = 11.55
    // units from the bottom of the screen to the top.
    const Case cases[] = {
        {360, 640, 0.3f, 0, 3, 3},      // 2.77 pixels: drawn at 3
        {360, 640, 0.1f, 0, 1, 1},      // 0.92: one pixel, not a smudge
        {720, 1280, 0.1f, 0, 2, 2},     // 1.85
        {720, 1280, 0.06f, 0, 2, 2},    // 1.11: two, as one is too small to read
        {720, 1280, 0.05f, 0, 1, 1},    // 0.92
        {720, 1280, 0.3f, 60, 6, 6},    // 5.54 across, 2.8 up: stood up on the grid, square
        {360, 640, 0.005f, 0, 0, 0},    // a speck (0.05 pixels) growing in stays as it is
    };
    // One text serves all the cases, so a new screen size, font size or pitch must also replace
    // the fit worked out for the case before.
    auto* t = e.CreateObject("Text")->AddComponent<TextMesh>();
    t->text = "AB";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight) + " at size " +
                     std::to_string(c.fontSize) + ", pitch " + std::to_string(c.pitchDegrees));
        e.input().SetScreenSize(c.screenWidth, c.screenHeight);
        t->fontSize = c.fontSize;
        t->transform().SetRotation(Quaternion::Euler(c.pitchDegrees, 0, 0));
        const DrawList& list = Frame();
        ASSERT_EQ(list.texts.size(), 1u);
        const Vector2 drawn = DrawnFontPixel(e, list.texts[0]);
        // Zero marks the case that is not brought to whole pixels, so only its smallness is
        // checked.
        if (c.wholeX == 0) {
            EXPECT_LT(drawn.x, 0.1f);
            continue;
        }
        EXPECT_NEAR(drawn.x, c.wholeX, 0.01f);
        EXPECT_NEAR(drawn.y, c.wholeY, 0.01f);
    }
}

TEST_F(DrawListTest, WrappedTextStaysInItsBoxWhenItsPixelsGrow) {
    auto* t = e.CreateObject("Text")->AddComponent<TextMesh>();
    t->text = "AB AB AB AB";
    t->alignment = TextAlignment::TopLeft;
    t->fontSize = 0.1f;  // 0.92 screen pixels per font pixel at 360 x 640: drawn at 1
    // One font pixel is 0.1 / 6 units here, which makes the box 0.305 * 6 / 0.1 = 18.3 of them
    // wide.
    t->boxSize = {0.305f, 2};  // 18.3 font pixels: "AB AB" (18) fits at its own size
    e.input().SetScreenSize(360, 640);
    const DrawList& list = Frame();
    ASSERT_EQ(list.texts.size(), 1u);
    const TextLayout& layout = *list.texts[0].layout;
    EXPECT_LE(layout.width, t->boxSize.x);
    // Lines start on a whole font pixel, so up to one of them past the box's edge.
    const float fontPixel = layout.quads.at(0).width / static_cast<float>(layout.quads.at(0).cell.width);
    // Quad positions count from the middle of the box, so its edges lie half a width to either
    // side.
    for (const GlyphQuad& q : layout.quads) {
        EXPECT_GE(q.x, -t->boxSize.x / 2 - fontPixel);
        EXPECT_LE(q.x + q.width, t->boxSize.x / 2 + fontPixel);
    }
    // At its own size, two words fit a line; stretched, the lines break sooner.
    EXPECT_EQ(LayoutTextMesh(*t, *FontLibrary::Of(e).Fonts()).lines.size(), 2u);
    // Drawn at one screen pixel per font pixel, the box is only 0.305 * 55.4 = 16.9 font pixels
    // wide. "AB AB" needs 18, so each of the four words gets its own line.
    EXPECT_EQ(layout.lines.size(), 4u);

    // Seen at 1.85 pixels per font pixel (drawn at 2) in a box with room for two lines at one pixel:
    // at two, four lines would not fit, so the text takes one, a whole pixel still.
    e.input().SetScreenSize(720, 1280);
    // At 110.9 pixels per unit the box is 22 pixels high. Four lines of 6 font pixels need 48 at
    // two screen pixels each, while two lines at one need 12.
    t->boxSize = {0.305f, 0.2f};
    const DrawList::Text& fewer = Frame().texts.at(0);
    EXPECT_EQ(fewer.layout->lines.size(), 2u);
    EXPECT_LE(fewer.layout->height, t->boxSize.y);
    EXPECT_NEAR(DrawnFontPixel(e, fewer).x, 1, 0.01f);
}

// One step ages the particles by a small part of their one-second life, so alpha has begun to fall
// but is still above 0.9, while red keeps its starting value.
TEST_F(DrawListTest, ParticlesFadeFromTheirStartColour) {
    auto* burst = e.CreateObject("Burst")->AddComponent<ParticleBurst>();
    burst->startColor = {1, 0.5f, 0, 1};
    burst->count = 10;
    burst->lifetime = 1;
    burst->Play();
    const DrawList& list = Frame();
    ASSERT_EQ(list.particles.size(), 10u);
    EXPECT_FLOAT_EQ(list.particles[0].color.r, 1);
    EXPECT_LT(list.particles[0].color.a, 1);
    EXPECT_GT(list.particles[0].color.a, 0.9f);
    // Runs past the lifetime of 1, after which the particles must be gone from the list and not
    // merely transparent.
    e.RunFor(1.1);
    EXPECT_TRUE(Frame().particles.empty());
}

// The interval runs from start to start, not from the end of a burst. At 0.4 the first burst has
// ended at 0.3 and the next is not due until 0.5. At 0.6 the second is 0.1 old. Counted from the
// end, it would not begin until 0.8.
TEST_F(DrawListTest, RepeatingBurstsStartAgain) {
    auto* burst = e.CreateObject("Burst")->AddComponent<ParticleBurst>();
    burst->lifetime = 0.3f;
    burst->repeatInterval = 0.5f;
    burst->Play();
    e.RunFor(0.4);
    EXPECT_FALSE(burst->isPlaying());
    e.RunFor(0.2);
    EXPECT_TRUE(burst->isPlaying());
}

TEST_F(DrawListTest, ScreenCapturesAreNumberedFilesTakenAfterTheFrameIsDrawn) {
    auto* capture = e.CreateObject("AppRoot")->AddComponent<ScreenCapture>();
    capture->folder = "shots";
    EXPECT_EQ(capture->PathFor(3), e.storage().root() / "shots" / "capture-3.png");
    // Must exist before the captures are asked for, so that the message about them lands in its
    // sink.
    ScopedLogCapture log;
    // True means that the request was accepted, not that a picture exists: it waits until the step
    // below has drawn a frame.
    EXPECT_TRUE(capture->Capture(0));
    EXPECT_TRUE(capture->Capture(1));
    EXPECT_TRUE(platform.renderer()->captureRequests().empty()) << "nothing is taken before the frame is drawn";
    e.Step();
    ASSERT_EQ(platform.renderer()->captureRequests().size(), 2u);
    EXPECT_EQ(platform.renderer()->captureRequests()[1].filename(), "capture-1.png");
    EXPECT_TRUE(log.sink().ContainsPart("a headless run draws no pixels"));
}

// Gathering is put off until someone reads the list, so long headless runs do not pay for it.
// Three steps count as frames but add no draw calls, and a later read describes the scene as it
// then stands.
TEST_F(DrawListTest, TheNullRendererGathersAListOnlyWhenOneIsRead) {
    ShapeRenderer* box = Shape("a", ShapeRenderer::Shape::Box, Color::White());
    e.Step(3);
    EXPECT_EQ(platform.renderer()->framesRendered(), 3u);
    EXPECT_EQ(platform.renderer()->totalDrawCalls(), 0u) << "nothing is gathered unless asked to count";
    EXPECT_EQ(platform.renderer()->lastDrawList().shapes.size(), 1u);
    EXPECT_EQ(platform.renderer()->stats().shapes, 1);
    box->SetEnabled(false);
    e.Step();
    EXPECT_TRUE(platform.renderer()->lastDrawList().shapes.empty()) << "read after the next frame: gathered again";
    EXPECT_EQ(platform.renderer()->stats().drawCalls, 0);
    // From here each step gathers and adds to the total. Two steps of two draws make 4, which also
    // shows that the lists read on demand above were not added.
    platform.renderer()->SetCountingEveryFrame(true);
    box->SetEnabled(true);
    e.Step(2);
    EXPECT_EQ(platform.renderer()->totalDrawCalls(), 4u) << "a box and its glow, twice";
}

TEST_F(DrawListTest, ScenesNameTheComponents) {
    // Scene files use these names; a scene authored with them builds.
    for (const char* name : {"Camera", "Light", "ShapeRenderer", "TextMesh", "ParticleBurst", "ScreenCapture"})
        EXPECT_NE(e.registry().Find(name), nullptr) << name;
    // Fields are found by name as well, so renaming this one in the code would break scenes that
    // set it.
    const ComponentType* burst = e.registry().Find("ParticleBurst");
    EXPECT_NE(burst->FindField("repeatInterval"), nullptr);
}

// Builds its own engine because the fixture points at the test data and adds a camera, while this
// scene has to come complete from the real content folder.
TEST(EngineDemoScene, BuildsWithEngineComponentsOnly) {
    EngineOptions o;
    o.contentDir = WOMPY_CONTENT_DIR;
    o.dataDir = ::testing::TempDir() + "/engine_demo_scene";
    Engine e(o);
    // Comes before loading, since the scene's component names are looked up in this registry.
    RegisterRenderComponents(e.registry());
    HeadlessPlatform platform(e);
    auto errors = e.LoadSceneNow("EngineDemo");
    // Reports each loading error as its own failure, and the checks below still run.
    for (const auto& err : errors) ADD_FAILURE() << err.ToString();
    // Gives the scene half a second to get going, so that there are live particles to find in the
    // list.
    e.RunFor(0.5);
    const DrawList& list = platform.renderer()->lastDrawList();
    EXPECT_GE(list.shapes.size(), 512u) << "a face screen and a ground of 16 x 16 pixels each";
    EXPECT_EQ(list.texts.size(), 1u);
    // One sprite among the quads is enough: it shows that the text mixes pictures with its
    // letters.
    bool sprite = false;
    for (const auto& q : list.texts.at(0).layout->quads) sprite = sprite || q.sprite;
    EXPECT_TRUE(sprite);
    EXPECT_FALSE(list.particles.empty());
    EXPECT_GE(list.lights.size(), 2u);
}

}  // namespace
}  // namespace engine
