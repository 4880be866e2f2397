/*
 * Turns pixels lying flat into floor tiles and sends touches to them. Start gathers the pixels,
 * indexes them by cell and switches them off, so tiles have to be made after it has run. The
 * factory methods share one path: fill in options, check the rectangle, instantiate the template,
 * then bind and grow the pixels, so a refused call throws before a pixel has changed. Update
 * numbers the frame's touches, lets subscribers claim them, raycasts the rest to a pixel and
 * lastly frees the numbers of ended touches. Growing and shrinking run as routines of this
 * component.
 */
#include "game/world/ground_manager.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/screen/object_animations.h"

namespace game {

namespace {

// Applies when the options name no multiplier: a collider 1 by 1 across the floor then answers
// touches over 2 by 2.
constexpr float DEFAULT_COLLIDER_SCALE_MULTIPLIER = 2;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Cell(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// Canceled counts as an end, so a touch the platform takes away frees its pixels and its number as
// a lifted finger does.
bool EndsTouch(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

// An absent colour leaves the pixel's present one, so a pixel reused by a later tile keeps the
// earlier tile's colour unless the new options replace it.
void ApplyColors(PixelScript& pixel, const std::optional<engine::Color>& offColor,
                 const std::optional<engine::Color>& onColor) {
    if (offColor) pixel.offColor = *offColor;
    if (onColor) pixel.onColor = *onColor;
}

}  // namespace

void GroundManager::Awake() { groundScreen = GetComponent<ScreenScript>(); }

// A free layout computes cell and index for each pixel here; a full grid takes its pixels as the
// screen hands them over.
void GroundManager::Start() {
    std::vector<PixelScript*> found;
    if (freeLayout) {
        // A zero or negative cell size falls back to 1, which keeps the divisions below defined.
        const float cell = cellSize > 0 ? cellSize : 1;
        found = gameObject().GetComponentsInChildren<PixelScript>();
        for (size_t i = 0; i < found.size(); ++i) {
            PixelScript* pixel = found[i];
            const engine::Vector3 local = transform().InverseTransformPoint(pixel->transform().position());
            // With cells of 2 units, a pixel at local (5.8, 0, -4.1) gives 2.9 and 2.05, so it
            // lands in cell (3, 2).
            pixel->x = static_cast<int>(std::lround(local.x / cell));
            pixel->y = static_cast<int>(std::lround(-local.z / cell));
            // SetPixelColliderScale uses the index as a slot into `pixels`, so it has to match the
            // order in which CollectPixels stores them.
            pixel->index = static_cast<int>(i);
            pixel->totalPixels = static_cast<int>(found.size());
        }
    } else if (ScreenScript* ground = groundScreen.Get()) {
        for (const auto& ref : ground->GetAllPixels()) found.push_back(ref.Get());
    } else {
        engine::Log::Error("GroundManager on " + name() + " has no ScreenScript on its object", "world");
        // `pixels` stays empty here, and later factory calls throw GroundError from TakeRectangle.
        return;
    }
    // Collecting comes first because TurnPixelsOff walks the list that it fills.
    CollectPixels(std::move(found));
    TurnPixelsOff();
}

void GroundManager::CollectPixels(std::vector<PixelScript*> found) {
    pixels.clear();
    // The grid reaches from (0, 0) to the largest x and y found. Pixels at (0, 0) and (4, 2) alone
    // give 5 columns, 3 rows and 15 cells, 13 of them empty.
    columns = rows = 0;
    for (PixelScript* pixel : found) {
        if (!pixel) continue;
        pixels.emplace_back(pixel);
        columns = std::max(columns, pixel->x + 1);
        rows = std::max(rows, pixel->y + 1);
    }
    cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), {});
    // With 5 columns, cell (4, 2) sits at 2 * 5 + 4 = 14. A pixel with a negative coordinate stays
    // in `pixels`, and is still switched and released, but cannot be looked up by cell. When two
    // pixels share a cell, the later one takes it.
    for (const auto& ref : pixels)
        if (ref->x >= 0 && ref->y >= 0) cells[static_cast<size_t>(ref->y * columns + ref->x)] = ref;
    // Runs parallel to `pixels`; a slot stays empty for a pixel that has no box collider yet.
    authoredColliderSize.assign(pixels.size(), std::nullopt);
    for (size_t i = 0; i < pixels.size(); ++i)
        if (auto* box = pixels[i]->GetComponent<engine::BoxCollider>()) authoredColliderSize[i] = box->size;
}

PixelScript* GroundManager::GetPixel(int x, int y) const {
    // Both axes are checked separately because a bad x can still give a valid index: with 5
    // columns, (5, 0) would read slot 5, which is cell (0, 1).
    if (x < 0 || y < 0 || x >= columns || y >= rows) return nullptr;
    return cells[static_cast<size_t>(y * columns + x)].Get();
}

// ---- switching plain pixels ----

void GroundManager::TurnPixelOff(PixelScript& pixel) {
    // The pixel's binding to a tile and any touch it holds stay as they are; only RemoveTile for a
    // touchable clears both.
    pixel.isTouchable = false;
    pixel.DisableCollider();
    ScaleToOff(pixel, 0);
}

void GroundManager::TurnPixelsOff() {
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get()) TurnPixelOff(*pixel);
}

