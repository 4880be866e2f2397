#include <curl/curl.h>

#include <atomic>
#include <mutex>

#include "engine/analytics/analytics_transport.h"
#include "engine/core/shared_library.h"

namespace engine {

namespace {

// libcurl is opened at the first send, on the worker thread, not linked: linked, it and the
// thirty libraries it needs (TLS, Kerberos, LDAP, SSH and more) were loaded and set up at every
// start, before the first frame, for batches sent seconds later.
struct CurlApi {
    decltype(&curl_global_init) GlobalInit = nullptr;
    decltype(&curl_easy_init) EasyInit = nullptr;
    decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&curl_easy_reset) EasyReset = nullptr;
    decltype(&curl_easy_setopt) EasySetopt = nullptr;
    decltype(&curl_easy_perform) EasyPerform = nullptr;
    decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
    decltype(&curl_easy_strerror) EasyStrerror = nullptr;
    decltype(&curl_slist_append) SlistAppend = nullptr;
    decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
};

/// libcurl's functions, opened and set up once per process; nullptr with `why` when it cannot be.
const CurlApi* Curl(std::string& why) {
    static std::once_flag once;
    static CurlApi api;
    static bool loaded = false;
    static std::string failure;
    std::call_once(once, [] {
        SharedLibrary library("libcurl.so.4", "libcurl");
        if (!library.ok()) {
            failure = "libcurl could not be opened: " + library.why();
            return;
        }
        library.Find(api.GlobalInit, "curl_global_init");
        library.Find(api.EasyInit, "curl_easy_init");
        library.Find(api.EasyCleanup, "curl_easy_cleanup");
        library.Find(api.EasyReset, "curl_easy_reset");
        library.Find(api.EasySetopt, "curl_easy_setopt");
        library.Find(api.EasyPerform, "curl_easy_perform");
        library.Find(api.EasyGetinfo, "curl_easy_getinfo");
        library.Find(api.EasyStrerror, "curl_easy_strerror");
        library.Find(api.SlistAppend, "curl_slist_append");
        library.Find(api.SlistFreeAll, "curl_slist_free_all");
        if (!library.ok()) {
            failure = library.why();
            return;
        }
        // Once per process, before any transfer.
        if (api.GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = "libcurl could not start";
            return;
        }
        loaded = true;
    });
    if (!loaded) {
        why = failure;
        return nullptr;
    }
    return &api;
}

/// Enough of an answer for its status text and a collector's partial-success note.
constexpr size_t MAX_ANSWER_BYTES = 16 * 1024;
constexpr long CONNECT_TIMEOUT_MS = 3000;
constexpr long TRANSFER_TIMEOUT_MS = 10000;

size_t KeepAnswer(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<std::string*>(user);
    size_t bytes = size * count;
    if (answer->size() < MAX_ANSWER_BYTES) answer->append(data, std::min(bytes, MAX_ANSWER_BYTES - answer->size()));
    return bytes;
}

class CurlTransport : public AnalyticsTransport {
public:
    explicit CurlTransport(std::string userAgent) : userAgent(std::move(userAgent)) {}
    ~CurlTransport() override {
        if (handle) curl->EasyCleanup(handle);
    }

    void Post(const std::string& url, const std::string& body, Done done) override {
        AnalyticsResponse response;
        if (!handle) {
            curl = Curl(response.error);
            if (curl && !(handle = curl->EasyInit())) response.error = "libcurl could not start";
        }
        if (!handle) {
            done(std::move(response));
            return;
        }
        const CurlApi& c = *curl;
        // One handle for every post: its connection to the collector is kept between batches.
        c.EasyReset(handle);
        char error[CURL_ERROR_SIZE] = {0};
        curl_slist* headers = c.SlistAppend(nullptr, "Content-Type: application/json");
        c.EasySetopt(handle, CURLOPT_URL, url.c_str());
        // Only web addresses: the endpoint is a setting, and a setting naming file:// or another
        // scheme must not make the game read or write anything else.
        c.EasySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        c.EasySetopt(handle, CURLOPT_HTTPHEADER, headers);
        c.EasySetopt(handle, CURLOPT_POSTFIELDS, body.data());
        c.EasySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        c.EasySetopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
        c.EasySetopt(handle, CURLOPT_NOSIGNAL, 1L);
        c.EasySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, CONNECT_TIMEOUT_MS);
        c.EasySetopt(handle, CURLOPT_TIMEOUT_MS, TRANSFER_TIMEOUT_MS);
        c.EasySetopt(handle, CURLOPT_ERRORBUFFER, error);
        c.EasySetopt(handle, CURLOPT_WRITEFUNCTION, &KeepAnswer);
        c.EasySetopt(handle, CURLOPT_WRITEDATA, &response.body);
        c.EasySetopt(handle, CURLOPT_NOPROGRESS, 0L);
        c.EasySetopt(handle, CURLOPT_XFERINFOFUNCTION, &Progress);
        c.EasySetopt(handle, CURLOPT_XFERINFODATA, this);
        CURLcode result = c.EasyPerform(handle);
        if (result == CURLE_OK) {
            long status = 0;
            c.EasyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            response.status = static_cast<int>(status);
        } else {
            response.error = error[0] ? error : c.EasyStrerror(result);
        }
        c.SlistFreeAll(headers);
        done(std::move(response));
    }

    void SetDeadline(std::chrono::steady_clock::time_point at) override {
        deadline.store(at.time_since_epoch().count());
    }

private:
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* t = static_cast<CurlTransport*>(self);
        auto at = t->deadline.load();
        // Non-zero aborts the transfer.
        return at != 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= at ? 1 : 0;
    }

    std::string userAgent;
    const CurlApi* curl = nullptr;
    CURL* handle = nullptr;  // made at the first post, on the thread that posts
    std::atomic<std::chrono::steady_clock::rep> deadline{0};
};

}  // namespace

std::shared_ptr<AnalyticsTransport> MakePlatformAnalyticsTransport(const std::string& userAgent) {
    return std::make_shared<CurlTransport>(userAgent);
}

}  // namespace engine
