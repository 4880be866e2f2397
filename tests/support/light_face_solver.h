#pragma once
// A way through the light face level by taps: the dark patches in the lit
// ground are the face's parts, and a tap on each lights it.

#include <stdexcept>

#include "game/levels/lights_on/light_face_manager.h"
#include "tests/support/level_session.h"

namespace light_face {

using Level = game::LightFaceManager;

/// Taps one still-dark pixel of each face part, the eyes first.
inline void Play(level_play::LevelSession& session, Level& level) {
    for (Level::FacePart part : Level::FACE_PARTS) {
        const auto& pixels = level.faceParts.at(part);
        if (pixels.empty()) throw std::logic_error(std::string(Level::FacePartName(part)) + " has no pixels");
        // The middle of the part: for the mouth, a cell of its top row.
        const game::PixelScript& pixel = *pixels[pixels.size() / 4].Get();
        if (pixel.state != game::PixelState::Off) continue;
        session.TapCell(pixel.x, pixel.y);
    }
}

}  // namespace light_face