void GroundManager::TurnPixelsOn() {
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get()) {
            pixel->isTouchable = false;
            // The argument is the trigger flag, so false makes the floor solid.
            pixel->EnableCollider(false);
            ScaleToOn(*pixel, GROW_SECONDS);
        }
}

void GroundManager::ScaleToOn(engine::GameObject& object, float duration) {
    auto* scale = object.GetComponent<ScaleAnimation>();
    if (!scale) {
        // Logged rather than thrown, so one object without the animation does not stop a caller
        // halfway through a tile's other pixels.
        engine::Log::Error(object.name() + " has no ScaleAnimation; the ground cannot grow it", "world");
        return;
    }
    // The target is the object's own onScale, so objects of different sizes each grow to their
    // own.
    StartRoutine(scale->Animate(scale->onScale, duration));
}

void GroundManager::ScaleToOff(engine::GameObject& object, float duration) {
    auto* scale = object.GetComponent<ScaleAnimation>();
    if (!scale) {
        engine::Log::Error(object.name() + " has no ScaleAnimation; the ground cannot shrink it", "world");
        return;
    }
    StartRoutine(scale->Animate(engine::Vector3::Zero(), duration));
}

// ---- factory ----

TouchableOptions GroundManager::FinaliseTouchableOptions(const TouchableOptions& touchableOptions) const {
    // Works on a copy, and values the caller has set win. Afterwards the multiplier is always
    // present, which CreateTouchableOfKind relies on when it dereferences it; the template may
    // still be empty, and MakeTile refuses that.
    TouchableOptions finalised = touchableOptions;
    if (!finalised.tileTemplate) finalised.tileTemplate = touchableTemplate;
    if (!finalised.colliderScaleMultiplier) finalised.colliderScaleMultiplier = DEFAULT_COLLIDER_SCALE_MULTIPLIER;
    return finalised;
}

CollidableOptions GroundManager::FinaliseCollidableOptions(const CollidableOptions& collidableOptions) const {
    CollidableOptions finalised = collidableOptions;
    if (!finalised.tileTemplate) finalised.tileTemplate = collidableTemplate;
    return finalised;
}

std::string GroundManager::GridSize() const {
    if (columns == 0) return "the ground has no pixels";
    return "the ground's cells run from (0, 0) to " + Cell(columns - 1, rows - 1);
}

std::vector<PixelScript*> GroundManager::TakeRectangle(const std::string& what, int fromX, int fromY, int toX,
                                                       int toY, PixelScript*& cornerA, PixelScript*& cornerB) const {
    // Reported apart from a bad corner, because no choice of cells could succeed on such a ground.
    if (pixels.empty() && !freeLayout && !groundScreen)
        throw GroundError(what + ": the ground " + Quoted(name()) + " has no pixel screen");
    auto at = [&](int x, int y) {
        PixelScript* pixel = GetPixel(x, y);
        if (!pixel) throw GroundError(what + ": cell " + Cell(x, y) + " is off the ground; " + GridSize());
        return pixel;
    };
    // Both corners are looked up even when the rectangle turns out empty, so callers can
    // dereference them once this returns.
    cornerA = at(fromX, fromY);
    cornerB = at(toX, toY);
    std::vector<PixelScript*> taken;
    // Cells (1, 1) to (2, 2) come out as (1, 1), (1, 2), (2, 1), (2, 2). With fromX 3 and toX 1
    // the loop never runs and the list is empty.
    for (int x = fromX; x <= toX; ++x)
        for (int y = fromY; y <= toY; ++y) {
            // A free layout has holes; a full grid has none, so any gap there is off the ground.
            PixelScript* pixel = freeLayout ? GetPixel(x, y) : at(x, y);
            if (pixel) taken.push_back(pixel);
        }
    return taken;
}

