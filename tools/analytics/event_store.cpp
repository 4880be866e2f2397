/*
 * Keeps events in one SQLite table through a single connection. The constructor opens the file and
 * either checks that the table is there (read-only) or creates it; on failure db stays null, and
 * Add and All then return false. Add writes a batch in one transaction and lets the unique uid
 * column drop repeats, while All reads the table back in time order. Both hold the same mutex,
 * which also keeps one thread's transaction apart from another's statements.
 */
#include "tools/analytics/event_store.h"

#include <sqlite3.h>

namespace analytics {

namespace {

// Run at each writable open, hence IF NOT EXISTS. The uid column may be NULL, and SQLite lets a
// UNIQUE column hold many NULLs, so events without an id never count as repeats of each other.
// SQLite assigns seq itself.
constexpr const char* SCHEMA = R"(
CREATE TABLE IF NOT EXISTS events (
  seq INTEGER PRIMARY KEY,
  uid TEXT UNIQUE,
  name TEXT NOT NULL,
  time_unix_nano INTEGER NOT NULL,
  received_unix_nano INTEGER NOT NULL,
  install TEXT NOT NULL,
  version TEXT NOT NULL,
  platform TEXT NOT NULL,
  level_number INTEGER NOT NULL,
  level_name TEXT NOT NULL,
  attributes TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS events_by_install ON events (install, time_unix_nano);
)";

/// A prepared statement, finalized when it goes.
struct Statement {
    // Stays null when the SQL cannot be prepared; callers test it before stepping.
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    // Parameters count from 1, while the columns in TextAt count from 0. SQLITE_TRANSIENT makes
    // SQLite copy the text, so v need not outlive the call.
    void Text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void Int(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    // NULL comes back as an empty string, so an event stored without an id is read back with an
    // empty one. The byte count is asked for after the text, since fetching the text may convert
    // the value.
    std::string TextAt(int i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, i))) : "";
    }
};

}  // namespace

EventStore::EventStore(const std::filesystem::path& file, bool readOnly) {
    const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed;
        // it is null only when memory ran out.
        lastError = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
        return;
    }
    // A reader may look while the collector writes; a writer waits a moment for another.
    sqlite3_busy_timeout(db, 5000);
    if (readOnly) {
        // Opening does not yet read the file, so preparing this query is the real test: it fails
        // for a file that is no database or has no events table. It is never stepped, so nothing
        // is counted.
        Statement check(db, "SELECT count(*) FROM events");
        if (!check.s) {
            lastError = std::string(sqlite3_errmsg(db)) + " (is this an analytics store?)";
            sqlite3_close(db);
            db = nullptr;
        }
        return;
    }
    // WAL lets readers go on while a batch is written. With it, NORMAL does not sync at each
    // commit: a power cut may lose the latest batches but does not corrupt the file.
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") || !Exec(SCHEMA)) {
        sqlite3_close(db);
        db = nullptr;
    }
}

EventStore::~EventStore() { sqlite3_close(db); }

// Neither locks nor tests db: the constructor calls it before the store is shared, and Add calls
// it with the mutex held and db known to be open.
bool EventStore::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    lastError = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

bool EventStore::Add(const std::vector<Event>& events, uint64_t receivedUnixNano, Added& added) {
    std::lock_guard lock(mutex);
    added = {};
    if (!db) return false;
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through the batch.
    if (!Exec("BEGIN IMMEDIATE")) return false;
    Statement insert(db,
                     "INSERT OR IGNORE INTO events (uid, name, time_unix_nano, received_unix_nano, install, version, "
                     "platform, level_number, level_name, attributes) VALUES (?,?,?,?,?,?,?,?,?,?)");
    bool ok = insert.s != nullptr;
    for (size_t i = 0; ok && i < events.size(); ++i) {
        const Event& e = events[i];
        // A statement must be reset before it is bound again. Old bindings survive a reset, so all
        // ten are set for each event.
        sqlite3_reset(insert.s);
        // An empty string would be a value like any other, and the second event without an id
        // would be dropped as a repeat.
        if (e.id.empty())
            sqlite3_bind_null(insert.s, 1);
        else
            insert.Text(1, e.id);
        insert.Text(2, e.name);
        insert.Int(3, static_cast<int64_t>(e.timeUnixNano ? e.timeUnixNano : receivedUnixNano));
        insert.Int(4, static_cast<int64_t>(receivedUnixNano));
        insert.Text(5, e.install);
        insert.Text(6, e.version);
        insert.Text(7, e.platform);
        insert.Int(8, e.levelNumber);
        insert.Text(9, e.levelName);
        insert.Text(10, e.attributes);
        // With OR IGNORE a repeated uid also ends in SQLITE_DONE, so only the change count shows
        // it: 1 for a new row, 0 for a skipped one. Three events of which one is already held give
        // stored 2 and alreadyHeld 1.
        ok = sqlite3_step(insert.s) == SQLITE_DONE;
        if (ok && sqlite3_changes(db) == 1)
            ++added.stored;
        else if (ok)
            ++added.alreadyHeld;
    }
    if (!ok) {
        // Read before the rollback, which would replace the connection's message.
        lastError = sqlite3_errmsg(db);
        Exec("ROLLBACK");
        added = {};
        return false;
    }
    // The commit can still fail, for instance on a full disk; the counts are then cleared, as no
    // row was kept.
    if (!Exec("COMMIT")) {
        Exec("ROLLBACK");
        added = {};
        return false;
    }
    return true;
}

bool EventStore::All(std::vector<Row>& rows) {
    std::lock_guard lock(mutex);
    rows.clear();
    if (!db) return false;
    Statement select(db,
                     "SELECT seq, uid, name, time_unix_nano, received_unix_nano, install, version, platform, "
                     "level_number, level_name, attributes FROM events ORDER BY time_unix_nano, seq");
    if (!select.s) {
        lastError = sqlite3_errmsg(db);
        return false;
    }
    int step;
    while ((step = sqlite3_step(select.s)) == SQLITE_ROW) {
        Row row;
        row.seq = sqlite3_column_int64(select.s, 0);
        row.event.id = select.TextAt(1);
        row.event.name = select.TextAt(2);
        // SQLite integers are signed; this cast undoes the one made in Add and restores the same
        // 64 bits.
        row.event.timeUnixNano = static_cast<uint64_t>(sqlite3_column_int64(select.s, 3));
        row.receivedUnixNano = static_cast<uint64_t>(sqlite3_column_int64(select.s, 4));
        row.event.install = select.TextAt(5);
        row.event.version = select.TextAt(6);
        row.event.platform = select.TextAt(7);
        row.event.levelNumber = sqlite3_column_int64(select.s, 8);
        row.event.levelName = select.TextAt(9);
        row.event.attributes = select.TextAt(10);
        rows.push_back(std::move(row));
    }
    // The loop also ends on an error, and rows then holds just the part read so far, so callers
    // should use it only on true.
    if (step != SQLITE_DONE) {
        lastError = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

}  // namespace analytics
