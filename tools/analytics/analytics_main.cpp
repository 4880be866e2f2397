// wompy-analytics: the collector's events for the makers.
//
//   wompy-analytics report DB --out DIR   writes DIR/index.html: the level funnel, time per level,
//                                         where players stop, the secret level and the answers
//   wompy-analytics events DB             prints every event as one JSON line, oldest first

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/analytics/event_store.h"
#include "tools/analytics/report.h"

namespace {

const char* USAGE =
    "usage: wompy-analytics report DB --out DIR   write DIR/index.html, the report of the events in DB\n"
    "       wompy-analytics events DB             print every event in DB as a JSON line\n";

// Gives back 1 so that main can end with one return statement. A command line that fits no form
// ends in 2 instead, which lets a script tell a wrong call from a failed run.
int Fail(const std::string& message) {
    std::fprintf(stderr, "wompy-analytics: %s\n", message.c_str());
    return 1;
}

// The store is open only during this call: the rows own their strings, so they stay usable after
// it closes. On false, error already names the file and the reason.
bool ReadAll(const std::string& db, std::vector<analytics::EventStore::Row>& rows, std::string& error) {
    // Tested first, so a mistyped path gets a plain answer instead of SQLite's own open error.
    if (!std::filesystem::is_regular_file(db)) {
        error = db + ": no such file";
        return false;
    }
    // Opened read-only, so neither command can create a store or alter its events.
    analytics::EventStore store(db, true);
    if (!store.ok() || !store.All(rows)) {
        error = db + ": " + store.error();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    std::vector<analytics::EventStore::Row> rows;
    std::string error;
    if (args.size() == 2 && args[0] == "events") {
        if (!ReadAll(args[1], rows, error)) return Fail(error);
        for (const auto& row : rows) {
            const analytics::Event& e = row.event;
            // The ordered kind keeps keys as inserted, so each line lists them in the same order.
            nlohmann::ordered_json line;
            line["name"] = e.name;
            line["timeUnixNano"] = e.timeUnixNano;
            line["id"] = e.id;
            line["install"] = e.install;
            line["version"] = e.version;
            line["platform"] = e.platform;
            line["levelNumber"] = e.levelNumber;
            line["levelName"] = e.levelName;
            // The attributes are kept as JSON text; parsing them prints a nested value rather than
            // one quoted string.
            line["attributes"] = nlohmann::ordered_json::parse(e.attributes, nullptr, false);
            // An indent of -1 keeps the event on one line, since newlines inside strings are
            // escaped. Bytes that are not UTF-8 are replaced, where the default handler would
            // throw.
            std::puts(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        }
        return 0;
    }
    if (args.size() == 4 && args[0] == "report" && args[2] == "--out") {
        if (!ReadAll(args[1], rows, error)) return Fail(error);
        const std::filesystem::path out = args[3];
        std::error_code ec;
        // With ec this does not throw; a directory that could not be made shows up below, when the
        // page cannot be written.
        std::filesystem::create_directories(out, ec);
        const auto page = out / "index.html";
        std::ofstream file(page, std::ios::binary | std::ios::trunc);
        file << analytics::ReportPage(analytics::ComputeFigures(rows), std::filesystem::path(args[1]).filename().string());
        // A stream that failed to open or write stays failed, so this one test after the flush
        // covers each earlier step.
        if (!file.flush()) return Fail("cannot write " + page.string());
        std::printf("wompy-analytics: wrote %s (%zu events)\n", page.c_str(), rows.size());
        return 0;
    }
    std::fputs(USAGE, stderr);
    return 2;
}
