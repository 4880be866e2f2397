// The collector over HTTP: what a sender posts is stored once; malformed, huge
// and hostile bodies get a clear 4xx and leave the store as it was; it keeps
// answering through all of it, to many senders at once; a browser may post to
// it; and the game's own client, through libcurl, delivers to it.

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/analytics/analytics_client.h"
#include "engine/analytics/otlp_logs.h"
#include "tests/support/collector_process.h"
#include "tools/analytics/collector.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

// Starts an HTTP collector, either on a thread of the test process or as a separate program, posts
// event batches to it over loopback, and checks both the answers and the rows left in its store.
// The in-process tests go through Running, with bodies from Batch that Gzip packs where a
// compressed one is wanted. Expected row counts are counts of distinct event ids, so they hold
// only if the store starts empty; each test that has a store takes its directory from here for
// that reason. One test uses no collector and points the client's transport at a socket that stays
// silent.
fs::path FreshDir() { return test_dir::Fresh("collector"); }

/// A collector in this process, on a free port, until the end of the test.
struct Running {
    explicit Running(const fs::path& db, analytics::CollectorOptions options = {})
        : store(db), collector(store, std::move(options)) {
        // Port 0 lets the system pick a free port, so tests can run side by side. Binding comes
        // before the thread starts, so port is already set when a test asks for a client.
        port = collector.Bind("127.0.0.1", 0);
        serving = std::thread([this] { collector.Serve(); });
    }
    ~Running() {
        // Stop has to come before join, because the thread stays inside Serve until then. The join
        // itself is needed too: destroying a std::thread that is still joinable terminates the
        // program.
        collector.Stop();
        serving.join();
    }
    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", port);
        // Ten seconds without an answer makes the request fail, so a stuck collector shows up as a
        // failed assertion and not as a test that never ends.
        c.set_read_timeout(10, 0);
        return c;
    }
    // Counts rows by reading the whole store, so an event stored twice would raise the number.
    size_t Stored() {
        std::vector<analytics::EventStore::Row> rows;
        store.All(rows);
        return rows.size();
    }
    // Declared before the collector, which is constructed from it. Members are destroyed in
    // reverse order, so the store also outlives the collector.
    analytics::EventStore store;
    analytics::Collector collector;
    int port = -1;
    std::thread serving;
};

// Builds one request body with a record for each id. The records differ in nothing but the id,
// which is pasted in unescaped, so it must not hold quotes or backslashes.
std::string Batch(const std::vector<std::string>& ids) {
    std::vector<std::string> lines;
    for (const auto& id : ids)
        lines.push_back(R"({"time":"2026-12-23T09:07:57.0000000Z","event":"level_end","parameters":{"level_name":"A","timeseconds":3,"level_number":1},"id":")" +
                        id + R"(","install":"i1"})");
    return engine::otlp::EncodeLogs(lines, {"i1", "0.1.0", "Desktop"});
}

std::string Gzip(const std::string& text) {
    z_stream z{};
    // 15 is the largest window size, and adding 16 makes zlib write a gzip header and trailer in
    // place of its own, to match Content-Encoding: gzip.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so the single deflate call below with Z_FINISH can
    // complete without a loop for more output space.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the worst case to the bytes really written; leftover zeros would
    // otherwise be sent after the gzip trailer.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(CollectorTest, WhatASenderPostsIsStoredOnce) {
    auto dir = FreshDir();
    Running r(dir / "a.sqlite");
    ASSERT_GT(r.port, 0);
    auto client = r.Client();
    auto first = client.Post("/v1/logs", Batch({"a", "b"}), "application/json");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "{}");
    EXPECT_EQ(first->get_header_value("Access-Control-Allow-Origin"), "*");
    // The same again (its answer was lost on the way), and compressed as collectors' senders often do.
    auto again = client.Post("/v1/logs", Batch({"b", "c"}), "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    httplib::Headers gzip = {{"Content-Encoding", "gzip"}};
    auto packed = client.Post("/v1/logs", gzip, Gzip(Batch({"d"})), "application/json");
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->status, 200) << packed->body;
    // Five events were posted, a, b, b, c and d, and the repeated b adds no row, which leaves
    // four.
    EXPECT_EQ(r.Stored(), 4u);
    EXPECT_EQ(r.collector.eventsStored(), 4u);
}

