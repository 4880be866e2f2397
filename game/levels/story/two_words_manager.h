#pragma once
// Two words, and the secret level they can open.
//
// In the two words level two buttons cycle through words, one a second; a tap
// stops a button on the word it shows (a stopped button is lit with dark
// text) and another tap sets it going again. "Hello" and "Human" win the
// level. "Secret" and "Level" unlock the secret level, which from then on, in
// this play and every later one, comes next instead of the normal next scene;
// the unlock is saved the moment it happens. The scene order entry of the two
// words level names the normal next scene first and the secret level second.
//
// The secret level counts taps. After a long wait the whole ground lights up
// out of sight below the screen; from the eighteenth tap on, every tap brings
// eight random pixels flying up into place, and the first tap after the last
// one has come up wins, as soon as the floor is whole again.

#include <array>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class TwoWordsManager : public AbstractLevelManager {
public:
    static constexpr const char* CORRECT_FIRST_WORD = "Hello";
    static constexpr const char* CORRECT_SECOND_WORD = "Human";
    static constexpr const char* SECRET_LEVEL_FIRST_WORD = "Secret";
    static constexpr const char* SECRET_LEVEL_SECOND_WORD = "Level";
    /// Ground rows of the buttons: the first button's top row, its height, the gap to the next.
    static constexpr int START_Y = 2;
    static constexpr int BUTTON_HEIGHT = 3;
    static constexpr int BUTTON_GAP = 4;
    /// How often a cycling button shows its next word.
    static constexpr double SECONDS_BETWEEN_WORDS = 1.0;
    /// Seconds the build waits before the buttons come.
    static constexpr float SHOW_DELAY_SECONDS = 0.1f;
    static constexpr int WORDS_PER_BUTTON = 7;
    /// The words of button 0 and of button 1, in the order they come round.
    static constexpr std::array<std::array<const char*, WORDS_PER_BUTTON>, 2> WORD_SETS = {{
        {"Angry", "Hello", "Funny", "Bad", "Secret", "Dirty", "Happy"},
        {"Clown", "Squares", "Level", "Bird", "Human", "Bot", "Shoe"},
    }};
    static constexpr LevelWord SECRET_LEVEL_UNLOCKED{"SecretLevelUnlocked"};

    /// The word each button shows, as its place in the button's set.
    std::array<int, 2> buttonIndexes{0, 0};
    /// Whether each button is cycling.
    std::array<bool, 2> isLoopingStates{false, false};

    static LevelWords Words() { return {.raises = {SECRET_LEVEL_UNLOCKED}}; }

    /// The place of `word` in button `button`'s set; -1 when it is not there.
    static int IndexOf(int button, const char* word);
    /// The secret level's scene: the second next-scene override of this scene's entry in the
    /// scene order. Throws LevelContentError when the entry has no second override.
    std::string SecretLevelName() const;
    /// Whether the save holds the secret level as unlocked (in this play or an earlier one).
    bool IsSecretLevelUnlocked() const;

    /// A tap stops a cycling button on its word, or sets a stopped one going again.
    void OnTap(Touchable& button) override;

protected:
    void Start() override;
    engine::Routine ShowLevel() override;
    /// The secret level once it is unlocked, else the normal next scene.
    std::string GetNextScene() override;

private:
    /// Routine, the scene's clock from its start: the cycling buttons show their next word every second.
    engine::Routine CycleWords();
    void SetLooping(int button, bool isLooping);
    void TryUnlockSecretLevel();
    bool ShowsBoth(const char* first, const char* second) const;

    std::array<engine::Ref<Button>, 2> buttons;
    /// The buttons' lit and dark colours, taken from the first button's first pixel.
    engine::Color pixelOnColor{};
    engine::Color pixelOffColor{};
    /// Game-clock seconds when the cycling buttons last changed their words.
    double lastChangeAt = 0;
};

class SecretLevelManager : public AbstractLevelManager {
public:
    /// World height at which the ground's pixels wait out of sight.
    static constexpr float START_Y = -70;
    /// Taps up to and including this one bring nothing up.
    static constexpr int START_SHOWING_AT_TAP_NUM = 17;
    /// Pixels brought up by one tap.
    static constexpr int NUM_PIXELS_AT_A_TIME = 8;
    /// Seconds between the build's start and the first tap that counts.
    static constexpr float WAIT_SECONDS = 17.5f;
    /// The long-lived backdrop, hidden for the whole level.
    static constexpr const char* BACKDROP_NAME = "Backdrop";
    /// Raised with the tap's count after it: Tap1, Tap2, …
    static constexpr LevelWord TAP{"Tap"};

    /// Taps counted so far (from the build on, when the floor has come on below).
    int numTaps = 0;
    /// Indexes into the ground's pixels of those still waiting below.
    std::vector<int> pixelIndexes;

    static LevelWords Words() { return {.counted = {TAP}}; }

    /// The frame's parts, and a backdrop to hide: a scene without one cannot load.
    void CheckSetUp(const engine::SetUpCheck& check) override;

protected:
    engine::Routine ShowLevel() override;
    /// A tap counts, and from the eighteenth on brings pixels up; the tap after the last wins.
    void OnScreenTap(engine::Vector2 at) override;
    engine::Routine DestroyLevel() override;

private:
    /// Sends up to NUM_PIXELS_AT_A_TIME random waiting pixels flying home.
    void BringUpPixels();
    /// Routine: the win, once every pixel sent up has landed, so its line never shows over holes.
    engine::Routine WinOnceLanded();

    /// The pixels' flights home, as they were started.
    std::vector<engine::RoutineHandle> flights;
    /// The win, waiting for the last flights, once the winning tap has come.
    engine::RoutineHandle winning;
};

}  // namespace game
