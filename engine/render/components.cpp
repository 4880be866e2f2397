/*
 * Implements camera projection and picking, particle bursts, and the field lists and type names of
 * the render components. The camera methods share one convention: view space looks along +z, and
 * screen pixels count from the bottom-left of the size that ScreenSize reads from the engine's
 * input. ScreenToWorldPoint reverses WorldToScreenPoint, and ScreenPointToRay is built on it. For
 * particles, Play adds to the live list, and Update moves them, drops the old ones and starts
 * repeats.
 */
#include "engine/render/components.h"

#include "engine/render/render_backend.h"

#include <cmath>

namespace engine {

void Camera::Reflect(FieldList<Camera>& f) {
    f("fieldOfView", &Camera::fieldOfView)("orthographic", &Camera::orthographic)(
        "orthographicSize", &Camera::orthographicSize)("nearClipPlane", &Camera::nearClipPlane)(
        "farClipPlane", &Camera::farClipPlane)("backgroundColor", &Camera::backgroundColor)("depth", &Camera::depth);
}

namespace {

Camera* FindMainCamera(const Engine& engine) {
    Camera* tagged = nullptr;
    Camera* first = nullptr;
    // The first tagged object (in creation order) whose first camera is on; else the first camera on.
    engine.ForEachObjectOfType<Camera>([&](Camera* c) {
        // The visit goes on after a match, so the !first test is what keeps the earliest camera.
        if (!first && c->isActiveAndEnabled()) first = c;
    });
    for (GameObject* o : engine.FindAllWithTag("MainCamera"))
        if (auto* c = o->GetComponent<Camera>(); c && c->isActiveAndEnabled()) {
            tagged = c;
            break;
        }
    return tagged ? tagged : first;
}

}  // namespace

Camera* Camera::Main(const Engine& engine) {
    // Asked many times a frame (every ray from the screen); the answer changes only with the scene.
    struct Cache {
        uint64_t engine = 0, version = 0;
        Camera* camera = nullptr;
    };
    // A single entry serves all engines: using two in turn searches again each time, but neither
    // gets the other's camera. A null result is cached too. The pointer is good only as long as
    // sceneVersion changes whenever a camera is added, removed or switched.
    static Cache cache;
    if (cache.engine != engine.id() || cache.version != engine.sceneVersion()) {
        cache.camera = FindMainCamera(engine);
        cache.engine = engine.id();
        cache.version = engine.sceneVersion();
    }
    return cache.camera;
}

Vector2 Camera::ScreenSize() const {
    auto& in = const_cast<Engine&>(engine()).input();
    // The floor of 1 keeps Aspect and the screen conversions from dividing by zero.
    return {static_cast<float>(std::max(1, in.screenWidth())), static_cast<float>(std::max(1, in.screenHeight()))};
}

float Camera::Aspect() const {
    Vector2 s = ScreenSize();
    return s.x / s.y;
}

Matrix4x4 Camera::ViewMatrix() const {
    // Scale is left at one, so a scaled object does not stretch its camera's view.
    return Matrix4x4::TRS(transform().position(), transform().rotation(), Vector3::One()).Inverse();
}

Matrix4x4 Camera::ProjectionMatrix() const {
    Matrix4x4 p;
    float n = nearClipPlane, f = farClipPlane;
    // Indices are m[column][row], so m[3] holds the offsets. This branch relies on p starting as
    // the identity. Depth runs from -1 to 1: with n = 1 and f = 3, z becomes z - 2, giving -1 at
    // the near plane and 1 at the far one.
    if (orthographic) {
        float h = orthographicSize, w = h * Aspect();
        p.m[0][0] = 1 / w;
        p.m[1][1] = 1 / h;
        p.m[2][2] = 2 / (f - n);
        p.m[3][2] = -(f + n) / (f - n);
        return p;
    }
    float t = 1.0f / std::tan(fieldOfView * DEG2RAD * 0.5f);
    p.m[0][0] = t / Aspect();
    p.m[1][1] = t;
    // After the division by w = z, depth again runs from -1 to 1: with n = 1 and f = 3 it is (2z -
    // 3) / z, which is -1 at z = 1 and 1 at z = 3.
    p.m[2][2] = (f + n) / (f - n);
    p.m[2][3] = 1;  // w = view z: the camera looks along +z
    p.m[3][2] = -2 * f * n / (f - n);
    p.m[3][3] = 0;
    return p;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = ViewMatrix().MultiplyPoint3x4(world);
    Vector2 s = ScreenSize();
    float nx, ny;
    if (orthographic) {
        nx = v.x / (orthographicSize * Aspect());
        ny = v.y / orthographicSize;
    } else {
        float t = std::tan(fieldOfView * DEG2RAD * 0.5f);
        // Avoids dividing by zero in the camera's own plane. A point behind the camera keeps its
        // negative z and comes out mirrored, so callers need to check the returned z.
        float z = std::fabs(v.z) < 1e-6f ? 1e-6f : v.z;
        nx = v.x / (z * t * Aspect());
        ny = v.y / (z * t);
    }
    // The z returned is the distance along the view axis, which ScreenToWorldPoint expects back.
    // On a screen 800 wide, nx = 0.5 lands at x = 600.
    return {(nx + 1) * 0.5f * s.x, (ny + 1) * 0.5f * s.y, v.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Vector2 s = ScreenSize();
    float nx = screen.x / s.x * 2 - 1, ny = screen.y / s.y * 2 - 1;
    Vector3 v;
    if (orthographic) {
        v = {nx * orthographicSize * Aspect(), ny * orthographicSize, screen.z};
    } else {
        float t = std::tan(fieldOfView * DEG2RAD * 0.5f);
        // The view widens with depth, so x and y scale with screen.z; at z = 0 each pixel gives
        // the camera's own position.
        v = {nx * screen.z * t * Aspect(), ny * screen.z * t, screen.z};
    }
    return transform().position() + transform().rotation() * v;
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    if (orthographic) {
        Vector3 origin = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
        return {origin, transform().forward()};
    }
    Vector3 a = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
    // Two depths of the same pixel give the ray's direction; the ray starts on the near plane, not
    // at the camera.
    Vector3 b = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane + 1});
    return {a, (b - a).Normalized()};
}

