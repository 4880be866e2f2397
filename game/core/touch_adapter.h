#pragma once
// The finger as the game reads it: one touch (TouchAdapter) or every touch of
// a frame (MultiTouchAdapter), sampled fresh on every call. When the device
// reports no finger, mouse buttons stand in for fingers, so a desktop build
// plays like a phone.

#include <vector>

#include "engine/core/input.h"
#include "engine/core/math.h"

namespace engine {
class Component;
class Engine;
}  // namespace engine

namespace game {

using TouchPhase = engine::TouchPhase;

/// One touch of one frame.
class TouchAdapter {
public:
    /// Screen pixels, origin bottom-left; z is always 0 once sampled.
    engine::Vector3 screenPosition{};
    /// Meaningful only when isTouched(): an empty record says Began.
    TouchPhase phase = TouchPhase::Began;
    /// Platform touch index, or the mouse button number for a mouse entry.
    int id = 0;
    /// Set by an OnScreenTouched subscriber to keep the ground from routing this touch.
    bool handled = false;

    /// True when the record was filled by input (a touch at exactly (0, 0) reads as untouched).
    bool isTouched() const { return !(screenPosition == engine::Vector3::Zero()); }
    /// The screen position as a world point of the main camera at depth 0, with z set to 0;
    /// (0, 0, 0) when the scene has no camera.
    engine::Vector3 worldPosition(const engine::Engine& engine) const;
};

/// Every touch of one frame: the platform's touches by index, then mouse buttons 0 and 1.
class MultiTouchAdapter {
public:
    std::vector<TouchAdapter> touches;

    /// True when any entry isTouched().
    bool isTouched() const;
};

/// A record at (mousePosition.x, mousePosition.y, 0) with the given phase and id.
TouchAdapter NewTouchAdapter(engine::Vector2 mousePosition, TouchPhase touchPhase, int id);

/// This frame's first touch (platform index 0), else mouse button 0, else an empty record.
/// `component` is the caller; only its engine's input is read.
TouchAdapter GetTouchAdapter(const engine::Component& component);

/// Every touch of this frame followed by mouse buttons 0 and 1 when they are active, both where
/// the pointer is: held, the right button is a second finger that follows the pointer.
/// A finger that the device also reports as a mouse button is listed twice.
MultiTouchAdapter GetMultiTouchAdapter(const engine::Component& component);

/// The same samplings straight from an input state (the ground and tests use these).
TouchAdapter GetTouchAdapter(const engine::Input& input);
MultiTouchAdapter GetMultiTouchAdapter(const engine::Input& input);

}  // namespace game
