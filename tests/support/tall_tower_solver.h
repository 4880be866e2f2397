#pragma once
// Tall tower played by input alone: drags on the screen, anywhere, as a
// player would, watching the tower's height.

#include <stdexcept>

#include "game/levels/gestures/tall_tower_manager.h"
#include "tests/support/level_session.h"

namespace tall_tower {

/// A point at `share` of the screen's height (0 at the bottom) in the middle of its width.
inline engine::Vector2 AtHeight(level_play::LevelSession& session, float share) {
    const auto& input = session.engine().input();
    return {static_cast<float>(input.screenWidth()) / 2, static_cast<float>(input.screenHeight()) * share};
}

/// One stroke from `fromShare` to `toShare` of the screen's height over `frames` frames, then a lift.
inline void Stroke(level_play::LevelSession& session, float fromShare, float toShare, int frames = 12) {
    session.Swipe(AtHeight(session, fromShare), AtHeight(session, toShare), frames);
}

/// One long drag from near the top to near the bottom: more than half the screen, so all the way.
inline void Play(level_play::LevelSession& session, const game::TallTowerManager& level) {
    Stroke(session, 0.85f, 0.15f, 20);
    if (!level.IsComplete()) throw std::runtime_error("a long drag down did not bring the tower down");
}

/// Short strokes, as a thumb would: a quarter of the screen down each, with a stroke up between
/// that undoes part of it; as many as it takes.
inline void PlayInShortStrokes(level_play::LevelSession& session, const game::TallTowerManager& level) {
    for (int i = 0; i < 12 && !level.IsComplete(); ++i) {
        Stroke(session, 0.6f, 0.35f);
        if (!level.IsComplete() && i == 0) Stroke(session, 0.4f, 0.5f);
    }
    if (!level.IsComplete()) throw std::runtime_error("short strokes did not bring the tower down");
}

}  // namespace tall_tower