void Light::Reflect(FieldList<Light>& f) {
    // The member `type` is listed under the name "kind", so a lookup by name has to use that.
    f("kind", &Light::type)("color", &Light::color)("intensity", &Light::intensity)("range", &Light::range);
}

void ShapeRenderer::Reflect(FieldList<ShapeRenderer>& f) {
    f("shape", &ShapeRenderer::shape)("color", &ShapeRenderer::color)("lit", &ShapeRenderer::lit);
}

void TextMesh::Reflect(FieldList<TextMesh>& f) {
    f("text", &TextMesh::text)("fontSize", &TextMesh::fontSize)("color", &TextMesh::color)(
        "alignment", &TextMesh::alignment)("boxSize", &TextMesh::boxSize)("richText", &TextMesh::richText);
}

void ParticleBurst::Reflect(FieldList<ParticleBurst>& f) {
    f("startColor", &ParticleBurst::startColor)("count", &ParticleBurst::count)("speed", &ParticleBurst::speed)(
        "lifetime", &ParticleBurst::lifetime)("size", &ParticleBurst::size)("gravity", &ParticleBurst::gravity)(
        "playOnAwake", &ParticleBurst::playOnAwake)("repeatInterval", &ParticleBurst::repeatInterval);
}

void ParticleBurst::Awake() {
    if (playOnAwake) Play();
}

void ParticleBurst::Play() {
    auto& rnd = engine().visualRandom();
    // Read once per burst: particles live in world space and do not follow the object afterwards.
    // Earlier particles stay in the list, so bursts can overlap.
    Vector3 origin = transform().position();
    for (int i = 0; i < count; ++i) {
        // Uniform direction on the sphere.
        float z = rnd.Range(-1.0f, 1.0f), a = rnd.Range(0.0f, 2 * PI);
        // Equal steps of z cover equal areas of a sphere, so a uniform z and angle favour no
        // direction. For z = 0.6 the circle's radius is 0.8; the max guards the root against
        // rounding below zero.
        float r = std::sqrt(std::max(0.0f, 1 - z * z));
        Vector3 dir{r * std::cos(a), r * std::sin(a), z};
        live.push_back({origin, dir * (speed * rnd.Range(0.5f, 1.0f)), 0});
    }
    if (repeatInterval > 0) nextRepeat = engine().time().time + repeatInterval;
}

// False between repeats once the last particle has died, even with another burst due.
bool ParticleBurst::isPlaying() const { return !live.empty(); }

void ParticleBurst::Update() {
    float dt = static_cast<float>(engine().time().deltaTime);
    for (auto& p : live) {
        p.age += dt;
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(live, [this](const Particle& p) { return p.age >= lifetime; });
    // Play sets the next time from now, so a long frame starts one burst and does not make up
    // missed ones. Its particles first move in the next Update.
    if (nextRepeat >= 0 && repeatInterval > 0 && engine().time().time > nextRepeat) Play();
}

void RegisterRenderComponents(ComponentRegistry& registry) {
    registry.Register<Camera>("Camera");
    registry.Register<Light>("Light");
    registry.Register<ShapeRenderer>("ShapeRenderer");
    registry.Register<TextMesh>("TextMesh");
    registry.Register<ParticleBurst>("ParticleBurst");
    registry.Register<ScreenCapture>("ScreenCapture");
}

}  // namespace engine
