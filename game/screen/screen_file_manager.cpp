/*
 * Turns named images into on/off pixel grids and hands them out by name. On Awake the manager
 * decodes the images of its folder, trying each one alone so that a bad name drops only that
 * image, and LoadScreenFiles then runs both loaders over the surviving list. Each loader skips the
 * images meant for the other, the split being whether the name contains a '-'. Frames with the
 * same frame name share one timing entry per load, so a length written through one of them is seen
 * by the rest. Get searches the list that this loading fills, so it finds nothing before Awake.
 */
#include "game/screen/screen_file_manager.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"

namespace game {

namespace {

// Empty fields are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// result is therefore never empty, and callers may read parts[0] without a test.
std::vector<std::string> Split(const std::string& text, char splitter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(splitter, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

std::vector<ScreenFileAnimationConfig> ScreenFileAnimationConfigService::GetConfigs() const {
    ScreenFileAnimationConfig blink;
    blink.AnimationName = "blink";
    // The numbers are Length, LengthFrom and LengthTo. Both bounds are above 0, so IsRandom()
    // holds and the starting 0 is replaced by a draw between 2 and 5 seconds when the frame is
    // shown.
    blink.FrameLengths.push_back(std::make_shared<ScreenFileAnimationFrameLength>(
        ScreenFileAnimationFrameLength{"eyesopen", 0, 2, 5}));
    // Bounds of 0 make IsRandom() false, so this frame keeps its 0.15 seconds at every showing.
    blink.FrameLengths.push_back(std::make_shared<ScreenFileAnimationFrameLength>(
        ScreenFileAnimationFrameLength{"eyesclosed", 0.15f, 0, 0}));
    std::vector<ScreenFileAnimationConfig> configs;
    configs.push_back(std::move(blink));
    return configs;
}

// One component below 1 is enough: a byte of 254 becomes about 0.996, so even an almost white
// pixel counts as lit.
bool ScreenFileLoader::IsPixelOn(float red, float green, float blue) { return red < 1 || green < 1 || blue < 1; }

Array2D<bool> ScreenFileLoader::ReadPixels(const engine::Image& image) {
    // Rows come first in Array2D. With the two swapped, Set would throw for any picture that is
    // not square.
    Array2D<bool> pixels(image.height, image.width);
    // The picture is read bottom row first, so row 0 of the grid is the
    // picture's bottom row; the screen turns it upright again.
    for (int row = 0; row < image.height; ++row) {
        const int imageY = image.height - 1 - row;
        for (int column = 0; column < image.width; ++column) {
            const uint8_t* p = image.At(column, imageY);
            // Dividing by 255.0f maps the byte 255 to exactly 1, which the strict comparison in
            // IsPixelOn relies on to leave pure white unlit.
            pixels.Set(row, column, IsPixelOn(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f));
        }
    }
    return pixels;
}

// Only the fourth field is returned; later ones are ignored. "a,b,c,face-blink-eyesopen,d" yields
// "face-blink-eyesopen".
std::string ScreenFileLoader::FilePart(const std::string& imageName) {
    const auto fields = Split(imageName, ',');
    if (fields.size() < 4) {
        throw ScreenContentError("image name \"" + imageName + "\" has " + std::to_string(fields.size()) +
                                 " ','-separated fields, needs at least 4");
    }
    return fields[3];
}

std::vector<ScreenFile> ScreenFileLoaderStatic::Load(const std::vector<ScreenTexture>& textures) {
    std::vector<ScreenFile> files;
    for (const auto& texture : textures) {
        // Any '-' makes a frame, even in the fields the game does not read:
        // the artists' naming rule keeps the leading fields free of it.
        if (texture.name.find(_namePartSplitter) != std::string::npos) continue;
        ScreenFileAnimationFrame frame;
        frame.Width = texture.image.width;
        frame.Height = texture.image.height;
        frame.Pixels = ReadPixels(texture.image);
        ScreenFile file;
        file.FileType = ScreenFileType::Static;
        file.Name = FilePart(texture.name);
        file.Frames.push_back(std::move(frame));
        files.push_back(std::move(file));
    }
    return files;
}

// Frames are grouped by face name and keep the order of `textures`. Nothing sorts them by frame
// name, so the image order is the order in which they play.
std::vector<ScreenFile> ScreenFileLoaderFrameAnimation::Load(const std::vector<ScreenTexture>& textures) {
    // Fetched once per call, because every GetConfigs() makes new entries. Inside the loop each
    // frame would get its own entry and a drawn length would no longer be shared.
    const auto configs = screenFileAnimationConfigService.GetConfigs();
    std::vector<ScreenFile> files;
    for (const auto& texture : textures) {
        if (texture.name.find(_namePartSplitter) == std::string::npos) continue;
        ScreenFileAnimationFrame frame;
        frame.Width = texture.image.width;
        frame.Height = texture.image.height;
        frame.Pixels = ReadPixels(texture.image);

        // "face-blink-eyesopen" gives the face, the animation and the frame. If the '-' sat in
        // another field, there is one part only, and the empty animation name fails the lookup
        // below.
        const auto parts = Split(FilePart(texture.name), _namePartSplitter);
        const std::string& dataName = parts[0];
        frame.AnimationName = parts.size() > 1 ? parts[1] : "";
        frame.AnimationFrameName = parts.size() > 2 ? parts[2] : "";

        const auto config = std::find_if(configs.begin(), configs.end(), [&](const ScreenFileAnimationConfig& c) {
            return c.AnimationName == frame.AnimationName;
        });
        if (config == configs.end()) {
            throw ScreenContentError("image \"" + texture.name + "\": no animation named \"" + frame.AnimationName +
                                     "\"");
        }
        const auto entry = std::find_if(config->FrameLengths.begin(), config->FrameLengths.end(),
                                        [&](const auto& e) { return e->FrameName == frame.AnimationFrameName; });
        if (entry == config->FrameLengths.end()) {
            throw ScreenContentError("image \"" + texture.name + "\": animation \"" + frame.AnimationName +
                                     "\" has no frame named \"" + frame.AnimationFrameName + "\"");
        }
        // Copies the shared pointer, not the entry, so the entry outlives the local `configs`.
        frame.LengthConfig = *entry;

        auto file = std::find_if(files.begin(), files.end(), [&](const ScreenFile& f) { return f.Name == dataName; });
        if (file == files.end()) {
            ScreenFile created;
            created.FileType = ScreenFileType::FrameAnimation;
            created.Name = dataName;
            files.push_back(std::move(created));
            // push_back may have moved the storage, which invalidates `file`, so the iterator is
            // taken again.
            file = files.end() - 1;
        }
        // Must come before the frame is moved into the list, since a moved-from string may be
        // empty.
        file->AnimationNames.insert(frame.AnimationName);
        file->Frames.push_back(std::move(frame));
    }
    return files;
}

std::unique_ptr<ScreenFileLoader> ScreenFileLoaderService::CreateLoader(ScreenFileType type) const {
    switch (type) {
        case ScreenFileType::Static:
            return std::make_unique<ScreenFileLoaderStatic>();
        case ScreenFileType::FrameAnimation:
            return std::make_unique<ScreenFileLoaderFrameAnimation>();
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    throw std::invalid_argument("Loader for type " + std::to_string(static_cast<int>(type)) + " does not exist");
}

std::vector<ScreenFile> ScreenFileLoaderService::Load(ScreenFileType type,
                                                      const std::vector<ScreenTexture>& textures) const {
    return CreateLoader(type)->Load(textures);
}

void ScreenFileManager::Awake() {
    // A later scene's copy of the app root is on its way out: no second decoding of every face.
    if (AppManager::IsOnDuplicateRoot(*this)) return;
    if (AppManager* root = GetComponent<AppManager>()) root->screenFileManager = this;
    loadErrors.clear();
    try {
        // Images that are already set are kept and the folder is not read.
        if (textures.empty()) textures = LoadGoodTextures(engine().resources(), texturesFolder, loadErrors);
        LoadScreenFiles();
    } catch (const std::exception& e) {
        // Only images set in code get here unchecked; every later Get names the face it missed.
        screenFiles.clear();
        // The folder takes the place of the file here, as the exception carries no separate file
        // field; a loader's message names the image.
        loadErrors.push_back({texturesFolder, "", e.what()});
    }
    for (const auto& error : loadErrors)
        engine::Log::Error("Loading screen images failed: " + error.ToString(), "screen");
}

void ScreenFileManager::LoadScreenFiles() {
    // Destroys the old files, so a reference from an earlier Get must not be used after this call.
    screenFiles.clear();
    const ScreenFileLoaderService service;
    // Both loads finish before the list is filled, so a throw leaves it empty and not half built.
    auto statics = service.Load(ScreenFileType::Static, textures);
    auto animations = service.Load(ScreenFileType::FrameAnimation, textures);
    screenFiles = std::move(statics);
    for (auto& file : animations) screenFiles.push_back(std::move(file));
}

// The first match wins. Static files stand ahead of animations, so a static face hides an
// animation of the same name.
const ScreenFile& ScreenFileManager::Get(const std::string& name) const {
    for (const auto& file : screenFiles)
        if (file.Name == name) return file;
    throw std::out_of_range("no screen image named \"" + name + "\"");
}

// Stops at the first image that fails to decode and does not check names, unlike LoadGoodTextures.
std::vector<ScreenTexture> ScreenFileManager::LoadTextures(const engine::Resources& resources,
                                                           const std::string& folder) {
    std::vector<ScreenTexture> loaded;
    for (const auto& entry : resources.List(folder, ".png")) {
        std::string error;
        auto image = resources.LoadImage(entry.name, error);
        if (!image) throw ScreenContentError("image \"" + entry.name + "\": " + error);
        // The name the artists encode is the file's own name, without the folder.
        loaded.push_back({entry.path.stem().string(), std::move(*image)});
    }
    return loaded;
}

std::vector<ScreenTexture> ScreenFileManager::LoadGoodTextures(const engine::Resources& resources,
                                                               const std::string& folder,
                                                               std::vector<engine::ContentError>& errors) {
    std::vector<ScreenTexture> good;
    const ScreenFileLoaderService service;
    for (const auto& entry : resources.List(folder, ".png")) {
        const std::string file = folder + "/" + entry.path.filename().string();
        std::string error;
        auto image = resources.LoadImage(entry.name, error);
        if (!image) {
            errors.push_back({file, "", error});
            continue;
        }
        std::vector<ScreenTexture> one{{entry.path.stem().string(), std::move(*image)}};
        try {
            // Loaded on its own, so that a bad name stops only itself.
            const bool isFrame = one[0].name.find(ScreenFileLoaderStatic::_namePartSplitter) != std::string::npos;
            // The result is dropped: the call is made only to see whether it throws.
            service.Load(isFrame ? ScreenFileType::FrameAnimation : ScreenFileType::Static, one);
        } catch (const ScreenContentError& e) {
            // Only naming errors are collected here. Any other exception leaves the function and
            // ends the whole load.
            errors.push_back({file, "", e.what()});
            continue;
        }
        // Moved out of the one-element list, so the pixels are not copied.
        good.push_back(std::move(one[0]));
    }
    return good;
}

}  // namespace game
