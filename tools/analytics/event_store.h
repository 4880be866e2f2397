#pragma once
// The collector's store: one SQLite file, one row per event. An event's id
// (log.record.uid) is unique in it, so an event sent again — a batch whose
// answer was lost, an outbox that could not tell how far it got — is stored
// once. Safe to share between threads; the report reads the same file.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tools/analytics/otlp_reader.h"

struct sqlite3;

namespace analytics {

class EventStore {
public:
    /// Opens (or makes) the store at `file`; read-only opens only an existing one. Check `ok()`.
    explicit EventStore(const std::filesystem::path& file, bool readOnly = false);
    ~EventStore();
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    bool ok() const { return db != nullptr; }
    /// Why the store could not be opened, or why the last call failed.
    const std::string& error() const { return lastError; }

    struct Added {
        size_t stored = 0;
        size_t alreadyHeld = 0;
    };
    /// Adds every event or none. `receivedUnixNano` stands in for a missing time. False on a
    /// failure of the file (full, locked for too long, damaged), with error().
    bool Add(const std::vector<Event>& events, uint64_t receivedUnixNano, Added& added);

    /// Every event, oldest first (by time, then by arrival).
    struct Row {
        int64_t seq = 0;
        Event event;
        uint64_t receivedUnixNano = 0;
    };
    bool All(std::vector<Row>& rows);

private:
    bool Exec(const char* sql);
    sqlite3* db = nullptr;
    std::string lastError;
    std::mutex mutex;
};

}  // namespace analytics
