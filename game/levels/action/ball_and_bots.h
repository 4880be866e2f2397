#pragma once
// The ball-and-bots board of the possible, impossible and closing levels: a
// ball the player rolls over 64 dark 2 by 2 tiles while twelve bot cubes chase it. A ball that falls off or is caught costs a
// try: it bursts, a fresh ball comes, the tiles go dark and the bots start
// again from their places. A level may offer a button that grows out beside
// the ground after some failed tries; pressing it does the level's own thing.
//
// One try ends once: a fall and a catch in the same moment, or a second catch
// while the board is being set again, start no second reset and count no
// second failure. Nothing fails once the level is won, and a tear-down that
// comes while a reset waits leaves no ball or bots behind.
//
// The button is pressed as any button: a touch that begins on it and ends on
// it. It counts only while it is offered (grown and not yet used); every end
// of a touch lets go of it, wherever the touch ended.

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/levels/action/level_ball.h"
#include "game/screen/object_animations.h"

namespace game {

struct CellPoint {
    int x = 0, y = 0;
};

class BallAndBotsManager : public AbstractLevelManager, public LevelBall {
public:
    static constexpr float SHOW_DELAY_SECONDS = 1;
    static constexpr int TILE_STEP = 2;
    static constexpr int GRID_SIZE = 16;
    static constexpr float BOT_SCALE = 0.5f;
    static constexpr float BUTTON_GROW_SECONDS = 1;

    engine::Prefab botCubeTemplate;

    std::vector<engine::Ref<engine::GameObject>> bots;
    /// Failed tries so far (the impossible level counts its first ball as one).
    int numFails = 0;
    /// A touch began on the offered button and has not ended.
    bool isButtonPressed = false;

    /// Ground cells: the ball starts near the middle, the twelve bots on the border of a 4 by 4
    /// grid around it, in the order they are made. Both come down from one unit above the cell.
    static constexpr CellPoint BALL_CELL{8, 8};
    static std::vector<CellPoint> BotCells();
    /// Where a body for ground cell `cell` is made (a unit above the cell).
    engine::Vector3 AboveCell(CellPoint cell) const;

    /// The ball fell off the board.
    void OnOutOfBounds(engine::GameObject& body) override;
    void BotCubeCollided(engine::GameObject& collidedWith);
    /// The ball bursts and goes; after `delayAfterDestroyBall` a fresh ball comes and, unless the
    /// level keeps its board, the tiles go dark and the bots start again. A reset asked for while
    /// one runs, or once the tear-down has begun, is dropped.
    void StartReset(float delayAfterDestroyBall);
    /// Whether a reset is under way.
    bool IsResetting() const { return static_cast<bool>(resetting); }
    /// The level's button, or nullptr for a level without one.
    virtual ScaleAnimation* OfferedButton() const { return nullptr; }
    /// A body on a tile: what it lights is each level's own rule.
    using AbstractLevelManager::OnLampHit;
    /// Whether a press of the button counts now.
    bool IsButtonOffered() const { return isButtonShown && !isButtonUsed; }

protected:
    template <class T>
    static void ReflectBallAndBots(engine::FieldList<T>& f) {
        ReflectLevelBase(f);
        ReflectOutOfBounds(f);
        ReflectBall(f);
        f("botCubeTemplate", &T::botCubeTemplate);
    }

    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;
    /// The offered button is pressed as any button: a touch that begins on it and ends on it.
    void OnScreenTouch(const TouchAdapter& touch) override;

    /// A reset is about to run (not one that is dropped).
    virtual void OnResetBegins() {}
    /// A failure is about to reset the board.
    virtual void OnFailure() {}
    /// Whether a bot touching the ball is a failure now.
    virtual bool CatchFails() const { return true; }
    /// Whether a reset keeps the tiles as they are and the bots where they go.
    virtual bool KeepsBoardOnReset() const { return false; }
    /// Whether the reset that is ending shows the button.
    virtual bool ShowsButtonNow() const { return false; }
    /// The button has just grown out.
    virtual void OnButtonShown() {}
    /// The offered button was pressed and released on it.
    virtual void OnButtonPressed() {}
    /// Seconds between tiles going at the tear-down.
    virtual float DestroyTileDelay() const = 0;
    /// A diagnostic line of the reset (only the possible level writes them).
    virtual void LogReset(const std::string& /*line*/) const {}
    /// The button is used: it no longer counts.
    void UseButton() { isButtonUsed = true; }

private:
    engine::Routine Reset(float delayAfterDestroyBall);
    void DestroyBots();
    void MakeBots();
    void Fail(engine::GameObject& body);
    bool IsOnButton(engine::Vector3 screenPosition) const;

    engine::RoutineHandle resetting;
    bool isButtonShown = false;
    bool isButtonUsed = false;
};

}  // namespace game
