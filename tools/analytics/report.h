#pragma once
// What the makers look at: figures worked out from the collector's events, and
// a self-contained HTML page of them with SVG charts (no script, nothing from
// elsewhere). Installs are told apart by their random id; a level is known by
// its number in the scene order.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/analytics/event_store.h"

namespace analytics {

struct LevelFigures {
    int64_t number = 0;
    std::string name;
    /// Story scenes (names that begin with "_") have no end to reach.
    bool hasEnd = true;
    size_t started = 0;   // installs that started it
    size_t finished = 0;  // installs that finished it
    /// Seconds of every finish, sorted.
    std::vector<int64_t> seconds;
    double lowerQuartile = 0, median = 0, upperQuartile = 0;
    /// Installs whose last level it was, and of those, how many had finished it.
    size_t lastOf = 0;
    size_t lastAndFinished = 0;
};

struct Share {
    std::string question;
    /// Each answer and how many installs gave it last, most given first.
    std::vector<std::pair<std::string, size_t>> answers;
    size_t installs = 0;
};

struct Figures {
    size_t installs = 0;
    size_t events = 0;
    uint64_t firstUnixNano = 0, lastUnixNano = 0;
    std::map<std::string, size_t> platforms;  // installs by the platform of their latest event
    std::map<std::string, size_t> versions;   // the same, by build version
    std::vector<LevelFigures> levels;         // by number
    /// Installs that unlocked the secret level, of those that reached the level it is unlocked in
    /// (of all installs while no one has).
    size_t secretUnlocked = 0;
    size_t secretOf = 0;
    std::string secretLevelName;
    std::vector<Share> answers;  // by question
};

Figures ComputeFigures(const std::vector<EventStore::Row>& rows);

/// Quartiles as most tools compute them: linear between the two nearest ranks. `sorted` not empty.
double Quantile(const std::vector<int64_t>& sorted, double q);

/// The page; `source` names where the events came from.
std::string ReportPage(const Figures& figures, const std::string& source);

}  // namespace analytics
