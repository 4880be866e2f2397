/*
 * Lays a level's pieces on the ground, takes them off again, and filters touches, hits and falls
 * before they reach the level. The Add methods create pieces through the ground manager, bind this
 * board's handlers and record each piece twice: in a list by kind for lookups and light checks,
 * and in one ordered list for the tear-down. Remove undoes these steps, so pieces should leave
 * through it. Piece events pass a Hears check on their way to the virtual hooks, while Update
 * polls the screen each frame for tagged objects, taps and swipes.
 */
#include "game/level_base/board_kit.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "game/core/audio_manager.h"
#include "game/core/level_content.h"
#include "game/screen/object_animations.h"
#include "game/screen/pixel_script.h"

namespace game {

CellRect OneCell(const PixelScript& pixel) { return OneCell(pixel.x, pixel.y); }

// The letters keep coordinates apart: (1, 12) gives "x1y12" and (11, 2) gives "x11y2", where bare
// digits would both read "112".
std::string TileId(int x, int y) { return "x" + std::to_string(x) + "y" + std::to_string(y); }

namespace {

// Adding a piece needs the ground, so its absence throws here. The removal code asks Ground()
// instead and carries on without it, since the ground may go first when a scene closes.
GroundManager& RequireGround(const engine::Ref<GroundManager>& ground, const std::string& level) {
    if (GroundManager* g = ground.Get()) return *g;
    throw LevelContentError(level + ": the level's ground is gone");
}

// A pixel that is gone or has no scale animation counts as not scaling, so it can't hold up
// HasGrownIn.
bool IsScaling(const engine::Ref<PixelScript>& ref) {
    const PixelScript* pixel = ref.Get();
    const auto* scale = pixel ? pixel->GetComponent<ScaleAnimation>() : nullptr;
    return scale && scale->isScalingTo;
}

template <class T>
T* FindById(const std::vector<engine::Ref<T>>& list, const std::string& id) {
    // Pieces that are gone are skipped, and when two share an id the one made first is returned.
    for (const auto& ref : list)
        if (T* piece = ref.Get(); piece && piece->id == id) return piece;
    return nullptr;
}

}  // namespace

AudioManager& LevelBoard::Audio() const {
    AudioManager* audio = AudioManager::Instance.Get();
    if (!audio) throw LevelContentError(name() + ": the level found no audio manager on the app root");
    return *audio;
}

// ---- what the level lays out ----

Touchable* LevelBoard::AddTile(const TileDef& def) {
    TouchableOptions options;
    options.tileTemplate = def.tileTemplate;
    options.offColor = def.colors.off;
    options.onColor = def.colors.on;
    options.isScaledManually = def.isScaledManually;
    options.colliderScaleMultiplier = def.colliderScaleMultiplier;
    options.sound = def.sound;
    const CellRect& c = def.cells;
    Touchable* tile = RequireGround(groundManager, name()).CreateTouchable(def.id, c.fromX, c.fromY, c.toX, c.toY, options);
    tile->OnTouched.Add(Touched::Bind<&LevelBoard::HandleTouched>(this));
    tiles.emplace_back(tile);
    made.emplace_back(&tile->gameObject());
    return tile;
}

Button* LevelBoard::AddButton(const ButtonDef& def) {
    const CellRect& c = def.cells;
    Button* button =
        RequireGround(groundManager, name()).CreateButton(def.id, def.label, c.fromX, c.fromY, c.toX, c.toY, def.color);
    // An unset sound or font size leaves what the ground's factory gave the button.
    if (def.sound) button->ChooseSound(*def.sound);
    if (def.fontSize) button->SetFontSize(*def.fontSize);
    button->OnTouched.Add(Touched::Bind<&LevelBoard::HandleTouched>(this));
    // Buttons stay out of the tiles list, so AllLit and LitCount ignore them.
    buttons.emplace_back(button);
    made.emplace_back(&button->gameObject());
    return button;
}

Collidable* LevelBoard::AddLamp(const LampDef& def) {
    CollidableOptions options;
    options.tileTemplate = def.tileTemplate;
    options.offColor = def.colors.off;
    options.onColor = def.colors.on;
    options.isOutline = def.isOutline;
    options.isTrigger = def.isTrigger;
    options.isScaledManually = def.isScaledManually;
    options.sound = def.sound;
    const CellRect& c = def.cells;
    Collidable* lamp =
        RequireGround(groundManager, name()).CreateCollidable(def.id, c.fromX, c.fromY, c.toX, c.toY, options);
    lamp->tag = def.tag;
    lamp->OnCollided.Add(Collided::Bind<&LevelBoard::HandleCollided>(this));
    lamps.emplace_back(lamp);
    made.emplace_back(&lamp->gameObject());
    return lamp;
}

void LevelBoard::Own(engine::GameObject& object) { made.emplace_back(&object); }

void LevelBoard::Remove(Touchable& tile, float shrinkSeconds) {
    // Unbinding comes first, so touches during the shrink no longer reach the level. It must name
    // the same handler and object as the binding made when the piece was added.
    tile.OnTouched.Remove(Touched::Bind<&LevelBoard::HandleTouched>(this));
    std::erase_if(made, [&](const engine::Ref<engine::GameObject>& o) { return o.Raw() == &tile.gameObject(); });
    std::erase_if(tiles, [&](const engine::Ref<Touchable>& t) { return t.Raw() == &tile; });
    // A button arrives here as a Touchable, so both lists are searched; the one without it stays
    // unchanged.
    std::erase_if(buttons, [&](const engine::Ref<Button>& b) { return b.Raw() == &tile; });
    if (GroundManager* ground = Ground()) ground->RemoveTile(tile, shrinkSeconds);
}

void LevelBoard::Remove(Collidable& lamp, float shrinkSeconds) {
    lamp.OnCollided.Remove(Collided::Bind<&LevelBoard::HandleCollided>(this));
    std::erase_if(made, [&](const engine::Ref<engine::GameObject>& o) { return o.Raw() == &lamp.gameObject(); });
    std::erase_if(lamps, [&](const engine::Ref<Collidable>& l) { return l.Raw() == &lamp; });
    if (GroundManager* ground = Ground()) ground->RemoveTile(lamp, shrinkSeconds);
}

engine::Routine LevelBoard::RemoveAll(float delaySeconds, float shrinkSeconds) {
    // A copy: Remove takes each piece off the list. What is made meanwhile stays for later.
    const std::vector<engine::Ref<engine::GameObject>> pieces = made;
    for (const auto& ref : pieces) {
        // The wait also precedes pieces already gone. Five pieces at 0.1 seconds start shrinking
        // at about 0.1, 0.2 and so on to 0.5; with zero delay all go in one pass.
        if (delaySeconds > 0) co_await engine::WaitForSeconds{delaySeconds};
        // Looked up only after the wait, because the object may have been destroyed during it.
        engine::GameObject* object = ref.Get();
        if (!object) continue;
        if (auto* tile = object->GetComponent<Touchable>())
            Remove(*tile, shrinkSeconds);
        else if (auto* lamp = object->GetComponent<Collidable>())
            Remove(*lamp, shrinkSeconds);
        else {
            std::erase_if(made, [&](const engine::Ref<engine::GameObject>& o) { return o.Raw() == object; });
            engine().Destroy(object);
        }
    }
}

engine::Routine LevelBoard::RemoveButtonsFlat(float delaySeconds) {
    // Loops over a copy, since Remove erases from the buttons list while this routine is still
    // walking it.
    for (const auto& ref : std::vector(buttons)) {
        co_await engine::WaitForSeconds{delaySeconds};
        Button* button = ref.Get();
        if (!button) continue;
        if (GroundManager* ground = Ground())
            for (const auto& pixel : button->pixels)
                if (pixel) ground->TurnPixelOff(*pixel);
        Remove(*button);
    }
}

Touchable* LevelBoard::TileById(const std::string& id) const { return FindById(tiles, id); }
Button* LevelBoard::ButtonById(const std::string& id) const { return FindById(buttons, id); }
Collidable* LevelBoard::LampById(const std::string& id) const { return FindById(lamps, id); }

bool LevelBoard::AllLit() const {
    // Without this check an empty board would pass both loops and count as fully lit.
    if (tiles.empty() && lamps.empty()) return false;
    // Asked at every contact of the ball levels: the first dark one answers.
    for (const auto& ref : tiles)
        if (const Touchable* tile = ref.Get(); !tile || !tile->ArePixelsOn()) return false;
    for (const auto& ref : lamps)
        if (const Collidable* lamp = ref.Get(); !lamp || !lamp->ArePixelsOn()) return false;
    return true;
}

int LevelBoard::LitCount() const {
    int lit = 0;
    // A piece that is gone adds nothing here, whereas in AllLit it makes the answer false.
    for (const auto& ref : tiles)
        if (const Touchable* tile = ref.Get(); tile && tile->ArePixelsOn()) ++lit;
    for (const auto& ref : lamps)
        if (const Collidable* lamp = ref.Get(); lamp && lamp->ArePixelsOn()) ++lit;
    return lit;
}

bool LevelBoard::AllButtonsLit() const {
    return !buttons.empty() &&
           std::all_of(buttons.begin(), buttons.end(), [](const engine::Ref<Button>& b) { return b && b->ArePixelsOn(); });
}

bool LevelBoard::HasGrownIn() const {
    const GroundManager* ground = Ground();
    // With no ground there is nothing left to wait for, so the board counts as grown in.
    return !ground || std::none_of(ground->GetPixels().begin(), ground->GetPixels().end(), IsScaling);
}

void LevelBoard::SetPixelLightState(PixelScript* pixel, bool isOn) {
    if (pixel) pixel->state = isOn ? PixelState::TurningOn : PixelState::TurningOff;
}

// ---- touches on what the level made ----

void LevelBoard::HandleTouched(Touchable& tile, int touchId, TouchPhase phase, PixelScript& pixel) {
    // Asked once for both hooks. OnTouch runs before OnTap, so a level can note the finger and
    // pixel before it handles the tap.
    if (!HearsPlay()) return;
    OnTouch(tile, touchId, phase, pixel);
    if (phase == TouchPhase::Began) OnTap(tile);
}

void LevelBoard::HandleCollided(Collidable& lamp, PixelScript& pixel, engine::GameObject& by) {
    if (!HearsPlay()) return;
    OnLampHit(lamp, pixel, by);
}

// ---- the zone below the ground ----

void LevelBoard::HearFalls() {
    // Repeated calls keep the one subscription, so a fall isn't reported twice. After
    // StopHearingFalls a new call subscribes again.
    if (falls.IsActive()) return;
    if (OutOfBounds* zone = outOfBounds.Get()) falls = Subscribe<&LevelBoard::HandleOutOfBounds>(*zone, zone->OnGoneOutOfBounds);
}

void LevelBoard::HandleOutOfBounds(engine::GameObject& body) {
    if (!HearsFalls()) return;
    OnOutOfBounds(body);
}

void LevelBoard::CloseOutOfBounds() {
    StopHearingFalls();
    if (OutOfBounds* zone = outOfBounds.Get()) engine().Destroy(&zone->gameObject());
}

// ---- the screen ----

std::optional<TouchAdapter> LevelBoard::ScreenTouch() const {
    if (!HearsScreen()) return std::nullopt;
    const TouchAdapter touch = GetTouchAdapter(*this);
    if (!touch.isTouched()) return std::nullopt;
    return touch;
}

engine::GameObject* LevelBoard::ObjectAt(engine::Vector3 at) const {
    auto* physics = engine().GetSystem<engine::PhysicsWorld>();
    if (!physics) return nullptr;
    const auto hit = physics->RaycastFromScreen({at.x, at.y});
    return hit ? hit->object.Get() : nullptr;
}

// A level that overrides Update must still call this, or it hears no screen touches.
void LevelBoard::Update() { HearTheScreen(); }

void LevelBoard::HearTheScreen() {
    // Casts one ray per touching finger per frame, and none when the level listens for no tags.
    if (HearsScreen() && !touchedTags.empty())
        for (const TouchAdapter& finger : GetMultiTouchAdapter(*this).touches) {
            if (!finger.isTouched()) continue;
            engine::GameObject* hit = ObjectAt(finger.screenPosition);
            if (hit && std::find(touchedTags.begin(), touchedTags.end(), hit->tag()) != touchedTags.end())
                OnTagTouched(hit->tag(), *hit, finger);
        }
    // HearsScreen is asked again here, so a tag handler that wins the level can silence the hooks
    // below within the same frame.
    const std::optional<TouchAdapter> touch = ScreenTouch();
    if (!touch) {
        // Drops the start point when the touch is gone or hearing stops, so a later lift can't
        // pair with a stale start.
        swipeFrom.reset();
        return;
    }
    OnScreenTouch(*touch);
    const engine::Vector2 at{touch->screenPosition.x, touch->screenPosition.y};
    switch (touch->phase) {
        case TouchPhase::Began:
            swipeFrom = at;
            OnScreenTap(at);
            break;
        case TouchPhase::Ended:
            // Empty if the touch began before the board was listening, and then no swipe is
            // reported. No minimum distance applies: a tap down and up at (100, 200) calls OnSwipe
            // with two equal points, so levels must judge the length themselves.
            if (const std::optional<engine::Vector2> from = std::exchange(swipeFrom, std::nullopt)) OnSwipe(*from, at);
            break;
        case TouchPhase::Canceled: swipeFrom.reset(); break;
        default: break;
    }
}

// An override must call this too, so that the subscriptions, which point back at this board, end
// with it.
void LevelBoard::OnDestroy() {
    falls.End();
    subscriptions.clear();
}

}  // namespace game
