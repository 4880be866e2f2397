// The report: figures worked out from a store of known events, and the page
// that shows them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/analytics/event_store.h"
#include "tools/analytics/report.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path FreshDir() { return test_dir::Fresh("report"); }

/// Events of a few installs, written as the game writes them.
struct Play {
    std::vector<analytics::Event> events;
    // Add moves this on before using it, so the first event is one second later than the value
    // here.
    uint64_t clock = 1798016877000000000ull;
    // Counted across the installs together, so ids run A-1, B-2, C-3 and no two events share one.
    // The store keeps an id once, so a repeat would lose an event there.
    int serial = 0;

    // The returned reference points into the vector, so it holds only until the next Add, which
    // may move the events.
    analytics::Event& Add(const std::string& install, const std::string& name, int64_t number, const std::string& level,
                          const std::string& attributes = "{}") {
        analytics::Event e;
        e.id = install + "-" + std::to_string(++serial);
        e.install = install;
        e.name = name;
        e.levelNumber = number;
        e.levelName = level;
        // One second passes per event, so the order of the calls is the order in time. Which level
        // was an install's last depends on this.
        e.timeUnixNano = clock += 1000000000ull;
        e.platform = install == "D" ? "Web" : "Desktop";
        e.version = "0.1.0";
        e.attributes = attributes;
        events.push_back(e);
        return events.back();
    }
    void Start(const std::string& install, int64_t number, const std::string& level) {
        Add(install, "level_start", number, level);
    }
    // The play time has no field of its own in the event and travels only in the attributes text.
    // The level is pasted in as it stands, so it must hold no quote or backslash.
    void Finish(const std::string& install, int64_t number, const std::string& level, int seconds) {
        Add(install, "level_end", number, level, R"({"level_name":")" + level + R"(","timeseconds":)" + std::to_string(seconds) + "}");
    }
    // Answers are placed in level 3 whether or not the install started it, which is how C comes to
    // answer there without counting as having reached it.
    void Answer(const std::string& install, const std::string& question, const std::string& answer) {
        Add(install, "social_answer", 3, "_Story", R"({"question":")" + question + R"(","answer":")" + answer + R"("})");
    }
};

/// Four installs: A reaches level 4 and stops there, B finishes level 2 and stops, C and D stop in level 1.
Play KnownPlay() {
    Play p;
    // Markup as a level name, to see that the page shows it as text. It has no quotes, so it also
    // fits the JSON that Finish builds.
    const std::string hostile = "<script>alert(1)</script>";
    for (const char* who : {"A", "B", "C", "D"}) p.Start(who, 1, "One");
    p.Finish("A", 1, "One", 10);
    p.Finish("B", 1, "One", 30);
    p.Finish("C", 1, "One", 50);
    // Level 1 now has four finishes from three installs: the times count plays, the finished
    // figure counts installs.
    p.Finish("C", 1, "One", 70);  // a second play of the level
    p.Start("A", 2, hostile);
    p.Start("B", 2, hostile);
    p.Finish("A", 2, hostile, 20);
    p.Finish("B", 2, hostile, 40);
    p.Start("A", 3, "_Story");
    p.Answer("A", "forgive", "YES");
    p.Start("B", 3, "_Story");
    p.Answer("B", "forgive", "NO WAY!");
    p.Answer("C", "forgive", "YES");
    p.Answer("C", "forgive", "NO WAY!");  // the last answer counts
    p.Add("A", "secret_level_unlocked", 3, "_Story");
    p.Start("A", 4, "Four");
    // This makes level 1 C's last level although C has answered in level 3 since, and as C
    // finished it before, it is the one install in lastAndFinished.
    p.Start("C", 1, "One");  // C plays level 1 again last
    return p;
}

// Turns events into rows without a database. The row id is the place in the list, from 0, and the
// event's own time serves as the third value too.
std::vector<analytics::EventStore::Row> Rows(const std::vector<analytics::Event>& events) {
    std::vector<analytics::EventStore::Row> rows;
    for (const auto& e : events) rows.push_back({static_cast<int64_t>(rows.size()), e, e.timeUnixNano});
    return rows;
}

