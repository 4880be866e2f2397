#pragma once
// The font, the inline sprites and the sound clips, checked as the game will
// load them: a broken font description or atlas leaves the game without text,
// a broken clip leaves it silent, and neither shows until it is played.

#include <vector>

#include "engine/core/resources.h"
#include "engine/core/value.h"

namespace game {

/// Faults of fonts/: the font and sprite descriptions, their atlas images and sizes. Content
/// without a fonts folder at all (a test's own, a level author's scratch folder) has none.
std::vector<engine::ContentError> CheckFonts(const engine::Resources& resources);
/// Faults of sounds/: every clip's chunks, against its file.
std::vector<engine::ContentError> CheckSounds(const engine::Resources& resources);
/// Both of the above.
std::vector<engine::ContentError> CheckFontsAndSounds(const engine::Resources& resources);

}  // namespace game