void GroundManager::SetPixelColliderScale(PixelScript& pixel, float colliderScaleMultiplier) {
    auto* box = pixel.GetComponent<engine::BoxCollider>();
    if (!box) return;
    // Widen from the size as authored, not from the last widening: a pixel that
    // several tiles reuse in turn would otherwise grow a collider over its
    // neighbours and take their touches.
    engine::Vector3 size = box->size;
    const auto slot = static_cast<size_t>(pixel.index);
    // The slot counts only if it really holds this pixel. A negative index becomes a huge unsigned
    // number and fails the size check, and a pixel from elsewhere is widened from its present
    // size.
    if (slot < authoredColliderSize.size() && pixels[slot] == &pixel) {
        // A box added after the pixels were collected has its size noted at the first widening.
        if (!authoredColliderSize[slot]) authoredColliderSize[slot] = box->size;
        size = *authoredColliderSize[slot];
    }
    // Across the floor: the two axes of the pixel's own frame that lie flat, whatever
    // way the screen was turned to lie down. The axis nearest to world up keeps its size.
    const engine::Vector3 up = pixel.transform().rotation().Inverse() * engine::Vector3::Up();
    // Absolute values, because a pixel lying face down is just as flat as one lying face up.
    const float ax = std::fabs(up.x), ay = std::fabs(up.y), az = std::fabs(up.z);
    if (ay >= ax && ay >= az) {
        size.x *= colliderScaleMultiplier;
        size.z *= colliderScaleMultiplier;
    } else if (az >= ax) {
        size.x *= colliderScaleMultiplier;
        size.y *= colliderScaleMultiplier;
    } else {
        size.y *= colliderScaleMultiplier;
        size.z *= colliderScaleMultiplier;
    }
    // An authored width of 1 widened by 2 becomes 2; a later tile asking for 1.5 gets 1.5, not 3.
    box->size = size;
}

engine::Component* GroundManager::MakeTile(const std::string& what, const engine::Prefab& tileTemplate,
                                           const char* templateField, const PixelScript& a, const PixelScript& b,
                                           const char* kind,
                                           const std::function<engine::Component*(engine::GameObject&)>& find) {
    if (!tileTemplate)
        throw GroundError(what + ": no template to make it from (the ground's " + templateField + " is not set)");
    const engine::Vector3 pa = a.transform().position(), pb = b.transform().position();
    // Corners at x 1 and x 4 put the tile at 2.5. The height is 0 whatever the heights of the
    // pixels.
    const engine::Vector3 middle{pa.x + (pb.x - pa.x) * 0.5f, 0, pa.z + (pb.z - pa.z) * 0.5f};
    engine::GameObject* made = engine().Instantiate(tileTemplate, middle);
    if (!made) throw GroundError(what + ": the template " + Quoted(tileTemplate.name) + " could not be made");
    engine::Component* tile = find(*made);
    if (!tile) {
        // The object already exists by now, so it has to go before the throw or a stray copy would
        // stay in the scene.
        engine().Destroy(made);
        throw GroundError(what + ": the template " + Quoted(tileTemplate.name) + " has no " + kind);
    }
    return tile;
}

