#pragma once
// The render backend: an engine system that, at the render step of every
// frame, gathers what the scene's components ask to be drawn (a DrawList, no
// GL involved) and hands it to a concrete backend (GL ES, or the null backend
// of headless runs and tests).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/render/components.h"
#include "engine/render/text_layout.h"

namespace engine {

/// Everything one frame draws, in world space.
struct DrawList {
    struct View {
        Matrix4x4 view, projection, viewProjection;
        Vector3 position, forward, up, right;
        Color background;
        bool orthographic = false;
    };
    struct LightData {
        Light::Type type = Light::Type::Directional;
        /// World position (point lights) and the direction the light shines in (directional).
        Vector3 position, direction{0, 0, 1};
        Color color;
        float intensity = 1, range = 10;
    };
    struct Shape {
        ShapeRenderer::Shape shape = ShapeRenderer::Shape::Box;
        Matrix4x4 model;
        Color color;
        bool lit = true;
    };
    struct Text {
        /// Object-to-world; the layout's quads are in the object's local space.
        Matrix4x4 model;
        /// Shared with the backend's layout cache; valid until the text changes.
        std::shared_ptr<const TextLayout> layout;
        /// For a text drawn at whole screen pixels: the world corners of each quad, four per quad
        /// (bottom-left, bottom-right, top-right, top-left), each on the text's own plane where the
        /// main camera sees a whole screen pixel's corner. Null: the quads go through `model`.
        /// Valid until the next Build.
        const std::vector<Vector3>* corners = nullptr;
    };
    struct Particle {
        Vector3 position;
        /// Edge length in world units.
        float size = 0.2f;
        Color color;
    };

    /// Cameras in increasing depth order; the frame is empty without one.
    std::vector<View> views;
    std::vector<LightData> lights;
    /// Sum of the ambient lights, or a soft default so unlit sides are never pure black.
    Color ambient;
    std::vector<Shape> shapes;
    std::vector<Text> texts;
    std::vector<Particle> particles;

    size_t GlyphCount() const;
};

/// Most shapes of one kind that one draw call of the GL backend takes (a screen of 256 pixel
/// cubes is one call; a sphere has many more corners than a cube).
int ShapesPerDraw(ShapeRenderer::Shape shape);

/// A transparent shape or a text of a view, in the order they are drawn.
struct BlendedDraw {
    float depth = 0;  // along the view's forward axis
    const DrawList::Shape* shape = nullptr;
    const DrawList::Text* text = nullptr;
};
/// Fills `out` with the view's transparent shapes and texts, farthest first (ties keep the list's
/// order, shapes before texts); the pointers are valid while `list` is unchanged.
void SortBlended(const DrawList& list, const DrawList::View& view, std::vector<BlendedDraw>& out);

/// Light that fills in shadows when a scene has no ambient light of its own.
inline constexpr Color DEFAULT_AMBIENT{0.22f, 0.23f, 0.27f, 1};

/// Gathers draw lists from an engine's components, keeping text layouts between frames.
class DrawListBuilder {
public:
    /// Fills `out` with the current frame's draw list; `fonts` may be null (then no text is drawn).
    void Build(Engine& engine, const FontSet* fonts, DrawList& out);
    /// Draw the pixel font at whole screen pixels per font pixel, as the main camera sees each text:
    /// a text that faces the screen the right way up (tilted back or forward is fine) is laid on the
    /// screen's pixel grid, WholeFontPixels screen pixels per font pixel across, its corners where
    /// whole pixels' corners are; other texts (turned on the screen, seen from behind) are stretched
    /// to whole pixels per font pixel only (WholePixelStretch). Off: every text at its own size.
    bool wholeFontPixels = true;

private:
    struct CachedText {
        std::weak_ptr<LifeToken> owner;
        std::string text;
        float fontSize = 0;
        Color color;
        TextAlignment alignment{};
        Vector2 box;
        bool richText = true;
        Vector2 stretch{1, 1};
        std::shared_ptr<const TextLayout> layout;
        /// The quads' world corners on the screen's grid (DrawList::Text::corners), and what they were found for.
        std::vector<Vector3> corners;
        Matrix4x4 cornersModel, cornersViewProjection;
        Vector2 cornersScreen;
        const TextLayout* cornersLayout = nullptr;
    };
    std::unordered_map<const TextMesh*, CachedText> texts;
    std::vector<Camera*> cameras;  // kept between frames: no allocation per frame
    uint64_t frame = 0;
};

/// Counts of what the last frame drew.
struct RenderStats {
    /// Draw calls issued (instanced batches count once).
    int drawCalls = 0;
    int shapes = 0, texts = 0, glyphs = 0, particles = 0;
};

class RenderBackend : public EngineSystem {
public:
    /// Also adds the engine's FontLibrary (systems cannot be added while the frame walks them).
    explicit RenderBackend(Engine& engine) : engine(engine) { FontLibrary::Of(engine); }

    /// The render step: gathers the draw list, draws it, then takes captures requested this frame.
    /// A backend that shows nothing (the null one) gathers no list here; see lastDrawList().
    void Render() override;

    /// Saves the frame drawn last as a PNG; false (with a log line) when there is no picture to save.
    virtual bool CaptureFrame(const std::filesystem::path& path) = 0;
    /// Saves this frame as a PNG once it has been drawn (a capture asked for during the frame's updates).
    void RequestCapture(std::filesystem::path path) { pendingCaptures.push_back(std::move(path)); }

    /// What the last frame drew; valid until the next render step. A backend that gathers no list
    /// at the render step gathers it when asked: what the scene holds now, as that frame would draw it.
    const DrawList& lastDrawList() const {
        if (listStale) const_cast<RenderBackend*>(this)->GatherNow();
        return drawList;
    }
    const RenderStats& stats() const {
        if (listStale) const_cast<RenderBackend*>(this)->GatherNow();
        return frameStats;
    }
    /// Frames rendered so far.
    uint64_t framesRendered() const { return frames; }
    /// While false, frames are drawn only when a capture is asked for (a run that wants a few
    /// pictures of a long game need not pay for every frame).
    void SetDrawingEveryFrame(bool on) { drawingEveryFrame = on; }

protected:
    /// Draws one frame's list and fills `stats`.
    virtual void Draw(const DrawList& list, RenderStats& stats) = 0;
    /// False for a backend whose frames nobody sees: it gathers a list only when one is read.
    virtual bool DrawsEveryFrame() const { return true; }
    /// Fills `stats` for a list gathered on demand (as Draw would, drawing nothing).
    virtual void Describe(const DrawList&, RenderStats&) const {}
    /// The fonts text is laid out with (the engine's content fonts unless a backend overrides).
    virtual const FontSet* Fonts() { return FontLibrary::Of(engine).Fonts(); }

    Engine& engine;

private:
    void GatherNow();

    DrawListBuilder builder;
    DrawList drawList;
    RenderStats frameStats;
    bool listStale = false;
    bool drawingEveryFrame = true;
    std::vector<std::filesystem::path> pendingCaptures;
    uint64_t frames = 0;
};

/// Captures the screen under a number, as capture-<n>.png in a folder (the makers' screenshot tool).
class ScreenCapture : public Component {
public:
    /// Where captures go; a relative folder is inside the app's data folder.
    std::string folder = "captures";
    static void Reflect(FieldList<ScreenCapture>& f);

    /// Captures the frame being drawn as capture-<number>.png once it is drawn; false without a render backend.
    bool Capture(int number);
    /// The file a capture with this number is written to.
    std::filesystem::path PathFor(int number) const;
};

}  // namespace engine
