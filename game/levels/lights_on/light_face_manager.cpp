/*
 * Lights the whole ground except the pixels of a face, then lights each part of that face when it
 * is touched. ShowLevel sorts the ground's pixels into faceParts by the cells from FacePartCells.
 * OnTagTouched turns a touched tag back into a part, and CompleteFacePart records its name in
 * completedFaceParts, whose size decides the win. FACE_PARTS and FacePartName feed the tags, the
 * pixel groups and the win count alike, so a new part must be known to both.
 */
#include "game/levels/lights_on/light_face_manager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"

namespace game {

LightFaceManager::LightFaceManager() {
    for (FacePart part : FACE_PARTS) touchedTags.emplace_back(FacePartName(part));
}

const char* LightFaceManager::FacePartName(FacePart part) {
    switch (part) {
        case FacePart::LeftEye: return "LeftEye";
        case FacePart::RightEye: return "RightEye";
        case FacePart::Mouth: return "Mouth";
    }
    return "";
}

std::vector<std::array<int, 2>> LightFaceManager::FacePartCells(FacePart part) {
    std::vector<std::array<int, 2>> cells;
    // Both ends are inclusive: block(3, 4, 3, 4) gives (3,3), (4,3), (3,4) and (4,4).
    auto block = [&](int fromX, int toX, int fromY, int toY) {
        for (int y = fromY; y <= toY; ++y)
            for (int x = fromX; x <= toX; ++x) cells.push_back({x, y});
    };
    switch (part) {
        case FacePart::LeftEye: block(3, 4, 3, 4); break;
        case FacePart::RightEye: block(11, 12, 3, 4); break;
        case FacePart::Mouth:
            // Each row of the mouth one cell narrower at both ends than the one above.
            for (int row = 0; row < 4; ++row) block(3 + row, 12 - row, 9 + row, 9 + row);
            break;
    }
    return cells;
}

engine::Routine LightFaceManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    completedFaceParts.clear();
    GroundManager& ground = *Ground();
    for (const auto& ref : ground.GetPixels())
        if (PixelScript* pixel = ref.Get()) {
            // Face pixels are switched on here too; the last loop sets them to Off with no wait in
            // between, so it must stay after this one.
            pixel->state = PixelState::TurningOn;
            ground.ScaleToOn(*pixel, GROW_SECONDS);
        }
    // Emptied first, because the loop below appends and a second build would otherwise list pixels
    // twice.
    faceParts.clear();
    for (FacePart part : FACE_PARTS) {
        const auto cells = FacePartCells(part);
        auto& pixels = faceParts[part];
        for (const auto& ref : ground.GetPixels()) {
            PixelScript* pixel = ref.Get();
            if (pixel && std::find(cells.begin(), cells.end(), std::array{pixel->x, pixel->y}) != cells.end())
                pixels.push_back(pixel);
        }
    }
    // The face stays dark inside the lit ground.
    for (auto& [part, pixels] : faceParts)
        for (const auto& pixel : pixels) pixel->state = PixelState::Off;
}

void LightFaceManager::OnTagTouched(const std::string& tag, engine::GameObject&, const TouchAdapter&) {
    for (FacePart part : FACE_PARTS)
        if (tag == FacePartName(part)) CompleteFacePart(part);
}

void LightFaceManager::CompleteFacePart(FacePart part) {
    // The insert succeeds only for a new name, so touching a lit part again neither relights it
    // nor repeats the sound.
    if (completedFaceParts.insert(FacePartName(part)).second) {
        for (const auto& pixel : faceParts[part])
            if (pixel) pixel->state = PixelState::TurningOn;
        Audio().PlaySfx(Audio().sfxLightOn);
    }
    // The IsComplete test keeps later touches of a finished face from completing the level again.
    if (!IsComplete() && CheckLevelComplete()) Complete();
}

engine::Routine LightFaceManager::DestroyLevel() {
    // Let the player see the face smile before it goes.
    co_await engine::WaitForSeconds{FINISHED_FACE_SECONDS};
    if (GroundManager* ground = Ground()) ground->TurnPixelsOff();
    co_await engine::NextFrame{};
}

}  // namespace game
