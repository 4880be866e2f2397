// Cost of one whole game frame in the busiest ball scene: the app root, the
// backdrop and the level frame (face, typed text, the 16 x 16 ground), 64
// collidable tiles of 2 x 2 ground cells that light when touched, the ball
// pushed by a held finger that circles it, and 12 bot cubes walking after the
// ball. Every frame runs input, the fixed physics steps with their contacts,
// the per-frame updates and routines; drawing is left to the render bench.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/app/registration.h"
#include "game/world/actors/walkers.h"
#include "game/world/collidable.h"
#include "game/world/ground_manager.h"

namespace {

/// Lights a tile when anything touches it, as the ball levels do.
struct TileLighter {
    int hits = 0;
    void OnCollided(game::Collidable& tile, game::PixelScript&, engine::GameObject&) {
        ++hits;
        if (!tile.ArePixelsOn()) tile.TurnOnNow();
    }
};

class HeavyBallScene {
public:
    /// Above the middle of the ground.
    static constexpr engine::Vector3 MIDDLE{0, 0.65f, -3.5f};

    explicit HeavyBallScene(int bots) : game(Options()) {
        engine::Log::SetStderr(false);
        game::SetUpGame(game);
        game.SetInputSource(&input);
        game.input().SetScreenSize(720, 1280);
        for (const char* prefab : {"AppRoot", "Backdrop", "LevelFrame", "OutOfBounds"}) Make(prefab, {0, 0, 0});
        game.Step(2);  // the ground takes its pixels at its first frame
        ground = game.FindObjectOfType<game::GroundManager>();
        game::CollidableOptions options;
        options.offColor = engine::Color{0.3f, 0.3f, 0.3f, 1};
        options.onColor = engine::Color{1, 1, 1, 1};
        for (int x = 0; x < 16; x += 2)
            for (int y = 0; y < 16; y += 2) {
                game::Collidable* tile = ground->CreateCollidable("x" + std::to_string(x) + "y" + std::to_string(y), x,
                                                                  y, x + 1, y + 1, options);
                tile->OnCollided.Add(game::Collided::Bind<&TileLighter::OnCollided>(&lighter));
            }
        game.RunFor(0.6);  // the tiles grow
        ball = Make("Ball", MIDDLE);
        for (int i = 0; i < bots; ++i) {
            const float a = 2 * engine::PI * static_cast<float>(i) / static_cast<float>(bots);
            engine::GameObject* bot = Make("BotCube", {6 * std::cos(a), 0.5f, -3.5f + 6 * std::sin(a)});
            bot->GetComponent<game::BotCube>()->target = ball;
        }
        game.RunFor(1);
        input.TouchDown(0, {360, 300});
        game.Step(1);
    }

    /// One frame, the finger beside the ball a little further round, so the ball runs small circles.
    void Frame() {
        angle += 0.05f;
        // The bots shove the ball about; before it is pushed off the board it is put back in the
        // middle, as a level would bring a lost ball back, so every frame measured has it in play.
        const engine::Vector3 p = ball->transform().position();
        if (std::fabs(p.x) > 5 || std::fabs(p.z - MIDDLE.z) > 5 || p.y < 0.3f) {
            ball->transform().SetPosition(MIDDLE);
            ball->GetComponent<engine::Rigidbody>()->SetVelocity(engine::Vector3::Zero());
        }
        const engine::Vector3 s = engine::Camera::Main(game)->WorldToScreenPoint(ball->transform().position());
        input.TouchMove(0, {s.x + 150 * std::cos(angle), s.y + 150 * std::sin(angle)});
        game.Step(1);
    }

    engine::Engine game;
    engine::ScriptedInput input;
    game::GroundManager* ground = nullptr;
    engine::GameObject* ball = nullptr;
    TileLighter lighter;

private:
    static engine::EngineOptions Options() {
        engine::EngineOptions o;
        o.contentDir = WOMPY_CONTENT_DIR;
        o.dataDir = std::filesystem::temp_directory_path() / "wompy-bench-action";
        o.frameStepSeconds = 1.0 / 60.0;
        return o;
    }
    engine::GameObject* Make(const char* prefab, engine::Vector3 at) {
        std::vector<engine::ContentError> errors;
        engine::Prefab p{prefab, game.scenes().LoadPrefab(prefab, errors)};
        return game.Instantiate(p, at);
    }
    float angle = 0;
};

void BM_BallSceneFrame(benchmark::State& state) {
    HeavyBallScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) scene.Frame();
    state.counters["tileHits"] = scene.lighter.hits;
    state.counters["bots"] = static_cast<double>(scene.game.FindObjectsOfType<game::BotCube>().size());
    state.counters["ballOnBoard"] = scene.ball->transform().position().y > 0 ? 1 : 0;
}
BENCHMARK(BM_BallSceneFrame)->Arg(0)->Arg(12)->Unit(benchmark::kMicrosecond);

}  // namespace
