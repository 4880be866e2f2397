// The browser's side of sending analytics: fetch with keepalive, so that a
// batch posted as the tab closes still arrives. The answer comes back later,
// on the main thread, through WompyAnalyticsPosted.

#include <emscripten.h>

#include <map>
#include <memory>

#include "engine/analytics/analytics_transport.h"

namespace engine {

namespace {

// clang-format off
EM_JS(void, WompyAnalyticsFetch, (int id, const char* url, const char* body, int length), {
    var answer = function (status, text, error) {
        Module.ccall('WompyAnalyticsPosted', null, ['number', 'number', 'string', 'string'], [id, status, text, error]);
    };
    try {
        fetch(UTF8ToString(url), {
            method: 'POST',
            body: UTF8ToString(body, length),
            headers: { 'Content-Type': 'application/json' },
            keepalive: true,
            credentials: 'omit',
        }).then(function (response) {
            return response.text().then(function (text) { answer(response.status, text.slice(0, 16384), ''); });
        }).catch(function (error) { answer(0, '', String(error)); });
    } catch (error) {
        setTimeout(function () { answer(0, '', String(error)); }, 0);
    }
});
// clang-format on

/// The posts waiting for an answer, by the id the page hands back.
std::map<int, AnalyticsTransport::Done>& Waiting() {
    static std::map<int, AnalyticsTransport::Done> waiting;
    return waiting;
}

// An answer that comes after its client has gone is dropped by the client's own check.
class FetchTransport : public AnalyticsTransport {
public:
    void Post(const std::string& url, const std::string& body, Done done) override {
        static int nextId = 0;
        int id = ++nextId;
        Waiting()[id] = std::move(done);
        WompyAnalyticsFetch(id, url.c_str(), body.c_str(), static_cast<int>(body.size()));
    }
    // The browser finishes a keepalive request on its own, page or no page.
    void SetDeadline(std::chrono::steady_clock::time_point) override {}
};

}  // namespace

std::shared_ptr<AnalyticsTransport> MakePlatformAnalyticsTransport(const std::string&) {
    return std::make_shared<FetchTransport>();
}

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void WompyAnalyticsPosted(int id, int status, const char* body, const char* error) {
    auto& waiting = engine::Waiting();
    auto it = waiting.find(id);
    if (it == waiting.end()) return;
    engine::AnalyticsTransport::Done done = std::move(it->second);
    waiting.erase(it);
    engine::AnalyticsResponse response;
    response.status = status;
    response.body = body ? body : "";
    response.error = error ? error : "";
    done(std::move(response));
}
