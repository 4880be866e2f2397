// The game executable: parses flags, sets up the engine and runs frames until
// the platform closes it (or, headless, for a given game time).

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/replay.h"
#include "engine/physics/physics.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/render/render_backend.h"
#if WOMPY_HAVE_SDL
#include "engine/platform/sdl_gles/sdl_platform.h"
#endif
#include "game/app/authoring.h"
#include "game/app/content_errors.h"
#include "game/app/options.h"
#include "game/app/registration.h"
#include "game/app/replay_place.h"
#include "game/app/scene_shots.h"
#include "game/capture/capture_levels.h"

namespace {

/// The run's log in the data folder, and the most it grows to before the next one starts.
constexpr const char* LOG_FILE = "wompy.log";
constexpr size_t MAX_LOG_BYTES = 1u << 20;

/// Seconds a headless picture scene may run before the run is cut off, should it never end itself.
constexpr double PICTURE_SCENE_BACKSTOP_SECONDS = 120;

std::filesystem::path DefaultContentDir(const char* argv0) {
    // Installed next to the executable or under its prefix (bin/wompy, share/wompy/content),
    // or the source tree in a developer build.
    std::error_code ec;
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0);
    for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
        for (const auto& content : {dir / "content", dir / "share" / "wompy" / "content"})
            if (std::filesystem::is_directory(content / "scenes", ec)) return content;
    return WOMPY_SOURCE_CONTENT_DIR;
}

std::string FirstScene(engine::Engine& e) {
    for (const char* name : {"_TitleScreen", "EngineDemo"})
        if (e.resources().LoadText(std::string("scenes/") + name)) return name;
    return "";
}

engine::PlatformKind PlatformFromName(const std::string& n) {
    if (n == "web") return engine::PlatformKind::Web;
    if (n == "phone") return engine::PlatformKind::Phone;
    return engine::PlatformKind::Desktop;
}

