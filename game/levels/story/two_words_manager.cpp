#include "game/levels/story/two_words_manager.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/screen/pixel_animations.h"
#include "game/screen/pixel_script.h"
#include "game/screen/type_text.h"

namespace game {

// ---- two words ----

int TwoWordsManager::IndexOf(int button, const char* word) {
    const auto& set = WORD_SETS[static_cast<size_t>(button)];
    for (size_t i = 0; i < set.size(); ++i)
        if (std::strcmp(set[i], word) == 0) return static_cast<int>(i);
    return -1;
}

std::string TwoWordsManager::SecretLevelName() const {
    try {
        return appManager->levelConfigManager->GetNextSceneOverride(SceneName(), 1);
    } catch (const std::out_of_range&) {
        throw LevelContentError("The scene order entry of \"" + SceneName() +
                                "\" needs two next-scene overrides: the normal next scene, then the secret level");
    }
}

bool TwoWordsManager::IsSecretLevelUnlocked() const {
    const AppData* progress = Progress();
    if (!progress) return false;
    const auto& unlocked = progress->unlockedSecretLevels;
    return unlocked && std::find(unlocked->begin(), unlocked->end(), SecretLevelName()) != unlocked->end();
}

engine::Routine TwoWordsManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    SecretLevelName();  // a scene order without the secret level is reported before anything is built
    for (int i = 0; i < 2; ++i) {
        const int fromY = START_Y + i * (BUTTON_HEIGHT + BUTTON_GAP);
        buttons[static_cast<size_t>(i)] = AddButton({.id = std::to_string(i),
                                                     .label = WORD_SETS[static_cast<size_t>(i)][0],
                                                     .cells = {2, fromY, 12, fromY + BUTTON_HEIGHT}});
    }
    if (const PixelScript* first = buttons[0]->pixels.empty() ? nullptr : buttons[0]->pixels.front().Get()) {
        pixelOnColor = first->onColor;
        pixelOnColor.a = 1;
        pixelOffColor = first->offColor;
    }
    buttonIndexes = {0, 0};
    isLoopingStates = {true, true};
}

void TwoWordsManager::Start() {
    AbstractLevelManager::Start();
    StartRoutine(CycleWords(), std::string(SCENE_ROUTINE) + ": the words come round");
}

engine::Routine TwoWordsManager::CycleWords() {
    for (;;) {
        // After the frame's taps: a tap stops the word the player saw.
        engine::WaitUntil due{[this] { return engine().time().time > lastChangeAt + SECONDS_BETWEEN_WORDS; }};
        co_await due;
        lastChangeAt = engine().time().time;
        for (size_t i = 0; i < 2; ++i) {
            Button* button = buttons[i].Get();
            if (!button || !isLoopingStates[i]) continue;
            buttonIndexes[i] = (buttonIndexes[i] + 1) % WORDS_PER_BUTTON;
            button->SetText(WORD_SETS[i][static_cast<size_t>(buttonIndexes[i])]);
        }
    }
}

void TwoWordsManager::OnTap(Touchable& touched) {
    const int i = touched.id == "0" ? 0 : touched.id == "1" ? 1 : -1;
    if (i < 0) return;
    SetLooping(i, !isLoopingStates[static_cast<size_t>(i)]);
    TryUnlockSecretLevel();
    if (ShowsBoth(CORRECT_FIRST_WORD, CORRECT_SECOND_WORD)) Complete();
}

void TwoWordsManager::SetLooping(int i, bool isLooping) {
    isLoopingStates[static_cast<size_t>(i)] = isLooping;
    Button* button = buttons[static_cast<size_t>(i)].Get();
    if (!button) return;
    // A cycling button is dark with lit words; a stopped one is lit with dark words.
    button->SetFontColor(isLooping ? pixelOnColor : pixelOffColor);
    SetTouchableLightState(*button, !isLooping);
}

bool TwoWordsManager::ShowsBoth(const char* first, const char* second) const {
    return !isLoopingStates[0] && !isLoopingStates[1] && buttonIndexes[0] == IndexOf(0, first) &&
           buttonIndexes[1] == IndexOf(1, second);
}

