/*
 * Turns a recorded play session into line-based text and back, feeds it to an engine as input, and
 * captures a new one from a running engine. Writer and parser share one format: a header line,
 * settings such as seed and step, then frame steps and events keyed by frame number. Parsing stops
 * at the first bad line and returns nothing but an error text. Playback and recording both hook
 * into the engine through Attach, which leaves the engine holding a pointer to the player or
 * recorder, so that object must stay in place while the engine runs.
 */
#include "engine/core/replay.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/storage.h"

namespace engine {

// Takes the later of the last keys of the two frame-ordered maps: events ending at 40 and steps
// ending at 55 give 55. An empty replay gives 0, the same as one that holds only frame 0.
uint64_t Replay::LastFrame() const {
    uint64_t last = 0;
    if (!events.empty()) last = events.rbegin()->first;
    if (!frameSteps.empty()) last = std::max(last, frameSteps.rbegin()->first);
    return last;
}

namespace {
// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// steps survive a save and load exactly. 1.0/60 becomes 0.016666666666666666, where std::to_string
// would cut it to 0.016667. The longest such text is 24 characters, well within the buffer.
std::string FormatDouble(double d) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}
}  // namespace

std::string Replay::ToText() const {
    std::string s = "wompy-replay 1\nseed " + std::to_string(seed) + "\nphysics " + std::to_string(physics) + "\n";
    if (step) s += "step " + FormatDouble(*step) + "\n";
    if (clock) s += "clock " + clock->ToRoundTrip() + "\n";
    if (scene) s += "scene " + *scene + "\n";
    if (content) s += "content " + *content + "\n";
    uint64_t last = LastFrame();
    auto st = frameSteps.begin();
    auto ev = events.begin();
    // Merges the two ordered maps by jumping to the next frame present in either, so gaps cost
    // nothing. With steps at 3 and events at 3 and 10, the first pass writes frame 3's dt line and
    // then its events, and the second writes frame 10's events.
    for (uint64_t f = 0; f <= last && (st != frameSteps.end() || ev != events.end());) {
        // The maximum stands for "no candidate yet"; the loop condition guarantees that at least
        // one iterator replaces it.
        uint64_t next = UINT64_MAX;
        if (st != frameSteps.end()) next = std::min(next, st->first);
        if (ev != events.end()) next = std::min(next, ev->first);
        f = next;
        if (st != frameSteps.end() && st->first == f) {
            s += "dt " + std::to_string(f) + " " + FormatDouble(st->second) + "\n";
            ++st;
        }
        if (ev != events.end() && ev->first == f) {
            for (const auto& e : ev->second) s += std::to_string(f) + " " + e.ToText() + "\n";
            ++ev;
        }
    }
    return s;
}

namespace {
// The words are views into the caller's text, valid only as long as that text, and the parser
// relies on this to work out positions within the line. Runs of blanks count as one separator.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        // Trailing blanks leave j equal to i, which must not add an empty word.
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}
// The whole word as a number of this type, nothing before or after it (no sign for unsigned ones).
template <typename T>
bool Whole(std::string_view word, T& out) {
    auto r = std::from_chars(word.data(), word.data() + word.size(), out);
    // Both tests are needed: the error code catches values too large for the type, and the end
    // pointer catches leftovers such as the x in "12x".
    return r.ec == std::errc() && r.ptr == word.data() + word.size();
}
bool AllDigits(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// A content fingerprint is one word of letters and digits, a hash's worth.
constexpr size_t MAX_CONTENT_WORD = 64;
bool IsTouch(InputEvent::Kind kind) {
    using K = InputEvent::Kind;
    return kind == K::TouchDown || kind == K::TouchMove || kind == K::TouchUp || kind == K::TouchCancel;
}
}  // namespace

