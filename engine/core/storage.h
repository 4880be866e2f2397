#pragma once
// The app's private data folder. Writes are atomic: the new bytes go to a
// temporary file of a name no other writer uses, in the same folder, are
// flushed to disk and renamed over the old file, so a crash mid-write (or a
// second writer) leaves the previous file intact. A file that is a link is
// written through: the file it leads to is replaced the same way, from a
// temporary file in that file's folder, and the link stays. Reads tell a
// missing file from one that exists but could not be read, so that a passing
// I/O fault is never taken for a damaged file. One game at a time owns the
// folder through TryLock, and a holder writes only into the folder it holds.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Storage {
public:
    /// Uses `dataDir`, creating it when missing.
    explicit Storage(std::filesystem::path dataDir);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    /// $XDG_DATA_HOME/<app>/ or ~/.local/share/<app>/.
    static std::filesystem::path DefaultDataDir(const std::string& appName);

    const std::filesystem::path& root() const { return dir; }

    bool Exists(const std::string& fileName) const;
    /// The whole file; nullopt if it is missing or unreadable.
    std::optional<std::vector<uint8_t>> Read(const std::string& fileName) const;

    struct ReadResult {
        enum class Status {
            Ok,       // `bytes` holds the whole file
            Missing,  // there is no such file
            TooLarge, // a regular file longer than the limit; its bytes were not read
            Failed,   // it exists but could not be read (I/O error, permission, a folder...)
        };
        Status status = Status::Missing;
        std::vector<uint8_t> bytes;
        std::string error;  // unless Ok or Missing: what failed and why
    };
    /// Reads a regular file of at most `maxBytes`; anything else (a folder, a device) is Failed.
    ReadResult ReadWhole(const std::string& fileName, size_t maxBytes = SIZE_MAX) const;
    /// The same for any path (the save tool works on files anywhere).
    static ReadResult ReadPath(const std::filesystem::path& path, size_t maxBytes = SIZE_MAX);

    /// Takes the folder for this process, so that a second game on it does not write over the first
    /// one's saves. False with `error` when another holder has it (LOCK_HELD_ERROR) or locking failed.
    /// The lock lasts as long as this object.
    bool TryLock(std::string& error);
    static constexpr const char* LOCK_HELD_ERROR = "another game is using this folder";
    /// With the lock held: removes the temporary files that crashed writes left behind.
    void RemoveStaleTemporaries();
    bool Locked() const { return lockFd >= 0; }
    /// With the lock held: whether the folder's path still names the folder that is held (it may have
    /// been moved away, or removed, and a new one made in its place). False with `error` when not.
    bool StillOurFolder(std::string& error) const;
    /// Creates or replaces the file atomically; false (with `error`) on failure. With the lock held,
    /// refuses once StillOurFolder says no. Safe to call from another thread than the other calls.
    bool WriteAtomic(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string& error);
    /// Appends one line (a newline is added) and flushes it.
    bool AppendLine(const std::string& fileName, const std::string& line, std::string& error);
    /// Renames a file inside the folder; false (with `error`) on failure.
    bool Rename(const std::string& from, const std::string& to, std::string& error);
    bool Remove(const std::string& fileName);

    /// Test hook: called before each step of an atomic write ("open", "write", "flush", "rename",
    /// "flush-folder"); returning false makes the write stop there, as a crash would. Called on
    /// the thread that writes.
    using FaultHook = bool (*)(const char* step, void* context);
    void SetFaultHook(FaultHook hook, void* context) {
        faultHook = hook;
        faultContext = context;
    }

    /// Called with the file's name after each change that reached the folder (a write, an appended
    /// line, a rename (the new name), a removal). A browser build copies the folder to the browser's
    /// lasting storage here, since its files live in memory until then.
    using AfterWriteHook = std::function<void(const std::string& fileName)>;
    void SetAfterWriteHook(AfterWriteHook hook) { afterWrite = std::move(hook); }
    const AfterWriteHook& afterWriteHook() const { return afterWrite; }

    /// Test hook: returns an errno value to make an operation fail as the system would, or 0.
    /// Operations: "open" and "read" of ReadWhole, "rename" of Rename, "lock", "open-folder" (an
    /// atomic write opening a folder it does not hold) and "sync-folder" (flushing the folder after
    /// an atomic write).
    using ErrorHook = int (*)(const char* operation, const std::string& fileName, void* context);
    void SetErrorHook(ErrorHook hook, void* context) {
        errorHook = hook;
        errorContext = context;
    }

    /// Full path of a file name; nullopt if the name is not a plain file name.
    std::optional<std::filesystem::path> PathOf(const std::string& fileName) const;

private:
    bool Step(const char* name) const { return !faultHook || faultHook(name, faultContext); }
    int Injected(const char* operation, const std::string& fileName) const {
        return errorHook ? errorHook(operation, fileName, errorContext) : 0;
    }
    void Written(const std::string& fileName) const {
        if (afterWrite) afterWrite(fileName);
    }
    std::filesystem::path dir;
    FaultHook faultHook = nullptr;
    void* faultContext = nullptr;
    ErrorHook errorHook = nullptr;
    void* errorContext = nullptr;
    AfterWriteHook afterWrite;
    int lockFd = -1;
};

}  // namespace engine