/// The cells of each row of the page's table `id`.
std::vector<std::vector<std::string>> Table(const std::string& html, const std::string& id) {
    std::vector<std::vector<std::string>> rows;
    // The opening tag must match to the letter, with id as its one attribute. A table that is not
    // found gives no rows, which the callers see as a wrong result rather than a crash.
    const size_t start = html.find("<table id=\"" + id + "\">");
    const size_t end = html.find("</table>", start);
    if (start == std::string::npos) return rows;
    const std::string table = html.substr(start, end - start);
    // The dot does not match a line break, so a row has to stand on one line of the page to be
    // found. The lazy .*? stops at the first closing tag. Header cells count as cells, so the
    // first row returned is the header.
    const std::regex row("<tr>(.*?)</tr>"), cell("<t[dh]>(.*?)</t[dh]>");
    for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r) {
        std::vector<std::string> cells;
        // The iterators below point into this string, so it needs a name and must outlive the
        // inner loop.
        const std::string inner = (*r)[1];
        for (auto c = std::sregex_iterator(inner.begin(), inner.end(), cell); c != std::sregex_iterator(); ++c)
            cells.push_back((*c)[1]);
        rows.push_back(cells);
    }
    return rows;
}

TEST(ReportTest, TheFiguresOfKnownEvents) {
    const auto f = analytics::ComputeFigures(Rows(KnownPlay().events));
    EXPECT_EQ(f.installs, 4u);
    ASSERT_EQ(f.levels.size(), 4u);
    struct Expected {
        int64_t number;
        size_t started, finished, lastOf, lastAndFinished;
        std::vector<int64_t> seconds;
        double q1, median, q3;
        bool hasEnd;
    };
    // Level 1 is started by all four and finished by A, B and C; C and D end there, and of those C
    // had finished it. The lastOf column adds up to 4, one for each install. Levels 3 and 4 both
    // lack finishes, but only level 3 has no end to reach, which the page shows as a dash instead
    // of 0.
    const std::vector<Expected> expected = {
        {1, 4, 3, 2, 1, {10, 30, 50, 70}, 25, 40, 55, true},
        {2, 2, 2, 0, 0, {20, 40}, 25, 30, 35, true},
        {3, 2, 0, 1, 0, {}, 0, 0, 0, false},
        {4, 1, 0, 1, 0, {}, 0, 0, 0, true},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& l = f.levels[i];
        const auto& e = expected[i];
        EXPECT_EQ(l.number, e.number);
        EXPECT_EQ(l.started, e.started);
        EXPECT_EQ(l.finished, e.finished);
        EXPECT_EQ(l.lastOf, e.lastOf);
        EXPECT_EQ(l.lastAndFinished, e.lastAndFinished);
        EXPECT_EQ(l.seconds, e.seconds);
        EXPECT_DOUBLE_EQ(l.lowerQuartile, e.q1);
        EXPECT_DOUBLE_EQ(l.median, e.median);
        EXPECT_DOUBLE_EQ(l.upperQuartile, e.q3);
        EXPECT_EQ(l.hasEnd, e.hasEnd);
    }
    // B's last level is 3, the story scene: it stopped after answering.
    EXPECT_EQ(f.secretUnlocked, 1u);
    // C is left out despite its answers in level 3, because it has no level_start there.
    EXPECT_EQ(f.secretOf, 2u);  // A and B reached the level it is found in
    EXPECT_EQ(f.secretLevelName, "_Story");
    ASSERT_EQ(f.answers.size(), 1u);
    EXPECT_EQ(f.answers[0].question, "forgive");
    EXPECT_EQ(f.answers[0].installs, 3u);
    // One answer per install: A says YES, B says NO WAY!, and C's later NO WAY! replaces its YES.
    EXPECT_EQ(f.answers[0].answers, (std::vector<std::pair<std::string, size_t>>{{"NO WAY!", 2}, {"YES", 1}}));
    EXPECT_EQ(f.platforms, (std::map<std::string, size_t>{{"Desktop", 3}, {"Web", 1}}));
}

// The rank is q * (n - 1), and a rank between two values takes its share of the gap. For 10, 20,
// 30, 40 at 0.25 the rank is 0.75, giving 10 + 0.75 * 10 = 17.5. A single value is its own
// quartiles. The values must come in rising order.
TEST(ReportTest, QuartilesAreLinearBetweenRanks) {
    struct Case {
        std::vector<int64_t> sorted;
        double q1, median, q3;
    };
    for (const Case& c : std::vector<Case>{{{7}, 7, 7, 7},
                                           {{1, 2}, 1.25, 1.5, 1.75},
                                           {{1, 2, 3, 4, 5}, 2, 3, 4},
                                           {{10, 20, 30, 40}, 17.5, 25, 32.5},
                                           {{0, 0, 0, 100}, 0, 0, 25}}) {
        EXPECT_DOUBLE_EQ(analytics::Quantile(c.sorted, 0.25), c.q1);
        EXPECT_DOUBLE_EQ(analytics::Quantile(c.sorted, 0.5), c.median);
        EXPECT_DOUBLE_EQ(analytics::Quantile(c.sorted, 0.75), c.q3);
    }
}

