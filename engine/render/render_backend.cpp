/*
 * Turns the scene's components into a draw list and runs the render step that hands it to a
 * concrete backend. The builder walks cameras, lights, shapes, texts and particle bursts in turn,
 * and keeps each text's layout and screen-grid corners in a cache, so a text that stays the same
 * is not laid out again. Draw lists point into that cache, which is why a list's corners hold only
 * until the next build. The render step either builds and draws, or marks the list stale so that a
 * reader gathers it on demand; requested captures are taken after that.
 */
#include "engine/render/render_backend.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/log.h"

namespace engine {

size_t DrawList::GlyphCount() const {
    size_t n = 0;
    for (const auto& t : texts) n += t.layout ? t.layout->quads.size() : 0;
    return n;
}

int ShapesPerDraw(ShapeRenderer::Shape shape) { return shape == ShapeRenderer::Shape::Sphere ? 16 : 256; }

void SortBlended(const DrawList& list, const DrawList::View& view, std::vector<BlendedDraw>& out) {
    out.clear();
    // Depth is measured to the model's origin along the view's forward axis, not as a straight
    // distance. With the view at z = -10 looking along +z, a shape at z = 5 has depth 15 however
    // far to the side it lies.
    auto depthOf = [&](const Matrix4x4& m) {
        return Vector3::Dot(m.MultiplyPoint3x4({0, 0, 0}) - view.position, view.forward);
    };
    // The threshold matches ShapeRenderer::IsTransparent. Texts below are listed whatever their
    // alpha.
    for (const auto& s : list.shapes)
        if (s.color.a < 0.999f) out.push_back({depthOf(s.model), &s, nullptr});
    for (const auto& t : list.texts) out.push_back({depthOf(t.model), nullptr, &t});
    // Stability matters for equal depths: texts were added after shapes, so a label lying level
    // with a transparent panel is still drawn over it.
    std::stable_sort(out.begin(), out.end(), [](const BlendedDraw& a, const BlendedDraw& b) { return a.depth > b.depth; });
}

namespace {

/// Rays from a camera through screen points, with the camera's frame worked out once.
struct ScreenRays {
    explicit ScreenRays(const Camera& camera)
        : position(camera.transform().position()),
          right(camera.transform().right()),
          up(camera.transform().up()),
          forward(camera.transform().forward()),
          screen(camera.ScreenSize()),
          orthographic(camera.orthographic) {
        // In perspective this is half the view's height at distance 1, so 60 degrees gives tan 30
        // = 0.577; in orthographic it is half the height in world units at any distance.
        halfHeight = orthographic ? camera.orthographicSize : std::tan(camera.fieldOfView * DEG2RAD * 0.5f);
        halfWidth = halfHeight * screen.x / screen.y;
    }
    /// Where the ray through screen pixel corner `point` meets the plane through `on` facing `normal`.
    std::optional<Vector3> OnPlane(Vector2 point, Vector3 on, Vector3 normal) const {
        // Pixels become -1 to 1 across the view: x = 480 on a screen 1920 wide gives -0.5.
        const float nx = point.x / screen.x * 2 - 1, ny = point.y / screen.y * 2 - 1;
        const Vector3 side = right * (nx * halfWidth) + up * (ny * halfHeight);
        // Orthographic rays are parallel and start at different points; perspective rays share the
        // camera's position and differ in direction.
        const Vector3 from = orthographic ? position + side : position;
        const Vector3 direction = orthographic ? forward : side + forward;
        const float facing = Vector3::Dot(direction, normal);
        // A ray running along the plane has no single meeting point, and the division below would
        // blow up.
        if (std::fabs(facing) < 1e-6f) return std::nullopt;
        const float distance = Vector3::Dot(on - from, normal) / facing;
        // Written as a negation so that NaN is refused along with points behind the start of the
        // ray.
        if (!(distance > 0)) return std::nullopt;
        return from + direction * distance;
    }

