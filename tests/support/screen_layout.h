#pragma once
// Where the parts of a scene lie on the game view, as the main camera shows
// them: the face and text screens and the menu button as rectangles, every
// level object's outline, every ground cell in use. What a player must always
// see is checked against that: no level object drawn over a screen or the
// menu, every used cell, both screens and the menu inside the view, no screen
// pixel taken by a level for its own.
//
// Gather() takes the scene's shapes in world space once; Project() lays them
// on the view at the screen size the engine has now, so one frame is judged
// at many window shapes cheaply. An outline is the rectangle around a shape's
// projected corners (a box's eight, a quad's four, a text's glyphs), so it
// errs on the side of reporting. Particle bursts are left out: sparks that fly
// for half a second.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/render/components.h"
#include "engine/render/text_layout.h"
#include "game/core/app_manager.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/screen/backdrop.h"
#include "game/screen/screen_script.h"
#include "game/world/cameras/camera_pan_zoom.h"
#include "game/world/cameras/camera_shapers.h"
#include "game/world/ground_manager.h"

namespace screen_layout {

/// A rectangle of the game view in pixels, origin bottom-left.
struct Rect {
    float left = std::numeric_limits<float>::infinity(), bottom = std::numeric_limits<float>::infinity();
    float right = -std::numeric_limits<float>::infinity(), top = -std::numeric_limits<float>::infinity();

    void Add(engine::Vector3 screenPoint) {
        left = std::min(left, screenPoint.x);
        right = std::max(right, screenPoint.x);
        bottom = std::min(bottom, screenPoint.y);
        top = std::max(top, screenPoint.y);
    }
    /// The two share more than `slack` pixels each way.
    bool Overlaps(const Rect& o, float slack = 0.5f) const {
        return std::min(right, o.right) - std::max(left, o.left) > slack &&
               std::min(top, o.top) - std::max(bottom, o.bottom) > slack;
    }
    /// Wholly inside `o`, give or take `slack` pixels.
    bool Inside(const Rect& o, float slack = 0.5f) const {
        return left >= o.left - slack && right <= o.right + slack && bottom >= o.bottom - slack && top <= o.top + slack;
    }
    std::string ToString() const {
        auto n = [](float v) { return std::to_string(static_cast<int>(std::lround(v))); };
        return "[" + n(left) + ".." + n(right) + " x " + n(bottom) + ".." + n(top) + "]";
    }
};

/// A shape of the scene in world space: its object and its corners.
struct Shape {
    const engine::GameObject* object = nullptr;
    std::vector<engine::Vector3> corners;
    /// For a ground cell, the ground's object.
    const engine::GameObject* ground = nullptr;
};

/// A shape as the view shows it.
struct Outline {
    Rect rect;
    /// A corner lies behind the camera (the rectangle then means nothing).
    bool behind = false;
};

/// The main camera's view as the renderer draws it: its matrices taken once, for many points.
class Projector {
public:
    explicit Projector(const engine::Camera& camera)
        : view(camera.ViewMatrix()), viewProjection(camera.ProjectionMatrix() * view), size(camera.ScreenSize()),
          nearClip(camera.nearClipPlane) {}

