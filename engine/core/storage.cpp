#include "engine/core/storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace engine {

namespace {
constexpr std::string_view LOG_TAG = "storage";
// Temporary files are "<target>.tmp-" and six characters mkstemp picks.
constexpr std::string_view TEMP_MARK = ".tmp-";
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
using Injector = std::function<int(const char*)>;

Storage::ReadResult ReadAt(const std::filesystem::path& path, size_t maxBytes, const Injector& inject) {
    using Status = Storage::ReadResult::Status;
    Storage::ReadResult out;
    auto failed = [&](std::string why) {
        out.status = Status::Failed;
        out.error = std::move(why);
        out.bytes.clear();
        return out;
    };
    // Non-blocking, so that a pipe in the file's place cannot hang the reader at open.
    int fd = -1;
    if (int injected = inject("open")) errno = injected;
    else fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return out;  // Missing
        return failed(Errno("cannot open"));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(Errno("cannot look at the file"));
    if (S_ISDIR(st.st_mode)) return failed("it is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return failed("it is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        out.status = Status::TooLarge;
        out.error = "it is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(maxBytes) +
                    " bytes it can be";
        return out;
    }
    out.bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[1 << 14];
    for (;;) {
        ssize_t n;
        if (int injected = inject("read")) {
            errno = injected;
            n = -1;
        } else {
            n = ::read(fd, buffer, sizeof buffer);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(Errno("cannot read"));
        }
        if (n == 0) break;
        // The file may have grown since fstat.
        if (out.bytes.size() + static_cast<size_t>(n) > maxBytes) {
            out.status = Status::TooLarge;
            out.error = "it is more than the " + std::to_string(maxBytes) + " bytes it can be";
            out.bytes.clear();
            return out;
        }
        out.bytes.insert(out.bytes.end(), buffer, buffer + n);
    }
    out.status = Status::Ok;
    return out;
}
}  // namespace

Storage::Storage(std::filesystem::path dataDir) : dir(std::move(dataDir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
}

Storage::~Storage() {
    if (lockFd >= 0) ::close(lockFd);  // closing the folder's handle releases the lock
}

std::filesystem::path Storage::DefaultDataDir(const std::string& appName) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / appName;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / appName;
    return std::filesystem::current_path() / ("." + appName);
}

std::optional<std::filesystem::path> Storage::PathOf(const std::string& fileName) const {
    // Only plain names: nothing outside the data folder can be reached through it.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos ||
        fileName.find('\\') != std::string::npos || fileName.find('\0') != std::string::npos)
        return std::nullopt;
    return dir / fileName;
}

bool Storage::Exists(const std::string& fileName) const {
    auto p = PathOf(fileName);
    std::error_code ec;
    return p && std::filesystem::exists(*p, ec);
}

std::optional<std::vector<uint8_t>> Storage::Read(const std::string& fileName) const {
    auto p = PathOf(fileName);
    if (!p) return std::nullopt;
    ReadResult r = ReadWhole(fileName);
    if (r.status != ReadResult::Status::Ok) return std::nullopt;
    return std::move(r.bytes);
}

Storage::ReadResult Storage::ReadWhole(const std::string& fileName, size_t maxBytes) const {
    auto p = PathOf(fileName);
    if (!p) {
        ReadResult out;
        out.status = ReadResult::Status::Failed;
        out.error = "not a plain file name: " + fileName;
        return out;
    }
    return ReadAt(*p, maxBytes, [&](const char* op) { return Injected(op, fileName); });
}

Storage::ReadResult Storage::ReadPath(const std::filesystem::path& path, size_t maxBytes) {
    return ReadAt(path, maxBytes, [](const char*) { return 0; });
}

bool Storage::TryLock(std::string& error) {
    if (lockFd >= 0) return true;
#ifdef __EMSCRIPTEN__
    // A page's folder lives in its own memory; no other process can reach it.
    (void)error;
    return true;
#else
    int fd = -1;
    if (int injected = Injected("lock", "")) errno = injected;
    else fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = Errno("cannot open the folder to lock it");
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? std::string(LOCK_HELD_ERROR) : Errno("cannot lock the folder");
        ::close(fd);
        return false;
    }
    lockFd = fd;
    return true;
