/*
 * Turns the scene's enabled components into a flat draw list and runs a frame in the order gather,
 * draw, capture. Render has the builder copy cameras, lights, shapes, texts and particles into the
 * list, and the concrete backend draws from it; SortBlended orders what one view has to blend.
 * When nothing is drawn the list is only marked stale, and GatherNow builds it at the first read.
 * Text layouts stay in the builder's cache between frames, so unchanged text is not laid out
 * again.
 */
#include "engine/render/render_backend.h"

#include <algorithm>
#include <cmath>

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
    // Depth is the signed distance of the object's origin along the view's forward axis, whatever
    // the object's size. With the camera at z = -10 looking along +z, a shape at z = 0 gets 10 and
    // a text at z = 5 gets 15, so the text is drawn first.
    auto depthOf = [&](const Matrix4x4& m) {
        return Vector3::Dot(m.MultiplyPoint3x4({0, 0, 0}) - view.position, view.forward);
    };
    for (const auto& s : list.shapes)
        if (s.color.a < 0.999f) out.push_back({depthOf(s.model), &s, nullptr});
    for (const auto& t : list.texts) out.push_back({depthOf(t.model), nullptr, &t});
    std::stable_sort(out.begin(), out.end(), [](const BlendedDraw& a, const BlendedDraw& b) { return a.depth > b.depth; });
}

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
        if (l->type == Light::Type::Ambient) {
            // Set even by an ambient light of intensity 0, so a scene can ask for full darkness
            // instead of DEFAULT_AMBIENT.
            anyAmbient = true;
            ambient.r += l->color.r * l->intensity;
            ambient.g += l->color.g * l->intensity;
            ambient.b += l->color.b * l->intensity;
            return;
        }
        out.lights.push_back({l->type, l->transform().position(), l->transform().forward(), l->color, l->intensity,
                              l->range});
    });
    out.ambient = anyAmbient ? ambient : DEFAULT_AMBIENT;

    engine.ForEachObjectOfType<ShapeRenderer>([&](ShapeRenderer* r) {
        if (!r->enabled() || r->color.a <= 0.0f) return;
        out.shapes.push_back({r->shape, r->transform().LocalToWorld(), r->color, r->lit});
    });

    if (fonts) {
        const Camera* mainCamera = wholeFontPixels ? Camera::Main(engine) : nullptr;
        const float lineHeight = static_cast<float>(std::max(1, fonts->font.lineHeight));
        engine.ForEachObjectOfType<TextMesh>([&](TextMesh* t) {
            if (!t->enabled() || t->text.empty() || t->color.a <= 0.0f) return;
            const Matrix4x4 model = t->transform().LocalToWorld();
            Vector2 stretch{1, 1};
            if (mainCamera) {
                // How many screen pixels one font pixel covers at the text's origin, along its own axes.
                const float fontPixel = std::max(t->fontSize, 1e-6f) / lineHeight;
                const Vector3 origin = mainCamera->WorldToScreenPoint(model.MultiplyPoint3x4({0, 0, 0}));
                // At or behind the camera a projected point says nothing about size on screen, so
                // such text keeps a stretch of 1.
                if (origin.z > 0) {
                    const Vector3 alongX = mainCamera->WorldToScreenPoint(model.MultiplyPoint3x4({fontPixel, 0, 0}));
                    const Vector3 alongY = mainCamera->WorldToScreenPoint(model.MultiplyPoint3x4({0, fontPixel, 0}));
                    auto seen = [&](const Vector3& p) { return std::hypot(p.x - origin.x, p.y - origin.y); };
                    stretch = {WholePixelStretch(seen(alongX)), WholePixelStretch(seen(alongY))};
                }
            }
            CachedText& c = texts[t];
            // The map is keyed by address, which a new TextMesh can reuse after an old one is
            // destroyed; the life token tells the two apart. Colour is compared because the quads
            // carry it, while the pose is left out because it travels in model.
            bool same = !c.owner.expired() && c.owner.lock() == t->LifeHandle() && c.text == t->text &&
                        c.fontSize == t->fontSize && c.color == t->color && c.alignment == t->alignment &&
                        c.box == t->boxSize && c.richText == t->richText && c.stretch == stretch && c.layout;
            if (!same) {
                TextLayout layout = LayoutTextMesh(*t, *fonts, stretch);
                // Text that grew out of its box (more lines than it has room for) keeps its own size instead.
                if (t->boxSize.y > 0 && (stretch.x > 1 || stretch.y > 1) && layout.height > t->boxSize.y + 1e-4f) {
                    TextLayout own = LayoutTextMesh(*t, *fonts);
                    // If the text overflows at its own size too, the stretched layout stays.
                    if (own.height <= t->boxSize.y + 1e-4f) layout = std::move(own);
                }
                // The requested stretch is stored even when the unstretched layout won, so the
                // comparison above succeeds next frame and the choice is not worked out again.
                c = {t->LifeHandle(), t->text,    t->fontSize, t->color, t->alignment, t->boxSize, t->richText,
                     stretch,         std::make_shared<TextLayout>(std::move(layout))};
            }
            if (!c.layout->quads.empty()) out.texts.push_back({model, c.layout});
        });
        // Forget texts whose objects are gone, now and then rather than every frame.
        if (frame % 120 == 0) std::erase_if(texts, [](const auto& kv) { return kv.second.owner.expired(); });
    }

    engine.ForEachObjectOfType<ParticleBurst>([&](ParticleBurst* b) {
        if (!b->enabled()) return;
        for (const auto& p : b->particles()) {
            // A lifetime of 0 or less counts as fully aged and draws nothing. At age 0.2 of 0.8, t
            // is 0.25: alpha falls to 75% and size to 87.5% of the start.
            float t = b->lifetime > 0 ? std::clamp(p.age / b->lifetime, 0.0f, 1.0f) : 1.0f;
            Color c = b->startColor;
            c.a *= 1 - t;
            if (c.a <= 0.0f) continue;
            out.particles.push_back({p.position, b->size * (1 - 0.5f * t), c});
        }
    });
}

