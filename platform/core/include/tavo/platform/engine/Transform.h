#pragma once
// An object's transform relative to its parent (position, rotation, scale), and Affine, the matrix form
// used to compose transforms through parents (non-uniform scale under rotation composes exactly).

#include "tavo/platform/engine/Math.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

struct Transform {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    bool operator==(const Transform&) const = default;
};

// p' = m * p + t, with m a 3x3 matrix (rows).
struct Affine {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t;

    static Affine fromTransform(const Transform& tr) {
        Affine a;
        const Quat& q = tr.rotation;
        const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        const float r[3][3] = {{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
                               {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
                               {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}};
        const float s[3] = {tr.scale.x, tr.scale.y, tr.scale.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a.m[i][j] = r[i][j] * s[j];
        a.t = tr.position;
        return a;
    }

    Affine operator*(const Affine& o) const {
        Affine a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        a.t = apply(o.t);
        return a;
    }
    Vec3 applyVector(const Vec3& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    Vec3 apply(const Vec3& p) const { return applyVector(p) + t; }
    Vec2 apply(const Vec2& p) const {
        const Vec3 r = apply(Vec3{p.x, p.y, 0});
        return {r.x, r.y};
    }

    // The inverse; a degenerate matrix (a zero scale) gives the identity.
    Affine inverse() const {
        const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                          m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                          m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        if (det == 0.0f) return {};
        const float d = 1.0f / det;
        Affine a;
        a.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * d;
        a.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * d;
        a.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * d;
        a.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * d;
        a.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * d;
        a.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * d;
        a.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * d;
        a.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * d;
        a.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * d;
        a.t = -a.applyVector(t);
        return a;
    }
};

}  // namespace tavo::platform

#pragma GCC visibility pop
