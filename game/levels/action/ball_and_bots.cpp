/*
 * Runs a ball-chase board as a series of tries. ShowLevel lays the tiles and then asks for a
 * reset, so the first ball and bots come by the same path as those after a failure. Falls and
 * catches meet in Fail, which sorts out contacts that don't count before it calls StartReset. The
 * routine handle `resetting` keeps one reset from overlapping another, and the two button flags
 * carry the button from hidden to offered to used.
 */
#include "game/levels/action/ball_and_bots.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/audio_manager.h"
#include "game/screen/pixel_script.h"
#include "game/world/actors/walkers.h"

namespace game {

// Of the 16 pairs, the four with both numbers inside, (5,5), (10,5), (5,10) and (10,10), are left
// out, which leaves 12. The order runs along x first: (1,1), (5,1), (10,1), (14,1), then (1,5),
// (14,5) and so on.
std::vector<CellPoint> BallAndBotsManager::BotCells() {
    std::vector<CellPoint> at;
    for (int y : {1, 5, 10, 14})
        for (int x : {1, 5, 10, 14})
            if (x == 1 || x == 14 || y == 1 || y == 14) at.push_back({x, y});
    return at;
}

engine::Vector3 BallAndBotsManager::AboveCell(CellPoint cell) const {
    const PixelScript* pixel = Ground() ? Ground()->GetPixel(cell.x, cell.y) : nullptr;
    // Without a ground or a pixel the cell numbers serve as world x and z: cell (8,8) gives
    // (8,0,8), and the lift below makes it (8,1,8).
    const engine::Vector3 at = pixel ? pixel->transform().position() : engine::Vector3{float(cell.x), 0, float(cell.y)};
    return at + engine::Vector3{0, 1, 0};
}

// ---- the scene ----

engine::Routine BallAndBotsManager::ShowLevel() {
    // Hidden before the first wait, so the button can't be seen until a reset grows it to its
    // `onScale`.
    if (ScaleAnimation* button = OfferedButton()) button->transform().SetLocalScale(engine::Vector3::Zero());
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    // Both loops take 0, 2, ... 14, eight steps each, so 64 tiles.
    for (int fromX = 0; fromX < GRID_SIZE; fromX += TILE_STEP)
        for (int fromY = 0; fromY < GRID_SIZE; fromY += TILE_STEP)
            AddLamp({.id = TileId(fromX, fromY), .cells = CellRect::Square(fromX, fromY, TILE_STEP), .colors = GREY_AND_WHITE});
    StartReset(0);
}

engine::Routine BallAndBotsManager::DestroyLevel() {
    DestroyBots();
    co_await DestroyBall(engine());
    // A button still out goes with the board.
    if (ScaleAnimation* button = OfferedButton(); button && isButtonShown && !isButtonUsed)
        button->AnimateSync(engine::Vector3::Zero(), GroundManager::GROW_SECONDS);
    // Set only after the check above, which would otherwise skip the shrinking. From here on no
    // reset grows the button and no touch on it counts.
    isButtonUsed = true;
    co_await RemoveAll(DestroyTileDelay(), 0);
}

// ---- failures ----

void BallAndBotsManager::OnOutOfBounds(engine::GameObject& body) { Fail(body); }

// Fail tests what was hit, so a bot that bumps into something other than the ball costs nothing.
void BallAndBotsManager::BotCubeCollided(engine::GameObject& collidedWith) {
    if (CatchFails()) Fail(collidedWith);
}

void BallAndBotsManager::Fail(engine::GameObject& body) {
    // Only the ball in play: one that is already bursting (a fall and a catch in the same
    // moment) or a board being set again ends no second try.
    if (!IsBall(body) || &body != ball.Get()) return;
    if (IsResetting() || IsTearingDown() || IsComplete()) return;
    Audio().PlaySfx(Audio().sfxResetLevel);
    // Runs before the reset starts, so whatever a level records here is already in place when
    // Reset asks ShowsButtonNow.
    OnFailure();
    StartReset(0);
}

void BallAndBotsManager::DestroyBots() {
    for (const auto& bot : bots)
        if (engine::GameObject* b = bot.Get()) engine().Destroy(b);
    bots.clear();
}

// Appends to `bots`, so the list must be emptied first, and reads `ball`, so the new ball must
// already be made.
void BallAndBotsManager::MakeBots() {
    for (const CellPoint& cell : BotCells()) {
        engine::GameObject* made = engine().Instantiate(botCubeTemplate, AboveCell(cell));
        if (!made) continue;
        made->transform().SetLocalScale(engine::Vector3::One() * BOT_SCALE);
        if (auto* bot = made->GetComponent<BotCube>()) {
            bot->target = ball;
            bot->OnCollided.Add(game::BotCubeCollided::Bind<&BallAndBotsManager::BotCubeCollided>(this));
        }
        const engine::Vector3 p = made->transform().position();
        LogReset("Reset - bots.Add (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                 std::to_string(p.z) + ")");
        bots.push_back(made);
    }
}

void BallAndBotsManager::StartReset(float delayAfterDestroyBall) {
    LogReset(std::string("Reset - isReseting is ") + (IsResetting() ? "True" : "False"));
    if (IsResetting() || IsTearingDown()) return;
    resetting = StartRoutine(Reset(delayAfterDestroyBall), "a new try");
}

engine::Routine BallAndBotsManager::Reset(float delayAfterDestroyBall) {
    OnResetBegins();
    co_await DestroyBall(engine());
    if (delayAfterDestroyBall > 0) co_await engine::WaitForSeconds{delayAfterDestroyBall};
    // A tear-down that came during the wait has cleared the board: nothing comes back onto it.
    if (IsTearingDown()) co_return;
    MakeBall(engine(), AboveCell(BALL_CELL), name());
    // Asked once, so the branch and both log lines work from the same answer.
    const bool keeps = KeepsBoardOnReset();
    LogReset(std::string("Reset - hasCheated is ") + (keeps ? "True" : "False"));
    if (!keeps) {
        for (const auto& ref : Lamps())
            if (Collidable* tile = ref.Get()) tile->TurnOffNow();
        // Without this the second try would have 24 bots instead of 12.
        DestroyBots();
        LogReset(std::string("Reset - hasCheated (2nd) is ") + (keeps ? "True" : "False"));
        MakeBots();
    }
    if (!isButtonShown && !isButtonUsed && ShowsButtonNow()) {
        if (ScaleAnimation* button = OfferedButton()) {
            // Stays set for good, so a later reset doesn't grow the button again.
            isButtonShown = true;
            button->AnimateSync(button->onScale, BUTTON_GROW_SECONDS);
            OnButtonShown();
        }
    }
}

// ---- the button ----

bool BallAndBotsManager::IsOnButton(engine::Vector3 screenPosition) const {
    const ScaleAnimation* button = OfferedButton();
    // The null test comes first because a level without a button has no game object to compare
    // with.
    return button && ObjectAt(screenPosition) == &button->gameObject();
}

void BallAndBotsManager::OnScreenTouch(const TouchAdapter& touch) {
    // Each touch that begins says afresh whether it is on the button: one that went without an
    // end of its own presses nothing.
    const bool counts = IsButtonOffered() && !IsTearingDown();
    switch (touch.phase) {
        case TouchPhase::Began:
            isButtonPressed = counts && IsOnButton(touch.screenPosition);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled: {
            const bool pressed = isButtonPressed && counts && touch.phase == TouchPhase::Ended &&
                                 IsOnButton(touch.screenPosition);
            isButtonPressed = false;
            if (pressed) {
                // Marked as used before the hook runs, so the hook already sees the button as no
                // longer offered.
                isButtonUsed = true;
                OnButtonPressed();
            }
            break;
        }
        // Moves leave the press as it is: a finger may slide off the button and still press it by
        // coming back before it lifts.
        default:
            break;
    }
}

}  // namespace game
