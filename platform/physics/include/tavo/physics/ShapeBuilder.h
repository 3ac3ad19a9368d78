#pragma once
// Turns a body's collider list into a Bullet collision shape. Internal to the physics library (it includes
// Bullet). A single collider at the body's origin becomes that shape alone; anything else a compound shape.
//
// Collision margins: Bullet keeps a margin (4 cm by default) around convex shapes. Boxes and cylinders hold
// it inside their extents; a prism's outline is shrunk by its margin so that the rounded hull keeps the given
// size. Thin parts get a thinner margin (a fifth of their smallest half size) so that they stay solid.

#include <btBulletCollisionCommon.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo/platform/engine/PhysicsBackend.h"

namespace tavo::platform::physics {

struct BuiltShape {
    std::unique_ptr<btCollisionShape> root;
    std::vector<std::unique_ptr<btCollisionShape>> parts;  // the children of a compound root
    // Half of the smaller in-plane (x, y) extent of the shape's bounds.
    float inPlaneHalfSize = 0.0f;
};

// Empty, with the reason in `why` (when given), when a collider cannot be built.
//
// `roundInPlane` (dynamic bodies held in the x-y plane): a cylinder whose axis stays along z becomes a sphere
// of the cylinder's radius. In the plane both are the same circle, but Bullet's general convex contact drifts
// a little around a cylinder's rim, so a cylinder left on a flat floor creeps and gathers speed, while a
// sphere's contacts are exact and it rolls true. The sphere reaches as far along z as its radius.
std::optional<BuiltShape> buildShape(const std::vector<BodyCollider>& colliders, std::string* why = nullptr,
                                     bool roundInPlane = false);

// The 2D convex hull, counter-clockwise, without collinear points (Andrew's monotone chain).
std::vector<Vec2> convexHull(std::vector<Vec2> points);

inline btVector3 toBt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion toBt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline btTransform toBt(const Pose& p) {
    return btTransform(toBt(p.rotation), toBt(p.position));
}
inline Vec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline Quat fromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline Pose fromBt(const btTransform& t) {
    return {fromBt(t.getOrigin()), fromBt(t.getRotation())};
}

bool isFinite(const Vec3& v);
bool isFinite(const Quat& q);
// A unit rotation, or empty for a non-finite or zero quaternion.
std::optional<Quat> unitRotation(const Quat& q);

}  // namespace tavo::platform::physics
