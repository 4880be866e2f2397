#pragma once
// The level board: what a level lays out on the ground and what it hears.
//
// - What a level lays out (AddTile, AddButton, AddLamp, Own) it owns: the
//   default tear-down removes it one piece after another; AllLit() and
//   LitCount() read the tiles and lamps, TileById() and its kin find them.
// - Touches on what it made: OnTap for a touch that begins on a tile or
//   button, OnTouch for every touch one accepted, OnLampHit for a body on a
//   lamp, OnOutOfBounds for a body fallen off the ground.
// - Touches on the screen, once the board is built: OnScreenTouch for the
//   frame's touch in any phase, OnScreenTap for one that begins, OnSwipe for
//   one that lifts where it began elsewhere, OnTagTouched for every finger on
//   an object whose tag the level listens for (touchedTags).
// None of them reaches the level once it is won, unless it says so.
// - Subscriptions a level makes (Listen, Subscribe) end with the level.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/event_manager.h"
#include "game/core/touch_adapter.h"
#include "game/level_base/level_kit.h"
// Complete types: level controllers list these fields in their own Reflect and read their tiles.
#include "game/world/collidable.h"
#include "game/world/ground_manager.h"
#include "game/world/touchable.h"
#include "game/world/actors/zones.h"

namespace game {

class AudioManager;
class PixelScript;

namespace detail {
template <class>
struct MemberClass;
template <class C, class R, class... A>
struct MemberClass<R (C::*)(A...)> {
    using type = C;
};
}  // namespace detail

class LevelBoard : public engine::Component {
public:
    /// Seconds between the pieces the default tear-down removes.
    static constexpr float REMOVE_DELAY_SECONDS = 0.1f;

    /// The ground the level lays out on.
    engine::Ref<GroundManager> groundManager;
    /// The zone below the ground that catches what falls off it; only for levels that list it.
    /// Held by reference: a won level may remove it (CloseOutOfBounds).
    engine::Ref<OutOfBounds> outOfBounds;

    // ---- what the level lays out ----

    /// Makes a touchable tile through the ground's factory; the level owns it. Throws GroundError.
    Touchable* AddTile(const TileDef& def);
    /// Makes a button through the ground's factory; the level owns it. Throws GroundError.
    Button* AddButton(const ButtonDef& def);
    /// Makes a lamp (collidable tile) through the ground's factory; the level owns it. Throws GroundError.
    Collidable* AddLamp(const LampDef& def);
    /// Hands any other object the level made (a ball, a tower) to the level: the tear-down destroys it.
    void Own(engine::GameObject& object);
    /// Takes one tile, button or lamp off the ground now, shrinking over `shrinkSeconds` (see
    /// GroundManager::RemoveTile); the level no longer owns it.
    void Remove(Touchable& tile, float shrinkSeconds = GroundManager::GROW_SECONDS);
    void Remove(Collidable& lamp, float shrinkSeconds = GroundManager::GROW_SECONDS);
    /// Routine: removes everything the level made, in the order made, waiting `delaySeconds`
    /// before each piece; other objects it owns are destroyed.
    engine::Routine RemoveAll(float delaySeconds = REMOVE_DELAY_SECONDS,
                              float shrinkSeconds = GroundManager::GROW_SECONDS);
    /// Routine: removes the level's buttons in the order made, waiting `delaySeconds` before
    /// each; a button's pixels go dark and flat at once, its label shrinks away after.
    engine::Routine RemoveButtonsFlat(float delaySeconds);
    /// The tiles (buttons not among them), lamps and buttons the level made and has not removed.
    const std::vector<engine::Ref<Touchable>>& Tiles() const { return tiles; }
    const std::vector<engine::Ref<Collidable>>& Lamps() const { return lamps; }
    const std::vector<engine::Ref<Button>>& Buttons() const { return buttons; }
    /// The tile, button or lamp the level named `id`, or nullptr.
    Touchable* TileById(const std::string& id) const;
    Button* ButtonById(const std::string& id) const;
    Collidable* LampById(const std::string& id) const;
    /// True when every tile and lamp is lit (none of their pixels Off or TurningOff); false with none.
    bool AllLit() const;
    /// Tiles and lamps lit now.
    int LitCount() const;
    /// True when every button is lit; false with none.
    bool AllButtonsLit() const;
    /// Whether what the level raised has grown out of the floor: none of the ground's pixels is scaling.
    bool HasGrownIn() const;
    /// The ground, or nullptr when it is gone (the scene is closing).
    GroundManager* Ground() const { return groundManager.Get(); }
    /// The app root's audio manager (always there while a level runs).
    AudioManager& Audio() const;

