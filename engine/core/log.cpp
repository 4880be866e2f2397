/*
 * Turns each reported message into a LogLine and hands it to stderr, when that is on, and to the
 * registered sinks. One mutex guards the process-wide sink list and stderr flag; Log::Write copies
 * both under it and delivers after letting go. The memory sink guards its lines with a mutex of
 * its own, while the file sink counts the bytes in its file and rotates before a line would pass
 * the bound.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace engine {

namespace {
// A static inside a function is built on first use, so a line logged during another file's static
// setup still finds it. Callers hold Log::Mutex().
bool& StderrOn() {
    static bool on = true;
    return on;
}
const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}
// Tag "audio" gives "warning [audio]: text"; an empty tag gives "warning: text".
std::string Format(const LogLine& line) {
    std::string s = LevelName(line.level);
    if (!line.tag.empty()) s += " [" + line.tag + "]";
    s += ": ";
    s += line.text;
    return s;
}
}  // namespace

std::mutex& Log::Mutex() {
    static std::mutex m;
    return m;
}

std::vector<std::shared_ptr<LogSink>>& Log::Sinks() {
    static std::vector<std::shared_ptr<LogSink>> sinks;
    return sinks;
}

void Log::Info(std::string_view text, std::string_view tag) { Write(LogLevel::Info, text, tag); }
void Log::Warning(std::string_view text, std::string_view tag) { Write(LogLevel::Warning, text, tag); }
void Log::Error(std::string_view text, std::string_view tag) { Write(LogLevel::Error, text, tag); }

void Log::Write(LogLevel level, std::string_view text, std::string_view tag) {
    LogLine line{level, std::string(tag), std::string(text)};
    std::vector<std::shared_ptr<LogSink>> sinks;
    bool toStderr;
    {
        std::lock_guard lock(Mutex());
        // The copied shared_ptrs keep each sink alive through delivery even if RemoveSink runs
        // meanwhile. Delivering without the lock lets a sink log or remove itself without
        // deadlock; a sink just removed may still get a line already under way.
        sinks = Sinks();
        toStderr = StderrOn();
    }
    if (toStderr) std::fprintf(stderr, "%s\n", Format(line).c_str());
    for (auto& s : sinks) s->Write(line);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(Mutex());
    Sinks().push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(Mutex());
    auto& s = Sinks();
    s.erase(std::remove(s.begin(), s.end(), sink), s.end());
}

void Log::SetStderr(bool on) {
    std::lock_guard lock(Mutex());
    StderrOn() = on;
}

void MemoryLogSink::Write(const LogLine& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
}

std::vector<LogLine> MemoryLogSink::Lines() const {
    std::lock_guard lock(mutex);
    return lines;
}

// Takes no lock here: Count locks the same mutex, which is not recursive.
bool MemoryLogSink::Contains(std::string_view text) const { return Count(text) > 0; }

int MemoryLogSink::Count(std::string_view text) const {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

bool MemoryLogSink::ContainsPart(std::string_view part) const {
    std::lock_guard lock(mutex);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const LogLine& l) { return l.text.find(part) != std::string::npos; });
}

void MemoryLogSink::Clear() {
    std::lock_guard lock(mutex);
    lines.clear();
}

FileLogSink::FileLogSink(const std::string& path, size_t maxBytes) : path(path), maxBytes(maxBytes) {
    file = std::fopen(path.c_str(), "a");
    if (!file) return;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    bytes = ec ? 0 : static_cast<size_t>(size);
    if (maxBytes && bytes >= maxBytes) Rotate();
}

FileLogSink::~FileLogSink() {
    if (file) std::fclose(file);
}

// Needs an open file. If reopening fails, `file` is null and Write drops later lines.
void FileLogSink::Rotate() {
    std::fclose(file);
    std::error_code ec;
    std::filesystem::rename(path, path + ".1", ec);
    file = std::fopen(path.c_str(), "a");
    bytes = 0;
}

void FileLogSink::Write(const LogLine& line) {
    if (!file) return;
    const std::string text = Format(line) + "\n";
    // With a bound of 100 and 90 bytes in the file, a 10-byte line still fits and an 11-byte one
    // rotates first. An empty file is not rotated, since that would replace the older log with
    // nothing.
    if (maxBytes && bytes > 0 && bytes + text.size() > maxBytes) {
        Rotate();
        if (!file) return;
    }
    // A single line longer than the bound is cut to it, so no file ever passes it.
    const size_t size = maxBytes ? std::min(text.size(), maxBytes) : text.size();
    std::fwrite(text.data(), 1, size, file);
    std::fflush(file);
    bytes += size;
}

ScopedLogCapture::ScopedLogCapture() : memory(std::make_shared<MemoryLogSink>()) {
    Log::AddSink(memory);
    Log::SetStderr(false);
}

ScopedLogCapture::~ScopedLogCapture() {
    Log::RemoveSink(memory);
    Log::SetStderr(true);
}

}  // namespace engine
