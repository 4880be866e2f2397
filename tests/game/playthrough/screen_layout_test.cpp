#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "game/core/level_content.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/level_registry.h"
#include "game/levels/story/title_manager.h"
#include "game/screen/pixel_animations.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/scene_order.h"
#include "tests/support/screen_layout.h"
#include "tests/support/title_solver.h"

namespace {

/// Views from the tallest phone to a landscape window, as width x height in pixels.
struct WindowShape {
    const char* name;
    int width, height;
};
constexpr WindowShape SHAPES[] = {
    {"9:21", 540, 1260}, {"9:19.5", 540, 1170}, {"9:16", 720, 1280}, {"389x692", 389, 692},
    {"3:4", 768, 1024},  {"1:1", 900, 900},     {"4:3", 1024, 768},
};

/// Seconds between looks while the level is played, and how long tiles take to grow once built.
constexpr double SECONDS_BETWEEN_LOOKS = 0.25;
constexpr double GROWN_SECONDS = 0.6;

/// Looks at every frame as it is drawn, from the level's start (its board built and grown) to its
/// win, at each window shape in turn, and keeps what a player would miss.
class LayoutProbe : public engine::EngineSystem {
public:
    explicit LayoutProbe(engine::Engine& world) : world(world), scene(world.activeSceneName()) {}

    void Render() override {
        if (done || world.activeSceneName() != scene) return;
        const auto* level = world.FindObjectOfType<game::AbstractLevelManager>();
        const double now = world.time().time;
        if (!startAt) {
            if (level && level->IsLevelBuilt()) startAt = now + GROWN_SECONDS;
            else if (level && !LaysOutABoard(*level) && ScreensHaveLanded(*level) && !IsLogoOnStage()) startAt = now;
            else return;
        }
        const bool won = level && level->IsComplete();
        if (now < *startAt || (!won && now < nextLookAt)) return;
        nextLookAt = now + SECONDS_BETWEEN_LOOKS;
        const char* moment = won ? "win" : looks == 0 ? "start" : "mid-play";
        ++looks;
        LookAtEveryShape(moment);
        if (won) done = true;
    }

    /// One line per fault, with the shapes and the first moment it was seen.
    std::string Report() const {
        std::ostringstream out;
        for (const auto& [what, seen] : faults) out << "  " << what << " at" << seen.shapes << "; first " << seen.first << "\n";
        return out.str();
    }
    bool HasFaults() const { return !faults.empty(); }
    int Looks() const { return looks; }

private:
    /// Levels whose controller builds a board: their start is when it stands.
    static bool LaysOutABoard(const game::AbstractLevelManager& level) {
        const auto* info = game::LevelRegistry::Find(level.typeName());
        return info && info->words.raisesLevelComplete;
    }

    /// Every pixel of both screens is where its fly-in lands it (a scene with no board of its own is
    /// looked at from then on).
    static bool ScreensHaveLanded(const game::AbstractLevelManager& level) {
        for (const game::ScreenScript* screen : {level.faceScreen.Get(), level.textScreen.Get()}) {
            if (!screen) continue;
            for (const auto& ref : screen->GetAllPixels()) {
                const game::PixelScript* pixel = ref.Get();
                const auto* flight = pixel ? pixel->gameObject().GetComponent<game::PixelAppearAnimation>() : nullptr;
                if (flight && engine::Vector3::Distance(pixel->transform().position(), flight->originalPosition) > 0.01f)
                    return false;
            }
        }
        return true;
    }

    /// The title's maker's logo has the stage until its menu stands: it stands alone, then fades out
    /// over the empty screens as they fly in, before anything is said or shown.
    bool IsLogoOnStage() const {
        const auto* title = world.FindObjectOfType<game::TitleLevelManager>();
        return title && !title->startButton;
    }

    void LookAtEveryShape(const char* moment) {
        engine::Input& input = world.input();
        const int width = input.screenWidth(), height = input.screenHeight();
        const screen_layout::Scene scene = screen_layout::Gather(world);
        for (const WindowShape& shape : SHAPES) {
            input.SetScreenSize(shape.width, shape.height);
            screen_layout::FitCameras(world);
            for (const screen_layout::Fault& fault : screen_layout::Faults(world, scene)) {
                Seen& seen = faults[fault.what];
                if (seen.shapes.empty()) seen.first = std::string(moment) + " at " + Seconds(world.time().time) + " s, " + shape.name + " " + fault.where;
                if (seen.shapes.find(shape.name) == std::string::npos) seen.shapes += std::string(" ") + shape.name;
            }
        }
        input.SetScreenSize(width, height);
        screen_layout::FitCameras(world);
    }

    engine::Engine& world;
    std::string scene;
    std::optional<double> startAt;
    double nextLookAt = 0;
    int looks = 0;
    bool done = false;
    struct Seen {
        std::string shapes;
        std::string first;
    };
    static std::string Seconds(double t) {
        std::ostringstream s;
        s.precision(2);
        s << std::fixed << t;
        return s.str();
    }
    std::map<std::string, Seen> faults;
};

class SceneLayoutTest : public ::testing::TestWithParam<std::string> {};

// Each scene of the order played from its start to its win, looked at every quarter second at every
// window shape from the tallest phone to a landscape window: no object of the level is drawn over
// the face screen, the text screen or the menu button, and every cell the level uses, both screens
// and the menu stay in view.
TEST_P(SceneLayoutTest, NothingCoversTheScreens) {
    const std::string scene = GetParam();
    level_play::LevelSession session("layout");
    session.Load(scene);
    auto* probe = session.engine().AddSystem(std::make_unique<LayoutProbe>(session.engine()));
    if (scene == "_TitleScreen") {
        ASSERT_TRUE(title_solver::PlayFromTitle(session.engine(), session.input)) << session.LogTail();
    } else {
        const auto solver = playthrough::Solvers().find(scene);
        ASSERT_NE(solver, playthrough::Solvers().end()) << "no solver for " << scene;
        solver->second(session);
    }
    session.RunUntil([&] { return session.engine().activeSceneName() != scene; }, 40);
    EXPECT_GT(probe->Looks(), 1) << scene << " was hardly looked at";
    EXPECT_FALSE(probe->HasFaults()) << scene << ":\n" << probe->Report();
}

INSTANTIATE_TEST_SUITE_P(EveryScene, SceneLayoutTest, ::testing::ValuesIn(level_play::OrderedScenes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::erase(name, '_');
                             return name;
                         });

}  // namespace
