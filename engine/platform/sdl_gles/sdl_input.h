#pragma once
// Window input as the engine reads it: SDL events turned into engine input
// events in game pixels (origin bottom-left, letterbox bars excluded; the
// game's pixels are the drawable's scaled by the drawing cap).
//
// Fingers and the mouse: every real finger is passed on as a touch with a
// small index of its own (0, 1, ... reused once lifted). The first finger
// of a gesture (the one that went down while no other was held) is also
// mirrored as mouse button 0, the way phones report it, so the camera rigs
// that drag with the mouse follow a finger. SDL's own finger-to-mouse events
// are dropped, so a finger never arrives as two mouse presses; a tile that
// sees the finger both as touch 0 and as the mouse entry in the same frame is
// kept from taking it twice by the tiles' 0.2 s touch window, and lifts once,
// because a ground pixel remembers a single touch id.

#include <SDL.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/core/input.h"
#include "engine/platform/platform.h"

namespace engine {

/// How window coordinates map to the game view.
struct ViewMapping {
    /// Window size in screen points (mouse coordinates) and in drawable pixels (high-DPI).
    int windowWidth = 1, windowHeight = 1;
    int drawableWidth = 1, drawableHeight = 1;
    /// The game view inside the drawable, in pixels with the origin bottom-left.
    Viewport view;
    /// Game pixels per drawable pixel: below 1 when the frame is drawn smaller than the view
    /// and scaled up (PlatformOptions::maxDrawPixels).
    float drawScale = 1;

    /// The size the game draws at and reads touches in: the view times drawScale.
    int gameWidth() const;
    int gameHeight() const;
    /// The drawing scale for `view` under a cap of `maxPixels` pixels (0: no cap): 1 over a whole number,
    /// so each frame pixel becomes a whole block of view pixels.
    static float DrawScaleFor(const Viewport& view, long maxPixels);

    /// Game-view pixel of a window point (x right, y down from the window's top-left).
    Vector2 FromWindowPoint(float x, float y) const;
    /// Game-view pixel of a finger position given as fractions of the window (SDL's touch coordinates).
    Vector2 FromNormalized(float x, float y) const;
};

/// The engine key for an SDL key, or Key::None.
Key KeyFromSdl(SDL_Keycode key);

class SdlInputSource : public InputSource {
public:
    /// Turns one SDL event into input events, queued for the next frame.
    void Handle(const SDL_Event& event, const ViewMapping& mapping);
    /// Cancels every finger that is down (the window lost focus or went to the background).
    void CancelAllTouches();
    /// Queues the game view's new size in pixels.
    void QueueResize(int width, int height);
    void Poll(uint64_t frame, std::vector<InputEvent>& out) override;

    /// Fingers down right now.
    size_t fingersDown() const { return fingers.size(); }
    /// On a phone's screen the mouse is a finger: the left button held down is one, with its
    /// travel; hovering and the other buttons are nothing. Some phones' touch screens report
    /// themselves as a mouse, and a phone's game is played the same under a desktop's mouse.
    void SetMouseIsAFinger(bool on) { mouseIsAFinger = on; }

private:
    int FingerIndex(SDL_FingerID id);
    /// Hands a mouse event on as the finger it stands for (mouseIsAFinger).
    void HandleMouseAsFinger(const SDL_Event& event, const ViewMapping& mapping);
    /// Queues `e` as having happened at SDL tick `ticks` (milliseconds).
    void Push(InputEvent e, Uint32 ticks);
    std::vector<InputEvent> queue;
    std::vector<Uint32> queueTicks;  // when each queued event happened
    Uint32 handledTicks = 0;  // the tick of the event being handled
    std::map<SDL_FingerID, int> fingers;  // SDL finger -> touch index
    std::optional<SDL_FingerID> mouseFinger;  // the finger mirrored as mouse button 0
    Vector2 lastMouseFingerPosition;
    bool mouseIsAFinger = false;
};

}  // namespace engine
