// The game in a browser page (the web demo). The page (web/shell.html and
// web/page.js) has mounted the browser's lasting storage at the data folder
// and filled it before this runs; the content was packaged with the build.
// The browser drives the frames: one Platform::Tick per animation frame.

#include <emscripten.h>
#include <emscripten/console.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/sdl_gles/sdl_platform.h"
#include "engine/render/components.h"
#include "game/app/registration.h"
#include "game/screen/object_animations.h"
#include "game/screen/pixel_script.h"
#include "game/world/touchable.h"

namespace {

/// Where the page mounts the browser's lasting storage (web/page.js says the same).
constexpr const char* DATA_DIR = "/data";
/// Where the build packs the content folder (web/CMakeLists.txt says the same).
constexpr const char* CONTENT_DIR = "/content";

/// Log lines to the browser's console, each at its own level.
class ConsoleLogSink : public engine::LogSink {
  public:
    void Write(const engine::LogLine& line) override {
        std::string text = line.tag.empty() ? line.text : "[" + line.tag + "] " + line.text;
        switch (line.level) {
            case engine::LogLevel::Info:
                emscripten_console_log(text.c_str());
                break;
            case engine::LogLevel::Warning:
                emscripten_console_warn(text.c_str());
                break;
            case engine::LogLevel::Error:
                emscripten_console_error(text.c_str());
                break;
        }
    }
};

struct WebGame {
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::SdlPlatform> platform;
};

/// Lives as long as the page: main() hands the frames to the browser and never comes back.
std::unique_ptr<WebGame> webGame;

std::string FirstScene(engine::Engine& e) {
    for (const char* name : {"_TitleScreen", "EngineDemo"})
        if (e.resources().LoadText(std::string("scenes/") + name)) return name;
    return "";
}

void Frame() {
    if (!webGame->platform->Tick()) {
        // The page is going away; every save has been flushed as it was made.
        emscripten_cancel_main_loop();
    }
}

}  // namespace

// For the browser test: what the page cannot see from outside.
extern "C" {

/// How the frame is drawn, as "game-width game-height view-width view-height" in pixels.
EMSCRIPTEN_KEEPALIVE const char* WompyDrawSize() {
    static std::string answer;
    answer.clear();
    if (!webGame) return answer.c_str();
    const engine::ViewMapping& map = webGame->platform->mapping();
    answer = std::to_string(map.gameWidth()) + " " + std::to_string(map.gameHeight()) + " " +
             std::to_string(map.view.width) + " " + std::to_string(map.view.height);
    return answer.c_str();
}

/// The running scene's name.
EMSCRIPTEN_KEEPALIVE const char* WompyActiveScene() {
    static std::string name;
    name = webGame ? webGame->engine->activeSceneName() : "";
    return name.c_str();
}

/// Where the live button labelled `label` (any button for "") is on the page, as "x y" in CSS pixels
/// from the canvas's top-left corner (the middle of its ground pixels); "" while there is none, or
/// while it is still growing in: a finger misses pixels that have not come up yet.
EMSCRIPTEN_KEEPALIVE const char* WompyLocateButton(const char* label) {
    static std::string answer;
    answer.clear();
    if (!webGame) return answer.c_str();
    engine::Engine& e = *webGame->engine;
    engine::Camera* camera = engine::Camera::Main(e);
    if (!camera) return answer.c_str();
    for (game::Button* button : e.FindObjectsOfType<game::Button>()) {
        engine::TextMesh* text = button->GetText();
        if (button->pixels.empty() || (*label && (!text || text->text != label))) continue;
        engine::Vector3 middle{0, 0, 0};
        float count = 0;
        bool grown = true;
        for (const auto& pixel : button->pixels)
            if (game::PixelScript* p = pixel.Get()) {
                middle = middle + p->transform().position();
                count += 1;
                const auto* growth = p->GetComponent<game::ScaleAnimation>();
                if (!p->IsOn() || (growth && growth->isScalingTo)) grown = false;
            }
        if (count == 0 || !grown) continue;
        engine::Vector3 screen = camera->WorldToScreenPoint(middle * (1.0f / count));
        if (screen.z <= 0) continue;
        const engine::ViewMapping& map = webGame->platform->mapping();
        float drawableX = static_cast<float>(map.view.x) + screen.x / map.drawScale;
        float drawableY =
            static_cast<float>(map.drawableHeight) - (static_cast<float>(map.view.y) + screen.y / map.drawScale);
        float cssX = drawableX * static_cast<float>(map.windowWidth) / static_cast<float>(map.drawableWidth);
        float cssY =
            drawableY * static_cast<float>(map.windowHeight) / static_cast<float>(map.drawableHeight);
        answer = std::to_string(cssX) + " " + std::to_string(cssY);
        break;
    }
    return answer.c_str();
}

}  // extern "C"

int main() {
    engine::Log::SetStderr(false);
    engine::Log::AddSink(std::make_shared<ConsoleLogSink>());

    engine::EngineOptions eo;
    eo.fixedFrameStep = false;
    eo.seed = static_cast<uint64_t>(emscripten_get_now());
    eo.contentDir = CONTENT_DIR;
    eo.dataDir = DATA_DIR;
    eo.app.version = WOMPY_VERSION;
    eo.app.platform = engine::PlatformKind::Web;
    // What the page found (web/page.js): the browser's do-not-track, and the collector's address.
    eo.analytics.allowed = EM_ASM_INT({ return Module.wompyAnalyticsAllowed === false ? 0 : 1; }) != 0;
    char endpoint[2048] = {0};
    EM_ASM({ stringToUTF8(String(Module.wompyAnalyticsEndpoint || ''), $0, $1); }, endpoint, sizeof endpoint);
    eo.analytics.endpoint = endpoint;

    webGame = std::make_unique<WebGame>();
    webGame->engine = std::make_unique<engine::Engine>(eo);
    engine::Engine& e = *webGame->engine;
    // The folder lives in memory; the page copies it to IndexedDB after each change.
    e.storage().SetAfterWriteHook([](const std::string&) { EM_ASM({ Module.wompySyncData(); }); });
    game::SetUpGame(e);

    engine::PlatformOptions po;
    po.title = "wompy";
    // The drawing cap, from the page's address (?pixels=N; 0 draws every pixel), for a fast
    // phone that can afford more or a slow one that needs fewer.
    long pixels = EM_ASM_INT({
        var m = /[?&]pixels=(\d+)/.exec(location.search);
        return m ? Math.min(Number(m[1]), 2147483647) : -1;
    });
    if (pixels >= 0) po.maxDrawPixels = pixels;
    std::string error;
    webGame->platform = engine::SdlPlatform::Create(e, po, error);
    if (!webGame->platform) {
        engine::Log::Error("Cannot start: " + error, "web");
        EM_ASM({ Module.wompyFailed(UTF8ToString($0)); }, error.c_str());
        return 1;
    }

    std::string scene = FirstScene(e);
    auto errors = scene.empty() ? std::vector<engine::ContentError>{} : e.LoadSceneNow(scene);
    if (scene.empty() || !errors.empty()) {
        std::string why = scene.empty() ? "no first scene in the content" : errors.front().ToString();
        for (const auto& err : errors) engine::Log::Error(err.ToString(), "web");
        EM_ASM({ Module.wompyFailed(UTF8ToString($0)); }, why.c_str());
        return 1;
    }
    EM_ASM({ Module.wompyStarted(UTF8ToString($0)); }, scene.c_str());
    emscripten_set_main_loop(Frame, 0, true);
    return 0;
}
