// wompy-contact-sheet: tiles a folder of screenshots into one PNG, each
// picture scaled down and labelled with its file name, in file-name order.
// `wompy --scene-shots DIR` fills such a folder with one picture of every
// scene a run visits; scripts/contact_sheet.sh does both for the whole game.
//
//   wompy-contact-sheet DIR [--out FILE] [--columns N] [--width PIXELS]

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/render/text_layout.h"
#include "tools/sheet_canvas/sheet_canvas.h"

namespace {

namespace fs = std::filesystem;

// Lists the PNG files of a folder, sorts them, loads the label font, decodes the pictures, then
// lays them out in a grid and writes it as one PNG. Decoding is finished before drawing starts,
// because the tallest scaled picture sets the row height and with it the canvas size. Bad
// arguments return 2; the failures tested for after that return 1.
const char* USAGE =
    "usage: wompy-contact-sheet DIR [--out FILE] [--force] [--columns N] [--width PIXELS]\n"
    "  tiles the pictures in DIR into FILE (default ./contact_sheet.png); --force replaces a FILE already there\n";

// Takes a whole number from 1 to 4096. "12px" fails because parsing stops before the end of the
// text. A number outside the range is already in out when false comes back, so a caller must not
// go on with it; main prints the usage and leaves.
bool ParseCount(const std::string& text, int& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && out > 0 && out <= 4096;
}

std::optional<engine::Image> ReadPng(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this a variable; without them it would declare a function.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return engine::DecodeImage(bytes, error);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder, out = "contact_sheet.png";
    int columns = 6, width = 180;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // An option without its value, or with a count ParseCount refuses, matches no branch and
        // ends at the usage text, as does a second folder.
        if (arg == "--out" && hasValue) out = argv[++i];
        else if (arg == "--force") force = true;
        else if (arg == "--columns" && hasValue && ParseCount(argv[i + 1], columns)) ++i;
        else if (arg == "--width" && hasValue && ParseCount(argv[i + 1], width)) ++i;
        else if (folder.empty() && !arg.starts_with("-")) folder = arg;
        else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (folder.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::error_code ec;
    if (fs::exists(out, ec) && !force) {
        std::fprintf(stderr, "wompy-contact-sheet: %s is already there; --force replaces it\n",
                     fs::absolute(out, ec).c_str());
        return 1;
    }

    std::vector<fs::path> files;
    std::error_code listError;
    // A folder that cannot be opened sets listError and gives an empty range, so the test below
    // reports it. The extension must match exactly: ".PNG" is passed over.
    for (const auto& entry : fs::directory_iterator(folder, listError))
        if (entry.path().extension() == ".png" && entry.path() != fs::absolute(out)) files.push_back(entry.path());
    if (listError || files.empty()) {
        std::fprintf(stderr, "wompy-contact-sheet: no pictures in %s\n", folder.c_str());
        return 1;
    }
    // Directory iteration has no set order. Names compare as text, so "10.png" comes before
    // "2.png".
    std::sort(files.begin(), files.end());

    // The labels are drawn with the game's own font, read from its content.
    engine::EngineOptions options;
    options.contentDir = WOMPY_SOURCE_CONTENT_DIR;
    options.dataDir = fs::temp_directory_path() / "wompy-contact-sheet";
    engine::Engine e(options);
    std::string error;
    const auto fonts = engine::LoadFontSet(e.resources(), error);
    // The atlas is tried only once the font set has loaded, so error holds the message of the step
    // that failed.
    const auto atlas = fonts ? e.resources().LoadImage(fonts->fontImageName, error) : std::nullopt;
    if (!fonts || !atlas) {
        std::fprintf(stderr, "wompy-contact-sheet: font: %s\n", error.c_str());
        return 1;
    }

    std::vector<engine::Image> pictures;
    std::vector<std::string> labels;
    int height = 0;
    for (const auto& file : files) {
        auto picture = ReadPng(file, error);
        if (!picture) {
            std::fprintf(stderr, "wompy-contact-sheet: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        // Multiplying first keeps the ratio in whole numbers: 1920x1080 at width 180 gives 1080 *
        // 180 / 1920 = 101. This must be read before the picture is moved away below.
        height = std::max(height, picture->height * width / std::max(1, picture->width));
        pictures.push_back(std::move(*picture));
        labels.push_back(file.stem().string());
    }

    const int margin = 16, labelHeight = 28;
    // Rounds up, so a part-filled last row counts: 13 pictures in 6 columns give (13 + 5) / 6 = 3.
    const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
    sheet::Canvas canvas(margin + columns * (width + margin), margin + rows * (height + labelHeight + margin));
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int left = margin + static_cast<int>(i % columns) * (width + margin);
        const int top = margin + static_cast<int>(i / columns) * (height + labelHeight + margin);
        const int h = pictures[i].height * width / std::max(1, pictures[i].width);
        canvas.Paste(pictures[i], left, top, width, h);
        // Placed from the shared row height, not from h, so labels line up under pictures of
        // different heights.
        sheet::DrawLabel(canvas, *fonts, *atlas, labels[i], left + width / 2, top + height + labelHeight - 6, 1);
    }
    const auto png = engine::EncodePng(canvas.image);
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A stream that failed to open is still failed here, so this covers that case too.
    if (!file) {
        std::fprintf(stderr, "wompy-contact-sheet: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wompy-contact-sheet: wrote %s (%zu pictures)\n", fs::absolute(out, ec).c_str(), pictures.size());
    return 0;
}
