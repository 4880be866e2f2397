#pragma once
// Command-line options of the game executable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct ScreenshotRequest {
    double atSeconds = 0;
    std::string file;
};

struct Options {
    bool headless = false;
    std::optional<double> seconds;
    std::string inputFile;
    std::string recordFile;
    std::optional<uint64_t> seed;
    std::string dataDir;
    std::string contentDir;
    std::string scene;
    std::string logFile;
    std::vector<ScreenshotRequest> screenshots;
    std::string sceneShotsDir;  // one picture of every scene visited, for a contact sheet
    std::string captureFramesDir;  // numbered frames at captureFps, for a video
    int captureFps = 30;
    std::string platform;  // "desktop", "web" or "phone": forces the platform kind
    bool authoring = false;  // watch the content files and take F5, without --content too
    bool noAnalytics = false;       // record and send nothing
    std::string analyticsEndpoint;  // where analytics go; empty: the build's own (none by default)
    bool help = false;
};

/// Whether the run picks up edited content while it plays (and restarts the scene on F5): only
/// for authors (--content or --authoring), in a window, and never while playing a replay back.
bool WatchesContent(const Options& options);

/// Parses argv; on a bad flag returns nullopt with `error` set.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

/// The usage text.
const char* Usage();

}  // namespace game
