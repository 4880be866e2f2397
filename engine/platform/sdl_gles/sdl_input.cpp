/*
 * Turns SDL events into the game's InputEvents, with positions in frame pixels counted from the
 * bottom left of the view. Handle maps each event and queues it with the tick it happened at; Poll
 * hands the queue over in order, with ages in place of ticks, and empties it. The first finger
 * down also acts as the left mouse button. With `mouseIsAFinger` set it works the other way too:
 * mouse events are rewritten as finger events and sent through Handle again.
 */
#include "engine/platform/sdl_gles/sdl_input.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Goes from window units to drawable pixels, flips y, takes off the view's corner and scales to
// the frame. With a 400x300 window, an 800x600 drawable, the view at (100, 0) and drawScale 0.5,
// the point (200, 50) becomes pixel (400, 100), then (300, 500), then (150, 250). Points in the
// bars are not clamped, so they can come out negative or past the frame's size.
Vector2 ViewMapping::FromWindowPoint(float x, float y) const {
    float px = x * static_cast<float>(drawableWidth) / static_cast<float>(std::max(1, windowWidth));
    float py = y * static_cast<float>(drawableHeight) / static_cast<float>(std::max(1, windowHeight));
    return Vector2{px - static_cast<float>(view.x), static_cast<float>(drawableHeight) - py - static_cast<float>(view.y)} *
           drawScale;
}

// As FromWindowPoint, but for SDL's finger positions, which are fractions of the window from its
// top left.
Vector2 ViewMapping::FromNormalized(float x, float y) const {
    float px = x * static_cast<float>(drawableWidth), py = y * static_cast<float>(drawableHeight);
    return Vector2{px - static_cast<float>(view.x), static_cast<float>(drawableHeight) - py - static_cast<float>(view.y)} *
           drawScale;
}

// Halves round up: a view 1001 pixels wide at scale 0.5 gives 501. Never less than 1, even for an
// empty view.
int ViewMapping::gameWidth() const {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(view.width) * drawScale)));
}

int ViewMapping::gameHeight() const {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(view.height) * drawScale)));
}

// A limit of 0 or less means no limit. For a 1920x1080 view and a limit of 1000000, the root of
// 2.0736 is 1.44, rounded up to 2, so the scale is 0.5 and the frame 960x540. The 1e-9 keeps a
// rounding error just above a whole number from adding a full step.
float ViewMapping::DrawScaleFor(const Viewport& view, long maxPixels) {
    double pixels = static_cast<double>(std::max(1, view.width)) * static_cast<double>(std::max(1, view.height));
    if (maxPixels <= 0 || pixels <= static_cast<double>(maxPixels)) return 1;
    // A whole number of view pixels per frame pixel: scaled up by 1.14 with hard edges, every
    // seventh row of a glyph would come out twice.
    const double scaleUp = std::ceil(std::sqrt(pixels / static_cast<double>(maxPixels)) - 1e-9);
    return static_cast<float>(1.0 / scaleUp);
}

// The three ranges are mapped by offset, so Key must keep its letters, digits and F keys
// consecutive and in this order. Keys that map to None are dropped by Handle.
Key KeyFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (key - SDLK_F1));
    switch (key) {
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return Key::Escape;  // a phone's back button
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_TAB: return Key::Tab;
        default: return Key::None;
    }
}

// A known finger keeps its index; a new one gets the lowest free. With 0, 1 and 2 held, lifting 1
// makes the next finger 1 again.
int SdlInputSource::FingerIndex(SDL_FingerID id) {
    if (auto it = fingers.find(id); it != fingers.end()) return it->second;
    int index = 0;
    for (;; ++index) {
        bool used = std::any_of(fingers.begin(), fingers.end(), [&](const auto& kv) { return kv.second == index; });
        if (!used) break;
    }
    fingers[id] = index;
    return index;
}

// The two vectors run in parallel: Poll pairs them by position, so nothing else should add to just
// one.
void SdlInputSource::Push(InputEvent e, Uint32 ticks) {
    queue.push_back(e);
    queueTicks.push_back(ticks);
}

namespace {
// The finger a mouse stands for on a phone's screen; SDL numbers real fingers from 0 per device.
constexpr SDL_FingerID MOUSE_FINGER_ID = -2;
}  // namespace

// Whether the button is held is read from `fingers`, not stored apart. Moves without a press are
// ignored, and so is a release after CancelAllTouches has cleared the map.
void SdlInputSource::HandleMouseAsFinger(const SDL_Event& e, const ViewMapping& map) {
    const bool held = fingers.count(MOUSE_FINGER_ID) != 0;
    Uint32 type = 0;
    int x = 0, y = 0;
    if (e.type == SDL_MOUSEMOTION && held) {
        type = SDL_FINGERMOTION;
        x = e.motion.x, y = e.motion.y;
    } else if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
               e.button.button == SDL_BUTTON_LEFT && held == (e.type == SDL_MOUSEBUTTONUP)) {
        type = e.type == SDL_MOUSEBUTTONDOWN ? SDL_FINGERDOWN : SDL_FINGERUP;
        x = e.button.x, y = e.button.y;
    }
    if (!type) return;
    SDL_Event finger{};
    finger.type = type;
    finger.tfinger.timestamp = e.common.timestamp;
    finger.tfinger.fingerId = MOUSE_FINGER_ID;
    // Made a fraction of the window, as SDL gives for real fingers: x = 100 in a 400 wide window
    // is 0.25.
    finger.tfinger.x = static_cast<float>(x) / static_cast<float>(std::max(1, map.windowWidth));
    finger.tfinger.y = static_cast<float>(y) / static_cast<float>(std::max(1, map.windowHeight));
    // Goes one level deep only, because a finger event does not match the mouse test at the top of
    // Handle.
    Handle(finger, map);
}

