#pragma once
// Input as the game reads it each frame: touches, mouse, keys, named axes and
// the screen size. Sources (the window, a test script, a replay file) feed raw
// events; Input turns them into this frame's state once, at the frame's start.
//
// Events queue: a finger, mouse button or key changes at most once a frame, so
// a press that went down and up between two slow frames still shows Began in
// one frame and Ended in the next, and a second press of the same finger waits
// its turn instead of being lost. An event that would be a second change in
// this frame waits for the next frame, and every event after it waits too, so
// order is kept.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

/// Fingers a device reports down at once, at most; a touch beyond them is ignored.
inline constexpr int MAX_FINGERS = 10;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

const char* TouchPhaseName(TouchPhase phase);

struct Touch {
    int fingerId = 0;
    /// Screen position in pixels, origin bottom-left.
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

enum class Key : uint8_t {
    None,
    Left, Right, Up, Down,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Space, Enter, Escape, Backspace, Tab,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

const char* KeyName(Key key);
Key KeyFromName(std::string_view name);

/// One raw input event, as a source reports it.
struct InputEvent {
    enum class Kind : uint8_t { TouchDown, TouchMove, TouchUp, TouchCancel, MouseDown, MouseUp, MouseMove, KeyDown, KeyUp, Resize };
    Kind kind = Kind::MouseMove;
    int id = 0;  // finger id, mouse button or key
    Vector2 position;  // pixels, origin bottom-left; width/height for Resize
    /// Seconds between the moment it happened and the poll that delivered it (0: just now).
    /// Live sources set it; a replay keeps it, so a press plays back at the moment it was made.
    double age = 0;

    /// One line of replay text ("touch-down 0 120.5 300", "... ago 0.012" for an age).
    std::string ToText() const;
    static std::optional<InputEvent> FromText(std::string_view text);
};

/// Where raw events come from.
class InputSource {
public:
    virtual ~InputSource() = default;
    /// Appends the events of frame `frame` to `out`.
    virtual void Poll(uint64_t frame, std::vector<InputEvent>& out) = 0;
};

/// Events queued by a test, delivered at the next frame (or a given frame).
class ScriptedInput : public InputSource {
public:
    void Queue(InputEvent e) { pending.push_back(e); }
    void TouchDown(int finger, Vector2 p) { Queue({InputEvent::Kind::TouchDown, finger, p}); }
    void TouchMove(int finger, Vector2 p) { Queue({InputEvent::Kind::TouchMove, finger, p}); }
    void TouchUp(int finger, Vector2 p) { Queue({InputEvent::Kind::TouchUp, finger, p}); }
    void TouchCancel(int finger) { Queue({InputEvent::Kind::TouchCancel, finger, {}}); }
    void MouseDown(int button, Vector2 p) {
        Queue({InputEvent::Kind::MouseMove, 0, p});
        Queue({InputEvent::Kind::MouseDown, button, p});
    }
    void MouseUp(int button, Vector2 p) {
        Queue({InputEvent::Kind::MouseMove, 0, p});
        Queue({InputEvent::Kind::MouseUp, button, p});
    }
    void MouseMove(Vector2 p) { Queue({InputEvent::Kind::MouseMove, 0, p}); }
    void KeyDown(Key k) { Queue({InputEvent::Kind::KeyDown, static_cast<int>(k), {}}); }
    void KeyUp(Key k) { Queue({InputEvent::Kind::KeyUp, static_cast<int>(k), {}}); }
    void Poll(uint64_t frame, std::vector<InputEvent>& out) override;

private:
    std::vector<InputEvent> pending;
};

/// A finger or mouse button going down, as it happened.
struct Press {
    /// Screen position in pixels, origin bottom-left.
    Vector2 position;
    /// When it happened, on the engine's real clock.
    double at = 0;
    /// A mouse button (0 or 1) rather than a finger; `id` is the button or the finger.
    bool isMouse = false;
    int id = 0;
};

/// This frame's input state.
class Input {
public:
    Input();

    /// Applies one frame's raw events, after any still waiting from earlier frames. Call
    /// once per frame, before any game code; `now` is the engine's real clock.
    void BeginFrame(const std::vector<InputEvent>& events, double now = 0);

