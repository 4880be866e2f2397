#include "engine/core/input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {

const char* TouchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began: return "Began";
        case TouchPhase::Moved: return "Moved";
        case TouchPhase::Stationary: return "Stationary";
        case TouchPhase::Ended: return "Ended";
        case TouchPhase::Canceled: return "Canceled";
    }
    return "?";
}

namespace {
// Indexed by the numeric value of Key, so the order must match the enum. The assertion below
// compares lengths alone and does not notice two swapped names.
constexpr const char* KEY_NAMES[] = {
    "None", "Left", "Right", "Up", "Down",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "Space", "Enter", "Escape", "Backspace", "Tab",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
static_assert(std::size(KEY_NAMES) == static_cast<size_t>(Key::Count));

// Same order as InputEvent::Kind: ToText indexes it by kind, and FromText casts the index it finds
// back to a kind.
constexpr const char* EVENT_NAMES[] = {"touch-down", "touch-move", "touch-up", "touch-cancel", "mouse-down",
                                       "mouse-up",   "mouse-move", "key-down", "key-up",       "resize"};

// Finite only: a position or size of nan or inf has no meaning and cannot become a pixel.
bool ParseFloat(std::string_view s, float& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}
// Window sizes a screen can have, in pixels.
constexpr float MAX_WINDOW_SIDE = 65536.0f;
bool ParseInt(std::string_view s, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
        if (j > i) w.push_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}
// How long before its poll a live event happened, as a replay line keeps it ("... ago 0.012"): a
// press's moment on the real clock is the poll's time less this, and levels that time taps by it
// (the race) must see the same moments when the recording plays back. At most a minute: a poll
// later than that is a stalled program, not a tap's timing.
constexpr const char* AGE_WORD = "ago";
constexpr double MAX_AGE_SECONDS = 60.0;
bool ParseAge(std::string_view s, double& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out) && out > 0 &&
           out <= MAX_AGE_SECONDS;
}
std::string FormatDouble(double d) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);  // shortest text that reads back exactly
    return std::string(buf, r.ptr);
}
std::string FormatFloat(float f) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);  // shortest text that reads back exactly
    return std::string(buf, r.ptr);
}
}  // namespace

const char* KeyName(Key key) {
    auto i = static_cast<size_t>(key);
    return i < std::size(KEY_NAMES) ? KEY_NAMES[i] : "None";
}

// Matches case exactly and starts at 1, so Key::None means that no key was found.
Key KeyFromName(std::string_view name) {
    for (size_t i = 1; i < std::size(KEY_NAMES); ++i)
        if (name == KEY_NAMES[i]) return static_cast<Key>(i);
    return Key::None;
}

std::string InputEvent::ToText() const {
    std::string s = EVENT_NAMES[static_cast<size_t>(kind)];
    switch (kind) {
        case Kind::KeyDown:
        case Kind::KeyUp: s += " " + std::string(KeyName(static_cast<Key>(id))); break;
        case Kind::TouchCancel: s += " " + std::to_string(id); break;
        case Kind::MouseMove:
        case Kind::Resize: s += " " + FormatFloat(position.x) + " " + FormatFloat(position.y); break;
        default: s += " " + std::to_string(id) + " " + FormatFloat(position.x) + " " + FormatFloat(position.y); break;
    }
    if (age > 0) s += std::string(" ") + AGE_WORD + " " + FormatDouble(std::min(age, MAX_AGE_SECONDS));
    return s;
}

std::optional<InputEvent> InputEvent::FromText(std::string_view text) {
    auto w = Words(text);
    if (w.empty()) return std::nullopt;
    InputEvent e;
    // Lines recorded live may end with the event's age; replays made before carry none.
    if (w.size() >= 3 && w[w.size() - 2] == AGE_WORD) {
        if (!ParseAge(w.back(), e.age)) return std::nullopt;
        w.resize(w.size() - 2);
    }
    size_t k = 0;
    for (; k < std::size(EVENT_NAMES); ++k)
        if (w[0] == EVENT_NAMES[k]) break;
    if (k == std::size(EVENT_NAMES)) return std::nullopt;
    e.kind = static_cast<Kind>(k);
    switch (e.kind) {
        case Kind::KeyDown:
        case Kind::KeyUp: {
            if (w.size() != 2) return std::nullopt;
            Key key = KeyFromName(w[1]);
            if (key == Key::None) return std::nullopt;
            e.id = static_cast<int>(key);
            return e;
        }
        case Kind::TouchCancel:
            if (w.size() != 2 || !ParseInt(w[1], e.id)) return std::nullopt;
            return e;
        case Kind::MouseMove:
            if (w.size() != 3 || !ParseFloat(w[1], e.position.x) || !ParseFloat(w[2], e.position.y))
                return std::nullopt;
            return e;
        case Kind::Resize:
            if (w.size() != 3 || !ParseFloat(w[1], e.position.x) || !ParseFloat(w[2], e.position.y))
                return std::nullopt;
            if (e.position.x < 1 || e.position.y < 1 || e.position.x > MAX_WINDOW_SIDE ||
                e.position.y > MAX_WINDOW_SIDE)
                return std::nullopt;
            return e;
        default:
            if (w.size() != 4 || !ParseInt(w[1], e.id) || !ParseFloat(w[2], e.position.x) ||
                !ParseFloat(w[3], e.position.y))
                return std::nullopt;
            return e;
    }
}

