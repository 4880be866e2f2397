/*
 * Keeps an app's files in one data folder: it reads them under a size limit, replaces them through
 * a temporary file and a rename, and appends to, renames or removes them by plain name. PathOf
 * turns each file name into a path, or refuses it, before a file is touched. The state the methods
 * share is lockFd: once TryLock has set it, it is both the lock and the folder WriteAtomic works
 * in, and RemoveStaleTemporaries does nothing before that. Changes that succeed end in Written,
 * which calls the after-write hook. Injected stands in for system errors and Step for a crash.
 */
#include "engine/core/storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/core/log.h"

namespace engine {

namespace {
constexpr std::string_view LOG_TAG = "storage";
// Temporary files are "<target>.tmp-" and six characters mkstemp picks.
constexpr std::string_view TEMP_MARK = ".tmp-";
// Reads errno as it stands, so it has to run before another call, such as close, can change it.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
using Injector = std::function<int(const char*)>;

// Does the work of ReadWhole and ReadPath. The inject callback is asked before each open and read:
// 0 lets the real call go ahead, another value becomes errno and the call is skipped.
Storage::ReadResult ReadAt(const std::filesystem::path& path, size_t maxBytes, const Injector& inject) {
    using Status = Storage::ReadResult::Status;
    Storage::ReadResult out;
    // Clears the bytes too, so that a read that breaks off halfway does not hand out part of a
    // file.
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
    // Already held: opening the folder again would make a second descriptor, and its flock would
    // clash with our own.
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
    // flock ties the lock to this open descriptor. LOCK_NB answers at once with EWOULDBLOCK when
    // another holder has it, instead of waiting for that game to end.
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
    // Without the lock, a temporary file here may belong to another process that is still writing
    // it.
    if (lockFd < 0) return;
    std::error_code ec;
    // increment sets ec anew, so one file that cannot be removed does not end the sweep; a fault
    // in reading the folder does.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        auto mark = name.rfind(TEMP_MARK);
        // Matches only the shape CreateTemporary gives. In "save.json.tmp-aB3xY9" the mark is at
        // 9, and 9 + 5 + 6 is the full length of 20. A name that begins with the mark has no
        // target before it and is kept.
        if (mark != std::string::npos && mark > 0 && name.size() == mark + TEMP_MARK.size() + 6 &&
            it->is_regular_file(ec))
            std::filesystem::remove(it->path(), ec);
    }
}

namespace {

// A folder handle, closed at the end of its scope unless it is borrowed (the held folder's).
class FolderHandle {
public:
    FolderHandle() = default;
    FolderHandle(int fd, bool owned) : handle(fd), owns(owned) {}
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    // Lets FollowLinks step from folder to folder: the one left behind is closed if owned. The
    // source gives up its descriptor, so its destructor cannot close it a second time.
    FolderHandle& operator=(FolderHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle = std::exchange(other.handle, -1);
            owns = other.owns;
        }
        return *this;
    }
    ~FolderHandle() { Close(); }
    int fd() const { return handle; }

private:
    void Close() {
        if (owns && handle >= 0) ::close(handle);
        handle = -1;
    }
    int handle = -1;
    bool owns = false;
};

// Links followed before a save's link is taken for a loop.
constexpr int MAX_LINK_HOPS = 16;

// Where a write of `name` in `folder` must land: the file itself, or, when it is a link, the file
// the link leads to, in that file's own folder (so that the rename over it is atomic). Only the
// name's own links are followed; the folders on the way are opened as the system finds them.
bool FollowLinks(FolderHandle& folder, std::string& name, std::string& error) {
    for (int hop = 0;; ++hop) {
        std::string target(PATH_MAX, '\0');
        // On a plain file readlinkat fails with EINVAL, which is how the loop ends. It adds no
        // NUL, so the length it returns sets the size of target below.
        ssize_t n = ::readlinkat(folder.fd(), name.c_str(), target.data(), target.size());
        if (n < 0) {
            if (errno == EINVAL || errno == ENOENT) return true;  // a file (or nothing yet) to replace
            error = Errno("cannot look at the file");
            return false;
        }
        // Sixteen links are followed and a seventeenth is refused. This also ends a link that
        // leads to itself.
        if (hop == MAX_LINK_HOPS) {
            error = "it is a link that leads through too many links";
            return false;
        }
        target.resize(static_cast<size_t>(n));
        const std::filesystem::path path(target);
        const std::string base = path.filename().string();
        if (base.empty() || base == "." || base == "..") {
            error = "it is a link to a folder (" + target + "), not to a file";
            return false;
        }
        // A relative target counts from the folder that holds the link, hence openat on the
        // current handle. In folder D, a link to ../cloud/b.json opens D/../cloud and leaves the
        // name b.json; a link to b.json alone keeps the handle; an absolute path ignores it.
        const std::filesystem::path parent = path.parent_path();
        if (!parent.empty()) {
            int fd = ::openat(folder.fd(), parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                error = Errno(("cannot open the folder " + parent.string() + " the file links into").c_str());
                return false;
            }
            folder = FolderHandle(fd, true);
        }
        struct stat st {};
        // Flag 0 follows links, so a link that reaches a folder through further links is caught
        // here too. A target that does not exist yet passes, and the write will create it.
        if (::fstatat(folder.fd(), base.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
            error = "it is a link to a folder (" + target + "), not to a file";
            return false;
        }
        name = base;
    }
}

// A new file beside `name` in `folder`, of a name no other writer uses ("<name>.tmp-XXXXXX").
int CreateTemporary(int folder, const std::string& name, std::string& tempName) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> counter{0};
    uint64_t seed = (static_cast<uint64_t>(::getpid()) << 32) ^
                    static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = (seed + counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL) * 0xBF58476D1CE4E5B9ULL;
        bits ^= bits >> 31;
        std::string suffix(6, 'x');
        // Each turn takes one base-62 digit of bits, so the suffix has the six characters
        // RemoveStaleTemporaries looks for.
        for (char& c : suffix) {
            c = LETTERS[bits % (sizeof LETTERS - 1)];
            bits /= sizeof LETTERS - 1;
        }
        tempName = name + std::string(TEMP_MARK) + suffix;
        // O_EXCL is what makes the name ours: an existing file gives EEXIST and the next attempt
        // takes another name. The mode 0600 goes with the file through the rename, so the saved
        // file can be read and written by its owner only.
        int fd = ::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

// Device and inode together identify a folder whatever its path, so comparing the held descriptor
// with what the path names now shows a move or a replacement. Without the lock there is nothing to
// compare, and the answer is true.
bool Storage::StillOurFolder(std::string& error) const {
    if (lockFd < 0) return true;
    struct stat held {}, named {};
    if (::fstat(lockFd, &held) != 0) {
        error = Errno("cannot look at the data folder");
        return false;
    }
    if (::stat(dir.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        error = "the data folder " + dir.string() + " was moved or replaced while the game ran";
        return false;
    }
    return true;
}

bool Storage::WriteAtomic(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string& error) {
    auto target = PathOf(fileName);
    if (!target) {
        error = "not a plain file name: " + fileName;
        return false;
    }
    // The held folder itself, not whatever its path names now: nothing lands in a folder another
    // game may hold.
    if (!StillOurFolder(error)) return false;
    FolderHandle folder;
    if (lockFd >= 0) {
        // Borrowed, so that the end of this call does not close the lock.
        folder = FolderHandle(lockFd, false);
    } else {
        int fd = -1;
        if (int injected = Injected("open-folder", fileName)) errno = injected;
        else fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error = Errno("cannot open the data folder");
            return false;
        }
        folder = FolderHandle(fd, true);
    }
    std::string name = fileName;
    // Must come before the temporary file: a rename works only inside one filesystem, so the file
    // has to be made beside the final target, which may be in another folder.
    if (!FollowLinks(folder, name, error)) return false;
    // A step the hook stops returns at once and leaves any temporary file where it is, since a
    // crash would leave it too.
    if (!Step("open")) {
        error = "interrupted before open";
        return false;
    }
    std::string tempName;
    int fd = CreateTemporary(folder.fd(), name, tempName);
    if (fd < 0) {
        error = Errno("cannot create temporary file");
        return false;
    }
    size_t done = 0;
    bool ok = true;
    // A crash in the middle of writing leaves a partial temporary file, never a partial save.
    size_t half = bytes.size() / 2;
    // Written in two parts so that the hook can stop between them. With 10 bytes the first write
    // asks for 5, the hook is called at 5, and the rest follows. write may take fewer bytes than
    // asked, hence the loop. With 0 or 1 bytes half is 0 and the "write" step is not called.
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
    // The data must be on disk before the rename. The other way round, a power cut could leave the
    // new name on a file with missing content.
    if (ok && ::fsync(fd) != 0) {
        error = Errno("cannot flush temporary file");
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = Errno("cannot close temporary file");
        ok = false;
    }
    if (!ok) {
        ::unlinkat(folder.fd(), tempName.c_str(), 0);
        return false;
    }
    if (!Step("rename")) {
        error = "interrupted before rename";
        return false;
    }
    if (::renameat(folder.fd(), tempName.c_str(), folder.fd(), name.c_str()) != 0) {
        error = Errno("cannot replace file");
        ::unlinkat(folder.fd(), tempName.c_str(), 0);
        return false;
    }
    // Make the rename itself durable. The new file is in place either way, so this is no failure
    // of the write, but a power cut before the system flushes the folder could still lose it.
    if (!Step("flush-folder")) {
        // The rename is done by now: the caller gets false while the new bytes are already in
        // place.
        error = "interrupted before the folder was flushed";
        return false;
    }
    int injected = Injected("sync-folder", fileName);
    if (injected) errno = injected;
    if (injected || ::fsync(folder.fd()) != 0)
        Log::Warning(fileName + " was written, but " + Errno("the folder cannot be flushed"), LOG_TAG);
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

// Returns false when there was nothing to remove, and then does not call Written. A link is
// removed itself; the file it leads to stays.
bool Storage::Remove(const std::string& fileName) {
    auto p = PathOf(fileName);
    std::error_code ec;
    if (!p || !std::filesystem::remove(*p, ec)) return false;
    Written(fileName);
    return true;
}

}  // namespace engine
