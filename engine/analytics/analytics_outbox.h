#pragma once
// The outbox: every event the game records is appended as one JSON line to a
// file in the data folder and stays there until a collector has taken it. A
// small state file beside it keeps the install's random id and how far the
// outbox has been delivered: the byte offset of the end of the last delivered
// line and a hash of that line, so that an outbox rewritten meanwhile (by the
// cap below, or by hand) is never mistaken for the one the offset was about.
// When the state and the file disagree, everything in the file counts as
// undelivered: the collector ignores an event id it already holds, so sending
// again loses nothing and stores nothing twice.
//
// The outbox holds at most `maxEvents` undelivered events; past that, the
// oldest go, and one "events_dropped" event with their count takes their place.
// Delivered lines are cut off the front once they add up to a while.
//
// Not thread-safe: the analytics worker is its one user.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/storage.h"

namespace engine {

class AnalyticsOutbox {
public:
    struct Options {
        std::string fileName = "analytics.jsonl";
        std::string stateFileName = "analytics-outbox.json";
        /// Undelivered events kept at most.
        size_t maxEvents = 10000;
        /// The line that stands for `count` events dropped over the cap: an event of this name
        /// with the count as its "count" parameter. Dropped again, its count carries over.
        std::string droppedEvent = "events_dropped";
        std::function<std::string(uint64_t count)> droppedLine;
    };

    AnalyticsOutbox(Storage& storage, Options options);

    /// Reads the state and finds where delivery stands. Call once, before anything else.
    void Open();
    /// A random id of this install (kept in the state file from the first event on).
    const std::string& installId() const { return install; }

    /// Appends one event line; false with `error` when the file could not take it.
    bool Append(const std::string& line, std::string& error);
    /// Events appended and not yet delivered (lines that are not events included).
    size_t pending() const { return pendingLines; }
    /// Events dropped over the cap since Open.
    uint64_t droppedCount() const { return dropped; }

    struct Batch {
        /// The event lines, oldest first. Damaged lines in the range are passed over, not sent.
        std::vector<std::string> lines;
        /// Lines the batch covers, damaged ones included.
        size_t lineCount = 0;
        uint64_t endOffset = 0;
        uint64_t lastLineHash = 0;
    };
    /// The oldest undelivered lines: at most `maxLines`, and no more than `maxBytes` unless the
    /// first line alone is longer. Empty when nothing waits.
    Batch Next(size_t maxLines, size_t maxBytes) const;
    /// Records `batch` (the one Next gave last) as delivered, in memory and in the state file.
    /// False with `error` when the state file could not be written: the next start sends the
    /// batch again.
    bool MarkDelivered(const Batch& batch, std::string& error);

    /// The hash the state file keeps of a line (FNV-1a, 64 bits).
    static uint64_t LineHash(std::string_view line);

private:
    bool WriteState(std::string& error);
    /// Rewrites the file without its delivered front, and without the oldest events past the cap.
    void Compact();
    /// Reads the file from `from` to its end; false when it cannot be read.
    bool ReadFrom(uint64_t from, std::string& text) const;

    Storage& storage;
    Options options;
    std::string install;
    bool stateWritten = false;
    uint64_t start = 0;  // offset of the first undelivered line
    uint64_t size = 0;   // the file's length, as far as this outbox wrote or read it
    uint64_t deliveredHash = 0;
    uint64_t deliveredEnd = 0;
    uint64_t droppedTotal = 0;  // kept in the state file
    uint64_t dropped = 0;
    size_t pendingLines = 0;
    bool endsWithNewline = true;
};

/// 32 random hex digits, from the system's random source (never the game's seeded streams).
std::string RandomAnalyticsId();

}  // namespace engine