// Ignores the frame number: everything queued so far goes out at once, after what `out` already
// holds, and clearing the queue keeps it from being delivered twice.
void ScriptedInput::Poll(uint64_t, std::vector<InputEvent>& out) {
    out.insert(out.end(), pending.begin(), pending.end());
    pending.clear();
}

Input::Input() = default;

namespace {
/// Past this many waiting events (a source flooding the queue) a frame takes them all at once,
/// as an unqueued input would.
constexpr size_t MAX_WAITING_EVENTS = 4096;
}  // namespace

// Judges `e` against the flags set so far this frame, so it must be asked just before each Apply,
// not for a whole batch ahead. For a tap whose down and up arrive together, the down sets began,
// the up then waits, and the next frame clears began and lets it through.
bool Input::IsSecondChange(const InputEvent& e) const {
    using K = InputEvent::Kind;
    auto finger = std::find_if(fingers.begin(), fingers.end(), [&](const Finger& f) { return f.id == e.id; });
    bool known = finger != fingers.end();
    // A negative id becomes a huge index here, so it is used only behind isButton.
    auto button = static_cast<size_t>(e.id);
    bool isButton = e.id >= 0 && e.id < 3;
    bool isKey = e.id > 0 && e.id < static_cast<int>(Key::Count);
    switch (e.kind) {
        // A lifted finger pressing again: the lift is shown first.
        case K::TouchDown: return known && (finger->ended || finger->canceled);
        case K::TouchUp:
        // A finger that went down in an earlier frame may move and lift in the same frame; only a
        // lift right after its own press waits.
        case K::TouchCancel: return known && finger->began;
        case K::MouseDown: return isButton && (mouseDown[button] || mouseUp[button]);
        case K::MouseUp: return isButton && mouseDown[button];
        // Where the mouse goes after a release belongs to the next press, not to the release.
        case K::MouseMove:
            return std::any_of(mouseUp.begin(), mouseUp.end(), [](bool b) { return b; }) && !(e.position == mouse);
        // Repeated key-downs of a held key do not wait; Apply finds the key already down and sets
        // no flag.
        case K::KeyDown: return isKey && keysUp[static_cast<size_t>(e.id)];
        case K::KeyUp: return isKey && keysDown[static_cast<size_t>(e.id)];
        // Moves never wait, so several in one frame merge into the last position.
        case K::TouchMove:
        case K::Resize: return false;
    }
    return false;
}