Touchable* GroundManager::CreateTouchableOfKind(const std::string& touchableId, int fromX, int fromY, int toX,
                                                int toY, const TouchableOptions& options, TouchableFinder find,
                                                const char* kind) {
    const std::string what = std::string("Create") + kind + " " + Quoted(touchableId);
    const TouchableOptions finalised = FinaliseTouchableOptions(options);
    PixelScript *a = nullptr, *b = nullptr;
    // Checked before MakeTile, so a bad corner throws while there is nothing to undo. The local
    // `cells` hides the member of that name: it is the rectangle, not the grid.
    const std::vector<PixelScript*> cells = TakeRectangle(what, fromX, fromY, toX, toY, a, b);
    // `find` returns a Touchable as a Component, so casting back is valid; CreateTouchable's own
    // cast to T holds for the same reason.
    auto* tile = static_cast<Touchable*>(MakeTile(what, finalised.tileTemplate, "template", *a, *b, kind,
                                                  [&](engine::GameObject& o) -> engine::Component* { return find(o); }));
    tile->id = touchableId;
    // Pixels listed in the template are dropped, so the tile holds just those of its rectangle.
    tile->pixels.clear();
    if (finalised.sound) tile->ChooseSound(*finalised.sound);

    for (PixelScript* pixel : cells) {
        ApplyColors(*pixel, finalised.offColor, finalised.onColor);
        // A touch held on the pixel belongs to the tile it was made on; the new
        // tile must not hear that finger's Ended.
        if (pixel->touchable.Raw() != tile) pixel->touchedId.reset();
        pixel->MakeTouchable(tile);
        pixel->EnableCollider(false);
        pixel->ChangeColor();
        SetPixelColliderScale(*pixel, *finalised.colliderScaleMultiplier);
        tile->pixels.emplace_back(pixel);
        // An unset isScaledManually counts as false. When it is true the pixels keep their present
        // scale, which is zero after TurnPixelsOff, until the caller grows them.
        if (!finalised.isScaledManually.value_or(false)) ScaleToOn(*pixel, GROW_SECONDS);
    }
    return tile;
}

Button* GroundManager::CreateButton(const std::string& buttonId, const std::string& text, int fromX, int fromY,
                                    int toX, int toY, std::optional<engine::Color> color) {
    TouchableOptions options;
    options.tileTemplate = buttonTemplate;
    options.offColor = color;
    // Without this check FinaliseTouchableOptions would quietly put touchableTemplate in place of
    // the missing button template.
    if (!buttonTemplate)
        throw GroundError("CreateButton " + Quoted(buttonId) + ": the ground's buttonTemplate is not set");
    Button* button = CreateTouchable<Button>(buttonId, fromX, fromY, toX, toY, options);
    // The first corner exists: the factory has looked it up.
    button->yUnpressed = GetPixel(fromX, fromY)->transform().position().y;
    button->SetText(text);
    return button;
}

Collidable* GroundManager::CreateCollidable(const std::string& collidableId, int fromX, int fromY, int toX, int toY,
                                            const CollidableOptions& options) {
    const std::string what = "CreateCollidable " + Quoted(collidableId);
    const CollidableOptions finalised = FinaliseCollidableOptions(options);
    PixelScript *a = nullptr, *b = nullptr;
    const std::vector<PixelScript*> cells = TakeRectangle(what, fromX, fromY, toX, toY, a, b);
    auto* tile = static_cast<Collidable*>(
        MakeTile(what, finalised.tileTemplate, "collidableTemplate", *a, *b, "Collidable",
                 [](engine::GameObject& o) -> engine::Component* { return o.GetComponent<Collidable>(); }));
    tile->id = collidableId;
    tile->pixels.clear();
    if (finalised.sound) tile->ChooseSound(*finalised.sound);

    const bool outline = finalised.isOutline.value_or(false);
    for (PixelScript* pixel : cells) {
        // Skips cells that touch no side: (0, 0) to (3, 3) binds 12 of 16. A rectangle one cell
        // wide or high is all border and keeps every cell.
        if (outline && pixel->x != fromX && pixel->x != toX && pixel->y != fromY && pixel->y != toY) continue;
        ApplyColors(*pixel, finalised.offColor, finalised.onColor);
        pixel->collidable = tile;
        // Solid unless the options ask for a trigger. The collider's size is left alone, unlike
        // for a touchable.
        pixel->EnableCollider(finalised.isTrigger.value_or(false));
        pixel->ChangeColor();
        tile->pixels.emplace_back(pixel);
        if (!finalised.isScaledManually.value_or(false)) ScaleToOn(*pixel, GROW_SECONDS);
    }
    return tile;
}

