#pragma once
// The app's private data folder. Writes are atomic: the new bytes go to a
// temporary file in the same folder, are flushed to disk and renamed over the
// old file, so a crash mid-write leaves the previous file intact.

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

    /// $XDG_DATA_HOME/<app>/ or ~/.local/share/<app>/.
    static std::filesystem::path DefaultDataDir(const std::string& appName);

    const std::filesystem::path& root() const { return dir; }

    bool Exists(const std::string& fileName) const;
    /// The whole file; nullopt if it is missing or unreadable.
    std::optional<std::vector<uint8_t>> Read(const std::string& fileName) const;
    /// Creates or replaces the file atomically; false (with `error`) on failure.
    bool WriteAtomic(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string& error);
    /// Appends one line (a newline is added) and flushes it.
    bool AppendLine(const std::string& fileName, const std::string& line, std::string& error);
    /// Renames a file inside the folder; false (with `error`) on failure.
    bool Rename(const std::string& from, const std::string& to, std::string& error);
    bool Remove(const std::string& fileName);

    /// Test hook: called before each step of an atomic write ("open", "write", "flush", "rename");
    /// returning false makes the write stop there, as a crash would.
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

    /// Full path of a file name; nullopt if the name is not a plain file name.
    std::optional<std::filesystem::path> PathOf(const std::string& fileName) const;

private:
    bool Step(const char* name) const { return !faultHook || faultHook(name, faultContext); }
    void Written(const std::string& fileName) const {
        if (afterWrite) afterWrite(fileName);
    }
    std::filesystem::path dir;
    FaultHook faultHook = nullptr;
    void* faultContext = nullptr;
    AfterWriteHook afterWrite;
};

}  // namespace engine
