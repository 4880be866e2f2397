#pragma once
// Plays the closing level as a player would: it cannot be won, so the player
// rolls the ball about while Wompy says goodbye, watches the board go and the
// screens fade, and then, since the scene never moves on, holds the menu
// button on the backdrop until it counts down and the title comes back.

#include <cmath>
#include <stdexcept>

#include "engine/render/components.h"
#include "game/levels/action/hello_mr_quarn_manager.h"
#include "game/screen/backdrop.h"
#include "tests/support/level_session.h"

namespace hello_mr_quarn {

using Level = game::HelloMrQuarnManager;

/// Runs until the level's board and first ball are there.
inline Level& WaitForBoard(level_play::LevelSession& session, double maxSeconds = 30) {
    Level* level = nullptr;
    const bool built = session.RunUntil(
        [&] {
            level = session.Find<Level>();
            return level && level->IsLevelBuilt() && level->ball;
        },
        maxSeconds);
    if (!built) throw std::runtime_error("the closing level was not built");
    return *level;
}

/// Where the backdrop's menu button is on the screen.
inline engine::Vector2 MenuButtonOnScreen(level_play::LevelSession& session) {
    game::BackdropMenu* menu = session.Find<game::BackdropMenu>();
    engine::GameObject* button = menu ? menu->gameObject().FindChild("MenuButton") : nullptr;
    engine::Camera* camera = engine::Camera::Main(session.engine());
    if (!button || !camera) throw std::runtime_error("no menu button or camera");
    const engine::Vector3 s = camera->WorldToScreenPoint(button->transform().position());
    return {s.x, s.y};
}

/// Holds the menu button until it has counted down (and a little more), then lifts.
inline void HoldMenuButton(level_play::LevelSession& session) {
    session.PressAt(MenuButtonOnScreen(session));
    session.engine().RunFor(game::BackdropMenu::COUNTDOWN_FROM + 0.5);
    session.Release();
}

/// Pushes the ball now and then while the goodbye runs, waits for the fade out, then leaves by the menu.
inline void Play(level_play::LevelSession& session, double maxSeconds = 150) {
    Level& level = WaitForBoard(session);
    const engine::Ref<Level> alive(&level);
    const double until = session.now() + maxSeconds;
    const engine::Vector2 centre = session.ScreenCentre();
    int frame = 0;
    while (alive && !level.HasFadedOut()) {
        if (session.now() > until) throw std::runtime_error("the closing level did not fade out");
        // A finger that wanders in a slow circle: the ball rolls, the bots chase, nothing is won.
        if (!level.IsComplete() && frame % 240 == 0) {
            const float a = static_cast<float>(frame) * 0.01f;
            session.Swipe(centre, {centre.x + 120 * std::cos(a), centre.y + 120 * std::sin(a)}, 30);
        } else {
            session.engine().Step(1);
        }
        ++frame;
    }
    HoldMenuButton(session);
}

}  // namespace hello_mr_quarn
