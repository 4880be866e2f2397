/*
 * Builds a sample floor one frame after start: six touchable tiles, two buttons and a solid band,
 * with one handler that flips a touched tile or button on or off.
 */
#include "game/world/ground_test_board.h"

#include <string>

#include "engine/core/log.h"

namespace game {

void GroundTestBoard::Start() { StartRoutine(Build()); }

engine::Routine GroundTestBoard::Build() {
    // The ground switches every pixel off when it starts; build after that.
    co_await engine::NextFrame{};
    GroundManager* ground = groundManager.Get();
    if (!ground) ground = engine().FindObjectOfType<GroundManager>();
    if (!ground) {
        engine::Log::Error("GroundTestBoard: no ground in the scene", "world");
        co_return;
    }
    TouchableOptions tileLook;
    tileLook.offColor = engine::Color{0.3f, 0.3f, 0.3f, 1};
    tileLook.onColor = engine::Color{1, 1, 1, 1};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            // x takes 1, 6, 11 and y takes 1, 5. Tiles are 4 by 3 cells, so one free column or row
            // separates neighbours.
            const int x = 1 + 5 * column, y = 1 + 4 * row;
            const std::string id = "x" + std::to_string(x) + "y" + std::to_string(y);
            made.emplace_back(ground->CreateTouchable(id, x, y, x + 3, y + 2, tileLook));
        }
    made.emplace_back(ground->CreateButton("A", "A", 1, 11, 6, 14));
    made.emplace_back(ground->CreateButton("B", "B", 9, 11, 14, 14, engine::Color{0.12f, 0.2f, 0.35f, 1}));
    for (const auto& tile : made) tile->OnTouched.Add(Touched::Bind<&GroundTestBoard::TileTouched>(this));

    CollidableOptions band;
    band.isOutline = true;
    // Being one row high, the band is all border, so isOutline leaves out none of its 16 cells.
    ground->CreateCollidable("band", 0, 9, 15, 9, band);
    built = true;
}

void GroundTestBoard::TileTouched(Touchable& touchable, int, TouchPhase touchPhase, PixelScript&) {
    // Reacting to later phases too would flip the tile again during the same touch.
    if (touchPhase != TouchPhase::Began) return;
    if (touchable.ArePixelsOn())
        touchable.TurnOffNow();
    else
        touchable.TurnOnNow();
}

}  // namespace game
