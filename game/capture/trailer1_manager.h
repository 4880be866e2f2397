#pragma once
// The trailer's scene: the maker's label fades in and out (once a run), then
// a show its own script drives: nine tiles come and light one by one, and at
// the end the screens are wiped, the light brightens and a closing label
// fades in. Recorded with `wompy --capture-frames`; not a level a player meets.

#include <string>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/screen/object_animations.h"

namespace game {

class Trailer1Manager final : public AbstractLevelManager {
public:
    static constexpr LevelWord FINISHED_INITIAL_LOAD{"FinishedInitialLoad"};
    static constexpr const char* SHOW_MAIN_MENU = "ShowMainMenu";
    static constexpr const char* LIGHTS_OFF = "LightsOff";
    static constexpr float LOGO_TRANSITION_IN_DELAY = 4;
    static constexpr float SHOW_INITIAL_DELAY = 3.5f;
    static constexpr float SHOW_DURATION = 14;
    static constexpr float ENDING_LIGHT_INTENSITY = 1.5f;

    /// The maker's label has been shown in this run; survives reloads of the scene.
    static bool hasShownVumalaGamesLogo;

    engine::Ref<TextFadeAnimation> vumalaGamesLabel;
    engine::Ref<TextFadeAnimation> finalLabel;

    static void Reflect(engine::FieldList<Trailer1Manager>& f) {
        ReflectLevelBase(f);
        f("vumalaGamesLabel", &Trailer1Manager::vumalaGamesLabel)("finalLabel", &Trailer1Manager::finalLabel);
    }
    static LevelWords Words() {
        return {.raises = {FINISHED_INITIAL_LOAD},
                .answers = {Answer<&Trailer1Manager::ShowMainMenu>(SHOW_MAIN_MENU),
                            Answer<&Trailer1Manager::LightsOff>(LIGHTS_OFF)},
                .raisesLevelComplete = false};
    }

    void CheckSetUp(const engine::SetUpCheck& check) override;

protected:
    float GetTransitionInDelay() override { return hasShownVumalaGamesLogo ? 0 : LOGO_TRANSITION_IN_DELAY; }
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    void ShowMainMenu();
    void LightsOff();
    engine::Routine TileShow(float initialDelay, float duration);
    engine::Routine Ending();
};

}  // namespace game
