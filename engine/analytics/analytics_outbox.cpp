#include "engine/analytics/analytics_outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include <nlohmann/json.hpp>

namespace engine {

namespace {

/// Delivered lines are cut off the front once they take this much.
constexpr uint64_t COMPACT_AFTER_BYTES = 64 * 1024;
/// No event line is this long; one that is, is damaged and passed over.
constexpr size_t MAX_LINE_BYTES = 64 * 1024;
constexpr size_t MAX_STATE_BYTES = 64 * 1024;

bool IsEventLine(std::string_view line) {
    auto parsed = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (!parsed.is_object()) return false;
    auto event = parsed.find("event");
    return event != parsed.end() && event->is_string();
}

std::string HashText(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

bool IsId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

/// Splits `text` into its complete lines; what follows the last newline is left out.
std::vector<std::string_view> CompleteLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string_view::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    return lines;
}

/// The count of a dropped-events line; nothing for any other line.
std::optional<uint64_t> DroppedCountOf(std::string_view line, const std::string& droppedEvent) {
    if (line.find(droppedEvent) == std::string_view::npos) return std::nullopt;
    auto json = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (!json.is_object() || json.value("event", "") != droppedEvent) return std::nullopt;
    auto params = json.find("parameters");
    if (params == json.end() || !params->is_object()) return std::nullopt;
    auto count = params->find("count");
    if (count == params->end() || !count->is_number_unsigned()) return std::nullopt;
    return count->get<uint64_t>();
}

}  // namespace

std::string RandomAnalyticsId() {
    std::random_device device;
    auto draw = [&] { return (static_cast<uint64_t>(device()) << 32) ^ device(); };
    return HashText(draw()) + HashText(draw());
}

namespace {
constexpr uint64_t FNV_START = 14695981039346656037ull;
uint64_t HashOn(uint64_t h, std::string_view bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}
}  // namespace

uint64_t AnalyticsOutbox::LineHash(std::string_view line) { return HashOn(FNV_START, line); }

AnalyticsOutbox::AnalyticsOutbox(Storage& storage, Options opts) : storage(storage), options(std::move(opts)) {
    if (options.maxEvents == 0) options.maxEvents = 1;
}

void AnalyticsOutbox::Open() {
    uint64_t deliveredTo = 0;
    uint64_t deliveredLine = 0;
    bool haveDelivered = false;
    auto state = storage.ReadWhole(options.stateFileName, MAX_STATE_BYTES);
    if (state.status == Storage::ReadResult::Status::Ok) {
        auto json = nlohmann::json::parse(state.bytes.begin(), state.bytes.end(), nullptr, false);
        if (json.is_object()) {
            if (auto i = json.find("install"); i != json.end() && i->is_string() && IsId(i->get<std::string>())) {
                install = i->get<std::string>();
                stateWritten = true;
            }
            auto to = json.find("deliveredTo");
            auto line = json.find("deliveredLine");
            if (to != json.end() && to->is_number_unsigned() && line != json.end() && line->is_string()) {
                const std::string hex = line->get<std::string>();
                char* end = nullptr;
                deliveredLine = std::strtoull(hex.c_str(), &end, 16);
                haveDelivered = hex.size() == 16 && end == hex.c_str() + hex.size();
                deliveredTo = to->get<uint64_t>();
            }
            if (auto d = json.find("dropped"); d != json.end() && d->is_number_unsigned()) droppedTotal = d->get<uint64_t>();
        }
    }

    std::string text;
    auto file = storage.ReadWhole(options.fileName);
    if (file.status == Storage::ReadResult::Status::Ok) text.assign(file.bytes.begin(), file.bytes.end());
    endsWithNewline = text.empty() || text.back() == '\n';
    const auto lines = CompleteLines(text);

    start = 0;
    if (haveDelivered) {
        deliveredEnd = deliveredTo;
        deliveredHash = deliveredLine;
        // Where the state says, as a rule; anywhere in the file after a rewrite it did not see.
        bool found = false;
        if (deliveredTo > 0 && deliveredTo <= text.size() && text[deliveredTo - 1] == '\n') {
            size_t lineStart = text.rfind('\n', deliveredTo >= 2 ? deliveredTo - 2 : 0);
            lineStart = (lineStart == std::string::npos || deliveredTo < 2) ? 0 : lineStart + 1;
            if (LineHash(std::string_view(text).substr(lineStart, deliveredTo - 1 - lineStart)) == deliveredLine) {
                start = deliveredTo;
                found = true;
            }
        }
        for (size_t i = 0, offset = 0; !found && i < lines.size(); ++i) {
            offset += lines[i].size() + 1;
            if (LineHash(lines[i]) == deliveredLine) {
                start = offset;
                found = true;
            }
        }
    }
    pendingLines = 0;
    for (size_t i = 0, offset = 0; i < lines.size(); ++i) {
        if (offset >= start) ++pendingLines;
        offset += lines[i].size() + 1;
    }

    // A state file lost or damaged: the install stays the one its latest events name.
    for (size_t i = lines.size(); install.empty() && i-- > 0;) {
        auto json = nlohmann::json::parse(lines[i].begin(), lines[i].end(), nullptr, false);
        if (!json.is_object()) continue;
        if (auto id = json.find("install"); id != json.end() && id->is_string() && IsId(id->get<std::string>()))
            install = id->get<std::string>();
    }
    if (install.empty()) install = RandomAnalyticsId();

    if (start >= COMPACT_AFTER_BYTES || pendingLines > options.maxEvents) Compact();
}

bool AnalyticsOutbox::WriteState(std::string& error) {
    nlohmann::ordered_json state;
    state["install"] = install;
    state["deliveredTo"] = deliveredEnd;
    state["deliveredLine"] = HashText(deliveredHash);
    state["dropped"] = droppedTotal;
    const std::string text = state.dump();
    if (!storage.WriteAtomic(options.stateFileName, std::vector<uint8_t>(text.begin(), text.end()), error)) return false;
    stateWritten = true;
    return true;
}

bool AnalyticsOutbox::Append(const std::string& line, std::string& error) {
    // The id must be kept before the first event that carries it leaves.
    if (!stateWritten) {
        std::string stateError;
        WriteState(stateError);
    }
    // A line cut off by a crash is ended first, so that it stays one damaged line of its own.
    const bool closesDamaged = !endsWithNewline;
    if (!storage.AppendLine(options.fileName, closesDamaged ? "\n" + line : line, error)) {
        // How much of it reached the file is unknown: the next line starts on a line of its own.
        endsWithNewline = false;
        return false;
    }
    endsWithNewline = true;
    pendingLines += closesDamaged ? 2 : 1;
    if (pendingLines > options.maxEvents) Compact();
    return true;
}

bool AnalyticsOutbox::ReadFrom(uint64_t from, std::string& text) const {
    text.clear();
    auto path = storage.PathOf(options.fileName);
    if (!path) return false;
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[16384];
    for (off_t at = static_cast<off_t>(from);;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    ::close(fd);
    return true;
}

AnalyticsOutbox::Batch AnalyticsOutbox::Next(size_t maxLines, size_t maxBytes) const {
    Batch batch;
    if (pendingLines == 0 || maxLines == 0) return batch;
    auto path = storage.PathOf(options.fileName);
    if (!path) return batch;
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return batch;
    // A window a line longer than the limit, so that the last line that fits is whole.
    std::string window(maxBytes + MAX_LINE_BYTES, '\0');
    ssize_t got = ::pread(fd, window.data(), window.size(), static_cast<off_t>(start));
    window.resize(got > 0 ? static_cast<size_t>(got) : 0);
    size_t used = 0;
    if (window.find('\n') == std::string::npos && window.size() > MAX_LINE_BYTES) {
        // Longer than any event: one damaged line, passed over wherever it ends.
        char buffer[16384];
        uint64_t hash = HashOn(FNV_START, window);
        for (off_t at = static_cast<off_t>(start + window.size());;) {
            ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
            if (n <= 0) break;
            if (const void* nl = std::memchr(buffer, '\n', static_cast<size_t>(n))) {
                const size_t head = static_cast<size_t>(static_cast<const char*>(nl) - buffer);
                hash = HashOn(hash, std::string_view(buffer, head));
                used = static_cast<size_t>(at - static_cast<off_t>(start)) + head + 1;
                break;
            }
            hash = HashOn(hash, std::string_view(buffer, static_cast<size_t>(n)));
            at += n;
        }
        ::close(fd);
        if (used == 0) return batch;  // it never ends: nothing to cover yet
        batch.lineCount = 1;
        batch.endOffset = start + used;
        batch.lastLineHash = hash;
        return batch;
    }
    ::close(fd);
    size_t from = 0;
    for (size_t nl; batch.lineCount < maxLines && (nl = window.find('\n', from)) != std::string::npos; from = nl + 1) {
        std::string_view line = std::string_view(window).substr(from, nl - from);
        if (batch.lineCount > 0 && nl + 1 > maxBytes) break;
        used = nl + 1;
        ++batch.lineCount;
        batch.lastLineHash = LineHash(line);
        if (line.size() <= MAX_LINE_BYTES && IsEventLine(line)) batch.lines.emplace_back(line);
    }
    batch.endOffset = start + used;
    return batch;
}

bool AnalyticsOutbox::MarkDelivered(const Batch& batch, std::string& error) {
    if (batch.lineCount == 0) return true;
    start = batch.endOffset;
    pendingLines -= std::min(pendingLines, batch.lineCount);
    deliveredEnd = batch.endOffset;
    deliveredHash = batch.lastLineHash;
    const bool ok = WriteState(error);
    if (start >= COMPACT_AFTER_BYTES) Compact();
    return ok;
}

void AnalyticsOutbox::Compact() {
    std::string tail;
    if (!ReadFrom(start, tail)) return;
    auto lines = CompleteLines(tail);
    std::string kept;
    size_t keptLines = lines.size();
    size_t first = 0;
    if (lines.size() > options.maxEvents) {
        // Down to a little under the cap, so that the file is not rewritten for every new event.
        // Room for the count's line, and for a few more events before the next rewrite.
        const size_t keep = options.maxEvents - std::min(options.maxEvents, std::max<size_t>(2, options.maxEvents / 8));
        const size_t drop = lines.size() - keep;
        first = drop;
        // A count of events dropped before is dropped with its line: it carries over.
        uint64_t events = 0;
        uint64_t newlyDropped = 0;
        for (size_t i = 0; i < drop; ++i) {
            if (auto before = DroppedCountOf(lines[i], options.droppedEvent)) {
                events += *before;
            } else {
                ++events;
                ++newlyDropped;
            }
        }
        if (options.droppedLine) {
            kept = options.droppedLine(events) + "\n";
            keptLines = keep + 1;
        } else {
            keptLines = keep;
        }
        dropped += newlyDropped;
        droppedTotal += newlyDropped;
    }
    for (size_t i = first; i < lines.size(); ++i) {
        kept.append(lines[i]);
        kept.push_back('\n');
    }
    std::string error;
    if (!storage.WriteAtomic(options.fileName, std::vector<uint8_t>(kept.begin(), kept.end()), error)) return;
    start = 0;
    pendingLines = keptLines;
    endsWithNewline = true;
    // Nothing in the new file has been delivered; a crash before this write is caught by the hash.
    deliveredEnd = 0;
    deliveredHash = 0;
    WriteState(error);
}

}  // namespace engine
