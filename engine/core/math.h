/*
 * Supplies the vector, rotation, matrix, colour, ray and plane arithmetic, mostly inline and free
 * of shared state, so calls need no set order. Rotations start in AngleAxis, are combined by the
 * quaternion product and act on vectors through Quaternion's operator*. That path assumes unit
 * quaternions and does not renormalise, so long chains of products need Normalized() now and then.
 * Near-zero lengths are caught by small thresholds that return a fixed fallback instead of
 * dividing.
 */
#pragma once
// Small value types for positions, rotations and colours. The world is
// left-handed with +y up and +z forward; Euler angles are degrees, applied
// about z, then x, then y, so content authored as "x tilt, y heading" reads
// the way a level designer expects.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float DEG2RAD = PI / 180.0f;
inline constexpr float RAD2DEG = 180.0f / PI;

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
    Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
    // Compares components exactly, so computed values that differ only by rounding are unequal.
    constexpr bool operator==(const Vector2&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y); }
    constexpr float SqrMagnitude() const { return x * x + y * y; }
    // A length of 1e-5 or less gives the zero vector, so the result is not always of unit length.
    Vector2 Normalized() const { float m = Magnitude(); return m > 1e-5f ? *this / m : Vector2{}; }
    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
    // `t` is not clamped, unlike in mathf::Lerp: from (0, 0) to (10, 0), t = 1.5 gives (15, 0).
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vector3&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 Normalized() const { float m = Magnitude(); return m > 1e-5f ? *this / m : Vector3{}; }
    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Down() { return {0, -1, 0}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }
    static constexpr Vector3 Left() { return {-1, 0, 0}; }
    static constexpr Vector3 Forward() { return {0, 0, 1}; }
    static constexpr Vector3 Back() { return {0, 0, -1}; }
    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Order matters: Cross(Right(), Up()) is Forward(), and swapping the arguments negates it.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    /// Moves `current` toward `target` by at most `maxDelta`, never overshooting.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
        Vector3 d = target - current;
        float m = d.Magnitude();
        // Returning `target` itself, not a computed point, lets callers test arrival with ==. The
        // second test keeps a negative `maxDelta` from dividing by a near-zero length.
        if (m <= maxDelta || m < 1e-6f) return target;
        return current + d / m * maxDelta;
    }
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

/// Unit quaternion rotation.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion Identity() { return {}; }
    // q and -q are the same rotation but compare unequal here; Angle() treats them as equal.
    constexpr bool operator==(const Quaternion&) const = default;

    // The right operand acts first: for unit quaternions (a * b) * v equals a * (b * v).
    constexpr Quaternion operator*(Quaternion b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    // Gives q * v * inverse(q) with two cross products and no matrix; right only for a unit
    // quaternion. For 90 degrees about +y, y = w = 0.707: +z gives t = (1.414, 0, 0), and (0, 0,
    // 1) + (1, 0, 0) + (0, 0, -1) = +x.
    Vector3 operator*(Vector3 v) const {
        Vector3 u{x, y, z};
        Vector3 t = Vector3::Cross(u, v) * 2.0f;
        return v + t * w + Vector3::Cross(u, t);
    }
    // Flipping the vector part inverts a unit quaternion only; for other lengths it would also
    // need dividing by the squared length.
    constexpr Quaternion Inverse() const { return {-x, -y, -z, w}; }
    Quaternion Normalized() const {
        float m = std::sqrt(x * x + y * y + z * z + w * w);
        // Falls back to the identity, not to zeros, so the result is still a valid rotation.
        return m > 1e-8f ? Quaternion{x / m, y / m, z / m, w / m} : Quaternion{};
    }
    // `axis` may have any length above 1e-5. The angle is halved because the quaternion acts on a
    // vector from both sides.
    static Quaternion AngleAxis(float degrees, Vector3 axis) {
        Vector3 a = axis.Normalized();
        float h = degrees * DEG2RAD * 0.5f;
        float s = std::sin(h);
        return {a.x * s, a.y * s, a.z * s, std::cos(h)};
    }
    /// Rotation by Euler angles in degrees: z first, then x, then y.
    static Quaternion Euler(float xDeg, float yDeg, float zDeg) {
        // The product applies right to left, hence z, x, y. Euler(30, 90, 0) first tilts +z down
        // to (0, -0.5, 0.866), then the heading turns that to (0.866, -0.5, 0).
        return AngleAxis(yDeg, Vector3::Up()) * AngleAxis(xDeg, Vector3::Right()) *
               AngleAxis(zDeg, Vector3::Forward());
    }
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    /// Euler angles in degrees in [0, 360), the inverse of Euler().
    Vector3 EulerAngles() const;
    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    /// Angle in degrees between two rotations.
    static float Angle(Quaternion a, Quaternion b) {
        // fabs makes q and -q agree and picks the shorter way round; the cap keeps rounding from
        // pushing acos out of its domain.
        float d = std::min(std::fabs(Dot(a, b)), 1.0f);
        // Differences under about 0.16 degrees are reported as 0.
        return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * RAD2DEG;
    }
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    /// Rotation that turns +z to `forward` with +y as close to `up` as possible.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
        float angle = Angle(from, to);
        // Ends exactly on `to`, so repeated calls finish. With 90 degrees to go and a limit of 30,
        // Slerp gets t = 1/3. The zero test keeps a negative limit from dividing by zero.
        if (angle <= maxDegrees || angle == 0.0f) return to;
        return Slerp(from, to, maxDegrees / angle);
    }
};