void SdlInputSource::Handle(const SDL_Event& e, const ViewMapping& map) {
    using K = InputEvent::Kind;
    if (mouseIsAFinger) {
        // SDL's own copies of fingers as the mouse are dropped below, as everywhere.
        const bool motion = e.type == SDL_MOUSEMOTION;
        const bool button = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
        if ((motion && e.motion.which != SDL_TOUCH_MOUSEID) ||
            (button && e.button.which != SDL_TOUCH_MOUSEID))
            return HandleMouseAsFinger(e, map);
    }
    // Events carry the tick they happened at, so a slow frame does not blur when a tap was.
    handledTicks = e.common.timestamp != 0 ? e.common.timestamp : SDL_GetTicks();
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            Push({K::MouseMove, 0, map.FromWindowPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))}, handledTicks);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                         : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            if (button < 0) return;
            Vector2 p = map.FromWindowPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            // The move goes first, so the pointer is already in place when the button changes.
            Push({K::MouseMove, 0, p}, handledTicks);
            Push({e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp, button, p}, handledTicks);
            return;
        }
        case SDL_FINGERDOWN: {
            Vector2 p = map.FromNormalized(e.tfinger.x, e.tfinger.y);
            // Must be read before FingerIndex adds this finger. A second finger does not take over
            // the mouse when the first lifts; the next one to land with no others down does.
            bool first = fingers.empty();
            int index = FingerIndex(e.tfinger.fingerId);
            Push({K::TouchDown, index, p}, handledTicks);
            if (first) {
                mouseFinger = e.tfinger.fingerId;
                lastMouseFingerPosition = p;
                Push({K::MouseMove, 0, p}, handledTicks);
                Push({K::MouseDown, 0, p}, handledTicks);
            }
            return;
        }
        case SDL_FINGERMOTION: {
            auto it = fingers.find(e.tfinger.fingerId);
            // Fingers forgotten by CancelAllTouches may still send events; without a new press
            // they are dropped.
            if (it == fingers.end()) return;
            Vector2 p = map.FromNormalized(e.tfinger.x, e.tfinger.y);
            Push({K::TouchMove, it->second, p}, handledTicks);
            if (mouseFinger == e.tfinger.fingerId) {
                lastMouseFingerPosition = p;
                Push({K::MouseMove, 0, p}, handledTicks);
            }
            return;
        }
        case SDL_FINGERUP: {
            auto it = fingers.find(e.tfinger.fingerId);
            if (it == fingers.end()) return;
            Vector2 p = map.FromNormalized(e.tfinger.x, e.tfinger.y);
            // Uses the index before the erase below frees it for another finger.
            Push({K::TouchUp, it->second, p}, handledTicks);
            fingers.erase(it);
            if (mouseFinger == e.tfinger.fingerId) {
                mouseFinger.reset();
                Push({K::MouseMove, 0, p}, handledTicks);
                Push({K::MouseUp, 0, p}, handledTicks);
            }
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key gives a single KeyDown, not one for each system repeat.
            if (e.key.repeat) return;
            Key k = KeyFromSdl(e.key.keysym.sym);
            if (k != Key::None) Push({e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp, static_cast<int>(k), {}}, handledTicks);
            return;
        }
        case SDL_APP_WILLENTERBACKGROUND: CancelAllTouches(); return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                CancelAllTouches();
            return;
        default: return;
    }
}

// Ends each touch with a TouchCancel, which carries no position. If a finger was acting as the
// mouse, its button is released where that finger was last seen, so it does not stay down.
void SdlInputSource::CancelAllTouches() {
    Uint32 now = SDL_GetTicks();
    for (const auto& [id, index] : fingers) Push({InputEvent::Kind::TouchCancel, index, {}}, now);
    fingers.clear();
    if (mouseFinger) {
        mouseFinger.reset();
        Push({InputEvent::Kind::MouseUp, 0, lastMouseFingerPosition}, now);
    }
}

// The size travels in the event's position field. Queued with the input, it keeps its place among
// the events before and after it.
void SdlInputSource::QueueResize(int width, int height) {
    Push({InputEvent::Kind::Resize, 0, {static_cast<float>(width), static_cast<float>(height)}}, SDL_GetTicks());
}

// Adds to `out` without clearing it.
void SdlInputSource::Poll(uint64_t, std::vector<InputEvent>& out) {
    Uint32 now = SDL_GetTicks();
    for (size_t i = 0; i < queue.size(); ++i) {
        InputEvent e = queue[i];
        // Unsigned difference: right across the tick counter's wrap too.
        Uint32 ago = now - queueTicks[i];
        // An event stamped after `now` was read wraps to a huge difference: 5 ms ahead gives
        // 0xFFFFFFFB, which counts as age 0. An event 32 ms old gets 0.032.
        e.age = ago < 0x80000000u ? static_cast<double>(ago) / 1000.0 : 0.0;
        out.push_back(e);
    }
    queue.clear();
    queueTicks.clear();
}

}  // namespace engine
