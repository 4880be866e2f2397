/*
 * Runs the staged show as coroutines, paced by fixed waits. ShowLevel hides both labels, shows the
 * first one if this run has not done so, then raises FinishedInitialLoad. From there the level's
 * script takes over: its ShowMainMenu and LightsOff actions reach the two handlers, which log the
 * call and start TileShow or Ending as separate routines. Nothing here makes one wait for the
 * other, so their order and spacing rest with the script.
 */
#include "game/capture/trailer1_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/audio_manager.h"
#include "game/screen/backdrop.h"

namespace game {

bool Trailer1Manager::hasShownVumalaGamesLogo = false;

void Trailer1Manager::CheckSetUp(const engine::SetUpCheck& check) {
    AbstractLevelManager::CheckSetUp(check);
    if (!vumalaGamesLabel) check.Fail("VumalaGamesLabel", "the trailer needs the maker's label");
    if (!finalLabel) check.Fail("FinalLabel", "the trailer needs its closing label");
}

void Trailer1Manager::ShowMainMenu() {
    engine::Log::Info(std::string("Trailer action ") + SHOW_MAIN_MENU, "capture");
    StartRoutine(TileShow(SHOW_INITIAL_DELAY, SHOW_DURATION), "the tile show");
}

void Trailer1Manager::LightsOff() {
    engine::Log::Info(std::string("Trailer action ") + LIGHTS_OFF, "capture");
    StartRoutine(Ending(), "the ending");
}

engine::Routine Trailer1Manager::ShowLevel() {
    vumalaGamesLabel->AnimateSync(0, 0);
    finalLabel->AnimateSync(0, 0);
    co_await engine::WaitForSeconds{0.6};
    if (!hasShownVumalaGamesLogo) {
        Audio().PlaySfx(Audio().sfxIntro);
        co_await vumalaGamesLabel->Animate(1, 1.5f);
        co_await engine::WaitForSeconds{4};
        co_await vumalaGamesLabel->Animate(0, 2);
        // Set only after the fade-out, so a scene reloaded midway shows the label again; once set,
        // GetTransitionInDelay also drops from 4 seconds to 0.
        hasShownVumalaGamesLogo = true;
    }
    Raise(FINISHED_INITIAL_LOAD);
}

engine::Routine Trailer1Manager::DestroyLevel() { co_await engine::NextFrame{}; }

engine::Routine Trailer1Manager::TileShow(float initialDelay, float duration) {
    co_await engine::WaitForSeconds{initialDelay};
    for (int x : {1, 6, 11})
        for (int y : {1, 6, 11})
            AddTile({.id = TileId(x, y), .cells = CellRect::Square(x, y, 3), .colors = GREY_AND_WHITE, .sound = engine::SoundClip{}});
    co_await engine::WaitForSeconds{0.1};
    const auto shown = Tiles();
    // One step before each tile and one after the last: nine tiles over 14 seconds give 14 / 10 =
    // 1.4 seconds. Time spent inside TurnOn comes on top.
    const float step = duration / static_cast<float>(shown.size() + 1);
    for (const auto& tile : shown) {
        co_await engine::WaitForSeconds{step};
        if (Touchable* t = tile.Get()) co_await t->TurnOn(true, 0);
    }
    co_await engine::WaitForSeconds{step};
    if (GroundManager* ground = Ground())
        for (const auto& tile : shown)
            if (Touchable* t = tile.Get())
                for (const auto& pixel : t->pixels)
                    if (PixelScript* p = pixel.Get()) ground->ScaleToOff(*p, 4);
    co_await engine::WaitForSeconds{2.1};
    // Tiles may have gone during the waits, so each reference is resolved again before use.
    for (const auto& tile : shown)
        if (Touchable* t = tile.Get()) Remove(*t, 0);
}

engine::Routine Trailer1Manager::Ending() {
    // Leaving for good: a line the script still sends is not drawn on the wiped screens.
    StartRoutine(DoTransitionOut(), "the ending's wipe");
    if (DirectionalLight* light = DirectionalLight::Instance.Get())
        StartRoutine(light->ToIntensity(ENDING_LIGHT_INTENSITY, 1.5f), "the ending's light");
    // Counted from the start of the wipe and the light change, which run alongside, not from their
    // end.
    co_await engine::WaitForSeconds{1.25};
    co_await finalLabel->Animate(1, 1);
}

}  // namespace game
