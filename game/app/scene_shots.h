#pragma once
// Pictures of a whole run. SceneShots: one screenshot of every scene a run passes through, for a contact sheet of the
// whole game: taken a moment after the player's third press in the scene (the
// board in play, not its opening lines), or after a few quiet seconds in a scene
// that nobody presses. A revisited scene gets a picture of its own each visit.

#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace game {

class SceneShots {
public:
    static constexpr double QUIET_SHOT_SECONDS = 4.0;
    static constexpr double AFTER_PRESS_SECONDS = 0.3;
    static constexpr int PRESSES_BEFORE_SHOT = 3;

    explicit SceneShots(std::filesystem::path folder) : folder(std::move(folder)) {}

    /// Called once a frame, after the frame ran: the file to capture this frame into, if one is due.
    std::optional<std::filesystem::path> Due(engine::Engine& e);
    /// True when a picture may be due by game time `time` (so that frame must be drawn).
    bool MayBeDueBy(double time) const { return time + 1e-9 >= shotAt; }

private:
    std::filesystem::path folder;
    std::string scene;
    int visit = 0;
    int presses = 0;
    double shotAt = std::numeric_limits<double>::infinity();
};

/// Numbered frames at an even rate for making a video of a run ("frame-000000.png", ...): one for
/// every 1/fps seconds of game time. The game must step in whole video frames' divisions (a fixed
/// 1/60 s step and a rate that divides 60).
class FrameCapture {
public:
    FrameCapture(std::filesystem::path folder, int fps) : folder(std::move(folder)), fps(fps) {}

    /// The file for this frame at game time `now`, when a video frame falls due.
    std::optional<std::filesystem::path> Due(double now);

private:
    std::filesystem::path folder;
    int fps;
    long next = 0;
};

}  // namespace game
