/*
 * Ties a replay to the scene and content it was recorded with. ContentFingerprint boils a content
 * folder down to one hash of sorted relative paths and file bytes; ReplayScene compares that hash
 * and the scene flag with what the replay names before it answers the scene to play.
 */
#include "game/app/replay_place.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace game {

namespace {

// The files the game reads from content; notes beside them (README.md) change no run.
bool IsContentFile(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    return ext == ".json" || ext == ".png" || ext == ".wav" || ext == ".txt";
}

// Folders inside content are a few levels deep; a link that loops must not take the walk with it.
constexpr int MAX_FOLDER_DEPTH = 8;

struct Fnv1a {
    uint64_t hash = 14695981039346656037ull;
    void Add(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            // The cast keeps bytes of 0x80 and up from sign-extending into the upper bits, which
            // would make the hash depend on whether char is signed.
            hash ^= static_cast<unsigned char>(data[i]);
            hash *= 1099511628211ull;
        }
    }
};

}  // namespace

std::string ContentFingerprint(const std::filesystem::path& contentDir) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(contentDir, fs::directory_options::follow_directory_symlink |
                                                        fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        // Entries right inside contentDir have depth 0, so a folder at depth 8 is still visited
        // but not entered.
        if (it.depth() >= MAX_FOLDER_DEPTH) it.disable_recursion_pending();
        // Kept apart from ec, so an entry whose type cannot be read is skipped instead of ending
        // the walk.
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !IsContentFile(it->path())) continue;
        files.emplace_back(it->path().lexically_relative(contentDir).generic_string(), it->path());
    }
    // The order of a directory walk is unspecified; without the sort, equal folders could hash
    // differently.
    std::sort(files.begin(), files.end());
    Fnv1a fnv;
    std::vector<char> buffer(1 << 16);
    for (const auto& [name, path] : files) {
        fnv.Add(name.c_str(), name.size() + 1);  // the NUL keeps a name apart from the bytes after it
        std::ifstream in(path, std::ios::binary);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            // The last read can fall short, so gcount tells how many bytes in the buffer are
            // fresh.
            fnv.Add(buffer.data(), static_cast<size_t>(in.gcount()));
        }
        const char end = '\0';
        fnv.Add(&end, 1);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fnv.hash));
    return text;
}

std::optional<std::string> ReplayScene(const engine::Replay& replay, const std::string& sceneFlag,
                                       const std::filesystem::path& contentDir, std::string& error) {
    if (replay.scene && !sceneFlag.empty() && sceneFlag != *replay.scene) {
        error = "recorded in scene \"" + *replay.scene + "\", not \"" + sceneFlag +
                "\": leave out --scene to play it where it was made";
        return std::nullopt;
    }
    if (replay.content) {
        // Reads the whole folder, so it is done only for a replay that names its content.
        const std::string here = ContentFingerprint(contentDir);
        if (here != *replay.content) {
            error = "recorded on other content (" + *replay.content + ") than " + contentDir.string() + " holds (" +
                    here + "): play it with the --content it was made on";
            return std::nullopt;
        }
    }
    return replay.scene ? *replay.scene : sceneFlag;
}

}  // namespace game
