// wompy-face-sheet: loads every face through ScreenFileManager, shows each on
// the face screen (the real templates, headless), and paints the pixels'
// colours into one PNG; blinking faces get their eyes-closed frame as an
// inset. The last panel is the face and text screens with a line typed half
// way, its text drawn with the game's text layout and font.
//
//   wompy-face-sheet [--content DIR] [--out FILE]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/components.h"
#include "engine/render/text_layout.h"
#include "game/screen/screen_file_manager.h"
#include "game/screen/screen_registration.h"
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"
#include "tools/sheet_canvas/sheet_canvas.h"

namespace {

using sheet::Canvas;
using sheet::DrawLabel;
using sheet::DrawLayout;

// Face names in the order the level scripts number them.
const char* const FACES[] = {"Smile", "Frown",       "Meh",   "Tongue", "Shock",      "Confused",
                             "Happy", "Laugh",       "Cry",   "Wink",   "Unimpressed", "Angry",
                             "Smug",  "Embaressed",  "Dead",  "Cool",   "SharkFace"};
const char* const TYPED_LINE = "Hello! I am the face on this screen. Tap the tiles to light them all up.";
const char* const TYPED_FACE = "Happy";

/// Paints a screen's pixels: pixel (x, y) at column x, row y from the top.
void DrawScreen(Canvas& canvas, const game::ScreenScript& screen, int left, int top, int cell, int gap) {
    for (const auto& ref : screen.GetAllPixels()) {
        const game::PixelScript* p = ref.Get();
        if (!p) continue;
        canvas.Fill(left + p->x * (cell + gap), top + p->y * (cell + gap), cell, cell, p->CurrentColor());
    }
}

struct TypingOwner : engine::Component {};

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path content = WOMPY_SOURCE_CONTENT_DIR;
    std::filesystem::path out = "face_sheet.png";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--content" && i + 1 < argc) content = argv[++i];
        else if (arg == "--out" && i + 1 < argc) out = argv[++i];
        else {
            std::fprintf(stderr, "usage: wompy-face-sheet [--content DIR] [--out FILE]\n");
            return 2;
        }
    }

    engine::EngineOptions options;
    options.contentDir = content;
    options.dataDir = std::filesystem::temp_directory_path() / "wompy-face-sheet";
    engine::Engine e(options);
    engine::RegisterRenderComponents(e.registry());
    engine::RegisterAudioComponents(e.registry());
    game::RegisterScreenComponents(e.registry());

    auto* files = e.CreateObject("AppRoot")->AddComponent<game::ScreenFileManager>();
    if (files->screenFiles.empty()) {
        std::fprintf(stderr, "no faces loaded from %s\n", (content / files->texturesFolder).c_str());
        return 1;
    }
    std::vector<engine::ContentError> errors;
    auto load = [&](const char* name) {
        engine::Prefab p{name, e.scenes().LoadPrefab(name, errors)};
        for (const auto& err : errors) std::fprintf(stderr, "%s\n", err.ToString().c_str());
        return p;
    };
    const engine::Prefab faceTemplate = load("FaceScreen");
    const engine::Prefab textTemplate = load("TextScreen");
    const engine::Prefab typedTemplate = load("TypedText");
    if (!errors.empty()) return 1;

    std::string fontError;
    const auto fonts = engine::LoadFontSet(e.resources(), fontError);
    if (!fonts) {
        std::fprintf(stderr, "font: %s\n", fontError.c_str());
        return 1;
    }
    auto atlas = e.resources().LoadImage(fonts->fontImageName, fontError);
    if (!atlas) {
        std::fprintf(stderr, "font atlas: %s\n", fontError.c_str());
        return 1;
    }

    engine::GameObject* faceObject = e.Instantiate(faceTemplate, {0, 8, 10});
    auto* face = faceObject->GetComponent<game::ScreenScript>();
    e.Step(1);

    // Sheet layout: six faces a row, 12 px pixels with 2 px gaps, the name under each.
    const int cell = 12, gap = 2, side = 16 * (cell + gap) - gap, margin = 28, labelHeight = 80;
    const int columns = 6, faceRows = 3;
    const int panelTop = margin + faceRows * (side + labelHeight + margin);
    const int textCell = 12;
    const int panelHeight = 16 * 8 + 20;
    Canvas canvas(margin + columns * (side + margin), panelTop + panelHeight + labelHeight + margin);

    int index = 0;
    for (const char* name : FACES) {
        const game::ScreenFile* file = nullptr;
        try {
            file = &files->Get(name);
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "%s\n", ex.what());
            return 1;
        }
        const int left = margin + (index % columns) * (side + margin);
        const int top = margin + (index / columns) * (side + labelHeight + margin);
        face->Display(*file);
        e.RunFor(0.5);  // a blinking face blends its first frame in
        DrawScreen(canvas, *face, left, top, cell, gap);
        if (file->FileType == game::ScreenFileType::FrameAnimation) {
            e.RunUntil([&] { return face->currentFrameIndex == 1; }, 6);
            e.Step(1);
            // The eyes-closed frame, small, under the face's right edge.
            DrawScreen(canvas, *face, left + side - 16 * 4 + 1, top + side + 8, 3, 1);
        }
        DrawLabel(canvas, *fonts, *atlas, name, left + 56, top + side + 34, 2);
        ++index;
    }

    // The typing frame: face and text screens side by side, a line typed half way.
    engine::GameObject* textObject = e.Instantiate(textTemplate, {0, -1, 10});
    auto* textScreen = textObject->GetComponent<game::ScreenScript>();
    engine::GameObject* typed = e.Instantiate(typedTemplate, {0, -1, 9.6f});
    auto* typeText = typed->GetComponent<game::TypeText>();
    auto* label = typed->GetComponent<engine::TextMesh>();
    face->Display(files->Get(TYPED_FACE));
    auto* owner = e.CreateObject("Typist")->AddComponent<TypingOwner>();
    game::ScreenChange change;
    change.FaceType = TYPED_FACE;
    change.Text = TYPED_LINE;
    change.InitialTextDelay = 0.3f;
    owner->StartRoutine(typeText->Animate(change));
    const size_t half = game::TypeText::CharacterCount(TYPED_LINE) / 2;
    e.RunUntil([&] { return game::TypeText::CharacterCount(label->text) >= half; }, 20);

    const int faceLeft = margin;
    const int panelFaceCell = 7;
    DrawScreen(canvas, *face, faceLeft, panelTop + 10, panelFaceCell, 1);
    const int textLeft = faceLeft + 16 * (panelFaceCell + 1) + margin;
    DrawScreen(canvas, *textScreen, textLeft, panelTop + 10, textCell * 2, gap);

    // World units to image pixels: the text screen's pixel pitch in world units maps to its drawn pitch.
    const auto* layoutSettings = textObject->GetComponent<game::PixelScreenLayout>();
    const float toImage = static_cast<float>(textCell * 2 + gap) / layoutSettings->pixelSpacing;
    const auto layout = engine::LayoutTextMesh(*label, *fonts);
    // The text object sits at the text screen's centre.
    const float centreX = textLeft + (16 * (textCell * 2 + gap) - gap) / 2.0f;
    const float centreY = panelTop + 10 + (6 * (textCell * 2 + gap) - gap) / 2.0f;
    DrawLayout(canvas, layout, *atlas, toImage, centreX, centreY);
    DrawLabel(canvas, *fonts, *atlas, "typed half way: \"" + label->text + "\"",
              canvas.image.width / 2, panelTop + panelHeight + labelHeight - 6, 1);

    const auto png = engine::EncodePng(canvas.image);
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%d faces and a typing frame written to %s\n", index, out.c_str());
    return 0;
}
