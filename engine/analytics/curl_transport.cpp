#include <curl/curl.h>

#include <atomic>
#include <mutex>

#include "engine/analytics/analytics_transport.h"

namespace engine {

namespace {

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
    explicit CurlTransport(std::string userAgent) : userAgent(std::move(userAgent)) {
        // Once per process, before any transfer; the first client is made on the main thread.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        handle = curl_easy_init();
    }
    ~CurlTransport() override {
        if (handle) curl_easy_cleanup(handle);
    }

    void Post(const std::string& url, const std::string& body, Done done) override {
        AnalyticsResponse response;
        if (!handle) {
            response.error = "libcurl could not start";
            done(std::move(response));
            return;
        }
        // One handle for every post: its connection to the collector is kept between batches.
        curl_easy_reset(handle);
        char error[CURL_ERROR_SIZE] = {0};
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        // Only web addresses: the endpoint is a setting, and a setting naming file:// or another
        // scheme must not make the game read or write anything else.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, CONNECT_TIMEOUT_MS);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, TRANSFER_TIMEOUT_MS);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &KeepAnswer);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
        CURLcode result = curl_easy_perform(handle);
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            response.status = static_cast<int>(status);
        } else {
            response.error = error[0] ? error : curl_easy_strerror(result);
        }
        curl_slist_free_all(headers);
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
    CURL* handle = nullptr;
    std::atomic<std::chrono::steady_clock::rep> deadline{0};
};

}  // namespace

std::shared_ptr<AnalyticsTransport> MakePlatformAnalyticsTransport(const std::string& userAgent) {
    return std::make_shared<CurlTransport>(userAgent);
}

}  // namespace engine