/// Column-major 4x4 matrix (m[column][row]), as GL expects.
struct Matrix4x4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Matrix4x4 Identity() { return {}; }
    constexpr bool operator==(const Matrix4x4&) const = default;
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Scale(Vector3 s);
    Matrix4x4 operator*(const Matrix4x4& b) const;
    Vector3 MultiplyPoint(Vector3 p) const;  // with perspective divide
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    Vector4 operator*(Vector4 v) const;
    Matrix4x4 Inverse() const;
    // Points into this matrix at 16 floats, column after column; valid only while the matrix
    // lives.
    const float* Data() const { return &m[0][0]; }
};

/// RGBA colour, components 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        // The float divisor avoids integer division: 255 gives 1.0, 128 about 0.502.
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    static constexpr Color Lerp(Color a, Color b, float t) {
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    // Scales alpha along with the colour and does not clamp, so a factor above 1 can leave the
    // 0..1 range.
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
};

namespace mathf {
// Needs lo <= hi; std::clamp is undefined otherwise.
inline float Clamp(float v, float lo, float hi) { return std::clamp(v, lo, hi); }
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Also works for a falling range: InverseLerp(10, 0, 2.5) is 0.75. An empty range gives 0 instead
// of dividing by zero.
inline float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
// Lands exactly on `t` once within `d`; a negative `d` moves away from it.
inline float MoveTowards(float c, float t, float d) { return std::fabs(t - c) <= d ? t : c + (t > c ? d : -d); }
// The tolerance grows with the values but never drops below 1e-6: near 1000 it is 0.001, near 0 it
// is 1e-6.
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f);
}
// floor, unlike fmod, wraps negatives upward: Repeat(-30, 360) is 330. `length` must be positive;
// the clamp catches rounding just outside the range.
inline float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
// Folds the second half of a double-length cycle back: PingPong(7, 5) is 5 - |7 - 5| = 3.
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
inline float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    // The cubic 3t² - 2t³ has zero slope at both ends, so motion starts and stops gently: t = 0.25
    // becomes 0.15625.
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
/// Shortest signed difference between two angles in degrees.
inline float DeltaAngle(float current, float target) {
    // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it wraps to 340 and becomes
    // -20. An exact half turn gives +180.
    float d = Repeat(target - current, 360.0f);
    return d > 180.0f ? d - 360.0f : d;
}
}  // namespace mathf

}  // namespace engine

namespace engine {

/// A half-line from `origin` along unit `direction`.
struct Ray {
    Vector3 origin;
    // Not normalised here; with another length, GetPoint and Plane::Raycast measure in multiples
    // of it.
    Vector3 direction{0, 0, 1};
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// The plane of points p with Dot(normal, p) + distance = 0.
struct Plane {
    Vector3 normal{0, 1, 0};
    float distance = 0;
    Plane() = default;
    // `normal` must stay declared before `distance`, since members initialise in that order and
    // `distance` reads the normalised member. Normal (0, 2, 0) through (0, 3, 0) gives (0, 1, 0)
    // and -3.
    Plane(Vector3 inNormal, Vector3 inPoint) : normal(inNormal.Normalized()), distance(-Vector3::Dot(normal, inPoint)) {}
    /// Distance along the ray to the plane; false if the ray is parallel or points away.
    bool Raycast(const Ray& ray, float& enter) const {
        // Puts the ray's point into the plane equation and solves for distance. From (0, 10, 0)
        // straight down to the plane y = 3: denom = -1, num = -10 + 3 = -7, enter = 7.
        float denom = Vector3::Dot(ray.direction, normal);
        float num = -Vector3::Dot(ray.origin, normal) - distance;
        // A ray lying within the plane also counts as parallel and misses.
        if (std::fabs(denom) < 1e-7f) {
            enter = 0;
            return false;
        }
        enter = num / denom;
        // `enter` is set even on a miss: negative when the plane is behind, 0 when the ray starts
        // on it.
        return enter > 0;
    }
};

}  // namespace engine
