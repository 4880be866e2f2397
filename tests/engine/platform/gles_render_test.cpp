/*
 * Checks the GL ES renderer by its pixels: a scene is built in a real engine, a tick draws it into
 * an offscreen target, and the picture is read back and looked up at projected world points. The
 * fixture owns the engine, the platform and a camera; its tests add objects, call Render and
 * compare colours or the draw counts of that same frame. Later fixture tests use its GL context to
 * put a cache of linked programs through kept, damaged and foreign files. The plain tests at the
 * end check the choice of sample count and build their own platform where they need other options
 * or no frame.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/platform/headless/null_render_backend.h"
#include "engine/platform/sdl_gles/gles_render_backend.h"
#include "engine/platform/sdl_gles/program_cache.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "engine/render/components.h"
#include "engine/render/render_backend.h"

namespace engine {
namespace {

// Renders known frames offscreen (EGL, no display) and reads their pixels back.
class GlesRenderTest : public ::testing::Test {
protected:
    static constexpr int W = 96, H = 128;

    void SetUp() override {
        EngineOptions o;
        o.contentDir = WOMPY_TEST_DATA_DIR "/render";
        o.dataDir = ::testing::TempDir() + "/gles_render_test";
        e = std::make_unique<Engine>(o);
        RegisterRenderComponents(e->registry());
        PlatformOptions po;
        po.offscreen = true;
        po.width = W;
        po.height = H;
        std::string error;
        platform = SdlPlatform::Create(*e, po, error);
        // Skipping inside SetUp keeps the test body from running, so the tests use platform and
        // cam without checking them. TearDown still runs then and has to cope with an empty
        // platform.
        if (!platform) GTEST_SKIP() << "no GL ES 3 context on this machine: " << error;
        GameObject* camObject = e->CreateObject("Main Camera");
        camObject->SetTag("MainCamera");
        cam = camObject->AddComponent<Camera>();
        // At 10 units from the plane z = 0, a 60 degree view is 2 * 10 * tan(30) = 11.5 units high
        // and, at 96:128, about 8.7 wide. The positions and sample points in the tests are chosen
        // to fit this, so moving the camera or changing W and H can push them out of the picture.
        camObject->transform().SetPosition({0, 0, -10});
        cam->fieldOfView = 60;
        cam->backgroundColor = {0, 0, 1, 1};
    }
    void TearDown() override {
        // The platform was created on a reference to the engine, so it has to go first.
        platform.reset();
        e.reset();
    }

    // Adds an object without a parent, so its local scale is also its world scale. The engine owns
    // the object; the pointer returned is for changing the renderer between frames and must not be
    // used after TearDown.
    ShapeRenderer* Shape(ShapeRenderer::Shape shape, Vector3 position, Vector3 scale, Color color, bool lit) {
        GameObject* o = e->CreateObject("Shape");
        o->transform().SetPosition(position);
        o->transform().SetLocalScale(scale);
        auto* r = o->AddComponent<ShapeRenderer>();
        r->shape = shape;
        r->color = color;
        r->lit = lit;
        return r;
    }
    // Runs one whole tick of the game and then reads what it drew, so changes made beforehand are
    // in the picture and stats() afterwards speaks of this frame. Game time moves on with it,
    // which matters to anything animated.
    Image Render() {
        platform->Tick();
        return platform->renderer().ReadFrame();
    }
    /// The pixel where a world point is drawn (rows of the image run from the top).
    std::array<int, 3> PixelAt(const Image& image, Vector3 world) const {
        // Uses the camera as it stands now, not as it stood when the image was drawn, so look up
        // the points before moving the camera. Depth plays no part: the result is whatever was
        // drawn nearest along that line of sight.
        Vector3 s = cam->WorldToScreenPoint(world);
        int x = std::clamp(static_cast<int>(s.x), 0, image.width - 1);
        // Screen y counts from the bottom and image rows from the top: with 128 rows, y = 64 is
        // row 127 - 64 = 63. The clamp makes a point on or past the edge read a border pixel
        // instead of memory outside the image.
        int y = std::clamp(image.height - 1 - static_cast<int>(s.y), 0, image.height - 1);
        const uint8_t* p = image.At(x, y);
        return {p[0], p[1], p[2]};
    }

    std::unique_ptr<Engine> e;
    std::unique_ptr<SdlPlatform> platform;
    Camera* cam = nullptr;
};

TEST_F(GlesRenderTest, ClearsToTheCameraBackgroundAndDrawsFlatColours) {
    Shape(ShapeRenderer::Shape::Quad, {-2, 0, 0}, {3, 3, 1}, {1, 0, 0, 1}, false);
    Image image = Render();
    ASSERT_EQ(image.width, W);
    ASSERT_EQ(image.height, H);
    // The quad covers x from -3.5 to -0.5 and y from -1.5 to 1.5. Unlit and opaque, it can be
    // compared exactly; the next point lies beside it and must show the background.
    EXPECT_EQ(PixelAt(image, {-2, 0, 0}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(PixelAt(image, {2.5f, 3, 0}), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(platform->renderer().stats().drawCalls, 1);
}

TEST_F(GlesRenderTest, ManyCubesAreOneInstancedDraw) {
    for (int i = 0; i < 200; ++i)
        Shape(ShapeRenderer::Shape::Box, {static_cast<float>(i % 20) * 0.3f - 3, static_cast<float>(i / 20) * 0.3f - 1.5f, 0},
              {0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f, 1}, true);
    Render();
    // The shape count proves that the cubes reached the renderer, so that the single draw is not
    // due to most of them being left out.
    EXPECT_EQ(platform->renderer().stats().shapes, 200);
    EXPECT_EQ(platform->renderer().stats().drawCalls, 1);
}

TEST_F(GlesRenderTest, ShapesBeyondOneBatchAndTransparentRunsAreDrawnInFewCalls) {
    // 300 red cubes in a 20 x 15 grid: more than one batch holds. The last ones must be drawn too.
    for (int i = 0; i < 300; ++i)
        Shape(ShapeRenderer::Shape::Box, {static_cast<float>(i % 20) * 0.3f - 3, static_cast<float>(i / 20) * 0.3f - 3.5f, 0},
              {0.25f, 0.25f, 0.25f}, {1, 0, 0, 1}, false);
    // Three clear white cubes side by side in front of them: one run of one kind, one call.
    for (int i = 0; i < 3; ++i)
        Shape(ShapeRenderer::Shape::Box, {static_cast<float>(i - 1) * 0.9f, 0.1f, -1}, {0.8f, 0.8f, 0.8f}, {1, 1, 1, 0.5f}, false);
    Image image = Render();
    // The first and last cubes stand at opposite corners of the grid, (-3, -3.5) and (2.7, 0.7),
    // so a batch that was dropped or overwrote another shows up at one of them.
    EXPECT_EQ(PixelAt(image, {-3, -3.5f, 0}), (std::array<int, 3>{255, 0, 0})) << "the first cube";
    EXPECT_EQ(PixelAt(image, {19 * 0.3f - 3, 14 * 0.3f - 3.5f, 0}), (std::array<int, 3>{255, 0, 0})) << "the last cube";
    // The middle clear cube has its front at -1 - 0.4 = -1.4, and the line of sight through this
    // point goes on to the red cube at (0, 0.1). Half white over red gives green 0.5 * 255 = 128.
    // If the clear cube's far side were blended in as well, green would be about 191.
    auto glass = PixelAt(image, {0, 0.1f, -1.4f});
    EXPECT_NEAR(glass[0], 255, 1) << "white over red";
    EXPECT_NEAR(glass[1], 128, 3);
    // Together with the 200 cubes that take one draw, this ties the test to the batch size: it has
    // to hold at least 200 shapes and fewer than 300. Changing that size beyond those bounds
    // changes the expected counts.
    EXPECT_EQ(platform->renderer().stats().drawCalls, 3) << "two batches of opaque cubes, one of the clear ones";
    EXPECT_EQ(platform->renderer().stats().drawCalls, CountDraws(platform->renderer().lastDrawList()).drawCalls);
}

TEST_F(GlesRenderTest, TheNullRendererCountsTheDrawsThatGlEsMakes) {
    Shape(ShapeRenderer::Shape::Box, {-1, 0, 0}, {1, 1, 1}, Color::White(), true);
    Shape(ShapeRenderer::Shape::Box, {1, 0, 0}, {1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, true);
    Shape(ShapeRenderer::Shape::Sphere, {0, 2, 0}, {1, 1, 1}, {1, 0, 0, 0.5f}, true);
    Shape(ShapeRenderer::Shape::Quad, {0, -2, 0}, {1, 1, 1}, {0, 1, 0, 0.5f}, false);
    e->CreateObject("Text")->AddComponent<TextMesh>()->text = "AB";
    auto* burst = e->CreateObject("Burst")->AddComponent<ParticleBurst>();
    // A long life keeps the particles from running out before the tick below draws them.
    burst->lifetime = 100;
    burst->Play();
    Render();
    EXPECT_EQ(platform->renderer().stats().drawCalls, CountDraws(platform->renderer().lastDrawList()).drawCalls);
    // The comparison above would also pass if both counts were wrong in the same way, so the
    // number itself is pinned. A change in how shapes, text or particles are grouped has to be
    // reflected here.
    EXPECT_EQ(platform->renderer().stats().drawCalls, 7);
}

TEST_F(GlesRenderTest, LightBrightensTheFacesItShinesOn) {
    Shape(ShapeRenderer::Shape::Box, {-1.5f, 0, 0}, {2, 2, 2}, {0.5f, 0.5f, 0.5f, 1}, true);
    // Drawn before any light exists, so this frame holds the ambient part alone and is what the
    // lit one is measured against.
    Image dark = Render();
    auto* sun = e->CreateObject("Sun")->AddComponent<Light>();  // shines along +z: onto the face the camera sees
    sun->intensity = 1;
    Image lit = Render();
    auto before = PixelAt(dark, {-1.5f, 0, -1}), after = PixelAt(lit, {-1.5f, 0, -1});
    EXPECT_GT(before[0], 5) << "ambient light keeps unlit faces off black";
    EXPECT_GT(after[0], before[0] + 60);
    // A point light behind the camera lights the face less the farther it is.
    sun->type = Light::Type::Point;
    // The face is at z = -1, so the light is 3 units from it here and 5 units in the second frame.
    // Both are within the range of 6, which makes this a test of the falloff and not of the
    // cut-off.
    sun->transform().SetPosition({-1.5f, 0, -4});
    sun->range = 6;
    auto nearPoint = PixelAt(Render(), {-1.5f, 0, -1});
    sun->transform().SetPosition({-1.5f, 0, -6});
    auto farPoint = PixelAt(Render(), {-1.5f, 0, -1});
    EXPECT_GT(nearPoint[0], farPoint[0]);
}

TEST_F(GlesRenderTest, ABoxShowsTheFacesTheCameraSeesLitFromTheirOwnSide) {
    // Boxes are drawn from the faces that look at the camera, whose normals the shader works out
    // itself: a face left out shows the blue background, a normal turned the wrong way is lit from behind.
    struct Case {
        const char* name;
        Vector3 camera, up;
        bool orthographic;
        Vector3 euler, scale;      // the box's, at the origin
        std::vector<Vector3> seen;  // points on faces the camera sees
    };
    // Seen from straight above or below, the y axis runs along the line of sight and cannot serve
    // as the up direction, so those two cases use z.
    const Vector3 yUp{0, 1, 0}, zUp{0, 0, 1};
    // The points follow from the scale: a box of {3, 1, 2} has its faces at x = 1.5, y = 0.5 and z
    // = -1. The card has a scale of 0 along z, so its front and back fall together at z = 0 and
    // its normal cannot come from its thickness.
    const std::vector<Case> cases = {
        {"front", {0, 0, -8}, yUp, false, {}, {2, 2, 2}, {{0, 0, -1}}},
        {"behind", {0, 0, 8}, yUp, false, {}, {2, 2, 2}, {{0, 0, 1}}},
        {"above", {0, 8, 0}, zUp, false, {}, {2, 2, 2}, {{0, 1, 0}}},
        {"below", {0, -8, 0}, zUp, false, {}, {2, 2, 2}, {{0, -1, 0}}},
        {"left", {-8, 0, 0}, yUp, false, {}, {2, 2, 2}, {{-1, 0, 0}}},
        {"three faces at once", {5, 5, -5}, yUp, false, {}, {2, 2, 2}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
        {"orthographic, from a corner", {-5, 5, -5}, yUp, true, {}, {2, 2, 2}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
        {"turned box", {0, 0, -8}, yUp, false, {0, 40, 0}, {2, 2, 2}, {{-0.5f, 0, -0.6f}, {0.5f, 0, -0.6f}}},
        {"stretched box", {4, 4, -8}, yUp, false, {}, {3, 1, 2}, {{1.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, -1}}},
        {"flat as a card", {0, 0, -8}, yUp, false, {}, {2, 2, 0}, {{0, 0, 0}}},
    };
    // One box and one light serve all the cases, so the loop has to set every property that
    // differs between them; a value left unset would carry over from the case before.
    ShapeRenderer* box = Shape(ShapeRenderer::Shape::Box, {0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, true);
    auto* sun = e->CreateObject("Sun")->AddComponent<Light>();
    cam->orthographicSize = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->transform().SetPosition(c.camera);
        cam->transform().LookAt({0, 0, 0}, c.up);
        cam->orthographic = c.orthographic;
        box->transform().SetEulerAngles(c.euler);
        box->transform().SetLocalScale(c.scale);
        sun->transform().SetRotation(cam->transform().rotation());  // shining where the camera looks
        const Image front = Render();
        // The light stands at the origin, so looking at a point beyond the camera turns it towards
        // the camera: for {0, 0, -8} the target is {0, 0, -16}. The faces the camera sees are then
        // turned away from the light and keep the ambient part.
        sun->transform().LookAt(c.camera * 2.0f, c.up);  // shining back at the camera
        const Image back = Render();
        for (Vector3 p : c.seen) {
            // Both frames were drawn from the same camera pose, which is still set here, so one
            // projected point fits both pictures.
            const auto lit = PixelAt(front, p), unlit = PixelAt(back, p);
            // The background has no red at all, so even the dim ambient red of the grey box tells
            // a drawn face from a missing one.
            EXPECT_GT(unlit[0], 5) << "drawn, not the background, at " << p.x << " " << p.y << " " << p.z;
            EXPECT_GT(lit[0], unlit[0] + 40) << "lit from the camera's side at " << p.x << " " << p.y << " " << p.z;
        }
    }
}

TEST_F(GlesRenderTest, ABoxReachingIntoTheViewFromOutsideIsDrawn) {
    // The view is about 8.2 wide and 11 high at the boxes' fronts: each centre lies outside it, each box reaches in.
    Shape(ShapeRenderer::Shape::Box, {6.5f, 0, 0}, {6, 1, 1}, {1, 0, 0, 1}, false);
    ShapeRenderer* tall = Shape(ShapeRenderer::Shape::Box, {0, 9, 0}, {1, 1, 1}, {0, 1, 0, 1}, false);
    tall->transform().SetParent(&e->CreateObject("Stretch")->transform());
    tall->transform().parent()->SetLocalScale({1, 1.5f, 1});  // the box is 9 high, 6 of it its own, the rest its parent's
    // Set once the parent is in place and stretched, so that these values are measured in its
    // space: the centre comes to 6 * 1.5 = 9 and the height to 6 * 1.5 = 9, which puts the box
    // between y = 4.5 and 13.5.
    tall->transform().SetLocalPosition({0, 6, 0});
    tall->transform().SetLocalScale({1, 6, 1});
    const Image image = Render();
    // The red box starts at x = 6.5 - 3 = 3.5 and the view ends near 4.1, so 3.8 lies in the strip
    // that shows. For the green box, y = 5 lies between its lower end at 4.5 and the top of the
    // view near 5.5. Culling by the centre alone, or by the local scale without the parent's,
    // would lose them.
    EXPECT_EQ(PixelAt(image, {3.8f, 0, -0.5f}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(PixelAt(image, {0, 5, -0.5f}), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(GlesRenderTest, TransparentColoursBlendAndSwitchedOffRenderersVanish) {
    Shape(ShapeRenderer::Shape::Quad, {0, 0, 0}, {3, 3, 1}, {1, 1, 1, 0.5f}, false);
    ShapeRenderer* hidden = Shape(ShapeRenderer::Shape::Quad, {0, 3, 0}, {2, 2, 1}, {1, 0, 0, 1}, false);
    hidden->SetEnabled(false);
    Image image = Render();
    auto blended = PixelAt(image, {0, 0, 0});
    // Half white over the blue background is (128, 128, 255): red rises to the middle while blue
    // stays full.
    EXPECT_NEAR(blended[0], 128, 3);
    EXPECT_NEAR(blended[2], 255, 1);
    EXPECT_EQ(PixelAt(image, {0, 3, 0}), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(GlesRenderTest, TextDrawsItsGlyphsInTheirColours) {
    GameObject* o = e->CreateObject("Text");
    auto* text = o->AddComponent<TextMesh>();
    text->text = "A<color=#00FF00>A</color>";  // the test font's A is a solid block
    text->fontSize = 2.4f;                     // 0.4 world units per font pixel
    text->color = {1, 0, 0, 1};
    text->alignment = TextAlignment::Center;
    Image image = Render();
    // Two 3 x 5 blocks, 4 font pixels apart, centred on the origin: -1.6..-0.4 and 0..1.2 wide.
    EXPECT_EQ(PixelAt(image, {-1.0f, 0, 0}), (std::array<int, 3>{255, 0, 0}));
    // Each letter advances 4 font pixels, 1.6 units, so the text is 3.2 wide and starts at -1.6.
    // The empty pixel after the last letter counts towards the centring, which is why the blocks
    // do not lie evenly about the origin.
    EXPECT_EQ(PixelAt(image, {0.6f, 0, 0}), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(PixelAt(image, {-0.2f, 0, 0}), (std::array<int, 3>{0, 0, 255})) << "the gap between letters";
    // Fading the text must reach letters that are already set up: half red over blue brings red
    // down to 128.
    text->SetAlpha(0.5f);
    auto faded = PixelAt(Render(), {-1.0f, 0, 0});
    EXPECT_NEAR(faded[0], 128, 3);
}

TEST_F(GlesRenderTest, ParticlesAreDrawnInTheirStartColour) {
    auto* burst = e->CreateObject("Burst")->AddComponent<ParticleBurst>();
    burst->startColor = {0, 1, 0, 1};
    burst->speed = 0;  // stay where they start, so the frame is known
    burst->size = 2;
    burst->count = 3;
    burst->lifetime = 100;
    burst->Play();
    auto p = PixelAt(Render(), {0, 0, 0});
    EXPECT_LT(p[0], 5);
    EXPECT_GT(p[1], 240);
}

TEST_F(GlesRenderTest, CapturesThePictureAsPng) {
    Shape(ShapeRenderer::Shape::Quad, {-2, 0, 0}, {3, 3, 1}, {1, 0, 0, 1}, false);
    auto* capture = e->CreateObject("Tool")->AddComponent<ScreenCapture>();
    capture->folder = ::testing::TempDir() + "/gles_captures";
    // A picture left by an earlier run would satisfy the checks below even if nothing were written
    // now.
    std::filesystem::remove_all(capture->folder);
    // This only asks for the picture: the file is looked for after the tick in Render, and the
    // number passed here is the one in its name.
    capture->Capture(4);
    Image drawn = Render();
    auto bytes = Resources(capture->folder).LoadBytes("capture-4.png");
    ASSERT_TRUE(bytes) << "the capture of frame 1 is written once the frame is drawn";
    std::string error;
    auto png = DecodeImage(*bytes, error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width, W);
    // PNG loses nothing, so the decoded file has to match the frame read back byte for byte,
    // including alpha and the order of the rows.
    EXPECT_EQ(png->rgba, drawn.rgba);
    EXPECT_EQ(PixelAt(*png, {-2, 0, 0}), (std::array<int, 3>{255, 0, 0}));

    EXPECT_TRUE(platform->CaptureFrame(capture->folder + "/again.png"));
    EXPECT_TRUE(std::filesystem::exists(capture->folder + "/again.png"));
}

TEST_F(GlesRenderTest, FollowsTheScreenSize) {
    // Draws once at the old size, so that the next frame has to replace a target that already
    // exists.
    Render();
    e->input().SetScreenSize(40, 50);
    Image small = Render();
    EXPECT_EQ(small.width, 40);
    EXPECT_EQ(small.height, 50);
}

// ---- programs kept between runs ----

const char* KEPT_VS = "#version 300 es\nin vec3 aPos;\nuniform mat4 uViewProj;\n"
                      "void main() { gl_Position = uViewProj * vec4(aPos, 1.0); }\n";
// A fragment shader in this version has no default precision for floats, so the precision line is
// required. The output depends on uColor, which keeps the linker from dropping the uniform that
// the test looks up later.
const char* KEPT_FS = "#version 300 es\nprecision mediump float;\nuniform vec4 uColor;\nout vec4 fragColor;\n"
                      "void main() { fragColor = uColor; }\n";

// Gives an empty string if the file cannot be opened, which callers notice by its size.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are on file before a
    // cache opens it. Truncating matters for the shorter contents, which would otherwise leave the
    // old tail behind.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}
/// A kept file made over as if another driver had written it: its driver's name changed, its check sum true.
std::string FromAnotherDriver(std::string bytes) {
    // Choosing between two letters makes sure that the byte really changes, even if the name
    // already starts with X.
    bytes[12] = bytes[12] == 'X' ? 'Y' : 'X';  // the first letter of the driver's name, after the mark and its length
    uint64_t h = 1469598103934665603ull;
    // The sum runs over all but the last 8 bytes, which hold the sum itself. It has to be worked
    // out just as the cache does it, or the file would be refused as damaged and the driver check
    // would go untested. The cast keeps bytes above 127 from being sign-extended into the upper
    // bits.
    for (size_t i = 0; i + 8 < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    std::memcpy(bytes.data() + bytes.size() - 8, &h, 8);
    return bytes;
}

TEST_F(GlesRenderTest, AKeptProgramComesBackAndAnyOtherFileIsCompiledAgain) {
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats == 0) GTEST_SKIP() << "the driver keeps no program binaries";
    const auto dir = std::filesystem::path(::testing::TempDir()) / "gl_programs";
    std::filesystem::remove_all(dir);
    std::string error;
    // Forced to keep programs, so that the test also covers software renderers, where a cache with
    // the default setting writes nothing.
    ProgramCache first(dir, ProgramCache::Use::Always);
    const GLuint made = first.Link(KEPT_VS, KEPT_FS, error);
    ASSERT_NE(made, 0u) << error;
    EXPECT_EQ(first.compiled(), 1);
    const auto file = first.FileFor(KEPT_VS, KEPT_FS);
    const std::string kept = ReadAll(file);
    ASSERT_GT(kept.size(), 20u);
    glDeleteProgram(made);

    struct Case {
        const char* name;
        std::string bytes;
        bool comesBack;
    };
    std::string flipped = kept;
    // An exclusive or with a value other than 0 changes the byte whatever it was, and the length
    // stays the same, so size alone cannot give the damage away.
    flipped[kept.size() / 2] = static_cast<char>(flipped[kept.size() / 2] ^ 0x5A);
    for (const Case& c : {Case{"as it was kept", kept, true}, Case{"from another driver", FromAnotherDriver(kept), false},
                          Case{"damaged", flipped, false}, Case{"cut short", kept.substr(0, kept.size() / 2), false},
                          Case{"empty", "", false}, Case{"another file", "not a program at all", false}}) {
        SCOPED_TRACE(c.name);
        WriteAll(file, c.bytes);
        // A new cache object stands for a new start: its counters begin at 0 and the program can
        // come only from the file.
        ProgramCache again(dir, ProgramCache::Use::Always);
        const GLuint p = again.Link(KEPT_VS, KEPT_FS, error);
        ASSERT_NE(p, 0u) << error;
        EXPECT_EQ(again.loaded(), c.comesBack ? 1 : 0);
        EXPECT_EQ(again.compiled(), c.comesBack ? 0 : 1);
        // Whichever way it came, it is the program: its uniforms are there and it can be used.
        EXPECT_GE(glGetUniformLocation(p, "uColor"), 0);
        glUseProgram(p);
        // An error flag stays set until it is asked for, so this also catches one left behind by
        // Link, such as a binary that the driver refused.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // A program that is still in use is merely marked for deletion, so it is unbound first.
        glUseProgram(0);
        glDeleteProgram(p);
        // What was compiled again was kept again, for the next start.
        ProgramCache next(dir, ProgramCache::Use::Always);
        const GLuint q = next.Link(KEPT_VS, KEPT_FS, error);
        // Holds for the refused files too: the cache before this one compiled the program and
        // replaced the bad file with a good one.
        EXPECT_EQ(next.loaded(), 1);
        glDeleteProgram(q);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}), 1)
        << "one file for the one program, and no half-written ones";
    std::filesystem::remove_all(dir);
}

TEST_F(GlesRenderTest, ASoftwareRendererCompilesItsProgramsAtEveryStart) {
    const GLubyte* name = glGetString(GL_RENDERER);
    if (!IsSoftwareRenderer(name ? reinterpret_cast<const char*>(name) : "")) GTEST_SKIP() << "a GPU keeps its programs";
    const auto dir = std::filesystem::path(::testing::TempDir()) / "gl_programs_soft";
    std::filesystem::remove_all(dir);
    // Had the first round kept the program, the second would load it and its compiled count would
    // be 0.
    for (int start = 0; start < 2; ++start) {
        std::string error;
        ProgramCache programs(dir);
        const GLuint p = programs.Link(KEPT_VS, KEPT_FS, error);
        ASSERT_NE(p, 0u) << error;
        EXPECT_EQ(programs.compiled(), 1);
        glDeleteProgram(p);
    }
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(Multisampling, ChosenByTheDriverUnlessForced) {
    // A request of -1 leaves the choice to the renderer's name and 1 means no multisampling. Any
    // other request overrides the name but is still held between 1 and maxSamples: 8 with at most
    // 4 gives 4, and 0 gives 1.
    struct Case {
        int requested;
        const char* renderer;
        int maxSamples;
        int expected;
    };
    const Case cases[] = {
        {-1, "llvmpipe (LLVM 15.0.6, 256 bits)", 4, 1},  // software: every sample costs CPU time
        {-1, "softpipe", 4, 1},
        {-1, "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", 4, 1},
        {-1, "Mali-G78", 4, 4},
        {-1, "Adreno (TM) 640", 2, 2},  // never more than the driver offers
        {-1, "Mali-G78", 0, 1},
        {2, "llvmpipe (LLVM 15.0.6, 256 bits)", 4, 2},  // forced
        {8, "Mali-G78", 4, 4},
        {0, "Mali-G78", 4, 1},
        {1, "Mali-G78", 4, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseMultisampling(c.requested, c.renderer, c.maxSamples), c.expected)
            << c.requested << " on " << c.renderer << " (at most " << c.maxSamples << ")";
}

TEST(Multisampling, AForcedMultisampledFrameIsResolvedIntoThePicture) {
#ifdef WOMPY_UNDER_EMULATION
    // The software driver's multisampled rasteriser is code it compiles at run time; under the
    // user-mode emulator that code faults inside the driver's own threads, before any of ours
    // runs. A phone draws multisampled frames on its GPU, where this test means something.
    GTEST_SKIP() << "the software driver's multisampling faults under the arm64 emulator";
#endif
    EngineOptions o;
    o.contentDir = WOMPY_TEST_DATA_DIR "/render";
    o.dataDir = ::testing::TempDir() + "/gles_msaa";
    Engine e(o);
    RegisterRenderComponents(e.registry());
    PlatformOptions po;
    po.offscreen = true;
    po.width = 64;
    po.height = 64;
    po.multisampling = 4;
    std::string error;
    // Declared after the engine it refers to, so it is destroyed before it, the same order as in
    // the fixture's TearDown.
    auto platform = SdlPlatform::Create(e, po, error);
    if (!platform) GTEST_SKIP() << error;
    // Not compared with 4, since the driver may offer fewer samples than were asked for.
    EXPECT_GT(platform->renderer().samples(), 1);
    GameObject* camObject = e.CreateObject("Main Camera");
    camObject->SetTag("MainCamera");
    camObject->transform().SetPosition({0, 0, -10});
    camObject->AddComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
    auto* box = e.CreateObject("Box")->AddComponent<ShapeRenderer>();
    box->transform().SetLocalScale({4, 4, 4});
    box->color = {1, 0, 0, 1};
    box->lit = false;
    platform->Tick();
    // GL ES cannot read pixels straight from a multisampled framebuffer, so a correct picture here
    // shows that the samples were resolved first. The box covers the middle and leaves the corner
    // to the blue background.
    Image image = platform->renderer().ReadFrame();
    ASSERT_EQ(image.width, 64);
    const uint8_t* middle = image.At(32, 32);
    const uint8_t* corner = image.At(1, 1);
    EXPECT_GT(middle[0], 240);
    EXPECT_LT(middle[2], 15);
    EXPECT_LT(corner[0], 15);
    EXPECT_GT(corner[2], 240);
}

TEST(GlesRenderNoFrame, CaptureBeforeTheFirstFrameSaysSo) {
    EngineOptions o;
    o.contentDir = WOMPY_TEST_DATA_DIR "/render";
    o.dataDir = ::testing::TempDir() + "/gles_no_frame";
    Engine e(o);
    PlatformOptions po;
    po.offscreen = true;
    std::string error;
    auto platform = SdlPlatform::Create(e, po, error);
    if (!platform) GTEST_SKIP() << error;
    // Starts after the platform is up, so the message found below comes from the capture and not
    // from the setup. No tick has run, which is the state under test.
    ScopedLogCapture log;
    EXPECT_FALSE(platform->CaptureFrame(::testing::TempDir() + "/never.png"));
    EXPECT_TRUE(log.sink().ContainsPart("nothing was drawn yet"));
}

}  // namespace
}  // namespace engine
