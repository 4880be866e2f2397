#include "engine/core/storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {

Storage::Storage(std::filesystem::path dataDir) : dir(std::move(dataDir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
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
    std::ifstream in(*p, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

namespace {
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

bool Storage::WriteAtomic(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string& error) {
    auto target = PathOf(fileName);
    if (!target) {
        error = "not a plain file name: " + fileName;
        return false;
    }
    std::filesystem::path temp = dir / (fileName + ".tmp");
    if (!Step("open")) {
        error = "interrupted before open";
        return false;
    }
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Errno("cannot create temporary file");
        return false;
    }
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
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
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
    if (::rename(a->c_str(), b->c_str()) != 0) {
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
