#pragma once
// The game's diagnostic log. Lines are plain text; the level and module tag
// travel beside the text so sinks can format them and tests can match the
// exact text a level wrote.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string tag;
    std::string text;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogLine& line) = 0;
};

/// Process-wide log. Thread-safe: the analytics worker may report from its thread.
class Log {
public:
    /// Writes a plain line.
    static void Info(std::string_view text, std::string_view tag = {});
    static void Warning(std::string_view text, std::string_view tag = {});
    /// Writes an error line.
    static void Error(std::string_view text, std::string_view tag = {});
    static void Write(LogLevel level, std::string_view text, std::string_view tag);

    /// Adds a sink; the log keeps it until RemoveSink.
    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    /// Sets whether lines go to stderr (on by default).
    static void SetStderr(bool on);

private:
    static std::mutex& Mutex();
    static std::vector<std::shared_ptr<LogSink>>& Sinks();
};

/// Keeps lines in memory, for tests.
class MemoryLogSink : public LogSink {
public:
    void Write(const LogLine& line) override;
    std::vector<LogLine> Lines() const;
    /// True if a line with exactly this text was written.
    bool Contains(std::string_view text) const;
    /// Number of lines with exactly this text.
    int Count(std::string_view text) const;
    /// True if some line's text contains `part`.
    bool ContainsPart(std::string_view part) const;
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<LogLine> lines;
};

/// Appends lines to a file, flushed after each line so a crash keeps them. With a bound, the file
/// never grows past `maxBytes`: once a line would take it there (or it is there already when
/// opened) it becomes "<path>.1", replacing the one before, and a new file starts.
class FileLogSink : public LogSink {
public:
    explicit FileLogSink(const std::string& path, size_t maxBytes = 0);
    ~FileLogSink() override;
    bool IsOpen() const { return file != nullptr; }
    void Write(const LogLine& line) override;

private:
    void Rotate();
    std::string path;
    size_t maxBytes = 0;
    size_t bytes = 0;  // in the file now
    std::FILE* file = nullptr;
};

/// Installs a memory sink for the lifetime of the object and silences stderr.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    MemoryLogSink& sink() { return *memory; }

private:
    std::shared_ptr<MemoryLogSink> memory;
};

}  // namespace engine
