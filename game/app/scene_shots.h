#pragma once
// One screenshot of every scene a run passes through, for a contact sheet of the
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

private:
    std::filesystem::path folder;
    std::string scene;
    int visit = 0;
    int presses = 0;
    double shotAt = std::numeric_limits<double>::infinity();
};

}  // namespace game
