#pragma once
// Packaged content: text and images by name, and the names in a folder.
// Names are relative to the content folder, use "/" and no extension
// ("LevelConfigs/Title"), the way level scripts and faces refer to each other.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

/// 8-bit RGBA pixels, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    /// Pixel (x, y) with y counted from the top.
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

/// Decodes a PNG (or any format stb_image reads); nullopt with `error` set on failure.
std::optional<Image> DecodeImage(const std::vector<uint8_t>& bytes, std::string& error);
/// Encodes RGBA pixels as PNG bytes.
std::vector<uint8_t> EncodePng(const Image& image);

class Resources {
public:
    explicit Resources(std::filesystem::path contentDir);

    const std::filesystem::path& root() const { return contentRoot; }

    /// Text of `name` + one of `.json`, `.txt` (or the exact name); nullopt if absent.
    std::optional<std::string> LoadText(const std::string& name) const;
    /// Raw bytes of a file by its name with extension.
    std::optional<std::vector<uint8_t>> LoadBytes(const std::string& fileName) const;
    /// Decoded image of `name` + ".png"; nullopt with `error` set on failure.
    std::optional<Image> LoadImage(const std::string& name, std::string& error) const;

    struct Entry {
        std::string name;  // "LevelConfigs/Title"
        std::filesystem::path path;
    };
    /// Files directly in `folder` with the given extension (".json"), sorted by name.
    std::vector<Entry> List(const std::string& folder, const std::string& extension) const;

    /// Full path of a content file, or nullopt if the name tries to leave the content folder.
    std::optional<std::filesystem::path> Resolve(const std::string& fileName) const;

private:
    std::filesystem::path contentRoot;
};

}  // namespace engine