    /// When this frame's input happened, on the engine's real clock: the moment of the last
    /// press (finger or mouse button down) applied this frame, else the frame's own moment.
    /// Lets time guards measure what the player did, not when a slow frame got round to it.
    double eventTime() const { return frameEventTime; }
    /// Events received but not applied yet (they wait for later frames).
    size_t waitingEvents() const { return pending.size(); }
    /// Every press the player made since the last frame, in order, each at its own moment. Nothing
    /// waits here: taps quicker than the frames are all listed at once, while touches() shows them
    /// one change a frame. The mouse buttons that stand in for fingers (0 and 1) count when the frame
    /// brought no finger down, so a finger the window also reports as a mouse button is one press.
    const std::vector<Press>& presses() const { return framePresses; }

    /// Touches of this frame, ordered by the time each finger went down.
    const std::vector<Touch>& touches() const { return frameTouches; }
    int touchCount() const { return static_cast<int>(frameTouches.size()); }
    const Touch& GetTouch(int index) const { return frameTouches.at(static_cast<size_t>(index)); }

    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    /// Mouse position in pixels, origin bottom-left.
    Vector2 mousePosition() const { return mouse; }
    /// Whether the platform has a mouse at all: false on a phone, whose window turns a mouse (or a
    /// touch screen that reports itself as one) into a finger. The engine sets it from the platform kind.
    bool mousePresent = true;
    /// Whether the player points with a mouse: the mouse moved with no button held, or a button went
    /// down, while no finger was on the screen, and no finger has come down since. False until then.
    /// Read from the events alone, so a replay reads the same; a finger that the window also reports
    /// as the left button does not count.
    bool pointerIsMouse() const { return pointsWithMouse; }
    /// Whether a mouse is the player's finger here: the platform has one (it is not a phone) and the
    /// player points with it (pointerIsMouse). What the game says only to a mouse (a script's lines
    /// marked OnlyWithMouse, a level's opening for a mouse) is said only while this holds, so a phone
    /// never says it.
    bool mouseIsTheFinger() const { return mousePresent && pointsWithMouse; }

    bool GetKey(Key k) const { return keys[Index(k)]; }
    bool GetKeyDown(Key k) const { return keysDown[Index(k)]; }
    bool GetKeyUp(Key k) const { return keysUp[Index(k)]; }
    /// "Horizontal" (left/right, A/D) or "Vertical" (up/down, W/S): -1, 0 or 1.
    float GetAxis(std::string_view axis) const;
    float GetAxisRaw(std::string_view axis) const { return GetAxis(axis); }
    bool anyKeyDown() const;

    int screenWidth() const { return width; }
    int screenHeight() const { return height; }
    void SetScreenSize(int w, int h) {
        width = w;
        height = h;
    }

    /// The events applied at the last BeginFrame (for recording).
    const std::vector<InputEvent>& lastEvents() const { return applied; }

    /// Whether the pointer is over a UI element (answered by the UI layer; none by default).
    bool IsPointerOverUi() const { return pointerOverUi; }
    void SetPointerOverUi(bool v) { pointerOverUi = v; }

private:
    static size_t Index(Key k) { return static_cast<size_t>(k); }
    struct Finger {
        int id;
        Vector2 position;
        Vector2 lastPosition;
        bool began, moved, ended, canceled;
    };
    struct Waiting {
        InputEvent event;
        double at;  // on the real clock
    };
    /// True when `e` would change something that already changed this frame.
    bool IsSecondChange(const InputEvent& e) const;
    void Apply(const Waiting& w);
    void ListPresses(const std::vector<InputEvent>& events, double now);
    std::vector<Finger> fingers;
    std::vector<Waiting> pending;
    double frameEventTime = 0;
    std::vector<Touch> frameTouches;
    std::vector<Press> framePresses;
    std::array<bool, 3> mouseHeld{}, mouseDown{}, mouseUp{};
    Vector2 mouse;
    std::array<bool, static_cast<size_t>(Key::Count)> keys{}, keysDown{}, keysUp{};
    int width = 720, height = 1280;
    bool pointerOverUi = false;
    bool pointsWithMouse = false;
    std::vector<InputEvent> applied;
};

}  // namespace engine
