#pragma once
// What Wompy remembers, for lines that depend on it. A script line may carry
// "When" (said only if Wompy remembers the word) and "Unless" (said only if it
// does not); a line without either is always said. The words name facts of
// the save (the answers the human gave in the story scenes, the face lost to
// the orange cubes) and one fact of the scene being played (something has
// been said in it already), so a later level or the title can call back to
// what happened, and a conversation that follows another line need not greet
// twice.

#include <span>
#include <string_view>
#include <vector>

#include "game/core/app_data.h"
#include "game/core/level_content.h"

namespace game {

struct MemoryWord {
    std::string_view word;
    /// When it holds, in the words of the script guide.
    std::string_view meaning;
};

/// Every word a line's "When" or "Unless" may name.
std::span<const MemoryWord> MemoryWords();
bool IsMemoryWord(std::string_view word);

/// The facts the words are read from. Without a save every save word is forgotten.
struct ScriptMemory {
    const AppData* appData = nullptr;
    const std::vector<SceneFlow>* sceneFlows = nullptr;
    /// Script lines said since the scene opened.
    int linesSaidInScene = 0;

    /// Whether `word` holds; false for a word that is not a memory word.
    bool Remembers(std::string_view word) const;
    /// Whether `change`'s "When" holds (or it has none) and its "Unless" does not (or it has none).
    bool Says(const ScreenChange& change) const;
};

/// The story scene whose answers the save keeps, and the level that costs Wompy its face.
inline constexpr std::string_view STORY_QUESTIONS_SCENE = "_SocialDialog2";
inline constexpr std::string_view FACE_LOST_SCENE = "Blaster2";

}  // namespace game