void GroundManager::DestroyTouchable(Touchable& touchable) {
    if (auto* button = dynamic_cast<Button*>(&touchable)) {
        if (engine::TextMesh* label = button->GetText())
            ScaleToOff(label->gameObject(), GROW_SECONDS);
        else
            engine::Log::Warning("button " + Quoted(button->id) + " has no label to shrink", "world");
    }
    for (const auto& ref : touchable.pixels)
        if (PixelScript* pixel = ref.Get()) {
            // The collider and a held touch stay. Update routes no new touch to the pixel, while
            // ReleaseTouch can still end the one it holds.
            pixel->isTouchable = false;
            ScaleToOff(*pixel, GROW_SECONDS);
        }
}

void GroundManager::DestroyCollidable(Collidable& collidable) {
    for (const auto& ref : collidable.pixels)
        if (PixelScript* pixel = ref.Get()) ScaleToOff(*pixel, GROW_SECONDS);
}

void GroundManager::RemoveTile(Touchable& touchable, float shrinkSeconds) {
    if (auto* button = dynamic_cast<Button*>(&touchable))
        if (engine::TextMesh* label = button->GetText()) ScaleToOff(label->gameObject(), shrinkSeconds);
    for (const auto& ref : touchable.pixels)
        if (PixelScript* pixel = ref.Get()) {
            pixel->isTouchable = false;
            // The touch is forgotten without a report, so the departing tile hears no Ended for
            // it.
            pixel->touchedId.reset();
            pixel->DisableCollider();
            // Lets go only if the pixel still points at this tile, so a later tile's binding
            // survives.
            if (pixel->touchable.Raw() == &touchable) pixel->touchable.Reset();
            ScaleToOff(*pixel, shrinkSeconds);
        }
    touchable.pixels.clear();
    // The object has to outlive the shrink because a button's label is scaled on it; with zero or
    // less there is nothing to wait for.
    if (shrinkSeconds > 0)
        StartRoutine(DestroyAfterShrink(&touchable.gameObject(), shrinkSeconds));
    else
        engine().Destroy(&touchable.gameObject());
}

void GroundManager::RemoveTile(Collidable& collidable, float shrinkSeconds) {
    for (const auto& ref : collidable.pixels)
        if (PixelScript* pixel = ref.Get()) {
            pixel->isTouchable = false;
            pixel->DisableCollider();
            if (pixel->collidable.Raw() == &collidable) pixel->collidable.Reset();
            ScaleToOff(*pixel, shrinkSeconds);
        }
    collidable.pixels.clear();
    if (shrinkSeconds > 0)
        StartRoutine(DestroyAfterShrink(&collidable.gameObject(), shrinkSeconds));
    else
        engine().Destroy(&collidable.gameObject());
}

// Holds a Ref because the tile may be destroyed by other means during the wait; Get then gives
// null and nothing is destroyed twice.
engine::Routine GroundManager::DestroyAfterShrink(engine::Ref<engine::GameObject> tile, float shrinkSeconds) {
    co_await engine::WaitForSeconds{shrinkSeconds};
    if (engine::GameObject* object = tile.Get()) engine().Destroy(object);
}

// ---- routing ----

