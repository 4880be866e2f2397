#pragma once
// The makers' scenes: the screenshot staging and the trailer.

#include <string_view>

#include "engine/core/fields.h"

namespace game {

inline constexpr const char* SCREENSHOTS_SCENE = "_Screenshots";
inline constexpr const char* TRAILER_SCENE = "_Trailer1";

void RegisterCaptureComponents(engine::ComponentRegistry& registry);

/// True for the makers' scenes: reached with --scene, never part of the player's scene order.
inline bool IsMakersScene(std::string_view scene) { return scene == SCREENSHOTS_SCENE || scene == TRAILER_SCENE; }

/// True for a scene that saves pictures of itself, so the app must draw even when headless.
inline bool SceneTakesPictures(std::string_view scene) { return scene == SCREENSHOTS_SCENE; }

}  // namespace game
