#pragma once
// A collector in the test's own process: keeps every body posted to it and
// answers each with the next status of its script, inside the post, as libcurl
// does.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/analytics/analytics_transport.h"

namespace analytics_test {

struct FakeCollector : engine::AnalyticsTransport {
    struct Post {
        std::string url;
        std::string body;
        int status = 0;
    };

    void Post(const std::string& url, const std::string& body, Done done) override {
        engine::AnalyticsResponse response;
        {
            std::lock_guard lock(mutex);
            response.status = script.empty() ? thereafter : script.front();
            if (!script.empty()) script.pop_front();
            posts.push_back({url, body, response.status});
        }
        if (response.status == 0) response.error = "Connection refused";
        response.body = answer;
        done(response);
    }
    void SetDeadline(std::chrono::steady_clock::time_point) override {}

    /// The event ids of every record posted, in order; only those the answer took with `taken`.
    std::vector<std::string> Ids(bool taken = false) const {
        std::lock_guard lock(mutex);
        std::vector<std::string> ids;
        for (const auto& post : posts) {
            if (taken && (post.status < 200 || post.status >= 300)) continue;
            for (const auto& record : Records(post.body))
                for (const auto& attribute : record["attributes"])
                    if (attribute["key"] == "log.record.uid") ids.push_back(attribute["value"]["stringValue"]);
        }
        return ids;
    }
    /// The log records of one body.
    static nlohmann::json Records(const std::string& body) {
        return nlohmann::json::parse(body)["resourceLogs"][0]["scopeLogs"][0]["logRecords"];
    }
    size_t PostCount() const {
        std::lock_guard lock(mutex);
        return posts.size();
    }

    mutable std::mutex mutex;
    std::vector<struct Post> posts;
    /// Statuses to answer, in order (0: no answer at all); then `thereafter`.
    std::deque<int> script;
    int thereafter = 200;
    std::string answer;
};

}  // namespace analytics_test
