#pragma once
// The possible and the impossible level, one board (see ball_and_bots.h).
//
// Possible: the ball lights the tiles and every tile lit wins. Three failed
// tries bring out the cheat button; pressing it sends the bots off to places
// of their own, where they light tiles too and no longer catch the ball, and
// from then on a lost ball brings back only the ball.
//
// Impossible: the tiles never win. The first ball counts as a failed try,
// so after the second lost ball the quit button comes out, and pressing it
// completes the level.

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "game/levels/action/ball_and_bots.h"

namespace game {

class PossibleLevelManager final : public BallAndBotsManager {
public:
    static constexpr int FAILS_BEFORE_CHEAT = 3;
    /// How fast the bots drive to their places after the cheat.
    static constexpr float CHEAT_BOT_SPEED = 1.5f;
    static constexpr float DESTROY_TILE_DELAY_SECONDS = 0.02f;
    static constexpr LevelWord CHEAT_APPEARED{"CheatAppeared"};
    static constexpr LevelWord CHEAT_PRESSED{"CheatPressed"};

    engine::Ref<ScaleAnimation> cheatButton;
    /// Places the bots drive to after the cheat; at least one.
    std::vector<engine::Ref<engine::GameObject>> cheatTargets;
    bool hasCheated = false;

    static void Reflect(engine::FieldList<PossibleLevelManager>& f) {
        ReflectBallAndBots(f);
        f("cheatButton", &PossibleLevelManager::cheatButton)("cheatTargets", &PossibleLevelManager::cheatTargets);
    }
    static LevelWords Words() { return {.raises = {CHEAT_APPEARED, CHEAT_PRESSED}}; }

    void CheckSetUp(const engine::SetUpCheck& check) override;
    ScaleAnimation* OfferedButton() const override { return cheatButton.Get(); }
    /// The ball lights tiles, and so do the bots once they have been sent off; all lit wins.
    void OnLampHit(Collidable& tile, PixelScript& pixel, engine::GameObject& by) override;
    void OnCheatPressed();

protected:
    void OnFailure() override { ++numFails; }
    bool CatchFails() const override { return !hasCheated; }
    bool KeepsBoardOnReset() const override { return hasCheated; }
    bool ShowsButtonNow() const override { return numFails >= FAILS_BEFORE_CHEAT && !hasCheated; }
    void OnButtonShown() override { Raise(CHEAT_APPEARED); }
    void OnButtonPressed() override { OnCheatPressed(); }
    float DestroyTileDelay() const override { return DESTROY_TILE_DELAY_SECONDS; }
    void LogReset(const std::string& line) const override;
};

class ImpossibleLevelManager final : public BallAndBotsManager {
public:
    /// Failed tries, the first ball among them, that bring out the quit button.
    static constexpr int FAILS_BEFORE_QUIT = 3;
    static constexpr float DESTROY_TILE_DELAY_SECONDS = 0.05f;

    engine::Ref<ScaleAnimation> quitButton;

    static void Reflect(engine::FieldList<ImpossibleLevelManager>& f) {
        ReflectBallAndBots(f);
        f("quitButton", &ImpossibleLevelManager::quitButton);
    }

    ScaleAnimation* OfferedButton() const override { return quitButton.Get(); }
    /// Only the ball lights a tile; nothing is won by it.
    void OnLampHit(Collidable& tile, PixelScript& pixel, engine::GameObject& by) override;
    void OnQuitPressed();

protected:
    void OnResetBegins() override { ++numFails; }
    bool ShowsButtonNow() const override { return numFails == FAILS_BEFORE_QUIT; }
    void OnButtonPressed() override { OnQuitPressed(); }
    float DestroyTileDelay() const override { return DESTROY_TILE_DELAY_SECONDS; }
};

}  // namespace game
