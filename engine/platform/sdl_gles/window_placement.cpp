/*
 * Decides where the game's window opens and whether it is fullscreen, by plain arithmetic on
 * values passed in, with no window system calls. RequestWindow weighs the platform kind, the
 * options, the saved state and the displays. It takes the saved rectangle if that still lies whole
 * on one display, and otherwise a fresh one fitted to the first display. WindowState carries the
 * rectangle and the fullscreen flag from one run to the next as JSON.
 */
#include "engine/platform/sdl_gles/window_placement.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace engine {

std::string WindowState::ToJson() const {
    nlohmann::json j = {{"X", rect.x},
                        {"Y", rect.y},
                        {"Width", rect.width},
                        {"Height", rect.height},
                        {"Fullscreen", fullscreen}};
    return j.dump(2) + "\n";
}

std::optional<WindowState> WindowState::FromJson(const std::string& text) {
    // Parsing is told not to throw; broken text gives a discarded value, which is no object and so
    // ends as nullopt on the next line.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    WindowState s;
    auto number = [&](const char* key, int& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return false;
        auto v = it->get<long long>();
        // Checked before the value is narrowed to int. The limit also keeps later sums such as x +
        // width far from overflow.
        if (v < -1'000'000 || v > 1'000'000) return false;
        out = static_cast<int>(v);
        return true;
    };
    if (!number("X", s.rect.x) || !number("Y", s.rect.y) || !number("Width", s.rect.width) ||
        !number("Height", s.rect.height))
        return std::nullopt;
    if (s.rect.width < 1 || s.rect.height < 1) return std::nullopt;
    auto full = j.find("Fullscreen");
    // Fullscreen may be missing and then keeps its default, but a value of the wrong type rejects
    // the whole state.
    if (full != j.end()) {
        if (!full->is_boolean()) return std::nullopt;
        s.fullscreen = full->get<bool>();
    }
    return s;
}

// Height leads and width follows. A usable area of 1920 by 1080 at the origin with aspect 0.5 has
// a margin of 54, leaving 972 in height; the width is 486 and the window sits at (717, 54).
ScreenRect FitToUsableArea(const ScreenRect& usable, float aspect) {
    const int margin = std::max(24, usable.height / 20);
    const int roomW = std::max(1, usable.width - 2 * margin), roomH = std::max(1, usable.height - 2 * margin);
    if (aspect <= 0) aspect = static_cast<float>(roomW) / static_cast<float>(roomH);
    int h = roomH;
    int w = static_cast<int>(std::floor(static_cast<float>(h) * aspect));
    // Too wide for the room, so width leads instead: 400 by 1000 at aspect 0.5 leaves 300 by 900,
    // and 450 by 900 shrinks to 300 by 600.
    if (w > roomW) {
        w = roomW;
        h = static_cast<int>(std::floor(static_cast<float>(w) / aspect));
    }
    w = std::max(1, w);
    h = std::max(1, h);
    return {usable.x + (usable.width - w) / 2, usable.y + (usable.height - h) / 2, w, h};
}

std::optional<ScreenRect> ChooseWindowRect(const std::optional<WindowState>& saved,
                                           const std::vector<ScreenRect>& displays, float aspect) {
    if (displays.empty()) return std::nullopt;
    if (saved) {
        const ScreenRect& r = saved->rect;
        for (const ScreenRect& d : displays) {
            // Whole on one display: a window left on a screen that is gone, or bigger than
            // this one, opens afresh.
            bool inside = r.x >= d.x && r.y >= d.y && r.x + r.width <= d.x + d.width &&
                          r.y + r.height <= d.y + d.height;
            if (inside && r.width >= 64 && r.height >= 64) return r;
        }
    }
    return FitToUsableArea(displays.front(), aspect);
}

WindowRequest RequestWindow(PlatformKind platform, const PlatformOptions& options,
                            const std::optional<WindowState>& saved,
                            const std::vector<DisplayArea>& displays) {
    WindowRequest request;
    if (platform == PlatformKind::Phone) {
        // A phone's game is its whole screen: panels and a kept desktop window do not come into it.
        request.phoneScreen = true;
        request.fullscreen = true;
        if (!displays.empty()) request.rect = displays.front().bounds;
        return request;
    }
    request.fullscreen = options.fullscreen;
    // No rectangle is set here, which the caller takes as centred at the size in the options.
    if (!options.fitToDisplay && !saved) return request;
    std::vector<ScreenRect> usable;
    for (const DisplayArea& d : displays) usable.push_back(d.usable);
    request.rect = ChooseWindowRect(saved, usable, options.aspect);
    if (!request.rect) return request;
    // A fixed size asked for: only the remembered place is taken.
    if (!options.fitToDisplay) {
        request.rect->width = std::max(1, options.width);
        request.rect->height = std::max(1, options.height);
    }
    // The saved state can only switch fullscreen on; a saved false does not override a fullscreen
    // asked for in the options.
    if (saved && saved->fullscreen) request.fullscreen = true;
    return request;
}

}  // namespace engine