    Outline Project(const Shape& shape) const {
        Outline out;
        for (const engine::Vector3& corner : shape.corners) {
            const float depth = view.MultiplyPoint3x4(corner).z;
            const engine::Vector3 ndc = viewProjection.MultiplyPoint(corner);
            if (depth <= nearClip) out.behind = true;
            out.rect.Add({(ndc.x + 1) * 0.5f * size.x, (ndc.y + 1) * 0.5f * size.y, depth});
        }
        return out;
    }
    Rect View() const { return {0, 0, size.x, size.y}; }

private:
    engine::Matrix4x4 view, viewProjection;
    engine::Vector2 size;
    float nearClip;
};

inline std::vector<engine::Vector3> Corners(const engine::Matrix4x4& model, std::initializer_list<float> xs,
                                            std::initializer_list<float> ys, std::initializer_list<float> zs) {
    std::vector<engine::Vector3> out;
    for (float x : xs)
        for (float y : ys)
            for (float z : zs) out.push_back(model.MultiplyPoint3x4({x, y, z}));
    return out;
}
inline std::vector<engine::Vector3> BoxCorners(const engine::Matrix4x4& model) {
    return Corners(model, {-0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, 0.5f});
}

/// "Root/Child/..." of an object, for messages.
inline std::string PathOf(const engine::GameObject& object) {
    std::string path = object.name();
    for (const engine::Transform* t = object.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

/// True when `object` is `ancestor` or lies below it.
inline bool IsUnder(const engine::GameObject& object, const engine::GameObject* ancestor) {
    if (!ancestor) return false;
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (&t->gameObject() == ancestor) return true;
    return false;
}

/// A drawn shape too thin to show (shrunk away, or growing from nothing).
inline bool IsShrunkAway(const engine::Transform& transform) {
    const engine::Vector3 s = transform.lossyScale();
    return std::fabs(s.x) < 1e-3f || std::fabs(s.y) < 1e-3f;
}

/// A screen's rectangle: its pixel grid as laid out (not where flying pixels are now), else the
/// boxes of its pixels.
inline Shape ScreenShape(const game::ScreenScript& screen) {
    const engine::GameObject& object = screen.gameObject();
    Shape shape{&object, {}, nullptr};
    if (const auto* layout = object.GetComponent<game::PixelScreenLayout>()) {
        const engine::Vector2 half = layout->HalfSize();
        shape.corners = Corners(object.transform().LocalToWorld(), {-half.x, half.x}, {-half.y, half.y}, {0});
        return shape;
    }
    for (const auto& ref : screen.GetAllPixels())
        if (const game::PixelScript* pixel = ref.Get())
            for (const engine::Vector3& c : BoxCorners(pixel->transform().LocalToWorld())) shape.corners.push_back(c);
    return shape;
}

/// A text's laid-out glyphs in world space (every glyph's corners); no corners for an empty text.
inline Shape TextShape(const engine::TextMesh& text, const engine::FontSet& fonts) {
    const engine::Matrix4x4 model = text.transform().LocalToWorld();
    Shape shape{&text.gameObject(), {}, nullptr};
    for (const engine::GlyphQuad& q : engine::LayoutTextMesh(text, fonts).quads)
        for (const engine::Vector3& c : Corners(model, {q.x, q.x + q.width}, {q.y, q.y + q.height}, {0}))
            shape.corners.push_back(c);
    return shape;
}

/// The pixels of `screen` whose colours are not the ones most of its pixels have, as "x,y".
inline std::vector<std::string> RecolouredPixels(const game::ScreenScript& screen) {
    std::vector<std::pair<std::pair<engine::Color, engine::Color>, int>> counts;  // (off, on) colours, how many
    for (const auto& ref : screen.GetAllPixels())
        if (const game::PixelScript* pixel = ref.Get()) {
            const std::pair<engine::Color, engine::Color> colours{pixel->offColor, pixel->onColor};
            auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == colours; });
            if (it == counts.end()) counts.push_back({colours, 1});
            else ++it->second;
        }
    if (counts.empty()) return {};
    const auto usual =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    std::vector<std::string> out;
    for (const auto& ref : screen.GetAllPixels())
        if (const game::PixelScript* pixel = ref.Get(); pixel && std::pair{pixel->offColor, pixel->onColor} != usual)
            out.push_back(std::to_string(pixel->x) + "," + std::to_string(pixel->y));
    return out;
}

/// Lets every camera that fits its view to the screen's shape do so now, for a screen size just set.
inline void FitCameras(engine::Engine& world) {
    for (game::CameraFitToScreen* fit : world.FindObjectsOfType<game::CameraFitToScreen>()) fit->Fit();
}

/// What one frame holds, in world space.
struct Scene {
    std::optional<Shape> face, text, menu, levelLabel;
    /// Shapes and texts of the level (everything but the app root, the backdrop and the screens).
    std::vector<Shape> levelObjects;
    /// Ground pixels that are drawn (risen into a tile, a lamp, a floor), and where each lies on its
    /// ground whatever stands on it (a tower reaching out of the top) or wherever it waits (pixels
    /// below the floor, flying up into place): the same order.
    std::vector<Shape> usedCells, cellPlaces;
    /// A pan rig holds the camera away from its home: the ground slides under the view on purpose.
    bool isPanned = false;
    /// Pixels of the face or text screen that a level has made its own (a lamp in other colours
    /// than the screen's): lines and faces run into them.
    std::vector<std::string> takenScreenPixels;
};

inline Scene Gather(engine::Engine& world) {
    Scene scene;
    const auto* level = world.FindObjectOfType<game::AbstractLevelManager>();
    const game::ScreenScript* face = level ? level->faceScreen.Get() : nullptr;
    const game::ScreenScript* text = level ? level->textScreen.Get() : nullptr;
    const game::TypeText* typed = level ? level->typeText.Get() : nullptr;
    if (face) scene.face = ScreenShape(*face);
    if (text) scene.text = ScreenShape(*text);
    for (const auto& [what, screen] : {std::pair{"face screen", face}, std::pair{"text screen", text}})
        if (screen)
            for (const std::string& cell : RecolouredPixels(*screen))
                scene.takenScreenPixels.push_back(std::string(what) + " pixel " + cell);

    const engine::GameObject* appRoot = nullptr;
    const engine::GameObject* backdrop = nullptr;
    const engine::TextMesh* levelLabel = nullptr;
    if (auto* backdropMenu = world.FindObjectOfType<game::BackdropMenu>()) {
        backdrop = &backdropMenu->transform().root().gameObject();
        if (const engine::GameObject* menu = backdropMenu->menuButton.Get(); menu && menu->activeInHierarchy())
            scene.menu = Shape{menu, BoxCorners(menu->transform().LocalToWorld()), nullptr};
    }
    if (auto* label = world.FindObjectOfType<game::BackdropLevelLabel>()) levelLabel = label->levelLabel.Get();
    if (auto* root = world.FindObjectOfType<game::AppManager>()) appRoot = &root->transform().root().gameObject();

    // Ground pixels, by object, so a cell is judged as a cell and not again as a shape.
    struct CellOf {
        const engine::GameObject* pixel;
        const engine::GameObject* ground;
        float groundHeight;
    };
    std::vector<CellOf> cells;
    for (const game::GroundManager* ground : world.FindObjectsOfType<game::GroundManager>())
        for (const auto& ref : ground->GetPixels())
            if (const game::PixelScript* pixel = ref.Get())
                cells.push_back({&pixel->gameObject(), &ground->gameObject(), ground->transform().position().y});
    std::sort(cells.begin(), cells.end(), [](const CellOf& a, const CellOf& b) { return a.pixel < b.pixel; });
    auto cellOf = [&](const engine::GameObject& o) -> const CellOf* {
        auto it = std::lower_bound(cells.begin(), cells.end(), &o, [](const CellOf& c, const engine::GameObject* p) { return c.pixel < p; });
        return it != cells.end() && it->pixel == &o ? &*it : nullptr;
    };
    auto isFrame = [&](const engine::GameObject& o) {
        return IsUnder(o, appRoot) || IsUnder(o, backdrop) || (face && IsUnder(o, &face->gameObject())) ||
               (text && IsUnder(o, &text->gameObject())) || (typed && IsUnder(o, &typed->gameObject()));
    };

    world.ForEachObjectOfType<engine::ShapeRenderer>([&](engine::ShapeRenderer* r) {
        const engine::GameObject& o = r->gameObject();
        if (!r->enabled() || r->color.a <= 0.01f || IsShrunkAway(o.transform())) return;
        const engine::Matrix4x4 model = o.transform().LocalToWorld();
        std::vector<engine::Vector3> corners = r->shape == engine::ShapeRenderer::Shape::Quad
                                                   ? Corners(model, {-0.5f, 0.5f}, {-0.5f, 0.5f}, {0})
                                                   : BoxCorners(model);
        if (const CellOf* cell = cellOf(o)) {
            Shape place{&o, corners, cell->ground};
            for (engine::Vector3& at : place.corners) at.y = cell->groundHeight;
            scene.cellPlaces.push_back(std::move(place));
            scene.usedCells.push_back({&o, std::move(corners), cell->ground});
        } else if (!isFrame(o)) {
            scene.levelObjects.push_back({&o, std::move(corners), nullptr});
        }
    });

    const engine::FontSet* fonts = engine::FontLibrary::Of(world).Fonts();
    world.ForEachObjectOfType<engine::TextMesh>([&](engine::TextMesh* t) {
        const engine::GameObject& o = t->gameObject();
        if (!fonts || !t->enabled() || t->text.empty() || t->color.a <= 0.01f || IsShrunkAway(o.transform())) return;
        const bool isLevelLabel = t == levelLabel;
        if (isFrame(o) && !isLevelLabel) return;
        Shape shape = TextShape(*t, *fonts);
        if (shape.corners.empty()) return;
        if (isLevelLabel) scene.levelLabel = std::move(shape);
        else scene.levelObjects.push_back(std::move(shape));
    });

    for (const game::CameraPanZoomPerspective* rig : world.FindObjectsOfType<game::CameraPanZoomPerspective>())
        if (const engine::GameObject* rails = rig->cameraRailsGO.Get();
            rails && rig->state != game::PanZoomState::Off &&
            engine::Vector3::Distance(rails->transform().position(), rig->origin) > 1e-3f)
            scene.isPanned = true;
    return scene;
}

/// One thing a player would miss: what is wrong (the same words at every size), and where it was.
struct Fault {
    std::string what;
    std::string where;
};

/// What a player would miss in `scene` as the main camera shows it now: a level object over a
/// screen or the menu, a used cell, a screen or the menu (partly) outside the view, a screen pixel a
/// level took for its own. A used cell counts by where it lies on its ground, and not while a pan
/// rig slides the ground under the view.
inline std::vector<Fault> Faults(engine::Engine& world, const Scene& scene) {
    std::vector<Fault> faults;
    const engine::Camera* camera = engine::Camera::Main(world);
    if (!camera) return {{"there is no main camera", ""}};
    const Projector projector(*camera);
    const Rect view = projector.View();
    auto project = [&](const std::optional<Shape>& shape) {
        return shape ? std::optional<Outline>(projector.Project(*shape)) : std::nullopt;
    };
    const std::optional<Outline> face = project(scene.face), text = project(scene.text), menu = project(scene.menu);
    const std::vector<std::pair<const char*, const std::optional<Outline>*>> frame = {
        {"the face screen", &face}, {"the text screen", &text}, {"the menu button", &menu}};
    for (const auto& [what, outline] : frame)
        if (*outline && ((*outline)->behind || !(*outline)->rect.Inside(view)))
            faults.push_back({std::string(what) + " leaves the view", (*outline)->rect.ToString()});
    if (const std::optional<Outline> label = project(scene.levelLabel); label && !label->rect.Inside(view))
        faults.push_back({"the level label leaves the view", label->rect.ToString()});

    // Over or behind alike: what lies beyond a screen still shows between its pixels.
    auto covers = [&](const Shape& shape) {
        const Outline o = projector.Project(shape);
        for (const auto& [what, outline] : frame)
            if (*outline && !o.behind && o.rect.Overlaps((*outline)->rect))
                faults.push_back({PathOf(*shape.object) + " is drawn over " + what,
                                  o.rect.ToString() + " on " + (*outline)->rect.ToString()});
    };
    for (const Shape& shape : scene.levelObjects) covers(shape);
    for (const Shape& shape : scene.usedCells) covers(shape);

    // Cells out of view, as one fault per ground: a cut-off corner is dozens of them.
    std::vector<std::pair<const engine::GameObject*, std::string>> outOfView;  // ground, its cells
    if (!scene.isPanned)
        for (const Shape& place : scene.cellPlaces) {
            const Outline cell = projector.Project(place);
            if (!cell.behind && cell.rect.Inside(view)) continue;
            const std::string ground = PathOf(*place.ground), name = PathOf(*place.object);
            const std::string own = name.substr(std::min(name.size(), ground.size() + 1));
            auto it = std::find_if(outOfView.begin(), outOfView.end(), [&](const auto& g) { return g.first == place.ground; });
            if (it == outOfView.end()) outOfView.push_back({place.ground, own});
            else it->second += " " + own;
        }
    for (const auto& [ground, cells] : outOfView)
        faults.push_back({"used cells of " + PathOf(*ground) + " leave the view", cells});
    for (const std::string& pixel : scene.takenScreenPixels)
        faults.push_back({"the level has taken " + pixel + " for its own", "its colours are not the screen's"});
    return faults;
}

}  // namespace screen_layout
