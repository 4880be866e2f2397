#pragma once
// Plays a blaster level as a player would: one finger held on the screen
// where the nearest cube stands (the turret turns to the point of its own
// plane under the finger, so the finger goes where the cube's feet meet that
// plane, and a cube walks straight at the turret: no lead is needed). When
// the nearest cube is of the other colour, the finger lifts and taps the
// turret to swap. The first level's funeral is skipped by its button.

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/render/components.h"
#include "game/levels/action/blaster_manager.h"
#include "tests/support/level_session.h"

namespace blaster {

using Level = game::BlasterLevelManager;

inline engine::Vector2 OnScreen(level_play::LevelSession& session, engine::Vector3 world) {
    engine::Camera* camera = engine::Camera::Main(session.engine());
    if (!camera) throw std::runtime_error("no main camera");
    const engine::Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
}

/// Runs until the turret stands and the first attempt has begun.
template <class T>
T& WaitForTurret(level_play::LevelSession& session, double maxSeconds = 30) {
    T* level = nullptr;
    const bool ready = session.RunUntil(
        [&] {
            level = session.Find<T>();
            return level && level->IsLevelBuilt();
        },
        maxSeconds);
    if (!ready) throw std::runtime_error("the blaster level of " + session.engine().activeSceneName() + " did not start");
    return *level;
}

/// The attempt's cube nearest the turret, or nullptr.
inline game::BlasterEnemy* Nearest(const Level& level) {
    const engine::Vector3 turret = level.blaster->transform().position();
    game::BlasterEnemy* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& ref : level.enemies) {
        game::BlasterEnemy* enemy = ref.Get();
        if (!enemy || enemy->IsDestroyed()) continue;
        engine::Vector3 d = enemy->transform().position() - turret;
        d.y = 0;
        if (d.Magnitude() < bestDistance) bestDistance = d.Magnitude(), best = enemy;
    }
    return best;
}

/// Shoots until the level is won; throws when `maxSeconds` of game time pass first.
inline void Shoot(level_play::LevelSession& session, Level& level, double maxSeconds = 300) {
    const engine::Ref<Level> alive(&level);
    game::Blaster& turret = *level.blaster;
    const double until = session.now() + maxSeconds;
    bool down = false;
    engine::Vector2 at{};
    auto lift = [&] {
        if (down) session.input.TouchUp(0, at);
        down = false;
    };
    while (alive && !level.IsComplete()) {
        if (session.now() > until) {
            lift();
            throw std::runtime_error("the blaster level was not won in time; progress " + std::to_string(level.progress));
        }
        game::BlasterEnemy* target = Nearest(level);
        if (!target) {
            lift();
            session.engine().Step(1);
            continue;
        }
        if (target->GetColor() != turret.GetColor()) {
            // Lift, then a touch that begins on the turret swaps the colour.
            lift();
            session.engine().Step(1);
            session.PressAt(OnScreen(session, turret.transform().position()));
            session.Release();
            continue;
        }
        engine::Vector3 aim = target->transform().position();
        aim.y = turret.transform().position().y;
        at = OnScreen(session, aim);
        if (down)
            session.input.TouchMove(0, at);
        else
            session.input.TouchDown(0, at);
        down = true;
        session.engine().Step(1);
    }
    lift();
    session.engine().Step(1);
}

/// Waits for the first level's "Skip funeral" button and taps it.
inline void SkipFuneral(level_play::LevelSession& session, game::Blaster1Manager& level, double maxSeconds = 40) {
    const engine::Ref<game::Blaster1Manager> alive(&level);
    if (!session.RunUntil([&] { return !alive || level.SkipButton(); }, maxSeconds) || !alive)
        throw std::runtime_error("no skip button came");
    level_play::WaitForGrowth(session, level);
    const auto& cells = game::Blaster1Manager::SKIP_CELLS;
    session.TapCell((cells.fromX + cells.toX) / 2, (cells.fromY + cells.toY) / 2);
}

inline void PlayBlaster1(level_play::LevelSession& session) {
    auto& level = WaitForTurret<game::Blaster1Manager>(session);
    Shoot(session, level);
    SkipFuneral(session, level);
}

inline void PlayBlaster2(level_play::LevelSession& session) { Shoot(session, WaitForTurret<game::Blaster2Manager>(session)); }

}  // namespace blaster