#endif
}

void Storage::RemoveStaleTemporaries() {
    if (lockFd < 0) return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        auto mark = name.rfind(TEMP_MARK);
        if (mark != std::string::npos && mark > 0 && name.size() == mark + TEMP_MARK.size() + 6 &&
            it->is_regular_file(ec))
            std::filesystem::remove(it->path(), ec);
    }
}

bool Storage::WriteAtomic(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string& error) {
    auto target = PathOf(fileName);
    if (!target) {
        error = "not a plain file name: " + fileName;
        return false;
    }
    if (!Step("open")) {
        error = "interrupted before open";
        return false;
    }
    // A name of its own for every write: two writers never share (and cut) one temporary file.
    std::string tempName = (dir / (fileName + std::string(TEMP_MARK) + "XXXXXX")).string();
    int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Errno("cannot create temporary file");
        return false;
    }
    const std::filesystem::path temp = tempName;
    size_t done = 0;
    bool ok = true;
    // A crash in the middle of writing leaves a partial temporary file, never a partial save.
    size_t half = bytes.size() / 2;
    while (done < bytes.size()) {
        if (done >= half && half > 0 && !Step("write")) {
            ::close(fd);
            error = "interrupted while writing";
            return false;
        }
        size_t chunk = done < half ? half - done : bytes.size() - done;
        ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Errno("cannot write temporary file");
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && !Step("flush")) {
        ::close(fd);
        error = "interrupted before flush";
        return false;
    }
    if (ok && ::fsync(fd) != 0) {
        error = Errno("cannot flush temporary file");
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = Errno("cannot close temporary file");
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (!Step("rename")) {
        error = "interrupted before rename";
        return false;
    }
    if (::rename(temp.c_str(), target->c_str()) != 0) {
        error = Errno("cannot replace file");
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable. The new file is in place either way, so this is no failure
    // of the write, but a power cut before the system flushes the folder could still lose it.
    int dfd = -1;
    if (int injected = Injected("open-folder", fileName)) errno = injected;
    else dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        Log::Warning(fileName + " was written, but " + Errno("the folder cannot be opened to flush it"), LOG_TAG);
    } else {
        int injected = Injected("sync-folder", fileName);
        if (injected) errno = injected;
        if (injected || ::fsync(dfd) != 0)
            Log::Warning(fileName + " was written, but " + Errno("the folder cannot be flushed"), LOG_TAG);
        ::close(dfd);
    }
    Written(fileName);
    return true;
}

bool Storage::AppendLine(const std::string& fileName, const std::string& line, std::string& error) {
    auto p = PathOf(fileName);
    if (!p) {
        error = "not a plain file name: " + fileName;
        return false;
    }
    int fd = ::open(p->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Errno("cannot open file");
        return false;
    }
    std::string text = line + "\n";
    // One write call with O_APPEND keeps each line whole even if two writers append.
    ssize_t n = ::write(fd, text.data(), text.size());
    bool ok = n == static_cast<ssize_t>(text.size());
    if (!ok) error = Errno("cannot append");
    ::close(fd);
    if (ok) Written(fileName);
    return ok;
}

bool Storage::Rename(const std::string& from, const std::string& to, std::string& error) {
    auto a = PathOf(from), b = PathOf(to);
    if (!a || !b) {
        error = "not a plain file name";
        return false;
    }
    int injected = Injected("rename", from);
    if (injected) errno = injected;
    if (injected || ::rename(a->c_str(), b->c_str()) != 0) {
        error = Errno("cannot rename");
        return false;
    }
    Written(to);
    return true;
}

bool Storage::Remove(const std::string& fileName) {
    auto p = PathOf(fileName);
    std::error_code ec;
    if (!p || !std::filesystem::remove(*p, ec)) return false;
    Written(fileName);
    return true;
}

}  // namespace engine
