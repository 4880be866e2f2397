/*
 * Maps the panned camera's position to a ground cell and lights the border tile there. Each pan
 * event first moves the riding objects by the camera's offset from home, then, while the level is
 * built and not yet won, looks up the cell and its tile. ShowLevel creates the tiles before it
 * opens the pan range, and DestroyLevel closes the range and brings everything home before the
 * tiles go. The riders' home places are taken once in Start, and every later move is computed from
 * them.
 */
#include "game/levels/gestures/pan_to_edge_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"
#include "game/screen/backdrop.h"

namespace game {

namespace {

constexpr const char* MAIN_CAMERA = "LevelFrame/Main Camera";

/// The band of `offset` (from home) in a range of `bound` either way, 0 ... GRID_SIZE - 1.
int Band(float offset, float bound) {
    // With a bound of 7 each band is 14 / 16 = 0.875 units wide. Offset -7 gives 0 and offset 0
    // gives 8; offset 7 gives 16, which the clamp brings back to 15.
    const float band = std::trunc(PanToEdgeManager::GRID_SIZE * (offset + bound) / (2 * bound));
    return static_cast<int>(std::clamp(band, 0.0f, static_cast<float>(PanToEdgeManager::GRID_SIZE - 1)));
}

}  // namespace

void PanToEdgeManager::CheckSetUp(const engine::SetUpCheck& check) {
    AbstractLevelManager::CheckSetUp(check);
    // A rig named by the scene wins; the main camera is searched only without one, and the check
    // fails if that has none either.
    if (panZoomPerspective) return;
    engine::GameObject* camera = check.FindObject(MAIN_CAMERA);
    if (auto* rig = camera ? camera->GetComponent<CameraPanZoomPerspective>() : nullptr)
        panZoomPerspective = rig;
    else
        check.Fail("PanZoomPerspective", std::string("the level needs its pan rig: the scene names none and \"") +
                                             MAIN_CAMERA + "\" has none");
}

void PanToEdgeManager::Start() {
    AbstractLevelManager::Start();
    if (CameraPanZoomPerspective* rig = panZoomPerspective.Get())
        Listen<&PanToEdgeManager::OnCameraPanned>(*rig, rig->OnCameraPanned);
    std::vector<engine::GameObject*> riders;
    for (engine::Component* part : std::initializer_list<engine::Component*>{faceScreen.Get(), textScreen.Get(), typeText.Get()})
        if (part) riders.push_back(&part->gameObject());
    if (const auto* menu = engine().FindObjectOfType<BackdropMenu>(); menu && menu->menuButton)
        riders.push_back(menu->menuButton.Get());
    if (const auto* label = engine().FindObjectOfType<BackdropLevelLabel>(); label && label->levelLabel)
        riders.push_back(&label->levelLabel->gameObject());
    // Home is recorded here, before this level carries anything, because Carry treats it as the
    // fixed point of every later offset.
    for (engine::GameObject* rider : riders) carried.push_back({rider, rider->transform().position()});
}

void PanToEdgeManager::OnDestroy() {
    AbstractLevelManager::OnDestroy();
    // The backdrop outlives the scene: it must not stay where a pan left it.
    Carry({});
}

// Sets home plus offset rather than adding to the current position, so repeated pans cannot build
// up drift and a zero offset restores the start exactly.
void PanToEdgeManager::Carry(engine::Vector3 offset) {
    for (const Carried& rider : carried)
        if (engine::GameObject* object = rider.object.Get()) object->transform().SetPosition(rider.home + offset);
}

std::optional<PanToEdgeManager::Cell> PanToEdgeManager::CellOfCamera(engine::Vector3 position, engine::Vector3 origin,
                                                                      float boundX, float boundZ) {
    // Without a range there are no bands to be in (and nothing to divide by).
    if (!(boundX > 0) || !(boundZ > 0) || !std::isfinite(position.x) || !std::isfinite(position.z)) return std::nullopt;
    // The axes cross over: z gives the column and x the row. With both bounds 7, an offset of x =
    // -7, z = 0 is column 8, row 0.
    return Cell{Band(position.z - origin.z, boundZ), Band(position.x - origin.x, boundX)};
}

std::optional<PanToEdgeManager::Cell> PanToEdgeManager::TranslateCameraPositionToGridPosition(
    engine::Vector3 cameraPosition) const {
    const CameraPanZoomPerspective* rig = panZoomPerspective.Get();
    if (!rig) return std::nullopt;
    return CellOfCamera(cameraPosition, rig->origin, rig->panBoundX, rig->panBoundZ);
}

// Border tiles cover one cell each, so the first pixel identifies the tile. Inner cells are turned
// away first, which keeps the middle block from being found here.
Collidable* PanToEdgeManager::BorderTileAt(Cell cell) const {
    if (!IsBorder(cell)) return nullptr;
    for (const auto& ref : Lamps()) {
        Collidable* tile = ref.Get();
        const PixelScript* first = tile && !tile->pixels.empty() ? tile->pixels.front().Get() : nullptr;
        if (first && first->x == cell.x && first->y == cell.y) return tile;
    }
    return nullptr;
}

Collidable* PanToEdgeManager::MiddleBlock() const {
    // Border ids run from 0 to 59, so 60 is free for the block.
    for (const auto& ref : Lamps())
        if (Collidable* tile = ref.Get(); tile && tile->id == std::to_string(BORDER_TILES)) return tile;
    return nullptr;
}

engine::Routine PanToEdgeManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    // Counts only border cells, 4 x 16 - 4 = 60, so the ids have no gaps and stop just before the
    // block's.
    int count = 0;
    for (int y = 0; y < GRID_SIZE; ++y)
        for (int x = 0; x < GRID_SIZE; ++x)
            if (IsBorder({x, y}))
                // Silent: the pan that lights a tile sounds for it.
                AddLamp({.id = std::to_string(count++), .cells = OneCell(x, y), .colors = GREY_AND_WHITE, .sound = engine::SoundClip{}});
    // Its sound chosen here, not when the tile starts: it lights before that.
    Collidable* block = AddLamp(
        {.id = std::to_string(BORDER_TILES), .cells = {2, 2, 13, 13}, .colors = GREY_AND_WHITE, .sound = Audio().sfxLightOn});
    // The block is a lamp as well; lit from the start, it leaves only the border for the player to
    // light.
    block->TurnOnNow();
    if (CameraPanZoomPerspective* rig = panZoomPerspective.Get()) {
        // Panning opens last, when the tiles it is to light already exist.
        rig->state = PanZoomState::PanOn;
        rig->panBoundX = PAN_BOUND;
        rig->panBoundZ = PAN_BOUND;
    }
}