std::vector<int> GroundManager::NumberTouches(const MultiTouchAdapter& frame) {
    // Three passes: match touches to live ones, drop live ones that are gone, number the
    // newcomers. The result runs parallel to frame.touches. If fingers 0 and 1 are down and the
    // first lifts, the second keeps 1, and a finger landing in a later frame gets 0.
    const auto& fingers = engine().input().touches();
    const size_t count = frame.touches.size();
    // Numbers start at 0, so -1 marks a touch that still needs one.
    std::vector<int> ids(count, -1);
    auto sourceOf = [&](size_t i) {
        // The touches come first, by platform index, then the mouse entries.
        const bool isMouse = i >= fingers.size();
        // The flag is part of the identity, so a finger and a mouse entry with equal ids stay two
        // touches.
        return std::pair{isMouse, isMouse ? frame.touches[i].id : fingers[i].fingerId};
    };
    for (auto& live : liveTouches) live.seen = false;
    for (size_t i = 0; i < count; ++i) {
        const auto [isMouse, source] = sourceOf(i);
        for (auto& live : liveTouches)
            if (live.isMouse == isMouse && live.source == source) {
                live.seen = true;
                ids[i] = live.touchId;
            }
    }
    // Gone without an Ended we saw (the ground was off that frame, or a click went down
    // and up within one frame): the finger is not on anything any more.
    std::vector<int> vanished;
    for (const auto& live : liveTouches)
        if (!live.seen) vanished.push_back(live.touchId);
    std::erase_if(liveTouches, [](const LiveTouch& live) { return !live.seen; });
    // Has to precede the numbering below: a newcomer may get the same number, and a pixel still
    // holding it would take the new finger for the old one.
    for (int touchId : vanished) ReleaseTouch(touchId, true);

    for (size_t i = 0; i < count; ++i) {
        if (ids[i] >= 0) continue;
        // With 0 and 2 live, the search stops at 1.
        int free = 0;
        while (std::any_of(liveTouches.begin(), liveTouches.end(),
                           [free](const LiveTouch& live) { return live.touchId == free; }))
            ++free;
        const auto [isMouse, source] = sourceOf(i);
        // Stored at once, so the next newcomer in this frame sees the number as taken.
        liveTouches.push_back({isMouse, source, free, true});
        ids[i] = free;
    }
    return ids;
}

// Goes through all pixels by number instead of by position, so a finger that slid off its pixel
// still lets go of it.
void GroundManager::ReleaseTouch(int touchId, bool report) {
    for (const auto& ref : pixels) {
        PixelScript* pixel = ref.Get();
        if (!pixel) continue;
        if (report)
            pixel->TryStopTouch(touchId);
        else if (pixel->touchedId == touchId)
            pixel->touchedId.reset();
    }
}

void GroundManager::Update() {
    if (!routesTouches) return;
    MultiTouchAdapter frame = GetMultiTouchAdapter(engine().input());
    // Runs even when the frame has no touches, since that is when the last vanished ones must be
    // released.
    const std::vector<int> ids = NumberTouches(frame);
    // Subscribers may rewrite the records; the touches' lives follow what the platform said.
    std::vector<TouchPhase> phases;
    phases.reserve(frame.touches.size());
    for (const auto& touch : frame.touches) phases.push_back(touch.phase);

    if (frame.isTouched()) {
        // Subscribers get the frame's own records, so `handled` set there is seen by the loop
        // below.
        if (OnScreenTouched.Count() > 0) OnScreenTouched.Raise(std::span<TouchAdapter>(frame.touches));
        auto* physics = engine().GetSystem<engine::PhysicsWorld>();
        for (size_t i = 0; i < frame.touches.size(); ++i) {
            const TouchAdapter& touch = frame.touches[i];
            if (touch.handled) continue;
            if (EndsTouch(touch.phase)) {
                ReleaseTouch(ids[i], true);
                continue;
            }
            if (!physics) {
                if (!warnedNoPhysics)
                    engine::Log::Warning("GroundManager: no physics world, so touches reach no tile", "world");
                warnedNoPhysics = true;
                continue;
            }
            const auto hit = physics->RaycastFromScreen({touch.screenPosition.x, touch.screenPosition.y});
            engine::GameObject* object = hit ? hit->object.Get() : nullptr;
            PixelScript* pixel = object ? object->GetComponent<PixelScript>() : nullptr;
            // The ray's one hit decides: an object without a PixelScript, or a pixel that is
            // untouchable or not on, leaves the touch unrouted for this frame.
            if (pixel && pixel->isTouchable && pixel->IsOn()) pixel->Touch(ids[i], touch.phase);
        }
    }

    // A touch whose life ended gives its number back. A canceled finger, or an end
    // that was never routed, still lets go of every pixel it held; a handled end
    // lets go silently, as it reaches no tile.
    for (size_t i = 0; i < frame.touches.size(); ++i) {
        if (!EndsTouch(phases[i])) continue;
        // For an end already released above, no pixel still holds the number. It becomes free only
        // now, so a touch that began in this same frame was given a different one.
        ReleaseTouch(ids[i], !frame.touches[i].handled);
        std::erase_if(liveTouches, [&](const LiveTouch& live) { return live.touchId == ids[i]; });
    }
}

}  // namespace game