void Input::Apply(const Waiting& w) {
    const InputEvent& e = w.event;
    auto finger = std::find_if(fingers.begin(), fingers.end(), [&](const Finger& f) { return f.id == e.id; });
    switch (e.kind) {
        case InputEvent::Kind::TouchDown:
            // A source reporting more fingers than a hand has is not followed past them.
            if (finger == fingers.end() && fingers.size() < static_cast<size_t>(MAX_FINGERS)) {
                fingers.push_back({e.id, e.position, e.position, true, false, false, false});
                frameEventTime = w.at;
            }
            pointsWithMouse = false;
            break;
        case InputEvent::Kind::TouchMove:
            if (finger != fingers.end() && !finger->ended && !finger->canceled) {
                if (!(finger->position == e.position)) finger->moved = true;
                finger->position = e.position;
            }
            break;
        case InputEvent::Kind::TouchUp:
            if (finger != fingers.end() && !finger->canceled) {
                finger->position = e.position;
                finger->ended = true;
            }
            break;
        case InputEvent::Kind::TouchCancel:
            if (finger != fingers.end()) finger->canceled = true;
            break;
        case InputEvent::Kind::MouseDown:
            // A window reports a phone's first finger as the left button too, but always while
            // that finger is down.
            if (fingers.empty()) pointsWithMouse = true;
            if (e.id >= 0 && e.id < 3) {
                if (!mouseHeld[e.id]) {
                    mouseDown[e.id] = true;
                    frameEventTime = w.at;
                }
                mouseHeld[e.id] = true;
            }
            mouse = e.position;
            break;
        case InputEvent::Kind::MouseUp:
            if (e.id >= 0 && e.id < 3) {
                if (mouseHeld[e.id]) mouseUp[e.id] = true;
                mouseHeld[e.id] = false;
            }
            mouse = e.position;
            break;
        case InputEvent::Kind::MouseMove:
            // Only a mouse hovers: a mirrored finger moves the pointer with its button held.
            if (fingers.empty() && std::none_of(mouseHeld.begin(), mouseHeld.end(), [](bool b) { return b; }))
                pointsWithMouse = true;
            mouse = e.position;
            break;
        case InputEvent::Kind::KeyDown:
            if (e.id > 0 && e.id < static_cast<int>(Key::Count)) {
                if (!keys[e.id]) keysDown[e.id] = true;
                keys[e.id] = true;
            }
            break;
        case InputEvent::Kind::KeyUp:
            if (e.id > 0 && e.id < static_cast<int>(Key::Count)) {
                if (keys[e.id]) keysUp[e.id] = true;
                keys[e.id] = false;
            }
            break;
        case InputEvent::Kind::Resize:
            // Events from code, not only from files, come here: a size out of range is ignored.
            if (e.position.x >= 1 && e.position.y >= 1 && e.position.x <= MAX_WINDOW_SIDE &&
                e.position.y <= MAX_WINDOW_SIDE) {
                width = static_cast<int>(e.position.x);
                height = static_cast<int>(e.position.y);
            }
            break;
    }
}

void Input::BeginFrame(const std::vector<InputEvent>& events, double now) {
    applied = events;
    for (const InputEvent& e : events) pending.push_back({e, now - std::max(e.age, 0.0)});
    ListPresses(events, now);
    // Fingers that ended last frame are gone now.
    std::erase_if(fingers, [](const Finger& f) { return f.ended || f.canceled; });
    for (auto& f : fingers) {
        f.began = f.moved = false;
        f.lastPosition = f.position;
    }
    mouseDown = {};
    mouseUp = {};
    keysDown = {};
    keysUp = {};
    frameEventTime = now;

    const bool flooded = pending.size() > MAX_WAITING_EVENTS;
    size_t taken = 0;
    for (; taken < pending.size(); ++taken) {
        if (!flooded && IsSecondChange(pending[taken].event)) break;
        Apply(pending[taken]);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));

    frameTouches.clear();
    for (const auto& f : fingers) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        t.deltaPosition = f.position - f.lastPosition;
        if (f.canceled)
            t.phase = TouchPhase::Canceled;
        else if (f.began)
            t.phase = TouchPhase::Began;  // only when flooded can a finger begin and end in one frame
        else if (f.ended)
            t.phase = TouchPhase::Ended;
        else if (f.moved)
            t.phase = TouchPhase::Moved;
        else
            t.phase = TouchPhase::Stationary;
        frameTouches.push_back(t);
    }
}

void Input::ListPresses(const std::vector<InputEvent>& events, double now) {
    using K = InputEvent::Kind;
    framePresses.clear();
    const bool fingerWentDown =
        std::any_of(events.begin(), events.end(), [](const InputEvent& e) { return e.kind == K::TouchDown; });
    for (const InputEvent& e : events) {
        const bool finger = e.kind == K::TouchDown;
        const bool button = e.kind == K::MouseDown && (e.id == 0 || e.id == 1) && !fingerWentDown;
        if (finger || button) framePresses.push_back({e.position, now - std::max(e.age, 0.0), button, e.id});
    }
}

bool Input::GetMouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseUp[b]; }

// Opposite keys cancel to 0, and two keys for the same side still give 1. An unknown axis name
// gives 0.
float Input::GetAxis(std::string_view axis) const {
    if (axis == "Horizontal")
        return (GetKey(Key::Right) || GetKey(Key::D) ? 1.0f : 0.0f) - (GetKey(Key::Left) || GetKey(Key::A) ? 1.0f : 0.0f);
    if (axis == "Vertical")
        return (GetKey(Key::Up) || GetKey(Key::W) ? 1.0f : 0.0f) - (GetKey(Key::Down) || GetKey(Key::S) ? 1.0f : 0.0f);
    return 0.0f;
}

// True only in the frame of a press, for keys and mouse buttons; held keys and touches do not
// count.
bool Input::anyKeyDown() const {
    return std::any_of(keysDown.begin(), keysDown.end(), [](bool b) { return b; }) ||
           std::any_of(mouseDown.begin(), mouseDown.end(), [](bool b) { return b; });
}

}  // namespace engine
