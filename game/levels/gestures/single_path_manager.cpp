#include "game/levels/gestures/single_path_manager.h"

#include <cmath>
#include <utility>

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"

namespace game {

// ---- the shared grid ----

SinglePathLevel::SinglePathLevel(std::vector<std::array<int, COLUMNS>> layout, float removeDelaySeconds)
    : tileConfig(std::move(layout)), removeDelaySeconds(removeDelaySeconds) {}

Collidable* SinglePathLevel::TileAt(Cell cell) const {
    if (cell.x < 0 || cell.x >= COLUMNS || cell.y < 0 || cell.y >= Rows()) return nullptr;
    const size_t index = static_cast<size_t>(cell.x + COLUMNS * cell.y);
    return index < Lamps().size() ? Lamps()[index].Get() : nullptr;
}

engine::Routine SinglePathLevel::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    // Row by row, so tile (x, y) is lamp x + 8y; each tile is 2 x 2 ground cells.
    for (int y = 0; y < Rows(); ++y)
        for (int x = 0; x < COLUMNS; ++x) AddLamp({.id = TileId(x, y), .cells = CellRect::Square(2 * x, 2 * y, 2), .colors = GREY_AND_WHITE});
    AddControls();
    co_await engine::WaitForSeconds{SETTLE_SECONDS};
    ResetGrid();
}

engine::Routine SinglePathLevel::DestroyLevel() {
    // The grid goes tile by tile, row by row, dark and flat at once.
    for (const auto& tile : std::vector(Lamps())) {
        co_await engine::WaitForSeconds{removeDelaySeconds};
        if (Collidable* lamp = tile.Get()) Remove(*lamp, 0);
    }
}

void SinglePathLevel::ResetGrid() {
    for (int y = 0; y < Rows(); ++y)
        for (int x = 0; x < COLUMNS; ++x) {
            const int value = tileConfig[static_cast<size_t>(y)][static_cast<size_t>(x)];
            if (Collidable* tile = TileAt({x, y})) SetTouchableLightState(*tile, value > NOT_LIT);
            if (value == LIT_AND_SPAWN) currentPos = {x, y};
        }
}

void SinglePathLevel::StartOver() {
    Audio().PlaySfx(Audio().sfxResetLevel);
    ResetGrid();
}

void SinglePathLevel::Move(Cell step) {
    const Cell target{currentPos.x + step.x, currentPos.y + step.y};
    Collidable* tile = TileAt(target);
    if (!tile) {
        OffGrid();
        return;
    }
    // A tile still blending towards lit counts as lit.
    if (tile->ArePixelsOn()) {
        StartOver();
        return;
    }
    tile->TurnOnNow();
    currentPos = target;
    if (AllLit()) Complete();
}

// ---- the first grid: swipes ----

SinglePathManager::SinglePathManager()
    : SinglePathLevel({{{0, 0, 0, 0, 0, 0, 0, 0}},
                       {{0, 0, 1, 1, 0, 0, 1, 0}},
                       {{0, 0, 1, 1, 0, 0, 1, 0}},
                       {{0, 1, 1, 0, 0, 0, 1, 0}},
                       {{0, 0, 1, 0, 0, 0, 1, 0}},
                       {{0, 0, 1, 1, 0, 0, 1, 0}},
                       {{0, 9, 0, 0, 0, 1, 1, 0}},
                       {{0, 0, 0, 0, 0, 1, 1, 0}}},
                      REMOVE_DELAY_SECONDS) {}

SinglePathLevel::Cell SinglePathManager::StepOfSwipe(engine::Vector2 delta) {
    // The signed angle from the swipe to the screen's right, counter-clockwise positive;
    // straight left is +180, not -180.
    float alpha = std::atan2(-delta.y, delta.x) * 180.0f / 3.14159265358979f;
    if (alpha <= -180) alpha = 180;
    if (alpha > 0 && alpha <= 90) return RIGHT;
    if (alpha > 90) return DOWN;
    if (alpha > -90) return UP;
    return LEFT;
}

void SinglePathManager::OnSwipe(engine::Vector2 from, engine::Vector2 to) {
    const engine::Vector2 delta = to - from;
    if (std::sqrt(delta.x * delta.x + delta.y * delta.y) < SWIPE_MIN_DISTANCE) return;
    Move(StepOfSwipe(delta));
}

// ---- the second grid: buttons ----

const std::vector<std::array<int, SinglePathLevel::COLUMNS>>& SinglePath2Manager::Layout() {
    static const std::vector<std::array<int, COLUMNS>> layout{{{1, 0, 0, 0, 0, 0, 0, 0}},
                                                             {{1, 0, 0, 1, 9, 1, 1, 0}},
                                                             {{1, 0, 0, 1, 0, 1, 1, 0}},
                                                             {{1, 0, 0, 1, 0, 1, 1, 0}},
                                                             {{1, 0, 0, 1, 0, 0, 1, 0}},
                                                             {{1, 0, 0, 0, 0, 0, 0, 0}}};
    return layout;
}

SinglePath2Manager::SinglePath2Manager() : SinglePathLevel(Layout(), REMOVE_DELAY_SECONDS) {}

std::string SinglePath2Manager::ButtonName(ButtonType type) { return std::string(1, static_cast<char>('A' + type)); }

SinglePathLevel::Cell SinglePath2Manager::StepOfButton(const std::string& id) {
    if (id == ButtonName(A)) return UP;
    if (id == ButtonName(B)) return RIGHT;
    if (id == ButtonName(C)) return DOWN;
    if (id == ButtonName(D)) return LEFT;
    return {};
}

void SinglePath2Manager::AddControls() {
    for (ButtonType type : {A, B, C, D}) {
        const int fromX = BUTTON_START_X + type * (BUTTON_SIZE + BUTTON_GAP);
        // Silent: the move makes the sound (a tile's light-on, or the reset).
        AddButton({.id = ButtonName(type),
                   .label = ButtonName(type),
                   .cells = {fromX, BUTTON_FROM_Y, fromX + BUTTON_SIZE, BUTTON_TO_Y},
                   .sound = engine::SoundClip{}});
    }
}

void SinglePath2Manager::OnTap(Touchable& button) {
    // The buttons stand a moment before the grid takes moves.
    if (!IsLevelBuilt()) return;
    const Cell step = StepOfButton(button.id);
    if (step == Cell{}) return;
    Move(step);
}

engine::Routine SinglePath2Manager::DestroyLevel() {
    // The buttons go all at once, then the grid tile by tile.
    for (const auto& button : std::vector(Buttons()))
        if (Button* b = button.Get()) Remove(*b, 0);
    co_await SinglePathLevel::DestroyLevel();
}

}  // namespace game