std::optional<Replay> Replay::FromText(const std::string& text, std::string& error) {
    Replay r;
    // A replay without a physics line was recorded before the physics had versions: the first.
    r.physics = 1;
    // Counts comment and blank lines too, so the number in an error matches the line in the file.
    int lineNo = 0;
    bool header = false;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    // A frame number: digits, no later than the last frame a replay can have.
    auto frameOf = [&](std::string_view word, uint64_t& frame) -> std::optional<std::string> {
        // The result is the reason for refusal, so an empty optional means the frame is good.
        // Checking digits first separates the two faults: after it, Whole can fail only because
        // the number overflows, which is rightly reported as past the last frame.
        if (!AllDigits(word)) return "expected a frame number";
        if (!Whole(word, frame) || frame > MAX_FRAME)
            return "frame " + std::string(word.substr(0, 24)) + (word.size() > 24 ? "..." : "") +
                   " is past the last frame a replay can have (" + std::to_string(MAX_FRAME) + ")";
        return std::nullopt;
    };
    const std::string_view all(text);
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(at, end - at);
        // When the last line has no newline this lands one past the size, which ends the loop.
        at = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        if (!header) {
            if (line != "wompy-replay 1") return fail("not a replay file (expected \"wompy-replay 1\")");
            header = true;
            continue;
        }
        const std::vector<std::string_view> w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "seed") {
            if (w.size() != 2 || !Whole(w[1], r.seed)) return fail("bad seed (a whole number from 0 to 2^64-1)");
        } else if (w[0] == "physics") {
            if (w.size() != 2 || !Whole(w[1], r.physics) || r.physics < 1) return fail("bad physics version");
            // Older versions are accepted and kept in the replay; only newer ones are refused.
            if (r.physics > PHYSICS_VERSION)
                return fail("recorded with physics " + std::to_string(r.physics) + ", newer than this game's " +
                            std::to_string(PHYSICS_VERSION) + ": play it with the game that recorded it");
        } else if (w[0] == "step") {
            double d = 0;
            // Written as !(d > 0) because from_chars also reads "nan", which would slip through d
            // <= 0. Infinity fails the upper bound. The dt lines below use the same form but let 0
            // through.
            if (w.size() != 2 || !Whole(w[1], d) || !(d > 0) || d > 1) return fail("bad step");
            r.step = d;
        } else if (w[0] == "clock") {
            DateTime t;
            if (w.size() != 2 || !DateTime::ParseRoundTrip(std::string(w[1]), t))
                return fail("bad clock (a date and time that exist, as 2026-12-23T09:07:57.0000000+01:00)");
            r.clock = t;
        } else if (w[0] == "scene") {
            if (w.size() != 2 || !IsSceneName(w[1])) return fail("bad scene (one scene name)");
            r.scene = std::string(w[1]);
        } else if (w[0] == "content") {
            // The cast matters: isalnum is undefined for negative values, which a plain char may
            // hold for non-ASCII bytes.
            if (w.size() != 2 || w[1].size() > MAX_CONTENT_WORD ||
                !std::all_of(w[1].begin(), w[1].end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
                return fail("bad content (letters and digits, at most " + std::to_string(MAX_CONTENT_WORD) + ")");
            r.content = std::string(w[1]);
        } else if (w[0] == "dt") {
            uint64_t f = 0;
            double d = 0;
            if (w.size() != 3) return fail("bad frame step");
            if (auto why = frameOf(w[1], f)) return fail(*why);
            if (!Whole(w[2], d) || !(d >= 0) || d > 1) return fail("bad frame step");
            // A second dt line for a frame replaces the first, whereas event lines for a frame add
            // up in file order.
            r.frameSteps[f] = d;
        } else {
            // Any line without a known keyword is taken as an event, so a misspelt keyword is
            // reported as a missing frame number.
            uint64_t f = 0;
            if (auto why = frameOf(w[0], f)) return fail(*why);
            // Cuts the line just after the frame number by pointer distance, so the event parser
            // gets the rest with its original spacing, leading blank included.
            const std::string_view rest = line.substr(static_cast<size_t>(w[0].data() + w[0].size() - line.data()));
            auto e = InputEvent::FromText(rest);
            if (!e) return fail("bad event \"" + std::string(w.size() > 1 ? line.substr(w[1].data() - line.data()) : "") + "\"");
            // Only touch kinds are held to the finger range; ids of other kinds pass unchecked
            // here.
            if (IsTouch(e->kind) && (e->id < 0 || e->id >= MAX_FINGERS))
                return fail("finger " + std::to_string(e->id) + " is not one a device reports (0 to " +
                            std::to_string(MAX_FINGERS - 1) + ")");
            r.events[f].push_back(*e);
        }
    }
    if (!header) {
        lineNo = 1;
        return fail("empty replay (expected \"wompy-replay 1\")");
    }
    return r;
}

