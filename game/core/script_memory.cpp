/*
 * Decides whether a script line may be said, by testing its "When" and "Unless" words against the
 * save and the scene's line count. Says puts each word to Remembers, which turns it into one fact;
 * the words about the human's answers first pass through Answered. Nothing is stored between
 * calls, so a change in the save counts from the next line on. A new word needs both a row in
 * WORDS and a branch in Remembers.
 */
#include "game/core/script_memory.h"

#include <algorithm>
#include <array>

namespace game {

namespace {

constexpr std::array<MemoryWord, 7> WORDS{{
    {"SaidSomething", "a line of this scene's script has been said already"},
    {"AnsweredWompy", "the human has been asked for sympathy and forgiveness (a level after that story scene has been started)"},
    {"ShowedSympathy", "the human answered ITS OK"},
    {"ShowedNoSympathy", "the human answered I DONT CARE"},
    {"Forgave", "the human forgave Wompy"},
    {"DidntForgive", "the human answered NO WAY!"},
    {"LostFace", "the orange cubes have taken Wompy's face (the second blaster level is finished)"},
}};

// A missing time and an empty one both count as unfinished.
bool Finished(const AppDataLevel& level) { return level.finishedAtString && !level.finishedAtString->empty(); }

// The answers are saved as the story scene ends, as plain flags that read false before it too: only a
// level after it tells an answer from no answer.
bool Answered(const ScriptMemory& memory) {
    // Both are needed: the save names the played levels, the scene order tells which come later.
    if (!memory.appData || !memory.sceneFlows) return false;
    const auto& flows = *memory.sceneFlows;
    const auto asked = std::find_if(flows.begin(), flows.end(),
                                    [](const SceneFlow& f) { return f.Scene == STORY_QUESTIONS_SCENE; });
    if (asked == flows.end()) return false;
    for (const AppDataLevel& level : memory.appData->playedLevels) {
        if (!level.name) continue;
        const auto at =
            std::find_if(flows.begin(), flows.end(), [&](const SceneFlow& f) { return f.Scene == *level.name; });
        // Strictly after: with the story scene at place 5, a played level at 6 counts, the scene
        // itself does not. A level that is not in the order gives end(), which also compares
        // greater, so it is ruled out first.
        if (at != flows.end() && at > asked) return true;
    }
    return false;
}

}  // namespace

std::span<const MemoryWord> MemoryWords() { return WORDS; }

bool IsMemoryWord(std::string_view word) {
    return std::any_of(WORDS.begin(), WORDS.end(), [&](const MemoryWord& w) { return w.word == word; });
}

bool ScriptMemory::Remembers(std::string_view word) const {
    if (word == "SaidSomething") return linesSaidInScene > 0;
    if (word == "AnsweredWompy") return Answered(*this);
    // Answered comes first because it also makes sure that appData is not null.
    if (word == "ShowedSympathy") return Answered(*this) && appData->humanShowedWompySympathy;
    if (word == "ShowedNoSympathy") return Answered(*this) && !appData->humanShowedWompySympathy;
    if (word == "Forgave") return Answered(*this) && appData->humanForgaveWompy;
    if (word == "DidntForgive") return Answered(*this) && !appData->humanForgaveWompy;
    if (word == "LostFace")
        return appData && std::any_of(appData->playedLevels.begin(), appData->playedLevels.end(),
                                      [](const AppDataLevel& l) { return l.name == FACE_LOST_SCENE && Finished(l); });
    return false;
}

bool ScriptMemory::Says(const ScreenChange& change) const {
    // An unknown word is never remembered, so in "When" it silences the line for good and in
    // "Unless" it has no effect.
    if (!change.When.empty() && !Remembers(change.When)) return false;
    if (!change.Unless.empty() && Remembers(change.Unless)) return false;
    return true;
}

}  // namespace game
