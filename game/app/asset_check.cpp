/*
 * Collects faults as file, JSON path and message, going on past a bad atlas or clip so one call
 * can report several. Fonts go through the engine's own loader, whose single error string is split
 * back into those three parts; only a set that loads has its atlas images measured against its
 * descriptions. Nothing is kept between calls, and an empty list means no fault was found.
 */
#include "game/app/asset_check.h"

#include "engine/audio/wav_info.h"
#include "engine/render/text_layout.h"

namespace game {

namespace {

using engine::ContentError;

// The font loader says "file: /pointer: message" (the pointer may be missing).
ContentError FromText(const std::string& text, const std::string& fallbackFile) {
    ContentError e{fallbackFile, "", text};
    auto colon = text.find(": ");
    // Without the "fonts/" test, a plain message that happens to hold ": " would lose its first
    // words to the file name.
    if (colon == std::string::npos || text.compare(0, 6, "fonts/") != 0) return e;
    e.file = text.substr(0, colon);
    std::string rest = text.substr(colon + 2);
    if (!rest.empty() && rest[0] == '/') {
        auto next = rest.find(": ");
        // "fonts/a.json: /Glyphs/3: bad width" gives path "/Glyphs/3" and message "bad width";
        // with no second ": " the path stays empty and the message keeps the slash text.
        if (next != std::string::npos) {
            e.path = rest.substr(0, next);
            rest = rest.substr(next + 2);
        }
    }
    e.message = rest;
    return e;
}

void CheckAtlas(const engine::Resources& resources, const std::string& imageName, const engine::BitmapFont& font,
                const std::string& descFile, std::vector<ContentError>& errors) {
    std::string error;
    auto image = resources.LoadImage(imageName, error);
    if (!image) {
        errors.push_back({imageName + ".png", "", "the atlas image of " + descFile + " does not load: " + error});
        return;
    }
    // One fault covers both sides: 256 x 128 against a declared 256 x 256 is reported at
    // /ImageWidth too.
    if (image->width != font.imageWidth || image->height != font.imageHeight)
        errors.push_back({descFile, "/ImageWidth",
                          "the atlas " + imageName + ".png is " + std::to_string(image->width) + " x " +
                              std::to_string(image->height) + " pixels, not " + std::to_string(font.imageWidth) +
                              " x " + std::to_string(font.imageHeight)});
}

}  // namespace

std::vector<ContentError> CheckFonts(const engine::Resources& resources) {
    std::vector<ContentError> errors;
    std::string error;
    // Content without a fonts folder (a test's own, a level author's scratch folder) draws no text.
    auto fontsDir = resources.Resolve("fonts");
    std::error_code dirError;
    // The error code overload answers false instead of throwing, and the test before it keeps an
    // empty result from being dereferenced.
    const bool hasFonts = fontsDir && std::filesystem::is_directory(*fontsDir, dirError);
    if (!hasFonts) {
    } else if (auto fonts = engine::LoadFontSet(resources, error)) {
        CheckAtlas(resources, fonts->fontImageName, fonts->font, "fonts/pixel_font.json", errors);
        if (fonts->sprites) CheckAtlas(resources, fonts->spriteImageName, *fonts->sprites, "fonts/sprites.json", errors);
    } else {
        errors.push_back(FromText(error, "fonts/pixel_font.json"));
    }
    // A sprite picture without its description would never be drawn.
    auto spriteImage = resources.Resolve("fonts/sprites.png");
    std::error_code ec;
    // Asked whatever the loader said, as a set can load with no sprites.
    if (hasFonts && spriteImage && std::filesystem::exists(*spriteImage, ec) && !resources.LoadText("fonts/sprites"))
        errors.push_back({"fonts/sprites.json", "", "missing: fonts/sprites.png has no sprite sheet description"});
    return errors;
}

std::vector<ContentError> CheckSounds(const engine::Resources& resources) {
    std::vector<ContentError> errors;
    std::string error;
    for (const auto& entry : resources.List("sounds", ".wav")) {
        const std::string file = entry.name + ".wav";
        auto bytes = resources.LoadBytes(file);
        if (!bytes) {
            errors.push_back({file, "", "cannot be read"});
            continue;
        }
        if (!engine::ReadWavInfo(*bytes, error)) errors.push_back({file, "", "not a clip the game can play: " + error});
    }
    return errors;
}

std::vector<ContentError> CheckFontsAndSounds(const engine::Resources& resources) {
    std::vector<ContentError> errors = CheckFonts(resources);
    // The temporary list lives until the loop ends, so its entries can be moved out.
    for (auto& fault : CheckSounds(resources)) errors.push_back(std::move(fault));
    return errors;
}

}  // namespace game
