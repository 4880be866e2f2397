/*
 * Turns the command line into an Options value, and holds the help text and the rule for picking
 * up edited content. ParseOptions walks the arguments once from left to right: plain flags set a
 * bool, the others pull their value from the next argument and, where they have a format, check it
 * on the spot. The first bad argument ends the parse with a message and no Options at all, so a
 * caller never gets a half-filled one.
 */
#include "game/app/options.h"

#include <charconv>
#include <cmath>

#include "engine/core/scene.h"

namespace game {

const char* Usage() {
    return "usage: wompy [options]\n"
           "  --headless            run without a window (fixed 1/60 s frames)\n"
           "  --seconds N           run N seconds of game time, then exit 0\n"
           "  --input FILE          play back a replay file\n"
           "  --record FILE         record this run's input as a replay file\n"
           "  --seed N              seed of the random streams\n"
           "  --data-dir DIR        where the save file and logs live\n"
           "  --content DIR         read content from DIR instead of the packaged content (turns --authoring on)\n"
           "  --authoring           restart the scene when its content files change, or at once on F5\n"
           "  --scene NAME          start in scene NAME instead of the first scene\n"
           "  --log FILE            also write the log to FILE\n"
           "  --screenshot T:FILE   save a screenshot of the frame at game time T seconds (repeatable)\n"
           "  --scene-shots DIR     save one screenshot of every scene visited, mid-play, into DIR\n"
           "  --capture-frames DIR  save numbered frames (frame-000000.png ...) into DIR, for a video\n"
           "  --capture-fps N       frames per second of --capture-frames (divides 60; default 30)\n"
           "  --platform KIND       act as desktop, web (the demo's rules) or phone (touch, full-screen)\n"
           "  --no-analytics        record and send no analytics\n"
           "  --analytics-endpoint URL  send analytics to this OTLP/HTTP logs address\n"
           "  --help                show this text\n";
}

namespace {
// Finite numbers only: "nan" and "inf" read as numbers but a run of that many seconds never ends.
bool ParseDouble(const std::string& s, double& out) {
    // from_chars stops at the first character that does not fit, so its end pointer must reach the
    // end of the text: "10s" stops at the s and is refused. A number too large for a double, such
    // as 1e999, comes back with an error code.
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

using engine::IsSceneName;
using engine::MAX_SCENE_NAME;
// An http or https address of printable characters: it is handed to the network library as it is.
constexpr size_t MAX_ENDPOINT = 2000;
bool IsEndpoint(const std::string& s) {
    if (s.size() > MAX_ENDPOINT || !(s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0)) return false;
    // The prefix check above guarantees that "://" is found, so host is 7 for http and 8 for
    // https. An address that ends there, or goes straight on to a slash, names no host.
    const size_t host = s.find("://") + 3;
    if (host >= s.size() || s[host] == '/') return false;
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}
}  // namespace

// args must not hold the program's name, since an argument that matches no option is an error. A
// repeated option overwrites its earlier value, except --screenshot, which adds to a list. error
// is written only when nullopt is returned.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        // a stays bound to the option itself while value moves i on, so messages name the option
        // and not its value.
        const std::string& a = args[i];
        // An empty value is a slip ("--data-dir $UNSET"), not a wish for the default: taken as
        // not given, it would play on the player's own folder or record nothing.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // Steps i onto the value, so the loop's own ++i then reaches the next option. The
            // value is taken as it stands, even when it starts with dashes.
            out = args[++i];
            if (out.empty() && a != "--scene") {
                error = a + " needs a value, and \"\" is empty";
                return false;
            }
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after --help, so a bad argument later in the line still gives an
            // error.
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--authoring") {
            o.authoring = true;
        } else if (a == "--seconds") {
            double d;
            if (!value(v)) return std::nullopt;
            // d has no starting value; the order of the tests makes sure it is read only after
            // ParseDouble succeeded. Zero is accepted.
            if (!ParseDouble(v, d) || d < 0) {
                error = "--seconds needs a number of seconds, not \"" + v + "\"";
                return std::nullopt;
            }
            o.seconds = d;
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            uint64_t s;
            // For an unsigned type from_chars takes no minus sign, so -1 is refused, as is
            // 18446744073709551616, one more than 64 bits hold.
            auto r = std::from_chars(v.data(), v.data() + v.size(), s);
            if (r.ec != std::errc() || r.ptr != v.data() + v.size()) {
                error = "--seed needs a whole number, not \"" + v + "\"";
                return std::nullopt;
            }
            o.seed = s;
        } else if (a == "--input") {
            if (!value(o.inputFile)) return std::nullopt;
        } else if (a == "--record") {
            if (!value(o.recordFile)) return std::nullopt;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (a == "--content") {
            if (!value(o.contentDir)) return std::nullopt;
        } else if (a == "--scene") {
            if (!value(o.scene)) return std::nullopt;
            if (!IsSceneName(o.scene)) {
                error = "--scene needs a scene name of 1 to " + std::to_string(MAX_SCENE_NAME) +
                        " characters without \"/\", not \"" + (o.scene.size() > 60 ? o.scene.substr(0, 60) + "..." : o.scene) + "\"";
                return std::nullopt;
            }
        } else if (a == "--log") {
            if (!value(o.logFile)) return std::nullopt;
        } else if (a == "--platform") {
            if (!value(o.platform)) return std::nullopt;
            if (o.platform != "desktop" && o.platform != "web" && o.platform != "phone") {
                error = "--platform is desktop, web or phone, not \"" + o.platform + "\"";
                return std::nullopt;
            }
        } else if (a == "--no-analytics") {
            o.noAnalytics = true;
        } else if (a == "--analytics-endpoint") {
            if (!value(o.analyticsEndpoint)) return std::nullopt;
            if (!IsEndpoint(o.analyticsEndpoint)) {
                error = "--analytics-endpoint needs an http:// or https:// address, not \"" +
                        (o.analyticsEndpoint.size() > 60 ? o.analyticsEndpoint.substr(0, 60) + "..." : o.analyticsEndpoint) +
                        "\"";
                return std::nullopt;
            }
        } else if (a == "--capture-frames") {
            if (!value(o.captureFramesDir)) return std::nullopt;
        } else if (a == "--capture-fps") {
            if (!value(v)) return std::nullopt;
            int fps = 0;
            // The test below checks the range before the remainder, so 0 is never divided by. 20
            // passes, one picture every 3 steps; 24 leaves a remainder of 12 and is refused.
            auto r = std::from_chars(v.data(), v.data() + v.size(), fps);
            // Whole frames of the game's 1/60 s step, so the video's pace is even.
            if (r.ec != std::errc() || r.ptr != v.data() + v.size() || fps < 1 || fps > 60 || 60 % fps != 0) {
                error = "--capture-fps is a frame rate that divides 60 (30, 20, 15, ...), not \"" + v + "\"";
                return std::nullopt;
            }
            o.captureFps = fps;
        } else if (a == "--scene-shots") {
            if (!value(o.sceneShotsDir)) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!value(v)) return std::nullopt;
            auto colon = v.find(':');
            double t;
            // Only the first colon splits, so 2.5:a:b.png gives time 2.5 and file a:b.png. The
            // npos test must come first, because npos + 1 wraps to 0.
            if (colon == std::string::npos || colon + 1 == v.size() || !ParseDouble(v.substr(0, colon), t) || t < 0) {
                error = "--screenshot needs T:FILE, not \"" + v + "\"";
                return std::nullopt;
            }
            o.screenshots.push_back({t, v.substr(colon + 1)});
        } else {
            error = "unknown option \"" + a + "\"";
            return std::nullopt;
        }
    }
    return o;
}

bool WatchesContent(const Options& options) {
    // Recorded input fits only the content it was made on, so playing a replay rules watching out
    // whatever the other flags say.
    return (options.authoring || !options.contentDir.empty()) && !options.headless && options.inputFile.empty();
}

}  // namespace game