void TwoWordsManager::TryUnlockSecretLevel() {
    if (IsSecretLevelUnlocked()) return;
    engine::Log::Info("buttonIndex[0] " + std::to_string(buttonIndexes[0]) + ", secretLevelButtonIndexes[0] " +
                          std::to_string(IndexOf(0, SECRET_LEVEL_FIRST_WORD)),
                      "story");
    engine::Log::Info("buttonIndex[1] " + std::to_string(buttonIndexes[1]) + ", secretLevelButtonIndexes[1] " +
                          std::to_string(IndexOf(1, SECRET_LEVEL_SECOND_WORD)),
                      "story");
    if (!ShowsBoth(SECRET_LEVEL_FIRST_WORD, SECRET_LEVEL_SECOND_WORD)) return;
    engine::Log::Info("unlocked secret", "story");
    AppData* progress = Progress();
    if (!progress) return;
    if (!progress->unlockedSecretLevels) progress->unlockedSecretLevels.emplace();
    progress->unlockedSecretLevels->push_back(SecretLevelName());
    // Saved now: a player who closes the game before the next save keeps the find.
    SaveProgress();
    Raise(SECRET_LEVEL_UNLOCKED);
}

std::string TwoWordsManager::GetNextScene() {
    return IsSecretLevelUnlocked() ? SecretLevelName() : AbstractLevelManager::GetNextScene();
}

// ---- the secret level ----

void SecretLevelManager::CheckSetUp(const engine::SetUpCheck& check) {
    AbstractLevelManager::CheckSetUp(check);
    if (!check.FindObject(BACKDROP_NAME))
        check.Fail("Backdrop", std::string("the secret level hides the backdrop, and the scene has no \"") +
                                   BACKDROP_NAME + "\"");
}

engine::Routine SecretLevelManager::ShowLevel() {
    // 1. The backdrop goes for good: the scene's own copy gave way to the long-lived one.
    engine::GameObject* backdrop = engine().Find(BACKDROP_NAME);
    if (!backdrop) throw LevelContentError(SceneName() + ": there is no \"" + BACKDROP_NAME + "\" to hide");
    backdrop->SetActive(false);
    co_await engine::WaitForSeconds{WAIT_SECONDS};

    // 2. The whole floor comes on, and from now on taps count.
    GroundManager* ground = Ground();
    if (!ground) co_return;
    ground->TurnPixelsOn();

    // 3. Lines show at once from here: a tap's line must keep up with the taps.
    TypeAtOnce();

    // 4-5. Every pixel lit, waiting below the screen for its tap.
    const auto& pixels = ground->GetPixels();
    pixelIndexes.resize(pixels.size());
    std::iota(pixelIndexes.begin(), pixelIndexes.end(), 0);
    for (const auto& ref : pixels) {
        PixelScript* pixel = ref.Get();
        if (!pixel) continue;
        auto* appear = pixel->GetComponent<PixelAppearAnimation>();
        // A ground pixel has no fly-in of its own; this one remembers where it lies now.
        if (!appear) appear = pixel->gameObject().AddComponent<PixelAppearAnimation>();
        pixel->state = PixelState::TurningOn;
        const engine::Vector3 at = pixel->transform().position();
        pixel->transform().SetPosition({at.x, START_Y, at.z});
        // It waits out of sight already: its fly-in starts from where it is.
        appear->offsetMagnitude = 0;
    }
}

void SecretLevelManager::OnScreenTap(engine::Vector2) {
    // Only a tap moves the level on: the frames between taps do nothing.
    ++numTaps;
    RaiseCounted(TAP, numTaps);
    if (numTaps <= START_SHOWING_AT_TAP_NUM) return;
    if (!pixelIndexes.empty()) return BringUpPixels();
    if (!winning) winning = StartRoutine(WinOnceLanded());
}

engine::Routine SecretLevelManager::WinOnceLanded() {
    // Named, not a temporary: some compilers destroy a temporary inside a co_await twice.
    engine::WaitForAll landed{std::exchange(flights, {})};
    co_await landed;
    Complete();
}

void SecretLevelManager::BringUpPixels() {
    GroundManager* ground = Ground();
    if (!ground) return;
    const auto& pixels = ground->GetPixels();
    for (int n = 0; n < NUM_PIXELS_AT_A_TIME && !pixelIndexes.empty(); ++n) {
        const auto pick = static_cast<size_t>(engine().random().Range(0, static_cast<int>(pixelIndexes.size())));
        const auto index = static_cast<size_t>(pixelIndexes[pick]);
        pixelIndexes.erase(pixelIndexes.begin() + static_cast<std::ptrdiff_t>(pick));
        PixelScript* pixel = index < pixels.size() ? pixels[index].Get() : nullptr;
        auto* appear = pixel ? pixel->GetComponent<PixelAppearAnimation>() : nullptr;
        if (!appear) continue;
        appear->sfxEnd = Audio().sfxLightOn;
        // The pixel's own flight: it lands even if the level is torn down meanwhile.
        flights.push_back(appear->StartRoutine(appear->Animate(0)));
    }
}

engine::Routine SecretLevelManager::DestroyLevel() {
    if (GroundManager* ground = Ground()) ground->TurnPixelsOff();
    co_await engine::NextFrame{};
}

}  // namespace game
