// wompy-engine-demo: shows an engine scene in a window (or offscreen) and saves
// screenshots at given game times. Only engine components, no game code.
//
//   wompy-engine-demo                                   window, until closed
//   wompy-engine-demo --screenshot 2.5:shot.png --seconds 3
//   wompy-engine-demo --offscreen --screenshot 2:shot.png

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "engine/render/components.h"

namespace {

const char* USAGE =
    "usage: wompy-engine-demo [options]\n"
    "  --scene NAME          scene to show (default EngineDemo)\n"
    "  --content DIR         content folder (default: the source tree's)\n"
    "  --offscreen           draw without a display (EGL), with fixed 1/60 s frames\n"
    "  --size WxH            window or picture size (default 720x1280)\n"
    "  --fullscreen          start fullscreen (F11 toggles)\n"
    "  --screenshot T:FILE   save the frame at game time T seconds as PNG (repeatable)\n"
    "  --seconds S           quit after S seconds of game time\n"
    "  --no-sound            do not open a sound device\n";

// One requested picture. `taken` keeps it from being saved again on the later frames, which are
// all past `time` too.
struct Shot {
    double time;
    std::string file;
    bool taken = false;
};

// Reads the whole of `s` as a number: "2.5" passes, "2.5s" fails because strtod stops at the 's'.
// Empty text needs its own test, since strtod then stops at the start, which is also the end.
// `out` is written even when the result is false.
bool ParseDouble(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    engine::PlatformOptions po;
    po.title = "wompy engine demo";
    std::string scene = "EngineDemo", content = WOMPY_SOURCE_CONTENT_DIR;
    std::vector<Shot> shots;
    // Empty means no end was asked for. The option's emplace() fills it before the number is
    // parsed, but a failed parse ends in the bad option branch, so that value is not used.
    std::optional<double> seconds;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves `i` past it. At the end of the
        // list it returns false and leaves `i` alone, so the option falls through to the error
        // branch. `a` still names the option there, because it refers to the element and not to
        // the index.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--scene" && value(v)) {
            scene = v;
        } else if (a == "--content" && value(v)) {
            content = v;
        } else if (a == "--offscreen") {
            po.offscreen = true;
        } else if (a == "--fullscreen") {
            po.fullscreen = true;
        } else if (a == "--no-sound") {
            po.audio = false;
        } else if (a == "--size" && value(v) && std::sscanf(v.c_str(), "%dx%d", &po.width, &po.height) == 2 &&
                   po.width > 0 && po.height > 0) {
        } else if (a == "--seconds" && value(v) && ParseDouble(v, seconds.emplace())) {
        } else if (a == "--screenshot" && value(v) && v.find(':') != std::string::npos) {
            double t = 0;
            // Splits at the first colon, so "2.5:shot.png" gives 2.5 and "shot.png", and a file
            // name may hold further colons.
            if (!ParseDouble(v.substr(0, v.find(':')), t) || v.substr(v.find(':') + 1).empty()) {
                std::fprintf(stderr, "wompy-engine-demo: --screenshot needs T:FILE, not \"%s\"\n", v.c_str());
                return 2;
            }
            shots.push_back({t, v.substr(v.find(':') + 1)});
        } else {
            std::fprintf(stderr, "wompy-engine-demo: bad option %s\n%s", a.c_str(), USAGE);
            return 2;
        }
    }
    // Offscreen runs have no one to close them: stop after the last screenshot.
    if (po.offscreen && !seconds) {
        // At least 3 s, longer for a later shot: a shot at 2 gives 3.05, one at 5 gives 5.05. The
        // extra 0.05 s is three frames of 1/60 s, so the run does not end before the frame that
        // reaches the shot's time.
        double last = 3;
        for (const auto& s : shots) last = std::max(last, s.time);
        seconds = last + 0.05;
    }

    engine::EngineOptions eo;
    eo.fixedFrameStep = po.offscreen;
    eo.contentDir = content;
    eo.dataDir = std::filesystem::temp_directory_path() / "wompy-engine-demo";
    engine::Engine e(eo);
    // The component types have to be known before the scene that names them is loaded.
    engine::RegisterRenderComponents(e.registry());
    engine::RegisterAudioComponents(e.registry());

    std::string error;
    // Declared after the engine it is created with, so it is destroyed before it.
    auto platform = engine::SdlPlatform::Create(e, po, error);
    if (!platform) {
        std::fprintf(stderr, "wompy-engine-demo: %s\n", error.c_str());
        return 1;
    }
    auto errors = e.LoadSceneNow(scene);
    // A scene with faults is not shown: all of them are printed and the run ends with 1, where a
    // bad command line gives 2.
    if (!errors.empty()) {
        for (const auto& err : errors) std::fprintf(stderr, "%s\n", err.ToString().c_str());
        return 1;
    }

    int failed = 0;
    while (platform->Tick()) {
        // Checked after the tick, so a shot is taken on the first frame at or past its time.
        // Several shots due on one frame are all saved.
        for (auto& s : shots)
            if (!s.taken && e.time().time >= s.time) {
                // Set before the capture, so a failed save is counted once and not tried again on
                // the next frame.
                s.taken = true;
                if (!platform->CaptureFrame(s.file)) ++failed;
            }
        // Comes after the shots, so one due on the very last frame is still saved.
        if (seconds && e.time().time >= *seconds) break;
    }
    return failed ? 1 : 0;
}
