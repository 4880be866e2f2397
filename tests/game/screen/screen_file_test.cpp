/*
 * Checks how named images turn into screen files, from the grid type underneath up to the manager
 * that hands files out by name. The loader tests build tiny textures in memory, whose
 * comma-separated names carry the metadata, and inspect the files and frames that come back. The
 * manager tests run inside a ScreenWorld, where adding the component to an active object is enough
 * to load the faces of the content folder. Failures are mostly compared by their full message
 * text, so a change of wording breaks these tests as surely as a change of rule.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/screen/screen_file_manager.h"
#include "screen_fixture.h"

using namespace game;

namespace {

// Appends four bytes per pixel, so a 2 x 2 image holds 16 bytes.
engine::Image Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    engine::Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, a});
    return image;
}

/// White image with black pixels at the given (x, y-from-top) places.
engine::Image WithBlack(int width, int height, const std::vector<std::pair<int, int>>& black) {
    // Starts from pure white because that is the one colour the loader reads as unlit; the listed
    // pixels are then the lit ones.
    engine::Image image = Solid(width, height, 255, 255, 255);
    for (auto [x, y] : black) {
        // Rows are stored top first with four bytes per pixel: in a 16-wide image (15, 0) starts
        // at byte 60 and (0, 15) at byte 960. Alpha, the fourth byte, is left alone.
        uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = p[1] = p[2] = 0;
    }
    return image;
}

// The default picture serves tests that look at names. Its 2 x 2 size need not agree with the size
// written in the name: "face,16x16,0,Cool" loads with it.
ScreenTexture Texture(std::string name, engine::Image image = Solid(2, 2, 0, 0, 0)) {
    return {std::move(name), std::move(image)};
}

// Folds "did it throw" and "with what text" into one comparable string. A call that returns
// normally gives "(no error)", which fails the comparison with an expected message.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// ---- grid ----

TEST(Array2DTest, SquareGridStartsOffAndCopiesRows) {
    Array2D<bool> grid(3);
    EXPECT_EQ(grid.NumRows(), 3);
    EXPECT_EQ(grid.NumColumns(), 3);
    EXPECT_EQ(grid.Length(), 9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FALSE(grid.Get(r, c));

    Array2D<int> wide(2, 4);
    // With 4 columns, (1, 3) is cell 3 + 1 x 4 = 7, the last one, and (1, 0) is cell 4.
    wide.Set(1, 3, 7);
    wide.Set(1, 0, 5);
    EXPECT_EQ(wide.Get(1), (std::vector<int>{5, 0, 0, 7}));
    auto row = wide.Get(1);
    row[0] = 99;
    EXPECT_EQ(wide.Get(1, 0), 5) << "a row is a copy";
    EXPECT_EQ(wide.Get(0, 3), 0) << "cell (row, column) is column + row x columns, not transposed";
}

TEST(Array2DTest, OutOfBoundsMessagesNameColumnFirst) {
    Array2D<bool> grid(3);
    EXPECT_THROW(grid.Get(3, 0), std::invalid_argument);
    EXPECT_EQ(ErrorOf([&] { grid.Get(3, 0); }), "(0, 3) is out of bounds");
    // Row and column are checked separately. Row 1, column -2 would come to flat index 1 x 3 - 2 =
    // 1, an existing cell, so a check of the flat index alone would let it through.
    EXPECT_EQ(ErrorOf([&] { grid.Set(1, -2, true); }), "(-2, 1) is out of bounds");
    EXPECT_EQ(ErrorOf([&] { grid.Get(-1); }), "row index -1 is out of bounds");
    EXPECT_EQ(ErrorOf([&] { grid.Get(3); }), "row index 3 is out of bounds");
}

// ---- pixel-on rule and pixel order ----

TEST(ScreenFileLoaderTest, OnlyPureWhiteIsDarkWhateverTheAlpha) {
    // There is no tolerance: 254 in a single channel is enough to light a pixel. Transparent white
    // stays dark and transparent black is lit.
    struct Case {
        uint8_t r, g, b, a;
        bool lit;
    } cases[] = {
        {255, 255, 255, 255, false}, {255, 255, 255, 0, false}, {254, 255, 255, 255, true},
        {255, 255, 254, 255, true},  {0, 0, 0, 0, true},        {0, 0, 0, 255, true},
    };
    for (const auto& c : cases) {
        auto files = ScreenFileLoaderStatic().Load({Texture("f,1,1,Dot", Solid(1, 1, c.r, c.g, c.b, c.a))});
        // Stops the test before files[0] is read if the loader returned nothing.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].Frames[0].Pixels.Get(0, 0), c.lit)
            << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
    }
    // The rule itself takes channels scaled to 0..1 and compares exactly, so 0.999 already counts
    // as lit.
    EXPECT_TRUE(ScreenFileLoader::IsPixelOn(0.999f, 1, 1));
    EXPECT_FALSE(ScreenFileLoader::IsPixelOn(1, 1, 1));
}

TEST(ScreenFileLoaderTest, RowZeroIsTheBottomRowOfThePicture) {
    // 16 x 16: bottom-left and top-right corners.
    auto files = ScreenFileLoaderStatic().Load({Texture("f,16x16,0,Corners", WithBlack(16, 16, {{0, 15}, {15, 0}}))});
    // Picture y counts from the top and grid rows from the bottom, so y = 15 lands in row 0 and y
    // = 0 in row 15. Without that flip the two black corners would show up at (15, 0) and (0, 15).
    const auto& pixels = files.at(0).Frames.at(0).Pixels;
    EXPECT_EQ(pixels.Length(), 256);
    EXPECT_TRUE(pixels.Get(0, 0)) << "bottom-left";
    EXPECT_TRUE(pixels.Get(15, 15)) << "top-right";
    int lit = 0;
    // Counts the whole grid, so stray lit cells away from the two corners are caught too.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) lit += pixels.Get(r, c);
    EXPECT_EQ(lit, 2);

    // Not square: 3 wide, 2 high, one black pixel at the top middle.
    auto wide = ScreenFileLoaderStatic().Load({Texture("f,3x2,0,Wide", WithBlack(3, 2, {{1, 0}}))});
    // In a picture 2 high, y = 0 becomes row 1. Unequal sides also reveal a swap of width and
    // height, which a square picture would hide.
    const auto& frame = wide.at(0).Frames.at(0);
    EXPECT_EQ(frame.Width, 3);
    EXPECT_EQ(frame.Height, 2);
    EXPECT_EQ(frame.Pixels.Get(1), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(frame.Pixels.Get(0), (std::vector<bool>{false, false, false}));
}

// ---- image names ----

TEST(ScreenFileLoaderTest, StaticNameIsTheWholeFourthField) {
    auto files = ScreenFileLoaderService().Load(ScreenFileType::Static, {Texture("face,16x16,0,Cool")});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].FileType, ScreenFileType::Static);
    EXPECT_EQ(files[0].Name, "Cool");
    EXPECT_TRUE(files[0].AnimationNames.empty());
    // A static file has one frame and a null length entry, so code that reads frame lengths must
    // check the pointer first.
    ASSERT_EQ(files[0].Frames.size(), 1u);
    EXPECT_EQ(files[0].Frames[0].AnimationName, "");
    EXPECT_EQ(files[0].Frames[0].AnimationFrameName, "");
    EXPECT_EQ(files[0].Frames[0].LengthConfig, nullptr);
    // A name without a dash is skipped by the animation loader instead of being an error, which
    // lets one image list be offered to both loaders.
    EXPECT_TRUE(ScreenFileLoaderService().Load(ScreenFileType::FrameAnimation, {Texture("face,16x16,0,Cool")}).empty());
}

TEST(ScreenFileLoaderTest, AnimationNamesSplitAtDashesAndIgnoreExtraParts) {
    // The fourth field is split into data name, animation and frame; the trailing "x" is dropped.
    // Both images share the data name "Smile", so they become two frames of one file.
    auto files = ScreenFileLoaderFrameAnimation().Load(
        {Texture("face,16x16,1,Smile-blink-eyesopen-x"), Texture("face,16x16,2,Smile-blink-eyesclosed")});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].FileType, ScreenFileType::FrameAnimation);
    EXPECT_EQ(files[0].Name, "Smile");
    EXPECT_EQ(files[0].AnimationNames, (std::set<std::string>{"blink"}));
    ASSERT_EQ(files[0].Frames.size(), 2u);
    EXPECT_EQ(files[0].Frames[0].AnimationFrameName, "eyesopen");
    EXPECT_EQ(files[0].Frames[1].AnimationFrameName, "eyesclosed");
    ASSERT_NE(files[0].Frames[0].LengthConfig, nullptr);
    // Open eyes get a length drawn between 2 and 5 seconds, while closed eyes last a fixed 0.15
    // seconds.
    EXPECT_FLOAT_EQ(files[0].Frames[0].LengthConfig->LengthFrom, 2);
    EXPECT_FLOAT_EQ(files[0].Frames[0].LengthConfig->LengthTo, 5);
    EXPECT_FLOAT_EQ(files[0].Frames[1].LengthConfig->Length, 0.15f);
    EXPECT_FALSE(files[0].Frames[1].LengthConfig->IsRandom());
}

TEST(ScreenFileLoaderTest, ContentErrorsStopLoading) {
    // A dash anywhere in the image name makes it an animation candidate, but the parts come from
    // the fourth field. So "a-b,16x16,0,Cool" is taken up for its first field and then fails,
    // because "Cool" yields an empty animation name.
    struct Case {
        const char* name;
        ScreenFileType type;
        const char* message;
    } cases[] = {
        {"face,16x16,Smile", ScreenFileType::Static, "image name \"face,16x16,Smile\" has 3 ','-separated fields, needs at least 4"},
        {"a-b,16x16,0,Cool", ScreenFileType::FrameAnimation, "image \"a-b,16x16,0,Cool\": no animation named \"\""},
        {"face,16x16,1,Smile-blink", ScreenFileType::FrameAnimation,
         "image \"face,16x16,1,Smile-blink\": animation \"blink\" has no frame named \"\""},
        {"face,16x16,1,Smile-wave-up", ScreenFileType::FrameAnimation,
         "image \"face,16x16,1,Smile-wave-up\": no animation named \"wave\""},
        {"Smile-blink-eyesopen", ScreenFileType::FrameAnimation,
         "image name \"Smile-blink-eyesopen\" has 1 ','-separated fields, needs at least 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { ScreenFileLoaderService().Load(c.type, {Texture(c.name)}); }), c.message) << c.name;
        // Loads a second time to pin down the exception type, since ErrorOf accepts anything
        // derived from std::exception.
        EXPECT_THROW(ScreenFileLoaderService().Load(c.type, {Texture(c.name)}), ScreenContentError);
    }
}

TEST(ScreenFileLoaderTest, FramesOfOneRunShareTheirLengthEntryAndRunsDoNot) {
    // Happy sits between the two Smile images, so the frames of Smile have to be gathered across a
    // gap.
    std::vector<ScreenTexture> images{Texture("f,1,1,Smile-blink-eyesopen"), Texture("f,1,1,Happy-blink-eyesopen"),
                                      Texture("f,1,2,Smile-blink-eyesclosed")};
    auto first = ScreenFileLoaderFrameAnimation().Load(images);
    auto second = ScreenFileLoaderFrameAnimation().Load(images);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].Name, "Smile");
    EXPECT_EQ(first[1].Name, "Happy");
    ASSERT_EQ(first[0].Frames.size(), 2u) << "frames gathered by data name, in image order";
    // Compares pointers, not lengths: both faces refer to the same entry, so a length drawn for
    // one applies to the other. A separate load gets entries of its own.
    EXPECT_EQ(first[0].Frames[0].LengthConfig, first[1].Frames[0].LengthConfig) << "one drawn length for all open eyes";
    EXPECT_NE(first[0].Frames[0].LengthConfig, second[0].Frames[0].LengthConfig);
    // Two calls to GetConfigs give distinct entries, so lengths drawn through one set leave the
    // other untouched.
    EXPECT_NE(ScreenFileAnimationConfigService().GetConfigs()[0].FrameLengths[0],
              ScreenFileAnimationConfigService().GetConfigs()[0].FrameLengths[0]);
}

TEST(ScreenFileLoaderTest, UnknownLoaderTypeIsRefused) {
    // A value outside the enum throws and prints its number; the caller does not get a null loader
    // back.
    EXPECT_EQ(ErrorOf([] { ScreenFileLoaderService().CreateLoader(static_cast<ScreenFileType>(7)); }),
              "Loader for type 7 does not exist");
    EXPECT_EQ(ScreenFileLoaderService().CreateLoader(ScreenFileType::Static)->FileType(), ScreenFileType::Static);
    EXPECT_EQ(ScreenFileLoaderService().CreateLoader(ScreenFileType::FrameAnimation)->FileType(),
              ScreenFileType::FrameAnimation);
}

// ---- the manager ----

TEST(ScreenFileManagerTest, StaticWinsOverAnAnimationOfTheSameName) {
    screen_test::ScreenWorld world("screen_files_static_first");
    auto* manager = world.engine().CreateObject("Root")->AddComponent<ScreenFileManager>();
    // Adding the component has already loaded the real faces. The animation is put first here so
    // that the order checked below cannot come from the image order.
    manager->textures = {Texture("f,1,1,Smile-blink-eyesopen"), Texture("f,1,0,Smile"), Texture("f,1,0,Smile")};
    manager->LoadScreenFiles();
    // Exactly three entries means that loading again replaces the earlier faces and does not
    // append to them.
    ASSERT_EQ(manager->screenFiles.size(), 3u);
    EXPECT_EQ(manager->screenFiles[0].FileType, ScreenFileType::Static) << "static files first";
    EXPECT_EQ(manager->screenFiles[1].FileType, ScreenFileType::Static) << "statics are never merged";
    // Compares addresses: Get returns the stored file itself and, among three entries called
    // "Smile", picks the first.
    EXPECT_EQ(&manager->Get("Smile"), &manager->screenFiles[0]);
    EXPECT_THROW(manager->Get("smile"), std::out_of_range) << "names compare case-sensitively";
}

TEST(ScreenFileManagerTest, LoadsEveryFaceOfTheGame) {
    screen_test::ScreenWorld world("screen_files_content");
    auto* manager = world.engine().CreateObject("Root")->AddComponent<ScreenFileManager>();
    // These spellings must match the image names letter for letter, because lookup is
    // case-sensitive.
    const std::vector<std::string> stills{"Shock", "Cry", "Angry", "Embaressed", "Dead", "SharkFace"};
    const std::vector<std::string> blinking{"Smile", "Frown", "Meh",   "Tongue", "Confused", "Happy",
                                            "Laugh", "Wink",  "Unimpressed", "Smug", "Cool"};
    EXPECT_EQ(manager->screenFiles.size(), stills.size() + blinking.size());
    std::set<std::string> names;
    for (const auto& f : manager->screenFiles) {
        // insert reports false for a name already in the set, which is how a duplicate shows up.
        EXPECT_TRUE(names.insert(f.Name).second) << f.Name << " twice";
        for (const auto& frame : f.Frames) {
            EXPECT_EQ(frame.Width, 16);
            EXPECT_EQ(frame.Height, 16);
        }
    }
    for (const auto& n : stills) {
        const auto& f = manager->Get(n);
        EXPECT_EQ(f.FileType, ScreenFileType::Static) << n;
    }
    for (const auto& n : blinking) {
        const auto& f = manager->Get(n);
        ASSERT_EQ(f.FileType, ScreenFileType::FrameAnimation) << n;
        ASSERT_EQ(f.Frames.size(), 2u) << n;
        EXPECT_EQ(f.Frames[0].AnimationFrameName, "eyesopen") << n << " starts with its eyes open";
        EXPECT_EQ(f.Frames[1].AnimationFrameName, "eyesclosed") << n;
        EXPECT_NE(f.Frames[0].Pixels, f.Frames[1].Pixels) << n << " blinks visibly";
    }
}

TEST(ScreenFileManagerTest, ABadImageNameIsReportedAndTheGoodFacesStay) {
    // Declared before the world so that it is already listening when AddComponent loads the images
    // and logs the fault.
    engine::ScopedLogCapture log;
    screen_test::ScreenWorld world("screen_files_bad", WOMPY_TEST_DATA_DIR "/screen/bad_faces");
    auto* manager = world.engine().CreateObject("Root")->AddComponent<ScreenFileManager>();
    // The text joins the file's path, the place inside it and the loader's message. The name has
    // three fields: "face", "16x16" and "Smile".
    const std::string fault = "faces/face,16x16,Smile.png: /: image name \"face,16x16,Smile\" has 3 ','-separated fields, needs at least 4";
    ASSERT_EQ(manager->loadErrors.size(), 1u);
    EXPECT_EQ(manager->loadErrors[0].ToString(), fault);
    EXPECT_TRUE(log.sink().Contains("Loading screen images failed: " + fault));
    // The faulty image is dropped from the texture list as well, so one bad name does not keep
    // "Cool" from loading.
    EXPECT_EQ(manager->textures.size(), 1u);
    ASSERT_EQ(manager->screenFiles.size(), 1u);
    EXPECT_EQ(manager->Get("Cool").Name, "Cool");
    EXPECT_THROW(manager->Get("Smile"), std::out_of_range);
}

TEST(ScreenFileManagerTest, ALaterAppRootDoesNotLoadTheFacesAgain) {
    screen_test::ScreenWorld world("screen_files_duplicate");
    auto makeRoot = [&](const std::string& name) {
        engine::GameObject* o = world.engine().CreateObject(name);
        // Kept inactive until both components are attached, so that setup finds the complete root.
        o->SetActive(false);
        // Listed before the app manager, so the duplicate check is its own.
        auto* files = o->AddComponent<ScreenFileManager>();
        o->AddComponent<AppManager>();
        o->SetActive(true);
        return files;
    };
    ScreenFileManager* first = makeRoot("AppRoot");
    // 17 is the full set of faces: 6 stills and 11 blinking ones.
    EXPECT_EQ(first->screenFiles.size(), 17u);
    ScreenFileManager* second = makeRoot("AppRoot (copy)");
    // The first root is still registered, so the second manager leaves its list empty and the
    // shared instance keeps pointing at the first.
    EXPECT_TRUE(second->screenFiles.empty());
    EXPECT_EQ(AppManager::Instance->screenFileManager, first);
}
