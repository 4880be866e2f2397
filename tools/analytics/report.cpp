/*
 * Turns stored events into figures and the figures into one HTML page. ComputeFigures goes over
 * the rows once, gathering a path per install and times per level, then counts the paths into
 * per-level, platform, version and answer totals. The rows must come oldest first, since later
 * ones overwrite what an install last did. ReportPage draws the finished Figures through the chart
 * functions, which build SVG text from small helpers and rely on the level times being sorted
 * already.
 */
#include "tools/analytics/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "engine/core/app_info.h"
#include "engine/core/value.h"

namespace analytics {

namespace {

// What is known of one install after all its rows. The sets make a level count once per install,
// however often it was started or finished.
struct InstallPath {
    std::set<int64_t> started, finished;
    int64_t lastLevel = 0;  // the level of the latest level start
    uint64_t lastAt = 0;
    // From the latest event that named them; an event without one leaves the earlier value.
    std::string platform, version;
    std::map<std::string, std::string> answers;  // question -> latest answer
    bool unlocked = false;
};

/// A member of an event's attribute object.
const engine::Value* Member(const engine::Value& attributes, const char* key) {
    // Also null when the attributes did not parse and an empty value stands in, so callers test
    // just the pointer.
    return attributes.IsObject() ? attributes.Find(key) : nullptr;
}

}  // namespace

double Quantile(const std::vector<int64_t>& sorted, double q) {
    // The rank is a place between entries. For {10, 20, 40, 80} and q 0.25 it is 0.75, so the
    // result lies three quarters of the way from 10 to 20: 17.5. An empty list would make size() -
    // 1 wrap round, so callers check first.
    const double rank = q * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(rank));
    // Held at the last entry, for q = 1 or a list of one, where there is no entry above.
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double t = rank - static_cast<double>(below);
    return static_cast<double>(sorted[below]) * (1 - t) + static_cast<double>(sorted[above]) * t;
}