// A disk that is full, or fails, may take the bytes into its cache and refuse them only at the
// flush or the close: each step is checked, so a recording that was not kept is never reported kept.
bool WriteText(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    // Devices and pipes have nothing to sync; that is no failure.
    if (ok && ::fsync(::fileno(out)) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    if (!ok) error = std::strerror(errno);
    if (std::fclose(out) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto parsed = game::ParseOptions(args, error);
    if (!parsed) {
        std::fprintf(stderr, "wompy: %s\n%s", error.c_str(), game::Usage());
        return 2;
    }
    game::Options opt = *parsed;
    if (opt.help) {
        std::fputs(game::Usage(), stdout);
        return 0;
    }

    std::shared_ptr<engine::FileLogSink> fileLog;
    if (!opt.logFile.empty()) {
        fileLog = std::make_shared<engine::FileLogSink>(opt.logFile);
        if (!fileLog->IsOpen()) {
            std::fprintf(stderr, "wompy: cannot open log file %s\n", opt.logFile.c_str());
            return 2;
        }
        engine::Log::AddSink(fileLog);
    }

    std::optional<engine::Replay> replay;
    if (!opt.inputFile.empty()) {
        replay = engine::Replay::FromFile(opt.inputFile, error);
        if (!replay) {
            std::fprintf(stderr, "wompy: %s: %s\n", opt.inputFile.c_str(), error.c_str());
            return 2;
        }
    }

    engine::EngineOptions eo;
    eo.dataDir = opt.dataDir.empty() ? engine::Storage::DefaultDataDir("wompy") : std::filesystem::path(opt.dataDir);
    // Every run keeps its log in the data folder, so what a player saw can be looked up afterwards;
    // bounded, with the one before beside it. A folder that takes no writes is no reason not to play.
    std::shared_ptr<engine::FileLogSink> folderLog;
    {
        std::error_code madeError;
        std::filesystem::create_directories(eo.dataDir, madeError);
        folderLog = std::make_shared<engine::FileLogSink>((eo.dataDir / LOG_FILE).string(), MAX_LOG_BYTES);
        if (folderLog->IsOpen())
            engine::Log::AddSink(folderLog);
        else
            std::fprintf(stderr, "wompy: cannot keep a log in %s\n", eo.dataDir.c_str());
    }
    // A replay recorded at a fixed step plays back at that step, in a window too, so it stays exact.
    // Frames for a video come at an even pace, in a window too.
    eo.fixedFrameStep = opt.headless || (replay && replay->step) || !opt.captureFramesDir.empty();
    eo.seed = opt.seed ? *opt.seed : (replay ? replay->seed : 1);
    eo.contentDir = opt.contentDir.empty() ? DefaultContentDir(argv[0]) : std::filesystem::path(opt.contentDir);
    eo.app.version = WOMPY_VERSION;
    eo.app.platform = PlatformFromName(opt.platform);
    eo.analytics.allowed = !opt.noAnalytics;
    eo.analytics.endpoint = opt.analyticsEndpoint.empty() ? WOMPY_ANALYTICS_ENDPOINT : opt.analyticsEndpoint;
    engine::Engine e(eo);
    engine::Log::Info("Content from " + eo.contentDir.string(), "app");
    // A replay plays exactly only with the physics it was recorded with.
    const int physics = replay ? replay->physics : engine::PHYSICS_VERSION;
    if (physics != engine::PHYSICS_VERSION) {
        engine::Log::Info("The replay was recorded with physics " + std::to_string(physics) + ": playing it with that",
                          "app");
        e.AddSystem(std::make_unique<engine::PhysicsWorld>(e, engine::PhysicsSettings::ForVersion(physics)));
    }
    game::SetUpGame(e);

    // A replay plays where it was recorded; one from before replays named their scene, where the flag says.
    std::string scene = opt.scene;
    if (replay) {
        auto where = game::ReplayScene(*replay, opt.scene, eo.contentDir, error);
        if (!where) {
            std::fprintf(stderr, "wompy: %s: %s\n", opt.inputFile.c_str(), error.c_str());
            return 2;
        }
        scene = *where;
    }
    if (scene.empty()) scene = FirstScene(e);
    if (scene.empty()) {
        std::fprintf(stderr, "wompy: %s: no scene to start (no scenes/_TitleScreen.json)\n", eo.contentDir.c_str());
        return 1;
    }

    // Headless runs without pictures need no GPU; pictures are drawn offscreen through EGL.
    const bool takesPictures = !opt.screenshots.empty() || !opt.sceneShotsDir.empty() ||
                               !opt.captureFramesDir.empty() || game::SceneTakesPictures(scene);
    std::unique_ptr<engine::Platform> platform;
    if (opt.headless && !takesPictures) {
        platform = std::make_unique<engine::HeadlessPlatform>(e);
    } else {
#if WOMPY_HAVE_SDL
        engine::PlatformOptions po;
        po.offscreen = opt.headless;
        po.audio = !opt.headless;
        // A window fits the screen it opens on, and comes back where the player left it.
        po.fitToDisplay = true;
        po.windowStateFile = "window.json";
        // Compiled shaders are kept for the next start: in the cache folder, or beside a data folder
        // given on the command line (a test's or a portable install's, which then holds all).
        po.programCache = opt.dataDir.empty() ? engine::DefaultCacheDir("wompy") : eo.dataDir / "cache";
        auto sdl = engine::SdlPlatform::Create(e, po, error);
        if (!sdl) {
            std::fprintf(stderr, "wompy: %s\n", error.c_str());
            return 1;
        }
        platform = std::move(sdl);
#else
        std::fprintf(stderr, "wompy: this build has no window; run with --headless\n");
        return 1;
#endif
    }

    std::unique_ptr<engine::ReplayInput> playback;
    if (replay) {
        playback = std::make_unique<engine::ReplayInput>(*replay);
        playback->Attach(e);
    }
    engine::ReplayRecorder recorder;
    // What the run starts on is taken now: content edited while playing changes the run, not its start.
    std::string recordedOn;
    if (!opt.recordFile.empty()) {
        recorder.Attach(e, !opt.headless, physics);
        recordedOn = game::ContentFingerprint(eo.contentDir);
    }

    auto errors = e.LoadSceneNow(scene);
    // The app root has loaded every script, the scene order and the faces by now.
    if (errors.empty()) errors = game::StartUpContentErrors();
    if (!errors.empty()) {
        for (const auto& err : errors) std::fprintf(stderr, "%s\n", err.ToString().c_str());
        return 1;
    }
    // An author running their own content stops at the first scene that does not load.
    const bool isAuthorsContent = !opt.contentDir.empty();

    // Headless runs stop after their time (or the replay's end); a window runs until closed.
    // A replay ends by frames, not by time: one recorded in a window has a step of its own for every
    // frame, so no one frame time gives its length.
    std::optional<double> seconds = opt.seconds;
    std::optional<uint64_t> lastFrame;
    if (!seconds && opt.headless) {
        double last = replay ? 0.0 : 10.0;
        if (replay) lastFrame = replay->LastFrame() + 1;
        for (const auto& s : opt.screenshots) last = std::max(last, s.atSeconds + 0.05);
        // A scene that takes its own pictures ends the run itself; this is only a backstop.
        if (game::SceneTakesPictures(scene)) last = std::max(last, PICTURE_SCENE_BACKSTOP_SECONDS);
        seconds = last;
    }
    // For authors, an edited script or scene is picked up while playing; players' levels never restart.
    std::optional<game::ContentReloader> reloader;
    if (game::WatchesContent(opt)) reloader.emplace(e, eo.contentDir);
    std::vector<bool> taken(opt.screenshots.size(), false);
    int failedShots = 0;
    std::optional<game::FrameCapture> frames;
    if (!opt.captureFramesDir.empty()) {
        std::error_code madeError;
        std::filesystem::create_directories(opt.captureFramesDir, madeError);
        frames.emplace(opt.captureFramesDir, opt.captureFps);
    }
    std::optional<game::SceneShots> sceneShots;
    if (!opt.sceneShotsDir.empty()) {
        std::error_code madeError;
        std::filesystem::create_directories(opt.sceneShotsDir, madeError);
        sceneShots.emplace(opt.sceneShotsDir);
    }
    // A run that only wants one picture a scene draws just the frames those pictures are of.
    engine::RenderBackend* drawing = e.GetSystem<engine::RenderBackend>();
    const bool onlySceneShots = sceneShots && opt.screenshots.empty() && !frames && opt.headless;
    const double step = replay && replay->step ? *replay->step : eo.frameStepSeconds;
    while (true) {
        if (drawing && onlySceneShots) drawing->SetDrawingEveryFrame(sceneShots->MayBeDueBy(e.time().time + step));
        if (!platform->Tick()) break;
        if (reloader) reloader->Poll();
        if (isAuthorsContent && !e.lastSceneLoadErrors().empty()) {
            for (const auto& err : e.lastSceneLoadErrors()) std::fprintf(stderr, "%s\n", err.ToString().c_str());
            return 1;
        }
        for (size_t i = 0; i < opt.screenshots.size(); ++i)
            if (!taken[i] && e.time().time >= opt.screenshots[i].atSeconds) {
                taken[i] = true;
                if (!platform->CaptureFrame(opt.screenshots[i].file)) {
                    std::fprintf(stderr, "wompy: cannot save screenshot %s\n", opt.screenshots[i].file.c_str());
                    ++failedShots;
                }
            }
        if (sceneShots)
            if (auto file = sceneShots->Due(e); file && !platform->CaptureFrame(file->string())) {
                std::fprintf(stderr, "wompy: cannot save screenshot %s\n", file->c_str());
                ++failedShots;
            }
        if (frames)
            if (auto file = frames->Due(e.time().time); file && !platform->CaptureFrame(file->string())) {
                std::fprintf(stderr, "wompy: cannot save frame %s\n", file->c_str());
                ++failedShots;
            }
        if (e.quitRequested()) break;
        if (seconds && e.time().time >= *seconds - 1e-9 && (!lastFrame || e.time().frameCount >= *lastFrame)) break;
    }
    if (!opt.recordFile.empty()) {
        engine::Replay recorded = recorder.replay();
        recorded.scene = scene;
        recorded.content = recordedOn;
        if (!WriteText(opt.recordFile, recorded.ToText(), error)) {
            std::fprintf(stderr, "wompy: cannot write replay %s: %s\n", opt.recordFile.c_str(), error.c_str());
            return 1;
        }
    }
    if (failedShots) return 1;
    if (fileLog) engine::Log::RemoveSink(fileLog);
    if (folderLog->IsOpen()) engine::Log::RemoveSink(folderLog);
    return 0;
}
