/*
 * Checks that a broken font, sprite or sound file is reported as exactly one fault, which begins
 * with the file and the place in it. One test walks a table: each row gets a fresh copy of the
 * game's fonts and sounds, damages it, and hands the folder to game::CheckFontsAndSounds. The
 * undamaged row must give no fault at all, so a fault in another row comes from its damage and not
 * from the content itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/app/asset_check.h"

namespace {

namespace fs = std::filesystem;

// The game's own fonts and sounds in a folder of the test's own, then one thing broken at a time.
TEST(AssetCheckTest, BrokenFontsSpritesAndSoundsAreFaults) {
    const fs::path dir = fs::path(::testing::TempDir()) / "asset_check";
    struct Case {
        std::string what;
        std::function<void()> damage;
        // Only the start is compared, so a row may stop before details such as an image's size.
        // Empty means that no fault is expected.
        std::string expected;  // the start of the one fault
    };
    auto write = [&](const std::string& name, const std::string& text) {
        // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
        // statement, so the file is complete before the check reads it.
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    const std::vector<Case> cases = {
        {"all good", [] {}, ""},
        {"broken font description", [&] { write("fonts/pixel_font.json", "{\"Image\": "); },
         "fonts/pixel_font.json: /: invalid JSON at line 1"},
        {"font without glyphs", [&] { write("fonts/pixel_font.json", R"({"ImageWidth": 128, "ImageHeight": 64,
           "CellHeight": 9, "Baseline": 7, "LineHeight": 10})"); },
         "fonts/pixel_font.json: /Glyphs: expected an object of glyphs"},
        {"corrupt font atlas", [&] { write("fonts/pixel_font.png", "\x89PNG\r\n\x1a\n but then nothing"); },
         "fonts/pixel_font.png: /: the atlas image of fonts/pixel_font.json does not load"},
        {"atlas of another size", [&] { fs::copy_file(dir / "fonts/sprites.png", dir / "fonts/pixel_font.png",
                                                      fs::copy_options::overwrite_existing); },
         "fonts/pixel_font.json: /ImageWidth: the atlas fonts/pixel_font.png is "},
        {"missing sprite atlas", [&] { fs::remove(dir / "fonts/sprites.png"); },
         "fonts/sprites.png: /: the atlas image of fonts/sprites.json does not load"},
        {"missing sprite description", [&] { fs::remove(dir / "fonts/sprites.json"); },
         "fonts/sprites.json: /: missing: fonts/sprites.png has no sprite sheet description"},
        {"missing font", [&] { fs::remove(dir / "fonts/pixel_font.json"); }, "fonts/pixel_font.json: "},
        {"corrupt clip", [&] { write("sounds/light_on.wav", std::string("RIFF\x10\0\0\0WAVEjunk", 16)); },
         "sounds/light_on.wav: /: not a clip the game can play: "},
        {"empty clip", [&] { write("sounds/intro.wav", ""); }, "sounds/intro.wav: /: not a clip the game can play: "},
        {"clip cut in half", [&] { fs::resize_file(dir / "sounds/light_on.wav", fs::file_size(dir / "sounds/light_on.wav") / 2); },
         "sounds/light_on.wav: /: not a clip the game can play: the \"data\" chunk claims "},
        {"clip whose data claims 4 GB",
         [&] {
             // Opening for both reading and writing keeps the rest of the clip; an output stream
             // alone would empty the file first.
             std::fstream clip(dir / "sounds/intro.wav", std::ios::binary | std::ios::in | std::ios::out);
             // In a WAV file with the plain 44-byte header, bytes 36 to 39 hold "data" and bytes
             // 40 to 43 its size. Four 0xff bytes there read as 4294967295.
             clip.seekp(40);
             clip.write("\xff\xff\xff\xff", 4);
         },
         "sounds/intro.wav: /: not a clip the game can play: the \"data\" chunk claims 4294967295 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from nothing keeps one row's damage out of the next, and clears what an aborted
        // run left behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* folder : {"fonts", "sounds"})
            fs::copy(fs::path(WOMPY_CONTENT_DIR) / folder, dir / folder, fs::copy_options::recursive);
        c.damage();
        std::vector<std::string> faults;
        for (const auto& e : game::CheckFontsAndSounds(engine::Resources(dir))) faults.push_back(e.ToString());
        if (c.expected.empty()) {
            EXPECT_EQ(faults, std::vector<std::string>{});
        } else {
            // This has to stop the test on failure, since the next line reads faults[0].
            ASSERT_EQ(faults.size(), 1u) << (faults.empty() ? "no fault" : faults[0] + " ...");
            EXPECT_EQ(faults[0].rfind(c.expected, 0), 0u) << faults[0];
        }
    }
    fs::remove_all(dir);
}

}  // namespace
