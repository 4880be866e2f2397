#pragma once
// What the character says, typed onto the text screen one character at a
// time after a pause the level script chooses, with a typewriter noise.

#include <cstdint>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/components.h"
#include "game/core/level_content.h"

namespace game {

class TypeText : public engine::Component {
public:
    /// Seconds one typing noise lasts.
    static constexpr float LENGTH_OF_SINGLE_SFX = 0.1f;

    /// Shortest time between two typed characters, seconds; 0 or less shows a line at once.
    float delayBetweenCharacters = 0.04f;
    engine::Ref<engine::TextMesh> textLabel;
    bool isForceStopped = false;
    /// The screen change whose text is being typed.
    ScreenChange screenChange;

    static void Reflect(engine::FieldList<TypeText>& f) {
        f("delayBetweenCharacters", &TypeText::delayBetweenCharacters);
    }

    /// Routine that types the change's text after its initial delay; ends when the whole text
    /// shows. Start it on the caller, not on this object (StopAnimation stops this object's own routines).
    engine::Routine Animate(ScreenChange change);
    /// Finishes the line being typed at its next step and silences the noise now.
    void StopAnimation();
    /// Like StopAnimation, and empties the text.
    void Clear();
    /// True while `line` (a number Animate handed out) is the newest line: a newer one supersedes it for good.
    bool IsNewestLine(uint64_t line) const { return line == lineCount; }

    /// The text on screen ("" without a label).
    std::string ShownText() const;

    /// Number of characters (UTF-8 code points) in `text`.
    static size_t CharacterCount(const std::string& text);
    /// The first `count` characters of `text`, never splitting a character.
    static std::string FirstCharacters(const std::string& text, size_t count);

protected:
    void Awake() override;

private:
    engine::Routine MakeNoise(ScreenChange change);
    // Lines are numbered as they arrive; only the newest may write the text.
    uint64_t lineCount = 0;
    uint64_t typingLine = 0;  // the line whose characters are being revealed, 0 for none
    void SetText(const std::string& text);
};

}  // namespace game
