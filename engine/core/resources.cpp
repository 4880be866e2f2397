/*
 * Finds content files under one root folder, reads them, and converts images between encoded bytes
 * and RGBA pixels. Lookups by name go through Resolve, which turns a relative name into a path or
 * refuses it; LoadImage gets there by way of LoadBytes and passes the bytes to DecodeImage.
 * Missing files and failed decodes come back as nullopt, while a missing folder simply lists as
 * empty.
 */
#include "engine/core/resources.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace engine {

std::optional<Image> DecodeImage(const std::vector<uint8_t>& bytes, std::string& error) {
    // stb_image takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        error = "image too large";
        return std::nullopt;
    }
    int w = 0, h = 0, n = 0;
    // The final 4 asks for four channels whatever the file holds, so the buffer is w * h * 4
    // bytes; n only receives the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!pixels) {
        error = stbi_failure_reason() ? stbi_failure_reason() : "cannot decode image";
        return std::nullopt;
    }
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return img;
}

std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> out;
    // stb hands the encoded bytes to the callback with &out as ctx; if encoding fails, out stays
    // empty.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* v = static_cast<std::vector<uint8_t>*>(ctx);
            auto* p = static_cast<uint8_t*>(data);
            v->insert(v->end(), p, p + size);
        },
        &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    return out;
}

Resources::Resources(std::filesystem::path contentDir) : contentRoot(std::move(contentDir)) {}

// Any ".." part is refused, even in "a/../b", which would stay inside the folder. The file itself
// need not exist.
std::optional<std::filesystem::path> Resources::Resolve(const std::string& fileName) const {
    std::filesystem::path rel(fileName);
    if (fileName.empty() || rel.is_absolute()) return std::nullopt;
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    return contentRoot / rel;
}

namespace {
// Binary mode keeps the bytes as stored, with no line-ending conversion, which image data depends
// on.
std::optional<std::string> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

std::optional<std::string> Resources::LoadText(const std::string& name) const {
    // The order decides between files of the same name: "Title" finds Title.json before Title.txt,
    // and the exact name is tried last.
    for (const char* ext : {".json", ".txt", ""}) {
        auto p = Resolve(name + ext);
        // A name too long for the system is simply not there; it must not throw.
        std::error_code ec;
        if (p && std::filesystem::is_regular_file(*p, ec)) return ReadAll(*p);
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> Resources::LoadBytes(const std::string& fileName) const {
    auto p = Resolve(fileName);
    if (!p) return std::nullopt;
    auto s = ReadAll(*p);
    if (!s) return std::nullopt;
    return std::vector<uint8_t>(s->begin(), s->end());
}

std::optional<Image> Resources::LoadImage(const std::string& name, std::string& error) const {
    auto bytes = LoadBytes(name + ".png");
    if (!bytes) {
        error = "no image named " + name;
        return std::nullopt;
    }
    return DecodeImage(*bytes, error);
}

std::vector<Resources::Entry> Resources::List(const std::string& folder, const std::string& extension) const {
    std::vector<Entry> out;
    auto dir = Resolve(folder);
    std::error_code ec;
    if (!dir || !std::filesystem::is_directory(*dir, ec)) return out;
    for (const auto& e : std::filesystem::directory_iterator(*dir, ec)) {
        if (!e.is_regular_file()) continue;
        if (e.path().extension() != extension) continue;
        out.push_back({folder + "/" + e.path().stem().string(), e.path()});
    }
    // Directory iteration has no specified order, so sorting makes the list the same on each run.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

}  // namespace engine
