#pragma once
// Where a replay plays: in the scene it was recorded in, on the content it was
// recorded on. Played anywhere else it would not show what was recorded, so a
// flag or a content folder that says otherwise is an error, not a quiet run of
// something else. Replays recorded before they named their scene play where
// the flags say, as they always did.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/replay.h"

namespace game {

/// A fingerprint of what a content folder holds (every scene, script, template, picture, sound and
/// font, by its path inside the folder and its bytes): 16 hex digits, the same for the same files
/// wherever the folder lies.
std::string ContentFingerprint(const std::filesystem::path& contentDir);

/// The scene `replay` plays in: the one it names, else `sceneFlag` (empty: the game's first scene).
/// nullopt with `error` when the flag names another scene than the replay, or when the replay names
/// content other than `contentDir` holds.
std::optional<std::string> ReplayScene(const engine::Replay& replay, const std::string& sceneFlag,
                                       const std::filesystem::path& contentDir, std::string& error);

}  // namespace game
