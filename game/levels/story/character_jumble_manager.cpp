#include "game/levels/story/character_jumble_manager.h"

#include "engine/core/engine.h"
#include "game/screen/type_text.h"

namespace game {

std::string CharacterJumbleManager::Sentence(const std::string& word) {
    std::string sentence = SENTENCE;
    sentence.replace(sentence.find("{0}"), 3, word);
    return sentence;
}

engine::Routine CharacterJumbleManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    // The sentence appears whole at every press: a word being repaired is read, not watched.
    TypeAtOnce();
    currentWord = START_WORD;
    characterIndex = 0;
    AddButton({.id = BUTTON_A, .label = BUTTON_A, .cells = {3, 5, 6, 8}});
    AddButton({.id = BUTTON_B, .label = BUTTON_B, .cells = {9, 5, 12, 8}});
}

void CharacterJumbleManager::OnTap(Touchable& button) {
    if (IsSolved()) return;
    const int length = static_cast<int>(currentWord.size());
    if (button.id == BUTTON_A) {
        characterIndex = (characterIndex + 1) % length;
    } else if (button.id == BUTTON_B) {
        const char letter = currentWord[static_cast<size_t>(characterIndex)];
        currentWord.erase(static_cast<size_t>(characterIndex), 1);
        const int target = characterIndex + 1 < length ? characterIndex + 1 : 0;
        currentWord.insert(static_cast<size_t>(target), 1, letter);
        characterIndex = target;
    } else {
        return;
    }
    ShowSentence();
    if (IsSolved()) StartRoutine(CompleteSoon());
}

bool CharacterJumbleManager::ShowsScriptLine() const {
    const TypeText* typed = typeText.Get();
    return typed && !typed->screenChange.IsCustom && typed->ShownText() == typed->screenChange.Text;
}

engine::Routine CharacterJumbleManager::Play() {
    while (!IsSolved()) {
        // A line the script sent (an opening line, an idle remark) stands in for the sentence; once
        // it has been read, and nothing newer came, the word is back.
        // (The waits are named: a temporary with a lambda inside a co_await is destroyed twice by
        // some compilers.)
        engine::WaitUntil lineShown{[this] { return IsSolved() || ShowsScriptLine(); }};
        co_await lineShown;
        if (IsSolved()) co_return;
        const Guid line = typeText->screenChange.Id;
        engine::WaitUntil lineGone{
            [this, line] { return IsSolved() || !ShowsScriptLine() || typeText->screenChange.Id != line; },
            WORD_BACK_AFTER_SECONDS};
        if (!co_await lineGone) ShowSentence();
    }
}

void CharacterJumbleManager::ShowSentence() {
    Say(std::string(FaceTypeName(IsSolved() ? FaceType::Happy : FaceType::Confused)), Sentence(currentWord));
}

engine::Routine CharacterJumbleManager::CompleteSoon() {
    co_await engine::WaitForSeconds{COMPLETE_DELAY_SECONDS};
    Complete();
}

engine::Routine CharacterJumbleManager::DestroyLevel() { return RemoveAll(DESTROY_BUTTON_DELAY_SECONDS, 0); }

}  // namespace game