void RenderBackend::Render() {
    // A pending capture forces a draw while per-frame drawing is off, but not on a backend whose
    // DrawsEveryFrame is false.
    if (DrawsEveryFrame() && (drawingEveryFrame || !pendingCaptures.empty())) {
        builder.Build(engine, Fonts(), drawList);
        frameStats = {};
        Draw(drawList, frameStats);
        listStale = false;
    } else {
        listStale = true;
    }
    ++frames;
    // Moved out of the member first, so a capture requested from within CaptureFrame waits for the
    // next frame and does not disturb this loop.
    auto captures = std::move(pendingCaptures);
    pendingCaptures.clear();
    for (const auto& path : captures) CaptureFrame(path);
}

// Clears the stale flag, so further reads before the next Render return this same list even if the
// scene changes in between.
void RenderBackend::GatherNow() {
    builder.Build(engine, Fonts(), drawList);
    frameStats = {};
    Describe(drawList, frameStats);
    listStale = false;
}

void ScreenCapture::Reflect(FieldList<ScreenCapture>& f) { f("folder", &ScreenCapture::folder); }

std::filesystem::path ScreenCapture::PathFor(int number) const {
    std::filesystem::path dir(folder);
    if (dir.is_relative()) dir = engine().storage().root() / dir;
    return dir / ("capture-" + std::to_string(number) + ".png");
}

bool ScreenCapture::Capture(int number) {
    auto* backend = engine().GetSystem<RenderBackend>();
    if (!backend) {
        Log::Warning("No renderer: capture " + std::to_string(number) + " not taken", "render");
        return false;
    }
    // True means queued: CaptureFrame runs later, in Render, and its result is not passed back
    // here.
    backend->RequestCapture(PathFor(number));
    return true;
}

}  // namespace engine
