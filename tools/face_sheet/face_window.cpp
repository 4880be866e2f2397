// wompy-face-window: the face screen, the text screen, typed text and the
// backdrop staged in a real window (or offscreen) with the renderer of the
// game, to look at them as a player would and to take screenshots.
//
//   wompy-face-window [--offscreen] [--face NAME] [--screenshot T:FILE ...] [--seconds S]
//
// The pixels fly in at the start, the face is shown at 1 s and a line is typed from 1.5 s.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "engine/render/components.h"
#include "game/screen/backdrop.h"
#include "game/screen/pixel_animations.h"
#include "game/screen/screen_file_manager.h"
#include "game/screen/screen_registration.h"
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"

namespace {

const char* USAGE =
    "usage: wompy-face-window [options]\n"
    "  --offscreen           draw without a display, with fixed 1/60 s frames\n"
    "  --face NAME           face to show (default Smile)\n"
    "  --text TEXT           line to type\n"
    "  --screenshot T:FILE   save the frame at game time T seconds as PNG (repeatable)\n"
    "  --seconds S           quit after S seconds of game time\n";

// One requested picture; `taken` stays true once a capture was tried, so later frames skip it.
struct Shot {
    double time;
    std::string file;
    bool taken = false;
};

// Has no behaviour of its own. Routines are started on a component, and this one gives the pixel
// and typing animations a common owner.
struct Stage : engine::Component {};

// Loads a prefab by name and places it. Faults are printed but do not stop it by themselves: the
// result is null only when the prefab is empty or the engine makes no object, so callers test the
// pointer.
engine::GameObject* Make(engine::Engine& e, const std::string& prefab, engine::Vector3 at, engine::Quaternion rotation) {
    std::vector<engine::ContentError> errors;
    engine::Prefab p{prefab, e.scenes().LoadPrefab(prefab, errors)};
    for (const auto& err : errors) std::fprintf(stderr, "%s\n", err.ToString().c_str());
    return p ? e.Instantiate(p, at, rotation) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    engine::PlatformOptions po;
    po.title = "wompy faces";
    po.audio = false;
    std::string faceName = "Smile";
    std::string line = "Hello. I am made of pixels. Tap a tile and see what happens!";
    std::vector<Shot> shots;
    std::optional<double> seconds;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Every option with a value asks for this first, so a lone "--face" at the end of the line
        // reaches the usage text instead of reading past the list. It also guards the look at
        // args[i + 1] in the screenshot branch.
        const bool hasValue = i + 1 < args.size();
        if (a == "--offscreen") {
            po.offscreen = true;
        } else if (a == "--face" && hasValue) {
            faceName = args[++i];
        } else if (a == "--text" && hasValue) {
            line = args[++i];
        } else if (a == "--seconds" && hasValue) {
            seconds = std::atof(args[++i].c_str());
        } else if (a == "--screenshot" && hasValue && args[i + 1].find(':') != std::string::npos) {
            const std::string v = args[++i];
            // Splits at the first colon: "2:a.png" is the time 2 and the file "a.png".
            shots.push_back({std::atof(v.substr(0, v.find(':')).c_str()), v.substr(v.find(':') + 1)});
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    // A window with no shots stays open until it is closed. Otherwise the run ends a little after
    // the last shot and not before 4.05 s, which leaves time for the typing that starts at 1.5 s.
    // A shot at 6 moves the end to 6.05.
    if (!seconds && (po.offscreen || !shots.empty())) {
        double last = 4;
        for (const auto& s : shots) last = std::max(last, s.time);
        seconds = last + 0.05;
    }

    engine::EngineOptions eo;
    eo.fixedFrameStep = po.offscreen;
    eo.contentDir = WOMPY_SOURCE_CONTENT_DIR;
    eo.dataDir = std::filesystem::temp_directory_path() / "wompy-face-window";
    engine::Engine e(eo);
    // The prefabs staged below are built from registered types, so all of these calls come before
    // the first Make. Sound components are registered although the sound device stays off.
    engine::RegisterRenderComponents(e.registry());
    engine::RegisterAudioComponents(e.registry());
    engine::RegisterPhysicsComponents(e.registry());
    game::RegisterScreenComponents(e.registry());

    std::string error;
    auto platform = engine::SdlPlatform::Create(e, po, error);
    if (!platform) {
        std::fprintf(stderr, "wompy-face-window: %s\n", error.c_str());
        return 1;
    }

    // The camera of the game's level scenes: above and behind the ground, looking down a little.
    engine::GameObject* cam = e.CreateObject("Main Camera");
    // The stage is built by hand here, with no scene loaded, so the camera and the ambient light
    // have to be made in code too.
    cam->SetTag("MainCamera");
    cam->transform().SetPosition({0, 20, -33});
    cam->transform().SetEulerAngles({26, 0, 0});
    auto* camera = cam->AddComponent<engine::Camera>();
    camera->fieldOfView = 50;
    camera->farClipPlane = 200;
    camera->backgroundColor = {0.03f, 0.04f, 0.06f, 1};
    engine::GameObject* ambient = e.CreateObject("Ambient");
    auto* fill = ambient->AddComponent<engine::Light>();
    fill->type = engine::Light::Type::Ambient;
    fill->color = {0.23f, 0.25f, 0.32f, 1};

    // Has to exist before the loop asks it for a face by name.
    auto* files = e.CreateObject("AppRoot")->AddComponent<game::ScreenFileManager>();
    Make(e, "SceneLight", {0, 0, 0}, engine::Quaternion::Euler({50, -30, 0}));
    engine::GameObject* backdrop = Make(e, "Backdrop", {0, 0, 0}, engine::Quaternion::Identity());
    // The backdrop is optional: without it, or without its label, the faces are still shown. The
    // two screens and the typed text are required and are tested further down.
    if (backdrop) {
        backdrop->GetComponent<game::BackdropLights>()->isLightMoveOn = true;
        if (auto* label = backdrop->FindChild("LevelLabel"))
            label->GetComponent<engine::TextMesh>()->text = "LEVEL 3";
    }

    // The screens take the camera's own rotation, so they are seen straight on although the camera
    // is tilted by 26 degrees.
    const engine::Quaternion facing = cam->transform().rotation();
    const engine::Vector3 forward = cam->transform().forward(), up = cam->transform().up();
    // Placed along the camera's axes, not the world's. 36 units ahead of (0, 20, -33) is about (0,
    // 4.2, -0.6); 4.2 along the tilted up axis then puts the face near (0, 8, 1.2), and -6.3 puts
    // the text screen near (0, -1.4, -3.4). Moving or turning the camera moves both along with it.
    const engine::Vector3 faceAt = cam->transform().position() + forward * 36 + up * 4.2f;
    const engine::Vector3 textAt = cam->transform().position() + forward * 36 + up * -6.3f;
    engine::GameObject* faceObject = Make(e, "FaceScreen", faceAt, facing);
    engine::GameObject* textObject = Make(e, "TextScreen", textAt, facing);
    // Half a unit nearer to the camera than the text screen, so the letters stand in front of its
    // pixels and not among them.
    engine::GameObject* typed = Make(e, "TypedText", textAt - forward * 0.5f, facing);
    // Tested before the components are fetched, since the lines below use these pointers without a
    // check.
    if (!faceObject || !textObject || !typed) return 1;
    auto* face = faceObject->GetComponent<game::ScreenScript>();
    auto* textScreen = textObject->GetComponent<game::ScreenScript>();
    auto* typeText = typed->GetComponent<game::TypeText>();
    auto* stage = e.CreateObject("Stage")->AddComponent<Stage>();

    // The level transition in: every pixel of both screens flies in.
    for (auto* screen : {face, textScreen})
        for (const auto& p : screen->GetAllPixels())
            if (auto* appear = p->GetComponent<game::PixelAppearAnimation>()) stage->StartRoutine(appear->Animate(0));

    // One-time switches: the conditions on `now` stay true for the rest of the run, and without
    // these the face would be set and a new typing routine started on each frame.
    bool shown = false, typing = false;
    int failed = 0;
    while (platform->Tick()) {
        // Read once after the tick, so the face, the typing, the shots and the end are all judged
        // by the same time.
        const double now = e.time().time;
        if (!shown && now >= 1.0) {
            shown = true;
            // Get throws for a name it does not know, so a wrong --face ends the run with 1 when
            // the face is due, one second in, and not while the options are read.
            try {
                face->Display(files->Get(faceName));
            } catch (const std::exception& ex) {
                std::fprintf(stderr, "wompy-face-window: %s\n", ex.what());
                return 1;
            }
        }
        if (!typing && now >= 1.5) {
            typing = true;
            game::ScreenChange change;
            change.FaceType = faceName;
            change.Text = line;
            // Only starts the typing. The routine then goes on over the following ticks, owned by
            // the stage, while this loop keeps handling shots.
            stage->StartRoutine(typeText->Animate(change));
        }
        for (auto& s : shots)
            if (!s.taken && now >= s.time) {
                // Marked before the capture, so a failure counts once in `failed` and is not
                // repeated on the next frame.
                s.taken = true;
                if (!platform->CaptureFrame(s.file)) ++failed;
            }
        // Tested last, so a shot due on the final frame is saved before the loop ends.
        if (seconds && now >= *seconds) break;
    }
    // One failed capture is enough for exit code 1, even when other pictures were saved.
    return failed ? 1 : 0;
}
