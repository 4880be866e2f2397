#include "engine/core/replay.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "engine/core/engine.h"

namespace engine {

uint64_t Replay::LastFrame() const {
    uint64_t last = 0;
    if (!events.empty()) last = events.rbegin()->first;
    if (!frameSteps.empty()) last = std::max(last, frameSteps.rbegin()->first);
    return last;
}

namespace {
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
    uint64_t last = LastFrame();
    auto st = frameSteps.begin();
    auto ev = events.begin();
    for (uint64_t f = 0; f <= last && (st != frameSteps.end() || ev != events.end());) {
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

std::optional<Replay> Replay::FromText(const std::string& text, std::string& error) {
    Replay r;
    r.physics = 1;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool header = false;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (!header) {
            if (line != "wompy-replay 1") return fail("not a replay file (expected \"wompy-replay 1\")");
            header = true;
            continue;
        }
        std::istringstream ls(line);
        std::string first;
        ls >> first;
        if (first == "seed") {
            if (!(ls >> r.seed)) return fail("bad seed");
        } else if (first == "physics") {
            if (!(ls >> r.physics) || r.physics < 1) return fail("bad physics version");
            if (r.physics > PHYSICS_VERSION)
                return fail("recorded with physics " + std::to_string(r.physics) + ", newer than this game's " +
                            std::to_string(PHYSICS_VERSION) + ": play it with the game that recorded it");
        } else if (first == "step") {
            double d;
            if (!(ls >> d) || d <= 0 || d > 1) return fail("bad step");
            r.step = d;
        } else if (first == "clock") {
            std::string text;
            DateTime t;
            if (!(ls >> text) || !DateTime::ParseRoundTrip(text, t)) return fail("bad clock");
            r.clock = t;
        } else if (first == "dt") {
            uint64_t f;
            double d;
            if (!(ls >> f >> d) || d < 0 || d > 1) return fail("bad frame step");
            r.frameSteps[f] = d;
        } else {
            uint64_t f = 0;
            auto res = std::from_chars(first.data(), first.data() + first.size(), f);
            if (res.ec != std::errc() || res.ptr != first.data() + first.size()) return fail("expected a frame number");
            std::string rest;
            std::getline(ls, rest);
            auto e = InputEvent::FromText(rest);
            if (!e) return fail("bad event \"" + rest + "\"");
            r.events[f].push_back(*e);
        }
    }
    if (!header) return fail("empty replay");
    return r;
}

void ReplayInput::Poll(uint64_t frame, std::vector<InputEvent>& out) {
    auto it = data.events.find(frame);
    if (it != data.events.end()) out.insert(out.end(), it->second.begin(), it->second.end());
}

void ReplayInput::Attach(Engine& engine) {
    engine.SetInputSource(this);
    if (data.step) engine.SetFrameStep(*data.step);
    if (data.clock) engine.SetWallClock(std::make_unique<FixedWallClock>(*data.clock, data.clock->utcOffsetMinutes));
    if (!data.frameSteps.empty())
        engine.frameStepOverride = [this](uint64_t frame) -> std::optional<double> {
            auto it = data.frameSteps.find(frame);
            if (it == data.frameSteps.end()) return std::nullopt;
            return it->second;
        };
}

void ReplayRecorder::Attach(Engine& engine, bool recordSteps, int physics) {
    data.seed = engine.seed();
    data.physics = physics;
    data.clock = engine.wallClock().LocalNow();
    data.clock->microsecond = 0;
    if (!recordSteps) data.step = engine.frameStep().value_or(1.0 / 60.0);
    auto previous = engine.onInputSampled;
    engine.onInputSampled = [this, recordSteps, previous](uint64_t frame, double dt, const std::vector<InputEvent>& ev) {
        if (previous) previous(frame, dt, ev);
        if (recordSteps) data.frameSteps[frame] = dt;
        else if (!data.step) data.step = dt;
        if (!ev.empty()) {
            auto& list = data.events[frame];
            list.insert(list.end(), ev.begin(), ev.end());
        }
    };
}

}  // namespace engine
