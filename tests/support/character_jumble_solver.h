#pragma once
// The character jumble as a small model: the word and the hidden selection,
// moved by A and B as the level moves them; Solve finds the fewest presses
// from any state to the maker's name, and Play presses them on the real level.

#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "game/levels/story/character_jumble_manager.h"
#include "tests/support/level_session.h"

namespace character_jumble {

struct Model {
    std::string word = game::CharacterJumbleManager::START_WORD;
    int index = 0;

    void Press(char button) {
        const int length = static_cast<int>(word.size());
        if (button == 'A') {
            index = (index + 1) % length;
            return;
        }
        const char letter = word[static_cast<size_t>(index)];
        word.erase(static_cast<size_t>(index), 1);
        index = index + 1 < length ? index + 1 : 0;
        word.insert(static_cast<size_t>(index), 1, letter);
    }
    bool operator<(const Model& o) const { return std::pair(word, index) < std::pair(o.word, o.index); }
};

/// The fewest presses ("A"/"B") that make the maker's name from `start`.
inline std::string Solve(const Model& start) {
    std::map<Model, std::string> seen{{start, ""}};
    std::deque<Model> queue{start};
    while (!queue.empty()) {
        const Model m = queue.front();
        queue.pop_front();
        if (m.word == game::CharacterJumbleManager::REQUIRED_WORD) return seen[m];
        for (char button : {'A', 'B'}) {
            Model next = m;
            next.Press(button);
            if (seen.emplace(next, seen[m] + button).second) queue.push_back(next);
        }
    }
    throw std::logic_error("the jumble cannot be solved from here");
}

/// Taps the level's buttons in the order given, as a finger would.
inline void Play(level_play::LevelSession& session, const std::string& presses) {
    for (char button : presses) {
        if (button == 'A')
            session.TapCell(4, 6);
        else
            session.TapCell(10, 6);
    }
}

/// Waits for the buttons and solves the level from where it stands.
inline void PlayToTheEnd(level_play::LevelSession& session) {
    game::CharacterJumbleManager* level = nullptr;
    if (!session.RunUntil([&] { return (level = session.Find<game::CharacterJumbleManager>()) && level->IsBoardReady(); }, 30))
        throw std::runtime_error("the jumble was not built; log:\n" + session.LogTail());
    Play(session, Solve({level->currentWord, level->characterIndex}));
}

}  // namespace character_jumble
