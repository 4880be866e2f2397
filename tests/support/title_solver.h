#pragma once
// Playing the title by touches, the way a finger would: wait for the menu to
// stand, tap PLAY, step the level select with its arrows, tap the sound
// toggle. Every tap goes to the screen point where the scene's main camera
// shows the button (a ground cell) or the toggle, so the touch takes the
// game's whole road: the ground's touch route, the ray casts, the buttons.

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/render/components.h"
#include "game/levels/story/title_manager.h"
#include "game/screen/pixel_script.h"
#include "game/world/ground_manager.h"

namespace title_solver {

/// Long enough after a tap that a button's guard (0.2 s) lets the next one in.
inline constexpr double SECONDS_BETWEEN_TAPS = 0.25;
/// Buttons and labels grow for 0.5 s once made.
inline constexpr double GROW_SECONDS = 0.5;

/// The title's controller in the running scene, or nullptr.
inline game::TitleLevelManager* FindTitle(engine::Engine& world) {
    return world.FindObjectOfType<game::TitleLevelManager>();
}

inline game::TitleLevelManager& Title(engine::Engine& world) {
    game::TitleLevelManager* title = FindTitle(world);
    if (!title) throw std::runtime_error("no title in scene " + world.activeSceneName());
    return *title;
}

/// Where a world point is on the screen, as the main camera shows it now.
inline engine::Vector2 OnScreen(engine::Engine& world, engine::Vector3 point) {
    engine::Camera* camera = engine::Camera::Main(world);
    if (!camera) throw std::runtime_error("the scene has no main camera");
    const engine::Vector3 s = camera->WorldToScreenPoint(point);
    return {s.x, s.y};
}

/// Where the centre of ground cell (x, y) is on the screen.
inline engine::Vector2 CellOnScreen(engine::Engine& world, int x, int y) {
    game::GroundManager* ground = Title(world).groundManager.Get();
    game::PixelScript* pixel = ground ? ground->screen()->GetPixel(x, y) : nullptr;
    if (!pixel) throw std::runtime_error("no ground cell " + std::to_string(x) + "," + std::to_string(y));
    return OnScreen(world, pixel->transform().position());
}

/// A finger comes down at `at`, stays one frame, lifts, and the next tap may come.
inline void Tap(engine::Engine& world, engine::ScriptedInput& input, engine::Vector2 at, int finger = 0) {
    input.TouchDown(finger, at);
    world.Step(1);
    input.TouchUp(finger, at);
    world.Step(1);
    world.RunFor(SECONDS_BETWEEN_TAPS);
}

/// Runs until the menu stands, grown and touchable; false if it has not after `maxSeconds`.
inline bool WaitForMenu(engine::Engine& world, double maxSeconds = 30) {
    const bool built = world.RunUntil(
        [&] {
            game::TitleLevelManager* title = FindTitle(world);
            return title && title->startButton;
        },
        maxSeconds);
    if (!built) return false;
    world.RunFor(GROW_SECONDS + 0.1);
    return true;
}

/// The middle cell of a button made by the title (its ids name the buttons).
inline engine::Vector2 ButtonOnScreen(engine::Engine& world, const game::Button* button) {
    if (!button || button->pixels.empty()) throw std::runtime_error("the title has no such button now");
    const game::PixelScript* middle = button->pixels[button->pixels.size() / 2].Get();
    return OnScreen(world, middle->transform().position());
}

inline void PressPlay(engine::Engine& world, engine::ScriptedInput& input) {
    Tap(world, input, ButtonOnScreen(world, Title(world).startButton.Get()));
}
inline void PressNext(engine::Engine& world, engine::ScriptedInput& input) {
    Tap(world, input, ButtonOnScreen(world, Title(world).nextLevelButton.Get()));
}
inline void PressPrevious(engine::Engine& world, engine::ScriptedInput& input) {
    Tap(world, input, ButtonOnScreen(world, Title(world).previousLevelButton.Get()));
}

/// Taps the middle of the sound toggle.
inline void TapSoundToggle(engine::Engine& world, engine::ScriptedInput& input) {
    engine::TextMesh* toggle = Title(world).soundToggleButton.Get();
    if (!toggle) throw std::runtime_error("the title has no sound toggle");
    Tap(world, input, OnScreen(world, toggle->transform().position()));
}

/// Steps the level select forward until it shows `scene`; false if the select does not offer it.
inline bool SelectLevel(engine::Engine& world, engine::ScriptedInput& input, const std::string& scene) {
    game::TitleLevelManager& title = Title(world);
    for (size_t i = 0; i <= title.sceneFlows.size(); ++i) {
        const game::SceneFlow* selected = title.SelectedSceneFlow();
        if (selected && selected->Scene == scene) return true;
        if (!title.nextLevelButton) return false;
        PressNext(world, input);
    }
    return false;
}

/// Presses PLAY and runs until another scene is running; false if none has after `maxSeconds`.
inline bool PlayAndLeave(engine::Engine& world, engine::ScriptedInput& input, double maxSeconds = 10) {
    const std::string from = world.activeSceneName();
    PressPlay(world, input);
    return world.RunUntil([&] { return world.activeSceneName() != from; }, maxSeconds);
}

/// From the title as it opens: waits for the menu, steps the level select to `scene` (the level
/// PLAY offers when empty) and presses PLAY; true once the next scene runs.
inline bool PlayFromTitle(engine::Engine& world, engine::ScriptedInput& input, const std::string& scene = "",
                          double maxSeconds = 40) {
    if (!WaitForMenu(world, maxSeconds)) return false;
    if (!scene.empty() && !SelectLevel(world, input, scene)) return false;
    return PlayAndLeave(world, input);
}

}  // namespace title_solver