TEST(CollectorTest, MalformedHugeAndHostileBodiesGetAClear4xxAndStoreNothing) {
    auto dir = FreshDir();
    analytics::CollectorOptions options;
    // 256 * 1024 is 262144, the number the 413 messages below must quote.
    options.maxBodyBytes = 256 * 1024;
    options.limits.maxRecords = 100;
    Running r(dir / "a.sqlite", options);
    auto client = r.Client();
    ASSERT_EQ(client.Post("/v1/logs", Batch({"kept"}), "application/json")->status, 200);

    std::string manyKeys = "{";
    // The 20000 keys come to about 209 KB, below the body limit, so the refusal has to come from
    // the wrong type of resourceLogs and not from the size.
    for (int i = 0; i < 20000; ++i) manyKeys += "\"k" + std::to_string(i) + "\":0,";
    manyKeys += "\"resourceLogs\":7}";
    std::string manyRecords = R"({"resourceLogs":[{"scopeLogs":[{"logRecords":[)";
    for (int i = 0; i < 150; ++i) manyRecords += std::string(i ? "," : "") + R"({"body":{"stringValue":"e"}})";
    manyRecords += "]}]}]}";
    // Spaces after a JSON document are valid, so the size alone is wrong here: 300 * 1024 is
    // 307200 bytes, over the limit of 262144.
    const std::string huge = Batch({"x"}) + std::string(300 * 1024, ' ');
    // 64 MiB of spaces pack to roughly 65 KB, which passes a check on the bytes received. The 413
    // therefore proves that the limit also holds for the unpacked size.
    const std::string bomb = Gzip(std::string(64 * 1024 * 1024, ' '));
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        std::string type;
        httplib::Headers headers;
        int status;
        std::string message;  // a part of the answer's message
    };
    // Each body is meant to fail for one reason. The 200000 brackets stay under the size limit so
    // that depth is what refuses them, and the body with a NUL is given its length of 20 because a
    // plain C string would end at the NUL. In the bad UTF-8, c3 opens a two-byte character but 28
    // cannot continue one.
    const std::vector<Case> cases = {
        {"not JSON", "/v1/logs", "resourceLogs=1", "application/json", {}, 400, "invalid JSON at line 1, column 1"},
        {"cut short", "/v1/logs", Batch({"y"}).substr(0, 100), "application/json", {}, 400, "invalid JSON"},
        {"a record without a name", "/v1/logs", R"({"resourceLogs":[{"scopeLogs":[{"logRecords":[{"body":{"stringValue":"ok"}},{}]}]}]})",
         "application/json", {}, 400, "/resourceLogs/0/scopeLogs/0/logRecords/1/body: must be"},
        {"nested to the bottom of the stack", "/v1/logs", std::string(200000, '['), "application/json", {}, 400,
         "nested deeper than 128 levels"},
        {"twenty thousand keys", "/v1/logs", manyKeys, "application/json", {}, 400, "/resourceLogs: must be an array"},
        {"too many records", "/v1/logs", manyRecords, "application/json", {}, 400, "more than 100 records"},
        {"a NUL in the middle", "/v1/logs", std::string("{\"resourceLogs\":[\0]}", 20), "application/json", {}, 400,
         "invalid JSON"},
        {"bad UTF-8", "/v1/logs", "{\"resourceLogs\":[{\"scopeLogs\":[{\"logRecords\":[{\"body\":{\"stringValue\":\"\xc3\x28\"}}]}]}]}",
         "application/json", {}, 400, "ill-formed UTF-8"},
        {"larger than the limit", "/v1/logs", huge, "application/json", {}, 413, "larger than 262144 bytes"},
        {"a small body that unpacks to a huge one", "/v1/logs", bomb, "application/json",
         {{"Content-Encoding", "gzip"}}, 413, "larger than 262144 bytes"},
        {"not compressed as it says", "/v1/logs", "plain", "application/json", {{"Content-Encoding", "gzip"}}, 400,
         "could not be read"},
        {"an encoding it does not take", "/v1/logs", Batch({"z"}), "application/json", {{"Content-Encoding", "zstd"}},
         415, "Content-Encoding \"zstd\""},
        {"protobuf", "/v1/logs", "\x0a\x02", "application/x-protobuf", {}, 415, "not \"application/x-protobuf\""},
        {"no type", "/v1/logs", Batch({"z"}), "", {}, 415, "Content-Type: application/json"},
        {"another path", "/v1/traces", Batch({"z"}), "application/json", {}, 404, "go to POST /v1/logs"},
        {"a path that climbs", "/v1/../../etc/passwd", Batch({"z"}), "application/json", {}, 404, "go to POST /v1/logs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for each case keeps a refused or half-read body from affecting the next
        // answer.
        httplib::Client fresh = r.Client();
        auto res = fresh.Post(c.path.c_str(), c.headers, c.body, c.type.c_str());
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, c.status) << res->body;
        // With exceptions turned off, a body that is not JSON parses to a discarded value, which
        // fails the is_object check below and prints the body.
        auto answer = nlohmann::json::parse(res->body, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << res->body;
        EXPECT_NE(answer.value("message", "").find(c.message), std::string::npos) << res->body;
        // The default of 0 makes an answer without a code fail as well.
        EXPECT_GT(answer.value("code", 0), 0);
    }
    auto get = r.Client().Get("/v1/logs");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    // Still answering, and nothing of it stored.
    ASSERT_EQ(r.Client().Post("/v1/logs", Batch({"after"}), "application/json")->status, 200);
    // Only "kept" and "after" are there. The case with one good record followed by a bad one also
    // added nothing, so a batch is refused as a whole.
    EXPECT_EQ(r.Stored(), 2u);
}

