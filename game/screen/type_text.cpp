#include "game/screen/type_text.h"

#include "engine/core/engine.h"
#include "game/screen/screen_sfx.h"

namespace game {

namespace {
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

size_t TypeText::CharacterCount(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        if (!IsContinuationByte(c)) ++count;
    return count;
}

std::string TypeText::FirstCharacters(const std::string& text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(static_cast<unsigned char>(text[i]))) continue;
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

void TypeText::Awake() {
    if (!textLabel) textLabel = GetComponent<engine::TextMesh>();
}

void TypeText::SetText(const std::string& text) {
    if (auto* label = textLabel.Get()) label->text = text;
}

std::string TypeText::ShownText() const {
    if (auto* label = textLabel.Get()) return label->text;
    return {};
}

engine::Routine TypeText::Animate(ScreenChange change) {
    // The caller owns this routine, so this object may die under it.
    const engine::Ref<TypeText> self(this);
    const uint64_t line = ++lineCount;
    screenChange = change;
    const std::string text = change.Text;
    if (!(delayBetweenCharacters > 0)) {
        typingLine = 0;
        SetText(text);
        co_return;
    }
    float elapsed = 0;
    size_t charIndex = 0;
    const size_t length = CharacterCount(text);
    co_await engine::EndOfFrame{};
    // A newer line came during the pause: this one never shows, nor clears the stop flag over it.
    if (!self || !IsNewestLine(line)) co_return;
    co_await engine::WaitForSeconds{change.InitialTextDelay};
    if (!self || !IsNewestLine(line)) co_return;
    isForceStopped = false;
    typingLine = line;
    StartRoutine(MakeNoise(change));
    while (true) {
        if (!IsNewestLine(line)) {
            // Cut while typing: the whole line shows until the newer line types its first character.
            if (typingLine == line) SetText(text);
            co_return;
        }
        if (charIndex >= length || isForceStopped) {
            SetText(text);
            typingLine = 0;
            co_return;
        }
        elapsed += static_cast<float>(engine().time().deltaTime);
        if (elapsed > delayBetweenCharacters) {
            // Leftover time is dropped: the speed is the delay rounded up to whole frames.
            SetText(FirstCharacters(text, charIndex + 1));
            elapsed = 0;
            ++charIndex;
        }
        co_await engine::NextFrame{};
        if (!self) co_return;
    }
}

engine::Routine TypeText::MakeNoise(ScreenChange change) {
    if (change.Text.empty()) co_return;
    // Enough 0.1 s noises to cover the nominal typing time, plus one; timed
    // by the clock, not by the characters.
    const float requiredNumberOfSfx =
        delayBetweenCharacters * static_cast<float>(CharacterCount(change.Text)) / LENGTH_OF_SINGLE_SFX + 1;
    for (int i = 0; static_cast<float>(i) < requiredNumberOfSfx; ++i) {
        const auto clips = TypingClips();
        if (!clips.empty()) {
            const int pick = engine().visualRandom().Range(0, static_cast<int>(clips.size()));
            PlayScreenSfx(clips[static_cast<size_t>(pick)]);
        }
        co_await engine::WaitForSeconds{LENGTH_OF_SINGLE_SFX};
    }
}

void TypeText::StopAnimation() {
    isForceStopped = true;
    StopAllRoutines();
}

void TypeText::Clear() {
    StopAnimation();
    SetText("");
}

}  // namespace game
