#pragma once
// Replay files: plain text, one timed input event a line, so a run can be
// recorded from live play and played back exactly.
//
//   wompy-replay 1
//   seed 42
//   physics 2                (the physics it was recorded with; 1 when missing)
//   step 0.0166666667        (fixed frame step, when recorded headless)
//   clock 2026-12-23T09:07:57.0000000+01:00   (the wall clock when recording began)
//   scene TwoButtons1        (the scene the run started in)
//   content 5c1f0e9a2b7d3c48 (what the content folder held: its fingerprint)
//   dt 12 0.0171             (a frame's real step, when recorded live)
//   12 touch-down 0 360 640  (frame number, then the event)
//   13 touch-up 0 360 640 ago 0.012  (recorded live: it happened that long before its frame)

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/app_info.h"
#include "engine/core/input.h"

namespace engine {

class Engine;

/// The physics the game plays with now. A replay is played back with the physics it was
/// recorded with (PhysicsSettings::ForVersion): the least change to the solver's arithmetic
/// takes a ball somewhere else after a few seconds.
inline constexpr int PHYSICS_VERSION = 3;

struct Replay {
    /// The last frame a replay can name: twelve hours at 60 frames a second. A frame beyond it is
    /// no recording but hours of waiting.
    static constexpr uint64_t MAX_FRAME = 60ull * 60 * 60 * 12;
    /// The most a replay file can be: hours of play recorded in a window, a step line every frame.
    static constexpr size_t MAX_FILE_BYTES = 16u << 20;

    uint64_t seed = 1;
    /// Files written before replays named it were recorded with the first.
    int physics = PHYSICS_VERSION;
    std::optional<double> step;
    /// The local wall clock when recording began; playback holds the clock there, so a run
    /// that depends on the date (special days, late nights) plays the same on any day.
    std::optional<DateTime> clock;
    /// The scene the run started in; replays recorded before it was kept have none.
    std::optional<std::string> scene;
    /// The fingerprint of the content the run was recorded on (the recorder's own choice of hash).
    std::optional<std::string> content;
    std::map<uint64_t, double> frameSteps;
    std::map<uint64_t, std::vector<InputEvent>> events;
    /// Last frame with an event or a step.
    uint64_t LastFrame() const;

    std::string ToText() const;
    /// Parses replay text; nullopt with `error` ("line N: ...") when malformed or past a bound
    /// (a frame after MAX_FRAME, a finger beyond MAX_FINGERS, a clock no calendar shows).
    static std::optional<Replay> FromText(const std::string& text, std::string& error);
    /// Reads and parses a replay file: a regular file of at most MAX_FILE_BYTES (a folder, a device
    /// or a pipe is refused without waiting on it); nullopt with `error` when it is not one.
    static std::optional<Replay> FromFile(const std::filesystem::path& file, std::string& error);
};

/// Feeds a replay's events into the engine frame by frame.
class ReplayInput : public InputSource {
public:
    explicit ReplayInput(Replay replay) : data(std::move(replay)) {}
    void Poll(uint64_t frame, std::vector<InputEvent>& out) override;
    const Replay& replay() const { return data; }
    /// Makes the engine use the replay's input, frame steps and wall clock.
    void Attach(Engine& engine);

private:
    Replay data;
};

/// Records what an engine samples, to write as a replay.
class ReplayRecorder {
public:
    /// Starts recording; `recordSteps` keeps each frame's step (for live play). `physics` is the
    /// version the engine's physics world plays.
    void Attach(Engine& engine, bool recordSteps, int physics = PHYSICS_VERSION);
    const Replay& replay() const { return data; }

private:
    Replay data;
};

}  // namespace engine
