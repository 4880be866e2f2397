#pragma once
// Where the game's window opens: the largest view of the game's shape that fits the
// display's usable area (the screen less its panels and docks), with a margin, or where
// the player left it last time. Plain rectangles, no window system, so tests need no display.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/app_info.h"
#include "engine/platform/platform.h"

namespace engine {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;  // screen points, y down
    bool operator==(const ScreenRect&) const = default;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

/// What a run remembers of its window (kept in the data folder).
struct WindowState {
    ScreenRect rect;  // the window as last placed while not fullscreen
    bool fullscreen = false;

    std::string ToJson() const;
    /// nullopt for text that is not a window state (a damaged file starts afresh).
    static std::optional<WindowState> FromJson(const std::string& text);
};

/// The largest window of width over height `aspect` inside `usable`, less a margin all round
/// (a twentieth of the height, at least 24 points), centred in it.
ScreenRect FitToUsableArea(const ScreenRect& usable, float aspect);

/// Where to open: the remembered window when it is still whole on one of `displays` (their
/// usable areas), else the fitted window on the first display. nullopt without displays.
std::optional<ScreenRect> ChooseWindowRect(const std::optional<WindowState>& saved,
                                           const std::vector<ScreenRect>& displays, float aspect);

/// A display: the whole screen, and the part of it that panels and docks leave free.
struct DisplayArea {
    ScreenRect bounds;
    ScreenRect usable;
};

/// How the window is asked for.
struct WindowRequest {
    /// Where it opens, in screen points; nullopt opens it centred at the size the options ask for.
    std::optional<ScreenRect> rect;
    bool fullscreen = false;
    /// A phone's screen: upright only, fullscreen for good (F11 and Escape leave it as it is), no
    /// state kept between runs, and a mouse (a touch screen may report itself as one) is a finger.
    bool phoneScreen = false;
    bool operator==(const WindowRequest&) const = default;
};

/// The window of a run on `platform`. A phone's covers its first display, fullscreen, whatever a
/// desktop run kept. Elsewhere the kept window comes back where it still fits (fullscreen if it was),
/// or the options' size opens, fitted to the first display's usable area when they ask for that.
WindowRequest RequestWindow(PlatformKind platform, const PlatformOptions& options,
                            const std::optional<WindowState>& saved,
                            const std::vector<DisplayArea>& displays);

}  // namespace engine
