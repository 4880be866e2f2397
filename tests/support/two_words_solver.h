#pragma once
// The two words level and the secret level played by touches: stop each word
// wheel by tapping it as the wanted word comes round; tap the secret level's
// empty screen until the floor is back.

#include <stdexcept>
#include <string>

#include "game/levels/story/two_words_manager.h"
#include "tests/support/level_session.h"

namespace two_words {

/// Ground cells in the middle of button 0 and button 1.
inline constexpr int BUTTON_X = 7;
inline int ButtonY(int button) {
    using Level = game::TwoWordsManager;
    return Level::START_Y + button * (Level::BUTTON_HEIGHT + Level::BUTTON_GAP) + 1;
}

/// Waits for the two buttons to stand and grow in.
inline game::TwoWordsManager& WaitForWords(level_play::LevelSession& session) {
    game::TwoWordsManager* level = nullptr;
    if (!session.RunUntil([&] { return (level = session.Find<game::TwoWordsManager>()) && level->IsBoardReady(); }, 30))
        throw std::runtime_error("the two words were not built; log:\n" + session.LogTail());
    return *level;
}

/// Taps button `button` once (stopping or restarting it).
inline void TapButton(level_play::LevelSession& session, int button) { session.TapCell(BUTTON_X, ButtonY(button)); }

/// Waits until the cycling button shows `word`, then stops it there by a tap.
inline void StopOn(level_play::LevelSession& session, game::TwoWordsManager& level, int button, const char* word) {
    const int wanted = game::TwoWordsManager::IndexOf(button, word);
    const auto b = static_cast<size_t>(button);
    if (!level.isLoopingStates[b]) TapButton(session, button);
    // Caught on the frame the word comes up: the tap lands well within its second.
    if (!session.RunUntil([&] { return level.buttonIndexes[b] == wanted; }, 10))
        throw std::runtime_error(std::string("the word ") + word + " never came round");
    TapButton(session, button);
}

/// Stops the wheels on the two words given.
inline void Say(level_play::LevelSession& session, game::TwoWordsManager& level, const char* first, const char* second) {
    StopOn(session, level, 0, first);
    StopOn(session, level, 1, second);
}

/// Unlocks the secret level (when `findSecret`), then wins with the greeting.
inline void Play(level_play::LevelSession& session, bool findSecret) {
    using Level = game::TwoWordsManager;
    Level& level = WaitForWords(session);
    if (findSecret) Say(session, level, Level::SECRET_LEVEL_FIRST_WORD, Level::SECRET_LEVEL_SECOND_WORD);
    Say(session, level, Level::CORRECT_FIRST_WORD, Level::CORRECT_SECOND_WORD);
}

/// One tap on the middle of the screen.
inline void TapScreen(level_play::LevelSession& session) {
    session.PressAt(session.ScreenCentre());
    session.Release();
    session.engine().RunFor(level_play::SECONDS_BETWEEN_TAPS);
}

/// Waits for the secret level's taps to count, then taps until it is won.
inline void PlaySecretLevel(level_play::LevelSession& session) {
    game::SecretLevelManager* level = nullptr;
    if (!session.RunUntil([&] { return (level = session.Find<game::SecretLevelManager>()) && level->IsLevelBuilt(); }, 30))
        throw std::runtime_error("the secret level never began; log:\n" + session.LogTail());
    for (int taps = 0; !level->IsComplete(); ++taps) {
        if (taps > 1000) throw std::runtime_error("the secret level is not won by tapping");
        TapScreen(session);
    }
}

}  // namespace two_words
