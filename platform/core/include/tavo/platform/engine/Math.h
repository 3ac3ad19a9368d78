#pragma once
// Small value types of the engine: 2- and 3-vectors, rotations as unit quaternions, colours, poses.
//
// Conventions (those of the engine the game was written for):
// - Right-handed rotations about each axis; a positive angle about z turns +x towards +y.
// - Euler angles are in degrees and are applied in the order z, then x, then y, about fixed axes
//   (q = qy * qx * qz), so that for a rotation about z alone the Euler z angle is that angle.
// - `a * b` is the rotation b followed by a when applied to a vector; `rotation * Quat::euler(e)` turns
//   about the object's own axes.

#include <cmath>
#include <cstdint>

#pragma GCC visibility push(default)

namespace tavo::platform {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const Vec2&) const = default;
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const Vec3&) const = default;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
    // Component-wise product (scales).
    Vec3 scaled(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float length() const { return std::sqrt(dot(*this)); }
};

inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kRadToDeg = 57.29577951308232f;

struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    bool operator==(const Quat&) const = default;

    static Quat identity() { return {}; }
    // Rotation by `degrees` about the unit vector `axis`.
    static Quat axisAngle(const Vec3& axis, float degrees) {
        const float half = degrees * kDegToRad * 0.5f;
        const float s = std::sin(half);
        return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
    }
    // Euler angles in degrees, applied z, then x, then y.
    static Quat euler(const Vec3& degrees) {
        return axisAngle({0, 1, 0}, degrees.y) * axisAngle({1, 0, 0}, degrees.x) *
               axisAngle({0, 0, 1}, degrees.z);
    }
    static Quat euler(float xDeg, float yDeg, float zDeg) { return euler(Vec3{xDeg, yDeg, zDeg}); }

    Quat operator*(const Quat& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Quat conjugate() const { return {-x, -y, -z, w}; }
    // The inverse of a unit quaternion.
    Quat inverse() const { return conjugate(); }
    Quat normalized() const {
        const float n = std::sqrt(x * x + y * y + z * z + w * w);
        if (n <= 0.0f) return {};
        return {x / n, y / n, z / n, w / n};
    }
    Vec3 rotate(const Vec3& v) const {
        const Vec3 u{x, y, z};
        const Vec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    // Euler angles in degrees (each in [0, 360)), such that euler(eulerAngles()) is this rotation.
    Vec3 eulerAngles() const;
};

inline Vec3 Quat::eulerAngles() const {
    // Rotation matrix entries of q = qy * qx * qz.
    const float m12 = 2.0f * (y * z - w * x);  // row 1, column 2 = -sin(ex)
    float sx = -m12;
    sx = sx > 1.0f ? 1.0f : (sx < -1.0f ? -1.0f : sx);
    const float ex = std::asin(sx);
    float ey;
    float ez;
    if (std::fabs(sx) < 0.9999f) {
        ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
        ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z));
    } else {  // gimbal lock: put everything into y
        ey = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
        ez = 0.0f;
    }
    auto wrap = [](float rad) {
        float d = rad * kRadToDeg;
        d = std::fmod(d, 360.0f);
        if (d < 0.0f) d += 360.0f;
        if (d >= 360.0f) d -= 360.0f;
        return d;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

// A position and a rotation in world space.
struct Pose {
    Vec3 position;
    Quat rotation;
    bool operator==(const Pose&) const = default;
};

// A colour with components from 0 to 1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    bool operator==(const Color&) const = default;
    static Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
};

}  // namespace tavo::platform

#pragma GCC visibility pop
