// The ground check scene (WorldTest) in a window: the mouse presses three
// tiles and a button through SDL's own event queue, and the captured frames
// show them lit. The frames are kept as world_before.png / world_after.png in
// $WOMPY_SCREENSHOT_DIR (or the test temp folder) for a person to look at.
//
//   xvfb-run -a -s "-screen 0 720x1280x24" build/.../game_world_window_tests

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "engine/render/components.h"
#include "game/screen/screen_registration.h"
#include "game/world/ground_test_board.h"
#include "game/world/world_registration.h"

namespace {

std::filesystem::path ShotDir() {
    if (const char* dir = std::getenv("WOMPY_SCREENSHOT_DIR")) return dir;
    return ::testing::TempDir();
}

engine::Image Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto image = engine::DecodeImage(bytes, error);
    EXPECT_TRUE(image) << path << ": " << error;
    return image ? *image : engine::Image{};
}

/// Brightness (0..255) of the captured game view at a game-view pixel (origin bottom-left).
int Brightness(const engine::Image& image, engine::Vector2 at) {
    const int x = static_cast<int>(at.x), y = image.height - 1 - static_cast<int>(at.y);
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return -1;
    const uint8_t* p = image.At(x, y);
    return (p[0] + p[1] + p[2]) / 3;
}

class WorldWindow : public ::testing::Test {
protected:
    WorldWindow() : world(Options()) {
        engine::RegisterRenderComponents(world.registry());
        engine::RegisterAudioComponents(world.registry());
        engine::RegisterPhysicsComponents(world.registry());
        game::RegisterScreenComponents(world.registry());
        game::RegisterWorldComponents(world.registry());
        world.AddSystem(std::make_unique<engine::PhysicsWorld>(world));
    }
    static engine::EngineOptions Options() {
        engine::EngineOptions o;
        o.fixedFrameStep = true;  // the same frames on every machine
        o.contentDir = WOMPY_CONTENT_DIR;
        o.dataDir = ::testing::TempDir() + "/world_window";
        return o;
    }
    void Run(double seconds) {
        const double end = world.time().time + seconds;
        while (world.time().time < end) ASSERT_TRUE(platform->Tick());
    }
    /// The window point (SDL mouse coordinates) of a game-view pixel.
    SDL_Point WindowPoint(engine::Vector2 game) const {
        const engine::ViewMapping& m = platform->mapping();
        const float px = game.x + static_cast<float>(m.view.x);
        const float py = static_cast<float>(m.drawableHeight) - game.y - static_cast<float>(m.view.y);
        return {static_cast<int>(px * static_cast<float>(m.windowWidth) / static_cast<float>(m.drawableWidth)),
                static_cast<int>(py * static_cast<float>(m.windowHeight) / static_cast<float>(m.drawableHeight))};
    }
    void PushMouse(Uint32 type, SDL_Point at) {
        SDL_Event e{};
        if (type == SDL_MOUSEMOTION) {
            e.motion.type = type;
            e.motion.x = at.x;
            e.motion.y = at.y;
        } else {
            e.button.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = at.x;
            e.button.y = at.y;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    /// A mouse click on the middle of a tile, held for a tenth of a second.
    void Click(const game::Touchable& tile) {
        const engine::Vector2 at = Centre(tile);
        const SDL_Point p = WindowPoint(at);
        PushMouse(SDL_MOUSEMOTION, p);
        PushMouse(SDL_MOUSEBUTTONDOWN, p);
        Run(0.1);
        PushMouse(SDL_MOUSEBUTTONUP, p);
        Run(0.3);
    }
    /// Where the middle of a tile's pixels is in the game view.
    engine::Vector2 Centre(const game::Touchable& tile) const {
        engine::Vector3 sum{};
        for (const auto& p : tile.pixels) sum += p->transform().position();
        const engine::Vector3 s =
            engine::Camera::Main(world)->WorldToScreenPoint(sum / static_cast<float>(tile.pixels.size()));
        return {s.x, s.y};
    }

    /// Where the tile's first (corner) pixel is in the game view.
    engine::Vector2 Corner(const game::Touchable& tile) const {
        const engine::Vector3 s = engine::Camera::Main(world)->WorldToScreenPoint(tile.pixels.front()->transform().position());
        return {s.x, s.y};
    }

    engine::Engine world;
    std::unique_ptr<engine::SdlPlatform> platform;
};

TEST_F(WorldWindow, MouseClicksLightTheTilesAndTheButtonTheyLandOn) {
    engine::PlatformOptions po;
    po.title = "wompy ground check";
    po.audio = false;
    po.vsync = false;
    std::string error;
    platform = engine::SdlPlatform::Create(world, po, error);
    if (!platform) GTEST_SKIP() << "no window: " << error;
    ASSERT_FALSE(platform->offscreen());
    const auto errors = world.LoadSceneNow("WorldTest");
    ASSERT_TRUE(errors.empty()) << errors[0].ToString();

    auto* board = world.FindObjectOfType<game::GroundTestBoard>();
    ASSERT_NE(board, nullptr);
    Run(1.0);  // built, and every tile has grown
    ASSERT_TRUE(board->isBuilt());
    const auto tiles = board->tiles();
    ASSERT_EQ(tiles.size(), 8u);  // six tiles, then buttons A and B

    const std::filesystem::path before = ShotDir() / "world_before.png", after = ShotDir() / "world_after.png";
    ASSERT_TRUE(platform->CaptureFrame(before));

    const std::set<size_t> pressed{0, 4, 5, 6};  // three tiles and button A
    for (size_t i : pressed) Click(*tiles[i]);
    Run(0.5);  // the blends have finished
    ASSERT_TRUE(platform->CaptureFrame(after));

    const engine::Image shotBefore = Load(before), shotAfter = Load(after);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const bool lit = pressed.count(i) > 0;
        EXPECT_EQ(tiles[i]->ArePixelsOn(), lit) << tiles[i]->id;
        // The lit colour is white for the tiles and warm yellow for the buttons,
        // far brighter than the dark ones on screen.
        const engine::Vector2 at = Corner(*tiles[i]);  // clear of a button's label
        const int was = Brightness(shotBefore, at), is = Brightness(shotAfter, at);
        if (lit)
            EXPECT_GT(is, was + 60) << tiles[i]->id << " at " << at.x << "," << at.y;
        else
            EXPECT_NEAR(is, was, 12) << tiles[i]->id << " at " << at.x << "," << at.y;
    }
}

}  // namespace
