#pragma once
// What the game sets up to be drawn: cameras, lights, shape renderers, text and
// particle bursts. These are plain components; the render backend (GL ES or
// the null one for tests) reads them every frame.

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

/// A camera. Screen coordinates are pixels of the game view with the origin bottom-left.
class Camera : public Component {
public:
    /// Vertical field of view in degrees (perspective).
    float fieldOfView = 60;
    bool orthographic = false;
    /// Half the view's height in world units (orthographic).
    float orthographicSize = 5;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.02f, 0.02f, 0.03f, 1};
    /// Cameras draw in increasing depth order; the main camera is the one tagged "MainCamera".
    float depth = 0;
    static void Reflect(FieldList<Camera>& f);

    /// The active camera tagged "MainCamera" (else the first active camera), or nullptr.
    static Camera* Main(const Engine& engine);

    float Aspect() const;
    Matrix4x4 ViewMatrix() const;
    /// GL clip-space projection for the left-handed view (camera looks along +z).
    Matrix4x4 ProjectionMatrix() const;
    /// Screen pixel (x, y) and the distance in front of the camera as z.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    /// The world point at screen pixel (x, y) and distance z in front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    /// The ray from the camera through a screen pixel.
    Ray ScreenPointToRay(Vector2 screen) const;
    /// Screen size in pixels (the game view, not the window).
    Vector2 ScreenSize() const;
};

class Light : public Component {
public:
    /// Ambient light fills every surface evenly (its position and direction do not matter).
    enum class Type { Directional, Point, Ambient };
    Type type = Type::Directional;
    Color color = Color::White();
    float intensity = 1;
    /// Reach of a point light in world units.
    float range = 10;
    static void Reflect(FieldList<Light>& f);
};

/// Draws one shape in the object's pose with a colour of its own.
/// The colour is per renderer, never shared: changing one pixel's colour changes only that pixel.
class ShapeRenderer : public Component {
public:
    enum class Shape { Box, Sphere, Quad };
    Shape shape = Shape::Box;
    Color color = Color::White();
    /// Lit by the scene's lights (false draws the flat colour, for glows and backdrops).
    bool lit = true;
    static void Reflect(FieldList<ShapeRenderer>& f);
    /// Blended when alpha < 1.
    bool IsTransparent() const { return color.a < 0.999f; }
};

enum class TextAlignment { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

/// Text drawn in the world with the game's pixel font.
/// Rich-text tags: <color=#RRGGBB>...</color> and <sprite=N color=#RRGGBB>; malformed tags show as typed.
class TextMesh : public Component {
public:
    std::string text;
    /// Height of one line in world units.
    float fontSize = 1;
    Color color = Color::White();
    TextAlignment alignment = TextAlignment::Center;
    /// Wrapping box in world units (width, height); zero width means no wrapping.
    Vector2 boxSize{0, 0};
    bool richText = true;
    static void Reflect(FieldList<TextMesh>& f);

    float alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = a; }
    /// 8-bit RGBA colour access.
    void SetColor32(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { color = Color::FromBytes(r, g, b, a); }
};

/// A burst of particles flying out from the object, fading as they go.
class ParticleBurst : public Component {
public:
    Color startColor = Color::White();
    int count = 24;
    float speed = 4;
    float lifetime = 0.8f;
    float size = 0.2f;
    float gravity = 0;
    bool playOnAwake = false;
    /// Seconds between repeated bursts after the first; 0 plays each burst once.
    float repeatInterval = 0;
    static void Reflect(FieldList<ParticleBurst>& f);

    /// Starts a burst; particles live `lifetime` seconds.
    void Play();
    bool isPlaying() const;

    struct Particle {
        Vector3 position, velocity;
        float age = 0;
    };
    /// Live particles (world space), advanced every frame.
    const std::vector<Particle>& particles() const { return live; }

protected:
    void Awake() override;
    void Update() override;

private:
    std::vector<Particle> live;
    double nextRepeat = -1;
};

/// Registers the component types above for scene files.
void RegisterRenderComponents(ComponentRegistry& registry);

}  // namespace engine

template <>
struct engine::EnumNames<engine::Light::Type> {
    static std::vector<std::pair<engine::Light::Type, const char*>> Names() {
        return {{engine::Light::Type::Directional, "Directional"},
                {engine::Light::Type::Point, "Point"},
                {engine::Light::Type::Ambient, "Ambient"}};
    }
};
template <>
struct engine::EnumNames<engine::ShapeRenderer::Shape> {
    static std::vector<std::pair<engine::ShapeRenderer::Shape, const char*>> Names() {
        return {{engine::ShapeRenderer::Shape::Box, "Box"},
                {engine::ShapeRenderer::Shape::Sphere, "Sphere"},
                {engine::ShapeRenderer::Shape::Quad, "Quad"}};
    }
};
template <>
struct engine::EnumNames<engine::TextAlignment> {
    static std::vector<std::pair<engine::TextAlignment, const char*>> Names() {
        using A = engine::TextAlignment;
        return {{A::TopLeft, "TopLeft"}, {A::Top, "Top"},       {A::TopRight, "TopRight"},
                {A::Left, "Left"},       {A::Center, "Center"}, {A::Right, "Right"},
                {A::BottomLeft, "BottomLeft"}, {A::Bottom, "Bottom"}, {A::BottomRight, "BottomRight"}};
    }
};
