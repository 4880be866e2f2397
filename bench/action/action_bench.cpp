// Cost of one whole game frame in the busiest ball scene: the app root, the
// backdrop and the level frame (face, typed text, the 16 x 16 ground), 64
// collidable tiles of 2 x 2 ground cells that light when touched, the ball
// pushed by a held finger that circles it, and bot cubes walking after the
// ball (12 as in the levels; 48 and 192 to show what one more costs). Every
// frame runs input, the fixed physics steps with their contacts, the
// per-frame updates and routines; drawing is left to the render bench.
//
// Each run with bots also times the same scene without them, and prints what
// a bot adds to a frame (botUs, CPU microseconds). BM_CrowdSinking shows how
// deep the crowd's bots sink into one another, which fewer solver passes deepen.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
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
        // Each where its template puts it, as a level's scene does: the fall-off sensor lies well below
        // the ground, not round the board where every bot would be inside it all the time.
        for (const char* prefab : {"AppRoot", "Backdrop", "LevelFrame", "OutOfBounds"}) Make(prefab);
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
        // Rings around the ball, 6 units out first, a bot every 0.8 units of a ring at most.
        int placed = 0;
        for (float radius : {6.0f, 7.0f, 5.0f, 4.0f, 3.0f}) {
            const int room = static_cast<int>(2 * engine::PI * radius / 0.8f);
            const int here = std::min(room, bots - placed);
            for (int i = 0; i < here; ++i) {
                const float a = 2 * engine::PI * static_cast<float>(i) / static_cast<float>(here);
                engine::GameObject* bot =
                    Make("BotCube", engine::Vector3{radius * std::cos(a), 0.5f, MIDDLE.z + radius * std::sin(a)});
                bot->GetComponent<game::BotCube>()->target = ball;
            }
            placed += here;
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
    engine::GameObject* Make(const char* prefab, std::optional<engine::Vector3> at = std::nullopt) {
        std::vector<engine::ContentError> errors;
        engine::Prefab p{prefab, game.scenes().LoadPrefab(prefab, errors)};
        return game.Instantiate(p, at ? *at : p.data->position.value_or(engine::Vector3::Zero()));
    }
    float angle = 0;
};

double CpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

/// CPU microseconds a frame of `scene` takes over `frames` frames.
double FrameCpu(HeavyBallScene& scene, int64_t frames) {
    const double start = CpuMicroseconds();
    for (int64_t i = 0; i < frames; ++i) scene.Frame();
    return (CpuMicroseconds() - start) / static_cast<double>(frames);
}

void BM_BallSceneFrame(benchmark::State& state) {
    const int bots = static_cast<int>(state.range(0));
    HeavyBallScene scene(bots);
    const double start = CpuMicroseconds();
    for (auto _ : state) scene.Frame();
    const int64_t frames = std::max<int64_t>(1, state.iterations());
    const double perFrame = (CpuMicroseconds() - start) / static_cast<double>(frames);
    state.counters["tileHits"] = scene.lighter.hits;
    state.counters["bots"] = static_cast<double>(scene.game.FindObjectsOfType<game::BotCube>().size());
    state.counters["ballOnBoard"] = scene.ball->transform().position().y > 0 ? 1 : 0;
    if (bots > 0) {
        HeavyBallScene empty(0);
        state.counters["botUs"] = (perFrame - FrameCpu(empty, std::min<int64_t>(frames, 20000))) / bots;
    }
}
BENCHMARK(BM_BallSceneFrame)->Arg(0)->Arg(12)->Arg(48)->Arg(192)->Unit(benchmark::kMicrosecond);

/// How far two upright bots of half size `half` sink into one another (0 when apart): the least
/// overlap along the four ways their sides face.
float SinkDepth(const engine::Transform& a, const engine::Transform& b, float half) {
    const engine::Vector3 pa = a.position(), pb = b.position();
    if (std::fabs(pa.y - pb.y) > 2 * half) return 0;
    const engine::Vector3 d{pb.x - pa.x, 0, pb.z - pa.z};
    auto reach = [half](const engine::Transform& t, engine::Vector3 axis) {
        return half * (std::fabs(engine::Vector3::Dot(t.right(), axis)) + std::fabs(engine::Vector3::Dot(t.forward(), axis)));
    };
    float least = INFINITY;
    for (const engine::Transform* t : {&a, &b})
        for (engine::Vector3 axis : {t->right(), t->forward()}) {
            axis.y = 0;
            axis = axis.Normalized();
            least = std::min(least, reach(a, axis) + reach(b, axis) - std::fabs(engine::Vector3::Dot(d, axis)));
        }
    return std::max(0.0f, least);
}

/// Not a timing: how hard the crowd pushes, so that a faster frame is seen not to come from a
/// softer crowd. Over ten seconds of the scene, how deep (mm) bots that touch sink into one
/// another on average, and the deepest.
void BM_CrowdSinking(benchmark::State& state) {
    const int bots = static_cast<int>(state.range(0));
    HeavyBallScene scene(bots);
    double sum = 0, deepest = 0;
    int64_t touching = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 600; ++frame) {
            scene.Frame();
            const std::vector<game::BotCube*> crowd = scene.game.FindObjectsOfType<game::BotCube>();
            for (size_t i = 0; i < crowd.size(); ++i)
                for (size_t j = i + 1; j < crowd.size(); ++j) {
                    const float depth = SinkDepth(crowd[i]->transform(), crowd[j]->transform(), 0.35f);
                    if (depth <= 0) continue;
                    sum += depth;
                    deepest = std::max<double>(deepest, depth);
                    ++touching;
                }
        }
    }
    state.counters["sinkMm"] = touching > 0 ? 1000 * sum / static_cast<double>(touching) : 0;
    state.counters["deepestMm"] = 1000 * deepest;
}
BENCHMARK(BM_CrowdSinking)->Arg(12)->Arg(48)->Arg(192)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