TEST(CollectorTest, ManySendersAtOnceStoreEachEventOnce) {
    auto dir = FreshDir();
    Running r(dir / "a.sqlite");
    std::vector<std::thread> senders;
    // Shared by all the sender threads, hence atomic; it is read only after they have been joined.
    std::atomic<int> refused{0};
    for (int t = 0; t < 8; ++t)
        senders.emplace_back([&, t] {
            auto client = r.Client();
            for (int i = 0; i < 15; ++i) {
                // Every sender also posts its neighbour's events, as retries would.
                auto res = client.Post("/v1/logs",
                                       Batch({"t" + std::to_string(t) + "-" + std::to_string(i),
                                              "t" + std::to_string((t + 1) % 8) + "-" + std::to_string(i)}),
                                       "application/json");
                if (!res || res->status != 200) ++refused;
            }
        });
    for (auto& s : senders) s.join();
    EXPECT_EQ(refused, 0);
    // The 8 senders post 15 batches of two, 240 events in all, but each id comes from two senders:
    // t0-3, for example, from sender 0 and from sender 7, whose neighbour wraps round to 0. That
    // leaves 120 rows.
    EXPECT_EQ(r.Stored(), 8u * 15u);
}

TEST(CollectorTest, ABrowserIsLetToPostFromAnyPage) {
    auto dir = FreshDir();
    analytics::CollectorOptions options;
    // Set to one origin, unlike the first test, where the default options answer with "*".
    options.allowOrigin = "https://play.example";
    Running r(dir / "a.sqlite", options);
    httplib::Headers asked = {{"Origin", "https://play.example"}, {"Access-Control-Request-Method", "POST"},
                              {"Access-Control-Request-Headers", "content-type"}};
    auto client = r.Client();
    auto preflight = client.Options("/v1/logs", asked);
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "https://play.example");
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "POST, OPTIONS");
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "Content-Type");
    EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Credentials"));
    EXPECT_EQ(r.Stored(), 0u);
}

