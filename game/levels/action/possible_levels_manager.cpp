/*
 * Decides what a touched tile and a pressed button do on two boards built on BallAndBotsManager.
 * On the first, touches light tiles until the last one completes the level, and the cheat press
 * changes who may light them. On the second, touches light tiles without any check for a win, and
 * the button press completes the level.
 */
#include "game/levels/action/possible_levels_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/audio_manager.h"
#include "game/world/actors/walkers.h"

namespace game {

// ---- possible ----

void PossibleLevelManager::CheckSetUp(const engine::SetUpCheck& check) {
    BallAndBotsManager::CheckSetUp(check);
    // OnCheatPressed draws an index into this list without looking at its size, so an empty list
    // has to be reported here.
    if (cheatTargets.empty())
        check.Fail("CheatTargets", "the possible level needs at least one place for the bots to go after the cheat");
}

void PossibleLevelManager::LogReset(const std::string& line) const { engine::Log::Info(line, "action"); }

void PossibleLevelManager::OnLampHit(Collidable& tile, PixelScript&, engine::GameObject& by) {
    const bool lights = IsBall(by) || (hasCheated && by.GetComponent<BotCube>());
    if (lights && !tile.ArePixelsOn()) tile.TurnOnNow();
    if (AllLit()) Complete();
}

void PossibleLevelManager::OnCheatPressed() {
    Audio().PlaySfx(Audio().sfxButtonPress);
    Raise(CHEAT_PRESSED);
    engine::Log::Info("bots count is " + std::to_string(bots.size()), "action");
    engine::Log::Info("cheatTargets count is " + std::to_string(cheatTargets.size()), "action");
    for (const auto& ref : bots) {
        auto* bot = ref ? ref->GetComponent<BotCube>() : nullptr;
        if (!bot) continue;
        // Drawn anew for each bot, so two bots may be sent to the same place.
        const auto& target = cheatTargets[static_cast<size_t>(engine().random().Range(0, int(cheatTargets.size())))];
        engine::Log::Info("cheat target name is " + (target ? target->name() : std::string()), "action");
        bot->speed = CHEAT_BOT_SPEED;
        bot->target = target;
    }
    if (ScaleAnimation* button = cheatButton.Get()) button->AnimateSync(engine::Vector3::Zero(), BUTTON_GROW_SECONDS);
    // From here on OnLampHit accepts bots, CatchFails is false and the button is no longer
    // offered.
    hasCheated = true;
}

// ---- impossible ----

void ImpossibleLevelManager::OnLampHit(Collidable& tile, PixelScript&, engine::GameObject& by) {
    if (IsBall(by) && !tile.ArePixelsOn()) tile.TurnOnNow();
}

void ImpossibleLevelManager::OnQuitPressed() {
    Audio().PlaySfx(Audio().sfxButtonPress);
    Complete();
    if (ScaleAnimation* button = quitButton.Get()) button->AnimateSync(engine::Vector3::Zero(), GroundManager::GROW_SECONDS);
}

}  // namespace game