// Reads at most MAX_FILE_BYTES. Errors from reading carry no line number, while those from the
// parser do.
std::optional<Replay> Replay::FromFile(const std::filesystem::path& file, std::string& error) {
    Storage::ReadResult read = Storage::ReadPath(file, MAX_FILE_BYTES);
    switch (read.status) {
        case Storage::ReadResult::Status::Ok: break;
        case Storage::ReadResult::Status::Missing: error = "there is no such file"; return std::nullopt;
        case Storage::ReadResult::Status::TooLarge:
        case Storage::ReadResult::Status::Failed: error = read.error; return std::nullopt;
    }
    return FromText(std::string(read.bytes.begin(), read.bytes.end()), error);
}

// Appends without clearing `out`, and looks the frame up afresh each time, so no position is kept
// and polling a frame twice yields its events twice.
void ReplayInput::Poll(uint64_t frame, std::vector<InputEvent>& out) {
    auto it = data.events.find(frame);
    if (it != data.events.end()) out.insert(out.end(), it->second.begin(), it->second.end());
}

// Applies the input, step, clock and per-frame steps; the replay's seed, physics version, scene
// and content are not used here.
void ReplayInput::Attach(Engine& engine) {
    engine.SetInputSource(this);
    if (data.step) engine.SetFrameStep(*data.step);
    if (data.clock) engine.SetWallClock(std::make_unique<FixedWallClock>(*data.clock, data.clock->utcOffsetMinutes));
    if (!data.frameSteps.empty())
        engine.frameStepOverride = [this](uint64_t frame) -> std::optional<double> {
            auto it = data.frameSteps.find(frame);
            // Frames without a dt line give no override.
            if (it == data.frameSteps.end()) return std::nullopt;
            return it->second;
        };
}

// Seed, clock and step are taken at the moment of attaching, and only frames sampled afterwards
// are recorded.
void ReplayRecorder::Attach(Engine& engine, bool recordSteps, int physics) {
    data.seed = engine.seed();
    data.physics = physics;
    data.clock = engine.wallClock().LocalNow();
    data.clock->microsecond = 0;
    // With a fixed step, one value stands for the whole recording: the engine's own, or 1/60 s if
    // it has none.
    if (!recordSteps) data.step = engine.frameStep().value_or(1.0 / 60.0);
    // The earlier callback is copied and called first, so other listeners keep working. It also
    // means that attaching one recorder twice would store each event twice.
    auto previous = engine.onInputSampled;
    engine.onInputSampled = [this, recordSteps, previous](uint64_t frame, double dt, const std::vector<InputEvent>& ev) {
        if (previous) previous(frame, dt, ev);
        if (recordSteps) data.frameSteps[frame] = dt;
        else if (!data.step) data.step = dt;
        // Indexing the map creates an entry, so the check keeps frames without input out of it.
        // Without recorded steps, LastFrame is then the last frame that had input.
        if (!ev.empty()) {
            auto& list = data.events[frame];
            list.insert(list.end(), ev.begin(), ev.end());
        }
    };
}

}  // namespace engine
