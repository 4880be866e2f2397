#pragma once
// The screens' way to the audio manager: one place that knows it, so the
// pixels, the typing and the animations only name their clips.

#include <vector>

#include "engine/core/fields.h"

namespace game {

/// Plays one sound effect through the audio manager; nothing without a clip or a manager.
void PlayScreenSfx(const engine::SoundClip& clip);
/// The audio manager's typing clips; empty without a manager.
std::vector<engine::SoundClip> TypingClips();

}  // namespace game
