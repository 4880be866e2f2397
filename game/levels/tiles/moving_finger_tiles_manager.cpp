/*
 * Shows four tiles while one tracked finger keeps moving, and lets other fingers light them; all
 * lit wins. A finger that goes down while none is tracked takes that role, and
 * touchIdOfMovingFinger holds it until ReleaseMovingFinger. OnScreenTouched samples its movement
 * and marks its touches handled, leaving the rest for OnTouch. Play watches for a tracked finger
 * that vanishes without an ending phase.
 */
#include "game/levels/tiles/moving_finger_tiles_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace game {

namespace {
constexpr const char* LOG_TAG = "TouchTiles7";

bool EndsTouch(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

std::string About(const TouchAdapter& touch) {
    return " (touch " + std::to_string(touch.id) + " " + TouchPhaseName(touch.phase) + ")";
}
}  // namespace

void TouchTiles7Manager::Start() {
    AbstractLevelManager::Start();
    if (GroundManager* ground = Ground()) Listen<&TouchTiles7Manager::OnScreenTouched>(*ground, ground->OnScreenTouched);
}

engine::Routine TouchTiles7Manager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    for (auto [x, y] : {std::pair{0, 0}, {0, 9}, {9, 0}, {9, 9}})
        AddTile({.id = TileId(x, y), .cells = CellRect::Square(x, y, 7), .colors = GREY_AND_WHITE, .isScaledManually = true});
    // A finger already down while the board was built is the moving finger: it never began on it.
    for (const TouchAdapter& touch : GetMultiTouchAdapter(*this).touches)
        if (touch.isTouched() && !EndsTouch(touch.phase)) {
            engine::Log::Info("TOUCH START SO SHOWING" + About(touch), LOG_TAG);
            MakeTilesVisible(true);
            RegisterMovingFinger(touch, true);
            break;
        }
}

engine::Routine TouchTiles7Manager::Play() {
    for (;;) {
        engine::WaitUntil dropped{[this] { return IsComplete() || (touchIdOfMovingFinger && !IsMovingFingerDown()); }};
        co_await dropped;
        // Checked before the id is read below: a completed level may have no tracked finger, and
        // the optional would be empty.
        if (IsComplete()) co_return;
        ReleaseMovingFinger("TOUCH GONE SO HIDING (touch " + std::to_string(*touchIdOfMovingFinger) + ")");
    }
}

// An empty touchIdOfMovingFinger equals no touch id, so the answer is false when no finger is
// tracked.
bool TouchTiles7Manager::IsMovingFingerDown() const {
    for (const TouchAdapter& touch : GetMultiTouchAdapter(*this).touches)
        if (touch.id == touchIdOfMovingFinger) return true;
    return false;
}

void TouchTiles7Manager::OnScreenTouched(std::span<TouchAdapter> touches) {
    if (IsComplete() || !IsLevelBuilt()) return;
    const double now = engine().time().time;
    for (TouchAdapter& touch : touches) {
        if (touchIdOfMovingFinger && touch.id == *touchIdOfMovingFinger) {
            touch.handled = true;
            // Tested before the interval, so lifting the finger hides the tiles without waiting
            // for the next sample.
            if (EndsTouch(touch.phase)) {
                ReleaseMovingFinger("TOUCH END SO HIDING" + About(touch));
            } else if (now > lastMovingRecordedAt + REGISTER_MOVE_EVERY_X_SECONDS) {
                // Compared with the last sample, not the last frame: a finger that leaves and is
                // back at the same point when the interval is over counts as still.
                const bool moved = !(touch.screenPosition == lastMovingFingerPosition);
                engine::Log::Info((moved ? "TOUCH CHANGED POS SO SHOWING" : "NOT MOVED SO HIDING") + About(touch), LOG_TAG);
                MakeTilesVisible(moved);
                // Stored even when the finger was still, which restarts the interval; false leaves
                // the tracked id as it is.
                RegisterMovingFinger(touch, false);
            }
        } else if (!touchIdOfMovingFinger && touch.phase == TouchPhase::Began) {
            // Of two fingers beginning in the same call, the first is tracked and the second is
            // left for the tiles.
            engine::Log::Info("TOUCH START SO SHOWING" + About(touch), LOG_TAG);
            MakeTilesVisible(true);
            touch.handled = true;
            RegisterMovingFinger(touch, true);
        }
        // Any other finger is left to the ground, which routes it to the tiles.
    }
}

void TouchTiles7Manager::RegisterMovingFinger(const TouchAdapter& touch, bool isStartMoving) {
    lastMovingFingerPosition = touch.screenPosition;
    lastMovingRecordedAt = engine().time().time;
    if (isStartMoving) touchIdOfMovingFinger = touch.id;
}

void TouchTiles7Manager::ReleaseMovingFinger(const std::string& logLine) {
    engine::Log::Info(logLine, LOG_TAG);
    MakeTilesVisible(false);
    touchIdOfMovingFinger.reset();
}

// Each tile gets its own routine, so they scale together rather than in turn.
void TouchTiles7Manager::MakeTilesVisible(bool isVisible) {
    for (const auto& ref : Tiles())
        if (Touchable* tile = ref.Get()) StartRoutine(tile->ScaleOn(isVisible, SCALE_SECONDS, 0), engine::BoundTo(tile));
}

// Any phase but an ending one lights the tile, so a finger need not begin its touch there. Nothing
// here turns a tile off again, so lit tiles add up until AllLit holds.
void TouchTiles7Manager::OnTouch(Touchable& tile, int, TouchPhase phase, PixelScript&) {
    if (EndsTouch(phase)) return;
    if (!tile.ArePixelsOn()) tile.TurnOnNow();
    RaiseOnce(FIRST_TILE_LIT);
    if (AllLit()) Complete();
}

engine::Routine TouchTiles7Manager::DestroyLevel() { return RemoveAll(TILE_REMOVE_DELAY_SECONDS); }

}  // namespace game