TEST(ReportTest, ThePageShowsTheFiguresInChartsAndTablesAndRunsNothing) {
    const std::string html = analytics::ReportPage(analytics::ComputeFigures(Rows(KnownPlay().events)), "events.sqlite");
    // A level's cell is its number, two spaces and its name with the angle brackets escaped. A
    // dash stands where there is nothing to measure: no finish times, or no end to the level.
    EXPECT_EQ(Table(html, "levels"),
              (std::vector<std::vector<std::string>>{
                  {"level", "started", "finished", "lower quartile s", "median s", "upper quartile s", "finishes", "last level of"},
                  {"1  One", "4", "3", "25.0", "40.0", "55.0", "4", "2"},
                  {"2  &lt;script&gt;alert(1)&lt;/script&gt;", "2", "2", "25.0", "30.0", "35.0", "2", "0"},
                  {"3  _Story", "2", "–", "–", "–", "–", "0", "1"},
                  {"4  Four", "1", "0", "–", "–", "–", "0", "1"},
              }));
    // Shares are rounded to whole percents: 2 of 3 is 67%, 1 of 3 is 33%.
    EXPECT_EQ(Table(html, "shares"), (std::vector<std::vector<std::string>>{
                                         {"question", "answer", "installs", "share"},
                                         {"secret level", "unlocked", "1 of 2", "50%"},
                                         {"forgive", "NO WAY!", "2 of 3", "67%"},
                                         {"forgive", "YES", "1 of 3", "33%"},
                                     }));
    EXPECT_NE(html.find("4 installs, 21 events"), std::string::npos);
    // Five charts: funnel, time, stops, the secret level, one question.
    size_t charts = 0;
    // Stepping one past each match keeps find from returning the same one again and looping
    // without end.
    for (size_t at = 0; (at = html.find("<svg ", at)) != std::string::npos; ++at) ++charts;
    EXPECT_EQ(charts, 5u);
    // The funnel's bars: one started bar for each level, one finished bar for each level with an end.
    size_t started = 0, finished = 0;
    for (size_t at = 0; (at = html.find("class=\"started\"", at)) != std::string::npos; ++at) ++started;
    for (size_t at = 0; (at = html.find("class=\"finished\"", at)) != std::string::npos; ++at) ++finished;
    EXPECT_EQ(started, 4u);
    // Level 3 has no end and so no bar; level 4 keeps one although nobody finished it.
    EXPECT_EQ(finished, 3u);
    // Nothing runs and nothing is fetched: a level name cannot make the page do anything.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("src="), std::string::npos);
    EXPECT_EQ(html.find("href="), std::string::npos);
}

TEST(ReportTest, TheCommandWritesThePageOrSaysWhyNot) {
    auto dir = FreshDir();
    {
        // The inner block closes the store before the command opens the same file.
        analytics::EventStore store(dir / "events.sqlite");
        analytics::EventStore::Added added;
        ASSERT_TRUE(store.Add(KnownPlay().events, 1, added));
    }
    // Runs the command through the shell and gives back its exit code and what it printed. Errors
    // go into the same file as normal output, so both can be checked; the file is written afresh
    // on each run. A command that did not exit by itself gives -1, which matches none of the
    // expected codes.
    auto run = [&](const std::string& args) {
        const std::string cmd = std::string(WOMPY_ANALYTICS_EXE) + " " + args + " >" + (dir / "out.txt").string() + " 2>&1";
        int status = std::system(cmd.c_str());
        std::ifstream in(dir / "out.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, ss.str());
    };
    auto [code, said] = run("report " + (dir / "events.sqlite").string() + " --out " + (dir / "page").string());
    EXPECT_EQ(code, 0) << said;
    std::ifstream page(dir / "page" / "index.html");
    std::stringstream html;
    html << page.rdbuf();
    // The header and four levels.
    EXPECT_EQ(Table(html.str(), "levels").size(), 5u);

    auto [eventsCode, lines] = run("events " + (dir / "events.sqlite").string());
    EXPECT_EQ(eventsCode, 0);
    // One line per event. Error output is captured too, so a stray warning would also upset this
    // count.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 21);
    EXPECT_NE(lines.find(R"("name":"level_end","timeUnixNano":)"), std::string::npos) << lines.substr(0, 300);

    std::ofstream(dir / "notes.txt") << "not a store";
    // The exit code tells the two kinds of failure apart: 1 for a file that cannot be used, 2 for
    // a command line without one.
    EXPECT_EQ(run("report " + (dir / "missing.sqlite").string() + " --out " + (dir / "x").string()).first, 1);
    auto [notStore, why] = run("report " + (dir / "notes.txt").string() + " --out " + (dir / "x").string());
    EXPECT_EQ(notStore, 1);
    EXPECT_NE(why.find("notes.txt"), std::string::npos) << why;
    EXPECT_EQ(run("report").first, 2);
}

}  // namespace
