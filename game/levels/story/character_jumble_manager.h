#pragma once
// The character jumble: the maker's name with its letters jumbled, repaired
// with two buttons. A moves a hidden selection to the next letter; B moves
// the selected letter one place to the right (the last one to the front),
// the selection going with it. After every press Wompy says who made it,
// with the word as it stands; the right word turns the face happy and wins
// two seconds later. The word is what the player works on, so once the
// buttons are up the sentence comes back by itself whenever another line has
// been on the text screen for a little while.

#include <string>

#include "engine/core/fields.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class CharacterJumbleManager : public AbstractLevelManager {
public:
    /// "{0}" is replaced by the word as it stands.
    static constexpr const char* SENTENCE = "I was made by {0} games";
    static constexpr const char* START_WORD = "umaalv";
    static constexpr const char* REQUIRED_WORD = "vumala";
    static constexpr const char* BUTTON_A = "A";
    static constexpr const char* BUTTON_B = "B";
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 2.5f;
    /// Seconds between the right word and the win.
    static constexpr float COMPLETE_DELAY_SECONDS = 2;
    /// Seconds between the buttons going at the end.
    static constexpr float DESTROY_BUTTON_DELAY_SECONDS = 0.05f;
    /// Seconds a script line (an opening line, an idle remark) stays before the sentence is back:
    /// longer than the pause between the opening lines, so it never cuts into them.
    static constexpr float WORD_BACK_AFTER_SECONDS = 2.5f;

    std::string currentWord;
    /// The selected letter's place in currentWord; never shown.
    int characterIndex = 0;

    /// The sentence with `word` in it.
    static std::string Sentence(const std::string& word);
    /// The right word has been made: the buttons rest and the win follows.
    bool IsSolved() const { return currentWord == REQUIRED_WORD; }
    /// A moves the selection; B moves the selected letter. Either way the sentence is shown again.
    void OnTap(Touchable& button) override;

protected:
    engine::Routine ShowLevel() override;
    /// From the build to the win: the sentence comes back after each script line that took its place.
    engine::Routine Play() override;
    engine::Routine DestroyLevel() override;

private:
    void ShowSentence();
    /// True while a line of the script, typed whole, stands where the sentence was.
    bool ShowsScriptLine() const;
    engine::Routine CompleteSoon();
};

}  // namespace game
