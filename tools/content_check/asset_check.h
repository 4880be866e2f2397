#pragma once
// The font, the inline sprites and the sound clips, checked as the game will
// load them: a broken font description or atlas leaves the game without text,
// a broken clip leaves it silent, and neither shows until it is played.

#include <vector>

#include "engine/core/resources.h"
#include "engine/core/value.h"

namespace game {

/// Faults of fonts/ (descriptions, atlas images and their sizes) and sounds/ (every clip's header).
std::vector<engine::ContentError> CheckFontsAndSounds(const engine::Resources& resources);

}  // namespace game
