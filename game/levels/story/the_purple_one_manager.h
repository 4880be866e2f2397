#pragma once
// The purple one: a colour quiz in three stages of a red, a green and a blue
// button. In a question stage Wompy asks for a colour and one tap answers: the
// three buttons go and the answer is reported to the script, which says what
// comes next and shows the next stage. The last stage asks for the purple one,
// which no button is: holding red and blue at once answers it, happily if no
// wrong answer was ever given. The script opens with lines of its own for a
// player with a mouse (the right button held is a second finger).

#include <string>

#include "engine/core/fields.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class ThePurpleOneManager : public AbstractLevelManager {
public:
    enum class ButtonColors { Red = 0, Green = 1, Blue = 2 };

    /// Any action word that begins with it shows a stage: the word without it names the stage.
    static constexpr const char* SHOW_COLORS = "ShowColors";
    /// The stages; their names are the script's words.
    static constexpr LevelWord BUTTON_SET_1{"ButtonSet1"};
    static constexpr LevelWord BUTTON_SET_2_PASSED{"ButtonSet2Passed"};
    static constexpr LevelWord BUTTON_SET_2_FAILED{"ButtonSet2Failed"};
    static constexpr const char* BUTTON_SET_3_PASSED = "ButtonSet3Passed";
    static constexpr const char* BUTTON_SET_3_FAILED = "ButtonSet3Failed";
    /// A stage whose name begins with this is the last one.
    static constexpr const char* LAST_STAGE_PREFIX = "ButtonSet3";
    /// The verdicts of the question stages.
    static constexpr LevelWord IS_RED{"IsRed"};
    static constexpr LevelWord IS_NOT_RED{"IsNotRed"};
    static constexpr LevelWord IS_GREEN{"IsGreen"};
    static constexpr LevelWord IS_NOT_GREEN{"IsNotGreen"};
    /// The last stage answered, without or after a wrong answer.
    static constexpr LevelWord LEVEL_COMPLETE_HAPPY{"LevelCompleteHappy"};
    static constexpr LevelWord LEVEL_COMPLETE_MEH{"LevelCompleteMeh"};

    /// The stage whose buttons stand now; empty before the first and after an answer.
    std::string stage;
    /// In the last stage: a finger came down on red (on blue) and has not lifted.
    bool isRedPressed = false;
    bool isBluePressed = false;
    /// A wrong answer was given; it stays given.
    bool wasNaughty = false;

    static LevelWords Words();

    /// The purple one has been found (and the script told how happily).
    bool IsSolved() const { return WasRaisedOnce(LEVEL_COMPLETE_HAPPY) || WasRaisedOnce(LEVEL_COMPLETE_MEH); }
    static const char* ColorName(ButtonColors color);
    /// The id of a stage's button: the stage, "|", the colour's name ("ButtonSet1|Red").
    static std::string ButtonId(const std::string& stage, ButtonColors color);

    /// A question stage takes the tap that begins; in the last stage a touch that begins on red or
    /// blue presses it and its lift lets go.
    void OnTouch(Touchable& button, int touchId, TouchPhase phase, PixelScript& pixel) override;

protected:
    bool HasMouseOpening() const override { return true; }
    engine::Routine ShowLevel() override { co_await engine::NextFrame{}; }
    engine::Routine DestroyLevel() override;

private:
    /// "ShowColors" and a stage's name: that stage's buttons.
    void ShowColors(const std::string& action);
    void ShowStage(const std::string& stageName);
    void Judge(const std::string& stageName, ButtonColors color);
    void HoldInLastStage(ButtonColors color, TouchPhase phase);
    /// Takes the standing stage's buttons away at once.
    void RemoveStage();
};

}  // namespace game
