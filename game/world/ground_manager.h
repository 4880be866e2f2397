#pragma once
// The ground: pixels lying flat that are the floor tiles. GroundManager starts
// with every pixel shrunk away, raises rectangles of pixels into buttons,
// touchable tiles and collidable tiles, and routes every touch of every frame
// to the ground pixel under it.
//
// Layout. By default the ground's pixels are the pixel screen on its own
// object, a full grid. With `freeLayout` they are every PixelScript among the
// object's children, in scene order, placed freely: a pixel's cell is where
// the scene put it, in cells of `cellSize` from this object, x along its local
// x and y along its local -z (rows run towards the camera, as on the full
// grid), rounded. Put the object on the top-left cell and the cells name the
// same places as on the full grid. A rectangle on a free layout takes the
// pixels that lie in it; its two corners must be pixels.
//
// Touch ids. The ground numbers each touch when it first sees it: the
// smallest number no other live touch holds, which is the touch's place in
// the frame's touch list while no earlier touch has lifted. The number stays
// the touch's own until it ends, even when fingers that went down before it
// lift and its place in the list moves up, so a pixel never confuses one
// finger with another. A touch ends when it is Ended, when it is Canceled
// (its pixels report Ended, as for a lift) or when it is gone from the list
// without either (its pixels report Ended too); its number is then free.

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/event_manager.h"
#include "game/screen/pixel_script.h"
#include "game/screen/screen_script.h"
#include "game/world/collidable.h"
#include "game/core/touch_adapter.h"
#include "game/world/touchable.h"

namespace game {

/// Subscriber of GroundManager::OnScreenTouched: every touch of the frame, before routing.
/// Setting `handled` on an element keeps the ground from routing that touch; valid during the call.
using ScreenTouched = EventHandler<std::span<TouchAdapter>>;

/// A factory call the ground cannot carry out (a corner off the grid, a template without the
/// tile component); nothing was made.
class GroundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GroundManager : public engine::Component {
public:
    /// What a button is made from: a Button and a TextMesh among its children.
    engine::Prefab buttonTemplate;
    /// What a touchable is made from by default: a Touchable.
    engine::Prefab touchableTemplate;
    /// What a collidable is made from by default: a Collidable.
    engine::Prefab collidableTemplate;

    /// The pixels are the object's child PixelScripts, placed freely (see the header comment).
    bool freeLayout = false;
    /// World units between neighbouring cells of a free layout.
    float cellSize = 1;
    /// Whether the ground routes touches to its pixels (a free floor under a full ground need not).
    bool routesTouches = true;

    /// Raised once per frame in which anything is touched, before the touches are routed.
    Event<ScreenTouched> OnScreenTouched;

    static void Reflect(engine::FieldList<GroundManager>& f) {
        f("buttonTemplate", &GroundManager::buttonTemplate)("touchableTemplate", &GroundManager::touchableTemplate)(
            "collidableTemplate", &GroundManager::collidableTemplate)("freeLayout", &GroundManager::freeLayout)(
            "cellSize", &GroundManager::cellSize)("routesTouches", &GroundManager::routesTouches);
    }

    /// Raises the cells (fromX, fromY)..(toX, toY), both inclusive, into a button labelled `text`;
    /// `color` replaces the pixels' dark colour. Throws GroundError when a corner is off the grid.
    Button* CreateButton(const std::string& buttonId, const std::string& text, int fromX, int fromY, int toX,
                         int toY, std::optional<engine::Color> color = std::nullopt);
    /// Raises the cells (fromX, fromY)..(toX, toY), both inclusive, into a tile of kind T (Touchable
    /// or a type derived from it) made from the options' template. Pixels are taken column by column,
    /// each column from fromY to toY; fromX > toX or fromY > toY makes a tile without pixels.
    /// Throws GroundError when a corner is off the grid or the template has no T; nothing is made then.
    template <class T = Touchable>
    T* CreateTouchable(const std::string& touchableId, int fromX, int fromY, int toX, int toY,
                       const TouchableOptions& options = {}) {
        return static_cast<T*>(CreateTouchableOfKind(
            touchableId, fromX, fromY, toX, toY, options,
            [](engine::GameObject& o) -> Touchable* { return o.GetComponent<T>(); }, KindName<T>()));
    }
    /// Binds the cells (fromX, fromY)..(toX, toY), both inclusive (only the border with isOutline),
    /// to a new collidable. Throws GroundError when a corner is off the grid or the template has no
    /// Collidable; nothing is made then.
    Collidable* CreateCollidable(const std::string& collidableId, int fromX, int fromY, int toX, int toY,
                                 const CollidableOptions& options = {});
    /// A collidable of the one cell of `pixel`.
    Collidable* CreateCollidable(const std::string& collidableId, PixelScript& pixel,
                                 const CollidableOptions& options = {}) {
        return CreateCollidable(collidableId, pixel.x, pixel.y, pixel.x, pixel.y, options);
    }
    /// Shrinks a tile away over 0.5 s and makes its pixels untouchable (a button's label too).
    /// The tile object and the pixels' bindings stay.
    void DestroyTouchable(Touchable& touchable);
    /// Shrinks a collidable's pixels away over 0.5 s; nothing else changes.
    void DestroyCollidable(Collidable& collidable);
    /// Seconds tiles take to grow out of the floor and to shrink back into it.
    static constexpr float GROW_SECONDS = 0.5f;
    /// Takes a tile (or button) off the ground for good: its pixels stop answering touches and
    /// lose their colliders at once, let go of the tile and shrink away over `shrinkSeconds`
    /// (0: at once); the tile object (a button's label with it) goes when the shrink is done.
    void RemoveTile(Touchable& touchable, float shrinkSeconds = GROW_SECONDS);
    /// As RemoveTile for a collidable tile.
    void RemoveTile(Collidable& collidable, float shrinkSeconds = GROW_SECONDS);