TEST(CollectorTest, TheGamesClientDeliversToItThroughLibcurl) {
    auto dir = FreshDir();
    collector_test::CollectorProcess collector(WOMPY_COLLECTOR_EXE, dir / "events.sqlite");
    ASSERT_TRUE(collector.running()) << collector.firstLine;
    fs::create_directories(dir / "data");
    {
        engine::AnalyticsClient::Options o;
        o.dataDir = dir / "data";
        o.endpoint = collector.endpoint;
        o.version = "0.1.0";
        o.platform = "Desktop";
        // A fixed clock gives every event a known time, so the stored nanoseconds can be compared
        // exactly.
        o.timestamp = [] { return std::string("2026-12-23T09:07:57.0000000Z"); };
        engine::AnalyticsClient client(o);
        client.SetCollectionEnabled(true);
        for (int i = 0; i < 30; ++i) client.LogEvent("level_end", {engine::AnalyticsParameter::Integer("n", i)});
        // Delivery has to be waited for here, as the count is read next and the client is
        // destroyed at the end of this block.
        EXPECT_TRUE(client.WaitForDelivery(std::chrono::seconds(30)));
        EXPECT_EQ(client.deliveredEventCount(), 30u);
    }
    // The collector is stopped before its store is opened here, so the rows are read after its
    // last write.
    EXPECT_EQ(collector.Stop(), 0);
    analytics::EventStore store(dir / "events.sqlite", true);
    std::vector<analytics::EventStore::Row> rows;
    ASSERT_TRUE(store.All(rows));
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0].event.version, "0.1.0");
    EXPECT_EQ(rows[0].event.platform, "Desktop");
    // 09:07:57 UTC on 23 December 2026 is 1798016877 seconds after the Unix epoch, followed by
    // nine zeros for the nanoseconds.
    EXPECT_EQ(rows[0].event.timeUnixNano, 1798016877000000000ull);
}

TEST(CollectorTest, ASendThatHangsGivesUpAtItsDeadline) {
    // A port that takes connections and never answers.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still zero, so the system chooses one, and getsockname below
    // reads it back for the URL.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing calls accept, yet the kernel completes connections into the backlog. The client thus
    // connects and then waits for an answer that never comes.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    auto transport = engine::MakePlatformAnalyticsTransport("test");
    // The deadline is a point in time and not a duration, so it is set right before the post it
    // has to cut off.
    transport->SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    engine::AnalyticsResponse response;
    bool answered = false;
    transport->Post("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v1/logs", "{}",
                    [&](engine::AnalyticsResponse r) {
                        response = std::move(r);
                        answered = true;
                    });
    ::close(listener);
    // There is no wait between Post and this check, so the callback must have run before Post
    // returned.
    EXPECT_TRUE(answered);
    // Status 0 means that no HTTP answer came; the reason is in error.
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
}

TEST(CollectorTest, TheProgramTellsItsAddressAndStopsInGoodOrder) {
    auto dir = FreshDir();
    collector_test::CollectorProcess collector(WOMPY_COLLECTOR_EXE, dir / "events.sqlite");
    ASSERT_TRUE(collector.running()) << collector.firstLine;
    EXPECT_NE(collector.firstLine.find("storing in " + (dir / "events.sqlite").string()), std::string::npos);
    httplib::Client client("127.0.0.1", collector.port);
    auto res = client.Post("/v1/logs", Batch({"one"}), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(collector.Stop(), 0);
    // A second one cannot take the same port while a first holds it; with its own it can.
    collector_test::CollectorProcess again(WOMPY_COLLECTOR_EXE, dir / "events.sqlite");
    // The second start uses the store the first one left behind, so it also covers opening a file
    // that already holds events.
    EXPECT_TRUE(again.running());
}

}  // namespace