    /// Sets every pixel of the tile to TurningOn (or TurningOff).
    template <class TouchableT>
    void SetTouchableLightState(TouchableT& touchable, bool isOn) {
        for (const auto& pixel : touchable.pixels) SetPixelLightState(pixel.Get(), isOn);
    }

    // ---- the screen ----

    /// The frame's touch (the first finger, else the mouse) while the level hears the screen.
    std::optional<TouchAdapter> ScreenTouch() const;
    /// What a ray from the main camera through screen point `at` meets first, or nullptr.
    engine::GameObject* ObjectAt(engine::Vector3 at) const;

protected:
    void Update() override;
    void OnDestroy() override;

    /// A touch that begins on a tile or button the level made.
    virtual void OnTap(Touchable&) {}
    /// Every touch a tile or button the level made accepted, before OnTap.
    virtual void OnTouch(Touchable&, int /*touchId*/, TouchPhase, PixelScript&) {}
    /// A body ran into (or entered) a lamp the level made.
    virtual void OnLampHit(Collidable&, PixelScript&, engine::GameObject& /*by*/) {}
    /// A body fell into the out-of-bounds zone (not from the start of the tear-down on).
    virtual void OnOutOfBounds(engine::GameObject& /*body*/) {}
    /// The frame's touch, in whatever phase, every frame it is down.
    virtual void OnScreenTouch(const TouchAdapter&) {}
    /// The frame's touch began, at screen point `at` (pixels, origin bottom-left).
    virtual void OnScreenTap(engine::Vector2 /*at*/) {}
    /// A touch that began at `from` (after the board was built) lifted at `to`; a cancelled one is no swipe.
    virtual void OnSwipe(engine::Vector2 /*from*/, engine::Vector2 /*to*/) {}
    /// A touch of the frame, any finger in any phase, is on `object`, whose tag is one of touchedTags
    /// (the first object a ray from the main camera through the touch meets).
    virtual void OnTagTouched(const std::string& /*tag*/, engine::GameObject& /*object*/, const TouchAdapter&) {}
    /// Tags whose objects' touches reach OnTagTouched.
    std::vector<std::string> touchedTags;

    /// Whether touches and hits reach the level (not once it is won, unless it says so).
    virtual bool HearsPlay() const { return true; }
    /// Whether the screen's touches reach the level (from the build on, while it hears play).
    virtual bool HearsScreen() const { return HearsPlay(); }
    /// Whether falls reach the level.
    virtual bool HearsFalls() const { return HearsPlay(); }

    /// Listens to the out-of-bounds zone the scene gave, until the zone or the level goes, or StopHearingFalls.
    void HearFalls();
    void StopHearingFalls() { falls.End(); }
    /// Removes the out-of-bounds zone for good: nothing that falls off later is heard or brought back.
    void CloseOutOfBounds();

    /// A subscription of `Method` (an operation of the level) to `event` of `owner`, which ends
    /// when it goes out of scope.
    template <auto Method, class Owner, class... Args>
    Subscription Subscribe(Owner& owner, Event<EventHandler<Args...>>& event) {
        using Level = typename detail::MemberClass<decltype(Method)>::type;
        return Subscription(owner, event, EventHandler<Args...>::template Bind<Method>(static_cast<Level*>(this)));
    }
    /// As Subscribe, kept until the level goes.
    template <auto Method, class Owner, class... Args>
    void Listen(Owner& owner, Event<EventHandler<Args...>>& event) {
        subscriptions.push_back(Subscribe<Method>(owner, event));
    }

private:
    static void SetPixelLightState(PixelScript* pixel, bool isOn);
    void HandleTouched(Touchable& tile, int touchId, TouchPhase phase, PixelScript& pixel);
    void HandleCollided(Collidable& lamp, PixelScript& pixel, engine::GameObject& by);
    void HandleOutOfBounds(engine::GameObject& body);
    void HearTheScreen();

    std::vector<engine::Ref<Touchable>> tiles;
    std::vector<engine::Ref<Button>> buttons;
    std::vector<engine::Ref<Collidable>> lamps;
    /// Everything the level made, in the order made, for the tear-down.
    std::vector<engine::Ref<engine::GameObject>> made;
    /// Where the frame's touch began, while it is down and began in hearing.
    std::optional<engine::Vector2> swipeFrom;
    Subscription falls;
    std::deque<Subscription> subscriptions;
};

}  // namespace game
