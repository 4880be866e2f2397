/*
 * Runs a timed blend as a routine, handing out progress frame by frame and the callback last.
 */
#include "game/level_base/level_helpers.h"

#include "engine/core/engine.h"

namespace game {

engine::Routine TransitionHelper::Transition(float totalTime, std::function<void(float)> transition,
                                             std::function<void()> callback) {
    if (totalTime > 0) {
        double start = co_await engine::GameTime{};
        double end = start + totalTime;
        for (double now = start; now <= end; now = co_await engine::GameTime{}) {
            transition(static_cast<float>((now - start) / totalTime));
            co_await engine::EndOfFrame{};
        }
    }
    // Frames rarely land on the end time, so the blend is finished here on exactly 1.
    transition(1.0f);
    if (callback) callback();
}

}  // namespace game