    Vector3 position, right, up, forward;
    Vector2 screen;
    bool orthographic = false;
    float halfWidth = 1, halfHeight = 1;
};

/// Fills `corners` with the world corners of every quad of `layout` laid on the screen's pixel grid:
/// the text's origin at the pixel corner nearest `origin`, a layout unit `pixelsAcross` and
/// `pixelsUp` screen pixels, every corner rounded to a pixel corner and put back on the text's plane,
/// so nearest sampling draws each font pixel as a block of whole screen pixels. False when a corner
/// misses the plane (seen edge on, or behind the camera).
bool PlaceOnPixelGrid(const TextLayout& layout, const Matrix4x4& model, const ScreenRays& rays, Vector2 origin,
                      float pixelsAcross, float pixelsUp, std::vector<Vector3>& corners) {
    const Vector3 on = model.MultiplyPoint3x4({0, 0, 0});
    // The normal need not have unit length or face the camera, as its length and sign cancel out
    // in OnPlane's distance.
    const Vector3 normal = Vector3::Cross(model.MultiplyVector({1, 0, 0}), model.MultiplyVector({0, 1, 0}));
    const float left = std::round(origin.x), bottom = std::round(origin.y);
    corners.clear();
    for (const GlyphQuad& q : layout.quads) {
        // Both edges are rounded, not an edge and a width, so quads that share an edge in the
        // layout land on the same pixel column with no gap or overlap.
        const float x0 = left + std::round(q.x * pixelsAcross), x1 = left + std::round((q.x + q.width) * pixelsAcross);
        const float y0 = bottom + std::round(q.y * pixelsUp), y1 = bottom + std::round((q.y + q.height) * pixelsUp);
        for (Vector2 p : {Vector2{x0, y0}, Vector2{x1, y0}, Vector2{x1, y1}, Vector2{x0, y1}}) {
            auto world = rays.OnPlane(p, on, normal);
            // A failure leaves `corners` partly filled, so the caller must not use them.
            if (!world) return false;
            corners.push_back(*world);
        }
    }
    return true;
}

}  // namespace

void DrawListBuilder::Build(Engine& engine, const FontSet* fonts, DrawList& out) {
    ++frame;
    out.views.clear();
    out.lights.clear();
    out.shapes.clear();
    out.texts.clear();
    out.particles.clear();

    cameras.clear();
    engine.ForEachObjectOfType<Camera>([this](Camera* c) {
        if (c->enabled()) cameras.push_back(c);
    });
    // Cameras of equal depth keep the order in which the engine visits them.
    std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    for (Camera* c : cameras) {
        DrawList::View v;
        v.view = c->ViewMatrix();
        v.projection = c->ProjectionMatrix();
        v.viewProjection = v.projection * v.view;
        v.position = c->transform().position();
        v.forward = c->transform().forward();
        v.up = c->transform().up();
        v.right = c->transform().right();
        v.background = c->backgroundColor;
        v.orthographic = c->orthographic;
        out.views.push_back(v);
    }

    Color ambient{0, 0, 0, 1};
    bool anyAmbient = false;
    engine.ForEachObjectOfType<Light>([&](Light* l) {
        if (!l->enabled()) return;
        // Ambient lights are summed without a cap and never reach the light list: red 0.1 at
        // intensity 2 and red 0.3 at intensity 1 give 0.5.
        if (l->type == Light::Type::Ambient) {
            anyAmbient = true;
            ambient.r += l->color.r * l->intensity;
            ambient.g += l->color.g * l->intensity;
            ambient.b += l->color.b * l->intensity;
            return;
        }
        out.lights.push_back({l->type, l->transform().position(), l->transform().forward(), l->color, l->intensity,
                              l->range});
    });
    // The flag, not the sum, decides: an ambient light of intensity 0 makes the shadows truly
    // black instead of bringing back the default.
    out.ambient = anyAmbient ? ambient : DEFAULT_AMBIENT;

    engine.ForEachObjectOfType<ShapeRenderer>([&](ShapeRenderer* r) {
        if (!r->enabled() || r->color.a <= 0.0f) return;
        out.shapes.push_back({r->shape, r->transform().LocalToWorld(), r->color, r->lit});
    });

    if (fonts) {
        // Without a main camera no text counts as seen, so each keeps its own size.
        const Camera* mainCamera = wholeFontPixels ? Camera::Main(engine) : nullptr;
        std::optional<ScreenRays> rays;
        Matrix4x4 viewProjection;
        if (mainCamera) {
            rays.emplace(*mainCamera);
            viewProjection = mainCamera->ProjectionMatrix() * mainCamera->ViewMatrix();
        }
        const float lineHeight = static_cast<float>(std::max(1, fonts->font.lineHeight));
        engine.ForEachObjectOfType<TextMesh>([&](TextMesh* t) {
            if (!t->enabled() || t->text.empty() || t->color.a <= 0.0f) return;
            const Matrix4x4 model = t->transform().LocalToWorld();
            // The edge of one font pixel in the object's local units: a font size of 1 with a line
            // height of 10 gives 0.1. The lower bound keeps later divisions by it finite.
            const float fontPixel = std::max(t->fontSize, 1e-6f) / lineHeight;
            // How the main camera sees one font pixel at the text's origin, along the text's own axes.
            Vector2 origin{0, 0}, alongX{0, 0}, alongY{0, 0};
            bool seen = false;
            if (mainCamera) {
                const Vector3 o = mainCamera->WorldToScreenPoint(model.MultiplyPoint3x4({0, 0, 0}));
                // A point behind the camera has no usable screen position to measure from.
                if (o.z > 0) {
                    // Stepping one font pixel along each local axis and comparing screen positions
                    // takes in scale, rotation, tilt and perspective at once.
                    const Vector3 x = mainCamera->WorldToScreenPoint(model.MultiplyPoint3x4({fontPixel, 0, 0}));
                    const Vector3 y = mainCamera->WorldToScreenPoint(model.MultiplyPoint3x4({0, fontPixel, 0}));
                    origin = {o.x, o.y};
                    alongX = {x.x - o.x, x.y - o.y};
                    alongY = {y.x - o.x, y.y - o.y};
                    seen = true;
                }
            }
            // Upright on the screen: its lines run left to right, its letters stand up (a text lying
            // on the ground leans towards the horizon, a little either way).
            const int whole = seen ? WholeFontPixels(alongX.Magnitude()) : 0;
            // Lines may slope by a tenth, about 6 degrees, and letters may lean up to 45. Both
            // axes must also be large enough to snap.
            const bool onGrid = whole > 0 && alongX.x > 0 && std::fabs(alongX.y) <= 0.1f * alongX.x && alongY.y > 0 &&
                                std::fabs(alongY.x) <= alongY.y && WholeFontPixels(alongY.y) > 0;
            // With a font pixel seen as 2.6 screen pixels across and 1.3 up, `whole` is 3 and the
            // stretch becomes about 1.154 by 2.308, so both sides come to 3.
            Vector2 stretch{1, 1};
            if (onGrid) {
                // Square font pixels, a text lying on the ground too: squashed to what the tilt leaves of
                // it, a label would be a few pixels tall.
                stretch = {static_cast<float>(whole) / alongX.x, static_cast<float>(whole) / alongY.y};
            } else if (seen) {
                auto length = [](Vector2 v) { return std::hypot(v.x, v.y); };
                stretch = {WholePixelStretch(length(alongX)), WholePixelStretch(length(alongY))};
            }
            // Entries are keyed by address. References to elements of an unordered_map survive a
            // rehash, so corner pointers already in the list stay good while more texts are added.
            CachedText& c = texts[t];
            // A new text may be created at the address of a destroyed one, so the life handle is
            // compared before the cached fields are believed.
            bool same = !c.owner.expired() && c.owner.lock() == t->LifeHandle() && c.text == t->text &&
                        c.fontSize == t->fontSize && c.color == t->color && c.alignment == t->alignment &&
                        c.box == t->boxSize && c.richText == t->richText && c.stretch == stretch && c.layout;
            if (!same) {
                TextLayout layout = LayoutTextMesh(*t, *fonts, stretch);
                const bool boxed = t->boxSize.y > 0;
                // A box without height sets no limit, and the small tolerance absorbs rounding
                // from the scaling.
                auto overflows = [&](const TextLayout& l) { return boxed && l.height > t->boxSize.y + 1e-4f; };
                if (onGrid) {
                    // Text that grew out of its box (more lines than it has room for) takes fewer pixels per
                    // font pixel, whole ones still, down to one.
                    for (int fewer = whole - 1; fewer >= 1 && overflows(layout); --fewer) {
                        // A smaller stretch makes the box larger when counted in font pixels, so
                        // lines hold more and fewer are needed. The last try is kept even if it
                        // still overflows.
                        layout = LayoutTextMesh(*t, *fonts,
                                                {static_cast<float>(fewer) / alongX.x, static_cast<float>(fewer) / alongY.y});
                    }
                } else if (boxed && (stretch.x > 1 || stretch.y > 1) && overflows(layout)) {
                    // Only enlarging can have caused this overflow. The text's own size is taken
                    // if it fits; otherwise the stretched layout stays.
                    TextLayout own = LayoutTextMesh(*t, *fonts);
                    if (!overflows(own)) layout = std::move(own);
                }
                c.owner = t->LifeHandle();
                c.text = t->text;
                c.fontSize = t->fontSize;
                c.color = t->color;
                c.alignment = t->alignment;
                c.box = t->boxSize;
                c.richText = t->richText;
                // This is the stretch asked for, not the smaller one the loop may have settled on.
                // Storing the latter would fail the comparison next frame and lay the text out
                // again every time.
                c.stretch = stretch;
                c.layout = std::make_shared<TextLayout>(std::move(layout));
            }
            if (c.layout->quads.empty()) return;
            const std::vector<Vector3>* corners = nullptr;
            if (onGrid && rays) {
                const Vector2 screen = rays->screen;
                // The corners depend on the layout, the pose, the camera and the screen size, so a
                // still text under a still camera reuses them.
                const bool fresh = c.cornersLayout == c.layout.get() && c.cornersModel == model &&
                                   c.cornersViewProjection == viewProjection && c.cornersScreen == screen;
                // The ratios are screen pixels per local unit. Continuing the numbers above, 2.6 /
                // 0.1 = 26, and a stretched font pixel 0.1154 units wide comes out 3 pixels wide.
                if (fresh || PlaceOnPixelGrid(*c.layout, model, *rays, origin, alongX.x / fontPixel,
                                              alongY.y / fontPixel, c.corners)) {
                    c.cornersLayout = c.layout.get();
                    c.cornersModel = model;
                    c.cornersViewProjection = viewProjection;
                    c.cornersScreen = screen;
                    corners = &c.corners;
                } else {
                    // Marks the half-filled corners as unusable next frame; this text is drawn
                    // through its model matrix instead.
                    c.cornersLayout = nullptr;
                }
            }
            out.texts.push_back({model, c.layout, corners});
        });
        // Forget texts whose objects are gone, now and then rather than every frame.
        if (frame % 120 == 0) std::erase_if(texts, [](const auto& kv) { return kv.second.owner.expired(); });
    }

    engine.ForEachObjectOfType<ParticleBurst>([&](ParticleBurst* b) {
        if (!b->enabled()) return;
        for (const auto& p : b->particles()) {
            // A burst without a lifetime counts as fully aged, which makes its particles invisible
            // and skips them below.
            float t = b->lifetime > 0 ? std::clamp(p.age / b->lifetime, 0.0f, 1.0f) : 1.0f;
            Color c = b->startColor;
            c.a *= 1 - t;
            if (c.a <= 0.0f) continue;
            // Particles fade to nothing but shrink only to half size: at age 0.2 of 0.8, alpha is
            // 0.75 of the start and size 0.875.
            out.particles.push_back({p.position, b->size * (1 - 0.5f * t), c});
        }
    });
}

void RenderBackend::Render() {
    // A pending capture forces a draw even while drawing every frame is switched off, so the
    // picture shows this frame.
    if (DrawsEveryFrame() && (drawingEveryFrame || !pendingCaptures.empty())) {
        builder.Build(engine, Fonts(), drawList);
        frameStats = {};
        Draw(drawList, frameStats);
        listStale = false;
    } else {
        listStale = true;
    }
    ++frames;
    // The requests are moved out first, so one made while a capture is being saved waits for the
    // next frame instead of changing the list being walked.
    auto captures = std::move(pendingCaptures);
    pendingCaptures.clear();
    for (const auto& path : captures) CaptureFrame(path);
}

// Runs when a stale list or its stats are read. Clearing the flag lets further reads before the
// next render step share the same result.
void RenderBackend::GatherNow() {
    builder.Build(engine, Fonts(), drawList);
    frameStats = {};
    Describe(drawList, frameStats);
    listStale = false;
}

void ScreenCapture::Reflect(FieldList<ScreenCapture>& f) { f("folder", &ScreenCapture::folder); }

std::filesystem::path ScreenCapture::PathFor(int number) const {
    std::filesystem::path dir(folder);
    // With the default folder, number 7 gives captures/capture-7.png under the storage root; an
    // absolute folder is used as it stands.
    if (dir.is_relative()) dir = engine().storage().root() / dir;
    return dir / ("capture-" + std::to_string(number) + ".png");
}

bool ScreenCapture::Capture(int number) {
    auto* backend = engine().GetSystem<RenderBackend>();
    if (!backend) {
        Log::Warning("No renderer: capture " + std::to_string(number) + " not taken", "render");
        return false;
    }
    // The request is only queued here, so true means it was accepted, not that a file has been
    // written.
    backend->RequestCapture(PathFor(number));
    return true;
}

}  // namespace engine
