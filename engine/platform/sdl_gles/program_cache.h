#pragma once
// Linked GL ES programs kept between runs as the driver's own binaries, one
// file a program in the app's cache folder. Each file names the driver that
// made it: a file from another driver or another version of it, one the
// driver refuses, or a damaged one is compiled afresh and written again.
// Without a folder, on a driver with no binary formats (WebGL) or on a
// software renderer, every program is compiled each run, as before: the
// software renderers keep their compiled code in a shader cache of their own,
// and Mesa's llvmpipe takes 70-100 ms to load our four binaries where it links
// them from source, its cache warm, in 11-20.
//
// Needs the current GL ES 3 context it will link for.

#include <GLES3/gl3.h>

#include <filesystem>
#include <string>

namespace engine {

class ProgramCache {
public:
    enum class Use { WhereFaster, Always };
    explicit ProgramCache(std::filesystem::path folder, Use use = Use::WhereFaster);

    /// A linked program of these sources, from the cache when it holds one the driver takes, else
    /// compiled, linked and stored; 0 with `error` when they do not compile or link.
    GLuint Link(const char* vertexSource, const char* fragmentSource, std::string& error);

    /// Programs taken from the cache, and compiled from their sources, by this cache.
    int loaded() const { return fromCache; }
    int compiled() const { return fromSource; }
    /// Where a program of these sources is kept (whether or not it is there).
    std::filesystem::path FileFor(const char* vertexSource, const char* fragmentSource) const;

private:
    GLuint Load(const std::filesystem::path& file);
    void Store(const std::filesystem::path& file, GLuint program);

    std::filesystem::path dir;
    std::string driver;  // vendor, renderer and version: binaries are this driver's only
    bool usable = false;
    int fromCache = 0, fromSource = 0;
};

}  // namespace engine