Figures ComputeFigures(const std::vector<EventStore::Row>& rows) {
    Figures f;
    std::map<std::string, InstallPath> installs;
    std::map<int64_t, LevelFigures> levels;
    std::map<int64_t, size_t> unlockLevels;
    for (const auto& row : rows) {
        const Event& e = row.event;
        ++f.events;
        // 0 stands for no time yet, so the first row always sets it.
        if (f.firstUnixNano == 0 || e.timeUnixNano < f.firstUnixNano) f.firstUnixNano = e.timeUnixNano;
        f.lastUnixNano = std::max(f.lastUnixNano, e.timeUnixNano);
        // Makes the path on first sight. Events without an install id share the entry of the empty
        // string, which is dropped after the loop.
        InstallPath& path = installs[e.install];
        if (!e.platform.empty()) path.platform = e.platform;
        if (!e.version.empty()) path.version = e.version;
        engine::ContentError ignored;
        // Attributes that do not parse become an empty value: the event still counts, only its
        // attribute figures are missing.
        auto attributes = engine::ParseJson(e.attributes, "attributes", ignored).value_or(engine::Value());
        if (e.levelNumber > 0) {
            LevelFigures& level = levels[e.levelNumber];
            level.number = e.levelNumber;
            if (!e.levelName.empty()) {
                // The latest name given wins, and hasEnd follows it, so a renamed level shows its
                // newest name.
                level.name = e.levelName;
                level.hasEnd = e.levelName[0] != '_';
            }
        }
        if (e.name == "level_start" && e.levelNumber > 0) {
            path.started.insert(e.levelNumber);
            // Rows come oldest first: the last start seen is the latest.
            path.lastLevel = e.levelNumber;
            path.lastAt = e.timeUnixNano;
        } else if (e.name == "level_end" && e.levelNumber > 0) {
            // Every finish with a whole number of seconds adds a time, but an install adds only
            // one to the finished count. Two finishes by one install give two times and one
            // finisher, so the two counts may differ.
            path.finished.insert(e.levelNumber);
            const engine::Value* seconds = Member(attributes, "timeseconds");
            if (seconds && seconds->IsInteger())
                levels[e.levelNumber].seconds.push_back(static_cast<int64_t>(seconds->AsNumber()));
        } else if (e.name == "secret_level_unlocked") {
            path.unlocked = true;
            // Counts unlock events, only to find the level they come from. The number of installs
            // that unlocked it comes from path.unlocked below.
            if (e.levelNumber > 0) ++unlockLevels[e.levelNumber];
        } else if (e.name == "social_answer") {
            // Both must be text. A later answer to the same question replaces the earlier one, so
            // an install adds one answer per question to the shares.
            const engine::Value* question = Member(attributes, "question");
            const engine::Value* answer = Member(attributes, "answer");
            if (question && question->IsString() && answer && answer->IsString())
                path.answers[question->AsString()] = answer->AsString();
        }
    }
    // Must come before the installs are counted. The events without an id stay in the event total,
    // the level times and the unlock counts.
    installs.erase(std::string());  // no install named: nothing to follow
    f.installs = installs.size();

    // Question, then answer, then the number of installs whose latest answer it was.
    std::map<std::string, std::map<std::string, size_t>> answers;
    for (const auto& [id, path] : installs) {
        for (int64_t n : path.started) ++levels[n].started;
        for (int64_t n : path.finished) ++levels[n].finished;
        // 0 means the install has no numbered level start; it then counts as last at no level.
        if (path.lastLevel > 0) {
            ++levels[path.lastLevel].lastOf;
            if (path.finished.count(path.lastLevel)) ++levels[path.lastLevel].lastAndFinished;
        }
        ++f.platforms[path.platform.empty() ? "unknown" : path.platform];
        ++f.versions[path.version.empty() ? "unknown" : path.version];
        for (const auto& [question, answer] : path.answers) ++answers[question][answer];
        if (path.unlocked) ++f.secretUnlocked;
    }
    for (auto& [n, level] : levels) {
        level.number = n;
        // Quantile needs sorted times, and the time chart takes the first and last entry as
        // quickest and slowest.
        std::sort(level.seconds.begin(), level.seconds.end());
        if (!level.seconds.empty()) {
            level.lowerQuartile = Quantile(level.seconds, 0.25);
            level.median = Quantile(level.seconds, 0.5);
            level.upperQuartile = Quantile(level.seconds, 0.75);
        }
        // Copied rather than moved, because the secret level's name and count are read from
        // `levels` further down. The map's order puts the levels in ascending number.
        f.levels.push_back(level);
    }
    // The level the secret is found in: where most unlocks came from.
    int64_t secretLevel = 0;
    size_t most = 0;
    // The strict comparison lets the lowest number win a tie: with 4 unlocks each in levels 3 and
    // 5, level 3 is taken.
    for (const auto& [n, count] : unlockLevels)
        if (count > most) {
            most = count;
            secretLevel = n;
        }
    // Stays at all installs when no unlock event carried a level number; otherwise it becomes the
    // installs that started the level found.
    f.secretOf = f.installs;
    if (secretLevel > 0) {
        f.secretOf = levels[secretLevel].started;
        f.secretLevelName = levels[secretLevel].name;
    }
    for (auto& [question, counts] : answers) {
        Share share;
        share.question = question;
        for (auto& [answer, count] : counts) {
            share.answers.emplace_back(answer, count);
            share.installs += count;
        }
        // Stable, so equal counts keep the map's order by text: maybe 3, no 5, yes 3 becomes no,
        // maybe, yes.
        std::stable_sort(share.answers.begin(), share.answers.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        f.answers.push_back(std::move(share));
    }
    return f;
}

namespace {

// Goes through the input once, so an ampersand it writes is not escaped again. Quotes are covered
// because the result is also put inside attributes. Call it once per text: a second call would
// show the entities themselves.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    return out;
}

std::string Number(double v, int decimals = 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string Percent(size_t part, size_t whole) {
    // Rounded to whole percents, so shares need not add up to 100: three answers of one install
    // each show 33% apiece. A whole of 0 gives a dash instead of a division by zero.
    return whole == 0 ? "–" : Number(100.0 * static_cast<double>(part) / static_cast<double>(whole)) + "%";
}

std::string DateOf(uint64_t unixNano) {
    // 0 is what Figures holds when there were no rows.
    if (unixNano == 0) return "–";
    engine::DateTime t = engine::DateTimeFromEpoch(static_cast<int64_t>(unixNano / 1000000000ull), 0, 0, true);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

std::string LevelLabel(const LevelFigures& level) {
    // Not escaped here. Text() escapes it in the charts, and the table of figures calls Escape
    // itself.
    return std::to_string(level.number) + "  " + (level.name.empty() ? "?" : level.name);
}

/// A step for about `ticks` marks up to `max`: 1, 2 or 5 times a power of ten.
double TickStep(double max, int ticks) {
    // The logarithm below needs a number above 0.
    if (max <= 0) return 1;
    // For max 93 and 5 ticks, raw is 18.6 and power 10; 1 * 10 is too small, 2 * 10 is enough, so
    // the step is 20. The 10.0 in the list serves raw values above five times the power: 7 gives
    // 10.
    const double raw = max / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10 * power;
}

// The charts share one layout: a row per level, its label on the left, the figure beside it.
constexpr int WIDTH = 760;
constexpr int LABEL = 190;
constexpr int VALUE = 110;
// What the label and value columns leave: 760 - 190 - 110 = 460 units for the longest bar.
constexpr int PLOT = WIDTH - LABEL - VALUE;
constexpr int ROW = 20;
// Room above the first row for the axis marks, whose text sits at TOP - 8.
constexpr int TOP = 26;

// Opens the element only; each chart adds the closing tag itself. The viewBox equals the width and
// height, so one unit is one pixel at natural size. The title is escaped here, so callers pass it
// raw.
std::string SvgOpen(int height, const std::string& title) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(WIDTH) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(WIDTH) + " " + std::to_string(height) +
           "\" role=\"img\" aria-label=\"" + Escape(title) + "\">\n";
}

// Escapes the text but not anchor or cls, which must be plain literals. y is the baseline, which
// is why the rows, 20 high, put their text at y + 14.
std::string Text(double x, double y, const std::string& text, const char* anchor = "start", const char* cls = "") {
    return "<text x=\"" + Number(x, 1) + "\" y=\"" + Number(y, 1) + "\" text-anchor=\"" + anchor + "\"" +
           (*cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + Escape(text) + "</text>\n";
}

std::string Rect(double x, double y, double w, double h, const char* cls) {
    // A negative width, which SVG does not allow, is drawn as 0.
    return "<rect x=\"" + Number(x, 1) + "\" y=\"" + Number(y, 1) + "\" width=\"" + Number(std::max(w, 0.0), 1) +
           "\" height=\"" + Number(h, 1) + "\" class=\"" + cls + "\"/>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* cls) {
    return "<line x1=\"" + Number(x1, 1) + "\" y1=\"" + Number(y1, 1) + "\" x2=\"" + Number(x2, 1) + "\" y2=\"" +
           Number(y2, 1) + "\" class=\"" + cls + "\"/>\n";
}

/// Marks along the top of a chart from 0 to `max`, with their unit; counts of installs are marked
/// at whole numbers only.
std::string Axis(double max, int rows, const std::string& unit, bool counts) {
    std::string out;
    // With a max of 3 the plain step would be 1 already, but with a max of 1 it would be 0.2; the
    // lower bound of 1 keeps counts whole. Larger steps are 1, 2 or 5 times a power of ten, so
    // whole anyway.
    const double step = counts ? std::max(1.0, TickStep(max, 5)) : TickStep(max, 5);
    const double bottom = TOP + rows * ROW;
    // The small allowance keeps the last mark when adding up steps lands a hair above max.
    for (double v = 0; v <= max + 1e-9; v += step) {
        const double x = LABEL + PLOT * (max > 0 ? v / max : 0);
        out += Line(x, TOP - 4, x, bottom, "grid");
        out += Text(x, TOP - 8, Number(v) + (v == 0 ? "" : unit), "middle", "tick");
    }
    return out;
}

std::string FunnelChart(const Figures& f) {
    const int rows = static_cast<int>(f.levels.size());
    std::string svg = SvgOpen(TOP + rows * ROW + 8, "Installs that started and finished each level");
    // Starts at 1, so that the bars can be divided by it when there are no levels or no starts.
    double max = 1;
    for (const auto& l : f.levels) max = std::max(max, static_cast<double>(l.started));
    svg += Axis(max, rows, "", true);
    for (int i = 0; i < rows; ++i) {
        const LevelFigures& l = f.levels[static_cast<size_t>(i)];
        const double y = TOP + i * ROW;
        svg += Text(LABEL - 8, y + 14, LevelLabel(l), "end", l.hasEnd ? "label" : "label story");
        // The dark bar is drawn after the light one, as SVG paints later shapes on top. It is 6
        // high against 14, both centred on y + 10, so the light bar stays visible around it.
        svg += Rect(LABEL, y + 3, PLOT * static_cast<double>(l.started) / max, 14, "started");
        if (l.hasEnd) svg += Rect(LABEL, y + 7, PLOT * static_cast<double>(l.finished) / max, 6, "finished");
        svg += Text(LABEL + PLOT + 8, y + 14,
                    std::to_string(l.started) + (l.hasEnd ? " → " + std::to_string(l.finished) : " (story)"), "start",
                    "value");
    }
    return svg + "</svg>\n";
}

std::string TimeChart(const Figures& f) {
    const int rows = static_cast<int>(f.levels.size());
    std::string svg = SvgOpen(TOP + rows * ROW + 8, "Median and quartile seconds per level");
    double max = 1;
    for (const auto& l : f.levels)
        if (!l.seconds.empty()) max = std::max(max, static_cast<double>(l.seconds.back()));
    const double step = TickStep(max, 5);
    // Rounded up to a whole step, so the axis ends on a mark beyond the slowest time: 93 with step
    // 20 becomes 100, with marks at 0, 20 and so on up to 100.
    max = std::ceil(max / step) * step;
    svg += Axis(max, rows, " s", false);
    // Takes max by reference, after the rounding, so the boxes share the scale of the axis.
    auto x = [&](double v) { return LABEL + PLOT * v / max; };
    for (int i = 0; i < rows; ++i) {
        const LevelFigures& l = f.levels[static_cast<size_t>(i)];
        const double y = TOP + i * ROW;
        svg += Text(LABEL - 8, y + 14, LevelLabel(l), "end", l.hasEnd ? "label" : "label story");
        // A level nobody finished with a time keeps its row and label. This also guards front()
        // and back() below.
        if (l.seconds.empty()) continue;
        // Order matters: the line goes first, the box covers its middle, and the median mark lies
        // on top of both.
        svg += Line(x(static_cast<double>(l.seconds.front())), y + 10, x(static_cast<double>(l.seconds.back())), y + 10,
                    "whisker");
        svg += Rect(x(l.lowerQuartile), y + 4, x(l.upperQuartile) - x(l.lowerQuartile), 12, "box");
        svg += Line(x(l.median), y + 2, x(l.median), y + 18, "median");
        svg += Text(LABEL + PLOT + 8, y + 14, Number(l.median) + " s (n " + std::to_string(l.seconds.size()) + ")",
                    "start", "value");
    }
    return svg + "</svg>\n";
}

std::string QuitChart(const Figures& f) {
    const int rows = static_cast<int>(f.levels.size());
    std::string svg = SvgOpen(TOP + rows * ROW + 8, "The last level of each install");
    double max = 1;
    for (const auto& l : f.levels) max = std::max(max, static_cast<double>(l.lastOf));
    svg += Axis(max, rows, "", true);
    for (int i = 0; i < rows; ++i) {
        const LevelFigures& l = f.levels[static_cast<size_t>(i)];
        const double y = TOP + i * ROW;
        svg += Text(LABEL - 8, y + 14, LevelLabel(l), "end", l.hasEnd ? "label" : "label story");
        // Nobody stopped here: the label stays, so the rows line up with the other charts, but no
        // bar or figure is drawn.
        if (l.lastOf == 0) continue;
        svg += Rect(LABEL, y + 3, PLOT * static_cast<double>(l.lastOf) / max, 14, "quit");
        // Same place and height as the bar before. lastAndFinished is at most lastOf, so what
        // stays light on the right are the installs that did not finish the level.
        svg += Rect(LABEL, y + 3, PLOT * static_cast<double>(l.lastAndFinished) / max, 14, "quitdone");
        svg += Text(LABEL + PLOT + 8, y + 14, std::to_string(l.lastOf), "start", "value");
    }
    return svg + "</svg>\n";
}

/// One bar of 100%, its parts in turn.
std::string ShareBar(const std::string& title, const std::vector<std::pair<std::string, size_t>>& parts, size_t whole) {
    std::string svg = SvgOpen(58, title);
    double at = 0;
    const char* classes[] = {"part0", "part1", "part2", "part3"};
    for (size_t i = 0; i < parts.size(); ++i) {
        // The bar is 758 wide, with one unit left free at either side. Parts of 3 and 1 out of 4
        // get 568.5 and 189.5. A whole of 0 gives every part no width.
        const double w = whole ? (WIDTH - 2.0) * static_cast<double>(parts[i].second) / static_cast<double>(whole) : 0;
        svg += Rect(1 + at, 4, w, 28, classes[i % 4]);
        // Narrower parts, below about 8% of the bar, have no room for the figure inside; the
        // caption under the bar gives it anyway.
        if (w > 60) svg += Text(1 + at + w / 2, 23, Percent(parts[i].second, whole), "middle", "inbar");
        // The last caption is set against the right end of its part, so that a narrow last part
        // does not push its text out of the picture. A part at the very left, such as a single
        // answer, starts there instead.
        svg += Text(1 + at + (i + 1 == parts.size() && at > 0 ? w : 0), 50,
                    parts[i].first + " " + Percent(parts[i].second, whole),
                    i + 1 == parts.size() && at > 0 ? "end" : "start", "label");
        at += w;
    }
    if (whole == 0) svg += Text(WIDTH / 2.0, 23, "no answers yet", "middle", "label");
    return svg + "</svg>\n";
}

// The class names are those the chart functions pass as literals, and part0 to part3 match the
// list in ShareBar. Renaming one means changing both places.
constexpr const char* STYLE = R"(
body { font: 14px/1.45 system-ui, sans-serif; margin: 24px auto; max-width: 800px; padding: 0 16px; color: #1d2330; background: #fbfbf8; }
h1 { font-size: 22px; margin-bottom: 4px; }
h2 { font-size: 17px; margin: 32px 0 4px; }
p.note { margin: 0 0 10px; color: #5a6170; }
svg { display: block; margin: 8px 0; }
svg text { font: 12px system-ui, sans-serif; fill: #1d2330; }
svg text.tick { fill: #7a8090; font-size: 11px; }
svg text.story { fill: #8a6fae; }
svg text.value { fill: #3d4352; }
svg text.inbar { fill: #ffffff; font-weight: 600; }
.grid { stroke: #e3e4e0; }
.started { fill: #9fd3cc; }
.finished { fill: #1f7a70; }
.box { fill: #f0b36a; stroke: #b96f1e; }
.whisker { stroke: #b96f1e; stroke-width: 1.5; }
.median { stroke: #5a2d00; stroke-width: 2.5; }
.quit { fill: #e79a9a; }
.quitdone { fill: #b84a4a; }
.part0 { fill: #1f7a70; } .part1 { fill: #e0873a; } .part2 { fill: #6f5aa8; } .part3 { fill: #8a8f9c; }
.key { display: inline-block; width: 10px; height: 10px; margin: 0 4px 0 10px; }
table { border-collapse: collapse; margin: 6px 0 0; font-size: 12px; }
th, td { padding: 2px 10px 2px 0; text-align: right; }
th:first-child, td:first-child { text-align: left; }
details summary { cursor: pointer; color: #5a6170; font-size: 12px; }
)";

}  // namespace

std::string ReportPage(const Figures& f, const std::string& source) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>wompy: where players go</title>\n<style>" +
                       std::string(STYLE) + "</style>\n</head>\n<body>\n";
    html += "<h1>Where players go</h1>\n<p class=\"note\" id=\"summary\">" + std::to_string(f.installs) + " install" +
            (f.installs == 1 ? "" : "s") + ", " + std::to_string(f.events) + " event" + (f.events == 1 ? "" : "s") +
            ", " + DateOf(f.firstUnixNano) + " to " + DateOf(f.lastUnixNano) + ", from " + Escape(source) + ".";
    std::string platforms, versions;
    // The comma is put before every entry but the first, told by the string still being empty. The
    // names come from events, so they are escaped.
    for (const auto& [name, n] : f.platforms) platforms += (platforms.empty() ? "" : ", ") + Escape(name) + " " + std::to_string(n);
    for (const auto& [name, n] : f.versions) versions += (versions.empty() ? "" : ", ") + Escape(name) + " " + std::to_string(n);
    html += " Platforms: " + (platforms.empty() ? "–" : platforms) + ". Builds: " + (versions.empty() ? "–" : versions) +
            ".</p>\n";

    html += "<h2>The level funnel</h2>\n<p class=\"note\">Installs that started each level, in scene order "
            "(light), and that finished it (dark). Story scenes have no end.</p>\n";
    html += FunnelChart(f);
    html += "<h2>Time per level</h2>\n<p class=\"note\">Seconds to finish: the box spans the middle half of the "
            "finishes (lower to upper quartile), the dark mark is the median, the line runs from the quickest to the "
            "slowest.</p>\n";
    html += TimeChart(f);
    html += "<h2>Where players stop</h2>\n<p class=\"note\">The last level each install started: dark where it was "
            "finished too (the player stopped between levels, or at the end).</p>\n";
    html += QuitChart(f);

    html += "<h2>The secret level</h2>\n<p class=\"note\">Installs that unlocked it, of those that reached " +
            (f.secretLevelName.empty() ? std::string("the game") : Escape(f.secretLevelName)) + ".</p>\n";
    // The unlocks are counted without asking for a recorded start of that level, so they can
    // outnumber secretOf. The min keeps the unsigned subtraction from wrapping: 5 unlocks of 3
    // leave 0, not a huge number.
    html += ShareBar("Installs that unlocked the secret level",
                     {{"unlocked", f.secretUnlocked}, {"not unlocked", f.secretOf - std::min(f.secretOf, f.secretUnlocked)}},
                     f.secretOf);
    html += "<h2>The answers</h2>\n<p class=\"note\">What each install answered last, as shares of those that "
            "answered.</p>\n";
    if (f.answers.empty()) html += "<p class=\"note\">No answers yet.</p>\n";
    for (const Share& s : f.answers) {
        html += "<h3 style=\"font-size:14px;margin:14px 0 0\">" + Escape(s.question) + " (" + std::to_string(s.installs) +
                " install" + (s.installs == 1 ? "" : "s") + ")</h3>\n";
        // The question goes in raw here, since SvgOpen escapes the title, while the heading above
        // needs its own Escape.
        html += ShareBar("Answers to " + s.question, s.answers, s.installs);
    }

    // Every figure of the charts, to read or to copy.
    html += "<h2>The figures</h2>\n<table id=\"levels\">\n<tr><th>level</th><th>started</th><th>finished</th>"
            "<th>lower quartile s</th><th>median s</th><th>upper quartile s</th><th>finishes</th><th>last level of</th></tr>\n";
    for (const auto& l : f.levels) {
        // Without times the quartiles are still 0, which would read as a real time, so the table
        // shows dashes.
        const bool timed = !l.seconds.empty();
        html += "<tr><td>" + Escape(LevelLabel(l)) + "</td><td>" + std::to_string(l.started) + "</td><td>" +
                (l.hasEnd ? std::to_string(l.finished) : "–") + "</td><td>" + (timed ? Number(l.lowerQuartile, 1) : "–") +
                "</td><td>" + (timed ? Number(l.median, 1) : "–") + "</td><td>" + (timed ? Number(l.upperQuartile, 1) : "–") +
                "</td><td>" + std::to_string(l.seconds.size()) + "</td><td>" + std::to_string(l.lastOf) + "</td></tr>\n";
    }
    html += "</table>\n<table id=\"shares\">\n<tr><th>question</th><th>answer</th><th>installs</th><th>share</th></tr>\n";
    html += "<tr><td>secret level</td><td>unlocked</td><td>" + std::to_string(f.secretUnlocked) + " of " +
            std::to_string(f.secretOf) + "</td><td>" + Percent(f.secretUnlocked, f.secretOf) + "</td></tr>\n";
    // The whole is the number of installs that answered this question, not all installs, the same
    // as in the bars above.
    for (const Share& s : f.answers)
        for (const auto& [answer, n] : s.answers)
            html += "<tr><td>" + Escape(s.question) + "</td><td>" + Escape(answer) + "</td><td>" + std::to_string(n) +
                    " of " + std::to_string(s.installs) + "</td><td>" + Percent(n, s.installs) + "</td></tr>\n";
    html += "</table>\n</body>\n</html>\n";
    return html;
}

}  // namespace analytics