    /// Switches every ground pixel off: untouchable, no collider, scale zero at once.
    void TurnPixelsOff();
    /// Switches one pixel off: untouchable, no collider, scale zero at once.
    void TurnPixelOff(PixelScript& pixel);
    /// Raises the whole floor, solid and untouchable, over 0.5 s.
    void TurnPixelsOn();
    /// Grows an object (normally a pixel's) to its on scale over `duration` seconds, as a routine
    /// of the ground. The object needs a ScaleAnimation.
    void ScaleToOn(engine::GameObject& object, float duration);
    void ScaleToOn(PixelScript& pixel, float duration) { ScaleToOn(pixel.gameObject(), duration); }
    /// Shrinks an object to (0, 0, 0) over `duration` seconds, as a routine of the ground.
    void ScaleToOff(engine::GameObject& object, float duration);
    void ScaleToOff(PixelScript& pixel, float duration) { ScaleToOff(pixel.gameObject(), duration); }

    /// The ground's pixels (taken when the ground starts, or at creation for a free layout);
    /// valid while the scene lives.
    const std::vector<engine::Ref<PixelScript>>& GetPixels() const { return pixels; }
    /// The pixel of cell (x, y), or nullptr where there is none.
    PixelScript* GetPixel(int x, int y) const;
    /// The pixel screen on the same object, or nullptr.
    ScreenScript* screen() const { return groundScreen.Get(); }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    using TouchableFinder = Touchable* (*)(engine::GameObject&);
    template <class T>
    static const char* KindName() {
        if constexpr (std::is_same_v<T, Touchable>) return "Touchable";
        else if constexpr (std::is_same_v<T, Button>) return "Button";
        else return "touchable of the asked kind";
    }

    /// One touch the ground is following: who it is and the number it was given.
    struct LiveTouch {
        bool isMouse = false;
        int source = 0;  // finger id, or mouse button
        int touchId = 0;
        bool seen = false;
    };

    Touchable* CreateTouchableOfKind(const std::string& touchableId, int fromX, int fromY, int toX, int toY,
                                     const TouchableOptions& options, TouchableFinder find, const char* kind);
    /// Makes `tileTemplate` midway between the corner pixels at height 0 and returns the component
    /// `find` picks on it. Throws GroundError, having made nothing, when the template is not set
    /// (`templateField` names it), cannot be made, or has no such component (`kind` names it).
    engine::Component* MakeTile(const std::string& what, const engine::Prefab& tileTemplate, const char* templateField,
                                const PixelScript& a, const PixelScript& b, const char* kind,
                                const std::function<engine::Component*(engine::GameObject&)>& find);
    TouchableOptions FinaliseTouchableOptions(const TouchableOptions& touchableOptions) const;
    CollidableOptions FinaliseCollidableOptions(const CollidableOptions& collidableOptions) const;
    void SetPixelColliderScale(PixelScript& pixel, float colliderScaleMultiplier);
    /// The pixels of a rectangle, checked before anything is made.
    std::vector<PixelScript*> TakeRectangle(const std::string& what, int fromX, int fromY, int toX, int toY,
                                            PixelScript*& cornerA, PixelScript*& cornerB) const;
    std::string GridSize() const;

    /// Numbers this frame's touches (see the header comment) and ends those that vanished.
    std::vector<int> NumberTouches(const MultiTouchAdapter& frame);
    /// Every pixel holding `touchId` lets go of it; with `report`, each tells its tile Ended.
    void ReleaseTouch(int touchId, bool report);
    /// Takes the pixels, indexes their cells and notes their colliders' authored sizes.
    void CollectPixels(std::vector<PixelScript*> found);
    /// Routine: destroys `tile` once its pixels have shrunk away.
    engine::Routine DestroyAfterShrink(engine::Ref<engine::GameObject> tile, float shrinkSeconds);

    engine::Ref<ScreenScript> groundScreen;
    std::vector<engine::Ref<PixelScript>> pixels;
    /// The pixel of each cell, row by row over the cells' bounding box; empty where there is none.
    std::vector<engine::Ref<PixelScript>> cells;
    int columns = 0;
    int rows = 0;
    /// Collider sizes as authored, by pixel index: widening starts from these every time.
    std::vector<std::optional<engine::Vector3>> authoredColliderSize;
    std::vector<LiveTouch> liveTouches;
    bool warnedNoPhysics = false;
};

}  // namespace game
