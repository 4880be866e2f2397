#pragma once
// Every level controller is registered here, by name, with the words it
// raises and answers. The scene loader, the level select, the content checker
// and the tests all read this one table.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"

namespace game {

/// A word a level raises with LevelCustom ("FirstTileLit"). Levels declare theirs as named
/// constants, list them in their LevelWords and raise them by name, so a misspelt word does not
/// compile and an undeclared one fails at once.
struct LevelWord {
    const char* text;
    operator std::string() const { return text; }
    bool operator==(const LevelWord& other) const { return std::string_view(text) == other.text; }
};

class AbstractLevelManager;

/// An action word a level answers, with the operation of the level that answers it (made with
/// AbstractLevelManager's Answer<&Level::Operation>(word)).
struct LevelAnswer {
    std::string word;
    /// Calls the operation on `level`, which is of the type that declared the answer, with the
    /// action word as the script raised it.
    void (*answer)(AbstractLevelManager& level, const std::string& action) = nullptr;
};

/// What a level controller says to and hears from its script.
struct LevelWords {
    /// Parameters of the LevelCustom triggers it raises ("FirstTileLit"); LevelComplete needs no entry.
    std::vector<std::string> raises{};
    /// Action words it answers beyond the standard ones ("GoBackToSleep"), each with what answers
    /// it: the level base answers from this table, so a word is declared where it is handled.
    std::vector<LevelAnswer> answers{};
    /// Whether it raises LevelComplete (the title, for one, never does).
    bool raisesLevelComplete = true;
    /// Words it raises with a count after them, for every count from 1 up ("Tap": Tap1, Tap2, …).
    std::vector<std::string> counted{};

    /// True when `word` is one of `raises`, or one of `counted` followed by a count (1, 2, … in
    /// decimal, no leading zero).
    bool Raises(std::string_view word) const;
    /// The level's own answer to `action`, or nullptr.
    const LevelAnswer* AnswerTo(std::string_view action) const;
};

/// The one prefix rule of the action words: "GoToNextScene" and every longer word that begins
/// with it (case-sensitive) lead on to the next scene.
bool IsGoToNextScene(std::string_view action);

struct LevelControllerInfo {
    std::string typeName;
    LevelWords words;
};

class LevelRegistry {
public:
    /// Registers level controller T as a component type `typeName` with T::Words() (the level
    /// base's, LevelComplete and nothing else, unless T declares its own).
    template <class T>
    static void Register(engine::ComponentRegistry& registry, std::string typeName) {
        registry.Register<T>(typeName);
        Add({std::move(typeName), T::Words()});
    }
    /// The controller registered under `typeName`, or nullptr.
    static const LevelControllerInfo* Find(std::string_view typeName);
    static const std::vector<LevelControllerInfo>& All();

    /// Action words the level base answers itself ("GoToNextScene" is a prefix).
    static bool IsStandardAction(std::string_view action);

private:
    static void Add(LevelControllerInfo info);
};

}  // namespace game
