#include "game/levels/story/end_poem_manager.h"

#include <iterator>
#include <string>

#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"

namespace game {

namespace {

// A small heart of lit tiles, read row by row from the top: the stage the poem is recited on.
constexpr const char* HEART[] = {
    ".##.##.",
    "#######",
    "#######",
    ".#####.",
    "..###..",
    "...#...",
};
constexpr int HEART_LEFT = 4;
constexpr int HEART_TOP = 4;
constexpr engine::Color HEART_COLOR{1, 0.45f, 0.6f, 1};

}  // namespace

void EndPoemManager::CheckSetUp(const engine::SetUpCheck& check) {
    AbstractLevelManager::CheckSetUp(check);
    if (!panToLabel) check.Fail("PanToLabel", "the end poem needs the label its camera glides to");
    if (!cameraFollow) check.Fail("CameraFollow", "the end poem needs the main camera's follow rig");
}

engine::Routine EndPoemManager::ShowLevel() {
    // Completed the moment the poem begins: a player who leaves halfway has still seen the end.
    if (AppData* progress = Progress()) {
        progress->hasCompletedGame = true;
        SaveProgress();
    }
    for (int row = 0; row < static_cast<int>(std::size(HEART)); ++row)
        for (int column = 0; HEART[row][column]; ++column) {
            if (HEART[row][column] != '#') continue;
            const int x = HEART_LEFT + column, y = HEART_TOP + row;
            Touchable* tile = AddTile({.id = std::to_string(x) + "," + std::to_string(y),
                                       .cells = OneCell(x, y),
                                       .colors = {TILE_OFF_COLOR, HEART_COLOR},
                                       .sound = engine::SoundClip{}});
            tile->TurnOnNow();
        }
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
}

void EndPoemManager::GlideAway() {
    // Once: a glide that has ended has asked for the next scene.
    if (glide || IsLeaving()) return;
    // The glide, the last face and the way out are how this scene is left.
    glide = StartRoutine(MoveToRip(), std::string(LEAVING_ROUTINE) + ": the glide to the label");
}

engine::Routine EndPoemManager::MoveToRip() {
    // 1-2. The camera glides to the label.
    if (CameraFollowObjectPerspective* follow = cameraFollow.Get()) {
        follow->moveTime = PAN_SECONDS;
        follow->SetObjectToFollow(panToLabel.Get());
    }
    co_await engine::WaitForSeconds{PAN_WAIT_SECONDS};
    // 3-4. The last face, shown as any line is; no sequence waits on it.
    Say(LAST_FACE, "");
    co_await engine::WaitForSeconds{LAST_FACE_SECONDS};
    // 5. On, unless the player has already left by the menu.
    appManager->eventManager->RequestSceneChange(GetNextScene());
}

engine::Routine EndPoemManager::DestroyLevel() { return RemoveAll(DESTROY_DELAY_SECONDS, 0); }

}  // namespace game
