/*
 * Links shader programs, trying the driver's saved binary before the sources. The constructor
 * settles whether the cache is usable and which driver string its files must carry; Link then
 * names a file by hashing both sources, tries Load, and on a miss compiles and hands the result to
 * Store. Load and Store share one layout: magic, driver string with its length, binary format,
 * binary with its length, then a hash of everything before it. A failure in Load or Store costs
 * only a compile, and reaches the caller neither as an error nor as a missing program.
 */
#include "engine/platform/sdl_gles/program_cache.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/sdl_gles/gles_render_backend.h"

namespace engine {

namespace {

// Eight bytes with no terminating zero, so each use passes sizeof MAGIC for the length.
constexpr char MAGIC[8] = {'W', 'O', 'M', 'P', 'Y', 'G', 'L', '1'};
// No driver's program comes near this; a longer file is not one of ours.
constexpr size_t MOST_BYTES = 32u << 20;

// Passing an earlier result as `h` carries the hash on, as if the texts were joined. The loop
// variable is unsigned because a signed char would spread its sign over the upper bits.
uint64_t Fnv(std::string_view bytes, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The zero byte between the sources keeps "ab" + "c" apart from "a" + "bc". Its length is given
// because a view made from "\0" alone would be empty.
uint64_t SourceHash(const char* vertex, const char* fragment) {
    return Fnv(fragment, Fnv(std::string_view("\0", 1), Fnv(vertex)));
}

// glGetString returns null on an error, which std::string cannot be built from.
std::string GlString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

GLuint Compile(GLenum kind, const char* src, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint LinkSources(const char* vs, const char* fs, bool retrievable, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // The hint acts at link time, so it has to come before glLinkProgram.
    if (retrievable) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(p);
    // Attached shaders are only marked here; GL frees them together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader program does not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Numbers go out in the machine's own byte order, and Reader::Get copies them back the same way.
void Put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void Put64(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

/// Reads the file's fields in order; any that would run past its end makes it unreadable.
struct Reader {
    std::string_view bytes;
    size_t at = 0;
    bool ok = true;
    std::string_view Take(size_t n) {
        // Compared with what is left, since `at + n` could wrap for a huge length. With 20 bytes
        // and `at` 12, n = 8 passes and n = 9 fails.
        if (!ok || n > bytes.size() - at) {
            ok = false;
            return {};
        }
        std::string_view s = bytes.substr(at, n);
        at += n;
        return s;
    }
    template <class T>
    T Get() {
        // After a failure each Get yields 0 and each Take an empty view, so Load can read all its
        // fields and test `ok` once.
        T v{};
        const std::string_view s = Take(sizeof v);
        if (ok) std::memcpy(&v, s.data(), sizeof v);
        return v;
    }
};

}  // namespace

ProgramCache::ProgramCache(std::filesystem::path folder, Use use) : dir(std::move(folder)) {
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    const std::string renderer = GlString(GL_RENDERER);
    driver = GlString(GL_VENDOR) + "\n" + renderer + "\n" + GlString(GL_VERSION) + "\n" + GlString(GL_SHADING_LANGUAGE_VERSION);
    usable = !dir.empty() && formats > 0 && (use == Use::Always || !IsSoftwareRenderer(renderer));
}

std::filesystem::path ProgramCache::FileFor(const char* vertexSource, const char* fragmentSource) const {
    char name[40];
    // 11 + 16 + 4 characters and the terminator take 32 of the 40 bytes. The driver is not part of
    // the name, so another driver's file is replaced, not kept beside the new one.
    std::snprintf(name, sizeof name, "gl-program-%016llx.bin",
                  static_cast<unsigned long long>(SourceHash(vertexSource, fragmentSource)));
    return dir / name;
}

// The caller owns the program returned. `usable` may turn false in Store, after which later calls
// go straight to the sources.
GLuint ProgramCache::Link(const char* vertexSource, const char* fragmentSource, std::string& error) {
    if (usable) {
        const std::filesystem::path file = FileFor(vertexSource, fragmentSource);
        if (GLuint p = Load(file)) {
            ++fromCache;
            return p;
        }
        GLuint p = LinkSources(vertexSource, fragmentSource, true, error);
        if (p) {
            ++fromSource;
            Store(file, p);
        }
        return p;
    }
    GLuint p = LinkSources(vertexSource, fragmentSource, false, error);
    if (p) ++fromSource;
    return p;
}

GLuint ProgramCache::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    std::string bytes;
    // One byte over the limit, so a file that is too long shows itself by filling the buffer. A
    // shorter file ends the read early, and gcount tells how much arrived.
    bytes.resize(MOST_BYTES + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > MOST_BYTES) return 0;
    Reader r{bytes};
    const std::string_view magic = r.Take(sizeof MAGIC);
    const std::string_view madeBy = r.Take(r.Get<uint32_t>());
    const auto format = r.Get<uint32_t>();
    const std::string_view binary = r.Take(r.Get<uint32_t>());
    const size_t body = r.at;
    const auto check = r.Get<uint64_t>();
    // The hash and the exact length are checked before the driver sees any of the bytes; leftover
    // bytes at the end are refused too.
    if (!r.ok || r.at != bytes.size() || magic != std::string_view(MAGIC, sizeof MAGIC) ||
        check != Fnv(std::string_view(bytes).substr(0, body)))
        return 0;  // not one of ours, or damaged: made again
    if (madeBy != driver) return 0;  // another driver's: made again for this one
    GLuint p = glCreateProgram();
    glProgramBinary(p, format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        // Drivers may turn down their own binaries (after an update that kept its version name).
        glDeleteProgram(p);
        // A refused binary can leave GL errors behind, which a later glGetError would blame on
        // another call.
        while (glGetError() != GL_NO_ERROR) {
        }
        return 0;
    }
    return p;
}

void ProgramCache::Store(const std::filesystem::path& file, GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<size_t>(length) > MOST_BYTES) return;
    std::vector<char> binary(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0) return;
    std::string out(MAGIC, sizeof MAGIC);
    Put32(out, static_cast<uint32_t>(driver.size()));
    out += driver;
    Put32(out, format);
    Put32(out, static_cast<uint32_t>(written));
    out.append(binary.data(), static_cast<size_t>(written));
    // Fnv(out) is worked out before Put64 appends, so the hash covers all bytes but its own, as
    // Load expects.
    Put64(out, Fnv(out));
    // Written aside and renamed over: a run that stops half way leaves no half file behind.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path temporary = file.string() + ".tmp-" + std::to_string(getpid());
    {
        // The block closes the stream, writing out its buffer, before the rename below.
        std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
        f.write(out.data(), static_cast<std::streamsize>(out.size()));
        // A file that could not be opened ends up here as well, so the result of
        // create_directories needs no check. Turning the cache off spares the following programs
        // the same attempt and warning.
        if (!f) {
            f.close();
            std::filesystem::remove(temporary, ec);
            Log::Warning("Cannot keep the compiled shaders in " + dir.string(), "render");
            usable = false;
            return;
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace engine
