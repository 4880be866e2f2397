#include "game/app/scene_shots.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/engine.h"

namespace game {

namespace {

int PressesBegun(const engine::Input& input) {
    int touches = 0;
    for (const auto& touch : input.touches())
        if (touch.phase == engine::TouchPhase::Began) ++touches;
    // A mouse press may also arrive as a touch; count whichever says more, never both.
    const int buttons = (input.GetMouseButtonDown(0) ? 1 : 0) + (input.GetMouseButtonDown(1) ? 1 : 0);
    return std::max(touches, buttons);
}

}  // namespace

std::optional<std::filesystem::path> SceneShots::Due(engine::Engine& e) {
    const double now = e.time().time;
    if (e.activeSceneName() != scene) {
        scene = e.activeSceneName();
        ++visit;
        presses = 0;
        shotAt = now + QUIET_SHOT_SECONDS;
    }
    const int begun = PressesBegun(e.input());
    if (begun > 0 && presses < PRESSES_BEFORE_SHOT) {
        presses += begun;
        // Every press up to the third moves the picture on, so it shows the board being played.
        shotAt = now + AFTER_PRESS_SECONDS;
    }
    if (now < shotAt) return std::nullopt;
    shotAt = std::numeric_limits<double>::infinity();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", visit);
    return folder / (prefix + scene + ".png");
}

std::optional<std::filesystem::path> FrameCapture::Due(double now) {
    // Video frame n is due at n / fps; a small allowance absorbs the sum of float steps.
    if (now + 1e-6 < static_cast<double>(next) / fps) return std::nullopt;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", next++);
    return folder / name;
}

}  // namespace game