engine::Routine PanToEdgeManager::DestroyLevel() {
    if (CameraPanZoomPerspective* rig = panZoomPerspective.Get()) {
        rig->state = PanZoomState::Off;
        rig->panBoundX = 0;
        rig->panBoundZ = 0;
        rig->SetPosition(rig->origin);
    }
    // Brings the riders home directly, without depending on the rig's move to report a pan.
    Carry({});
    co_await RemoveAll(REMOVE_DELAY_SECONDS, 0);
}

void PanToEdgeManager::OnCameraPanned(engine::Vector3 position) {
    // Comes before the check below, so the riders follow the camera even when no tile may light.
    if (const CameraPanZoomPerspective* rig = panZoomPerspective.Get()) Carry(position - rig->origin);
    // Pans before the board is there (or once it is won) have nothing to light.
    if (!IsLevelBuilt() || IsComplete()) return;
    const std::optional<Cell> cell = TranslateCameraPositionToGridPosition(position);
    if (!cell) return;
    // Only a dark tile sounds and lights, so lingering on a cell or coming back to it stays
    // silent.
    if (Collidable* tile = BorderTileAt(*cell); tile && !tile->ArePixelsOn()) {
        Audio().PlaySfx(Audio().sfxLightOn);
        tile->TurnOnNow();
    }
    if (AllLit()) Complete();
}

}  // namespace game
