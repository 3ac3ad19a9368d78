#pragma once
// Small builders for physics tests: boxes, rings, chambers and a level body turned about the z axis.

#include <cmath>
#include <vector>

#include "tavo/physics/PhysicsWorld.h"
#include "tavo/platform/engine/Math.h"
#include "tavo/platform/engine/PhysicsBackend.h"

namespace physicstest {

using tavo::platform::BodyCollider;
using tavo::platform::BodyDesc;
using tavo::platform::BodyKind;
using tavo::platform::ColliderShape;
using tavo::platform::Pose;
using tavo::platform::Quat;
using tavo::platform::Vec2;
using tavo::platform::Vec3;

inline constexpr double kStep = 1.0 / 50.0;  // the engine's default fixed step

// The fastest turn a drag can ask for, in degrees per second: the stronger of the two drag behaviours
// (gain 1.2, factor 61) with the movement pointing straight down (a = pi).
inline constexpr double kFastestTurnDegPerSecond = 1.2 * 61.0 * 3.14159265358979323846;

inline Pose at(Vec3 position, float zDegrees = 0.0f) {
    return {position, Quat::axisAngle({0, 0, 1}, zDegrees)};
}

inline BodyCollider box(Vec3 center, Vec3 half, float zDegrees = 0.0f) {
    BodyCollider c;
    c.shape.kind = ColliderShape::Kind::Box;
    c.shape.halfExtents = half;
    c.position = center;
    c.rotation = Quat::axisAngle({0, 0, 1}, zDegrees);
    return c;
}

inline BodyCollider prism(std::vector<Vec2> points, float halfDepth) {
    BodyCollider c;
    c.shape.kind = ColliderShape::Kind::Prism;
    c.shape.points = std::move(points);
    c.shape.halfDepth = halfDepth;
    return c;
}

inline BodyDesc body(BodyKind kind, std::vector<BodyCollider> colliders, Pose pose = {}) {
    BodyDesc d;
    d.kind = kind;
    d.colliders = std::move(colliders);
    d.pose = pose;
    return d;
}

// A ring lying in the x-y plane: a flat cylinder about z, held in the plane, with continuous detection.
inline BodyDesc ring(Vec3 position, float radius, float halfDepth = 0.1f) {
    BodyCollider c;
    c.shape.kind = ColliderShape::Kind::Cylinder;
    c.shape.radius = radius;
    c.shape.halfDepth = halfDepth;
    BodyDesc d = body(BodyKind::Dynamic, {c}, at(position));
    d.mass = 0.1f;
    return d;
}

// The four walls of a square chamber around `center` (in the body's frame): inner half size `inner`, walls
// `wallHalf` half thick, as deep as `halfDepth`.
inline void addChamber(std::vector<BodyCollider>& out, Vec2 center, float inner, float wallHalf,
                       float halfDepth = 0.3f) {
    const float reach = inner + wallHalf;
    const float span = inner + 2 * wallHalf;
    out.push_back(box({center.x, center.y - reach, 0}, {span, wallHalf, halfDepth}));  // floor
    out.push_back(box({center.x, center.y + reach, 0}, {span, wallHalf, halfDepth}));  // ceiling
    out.push_back(box({center.x - reach, center.y, 0}, {wallHalf, span, halfDepth}));  // left
    out.push_back(box({center.x + reach, center.y, 0}, {wallHalf, span, halfDepth}));  // right
}

// A point in a body's own frame.
inline Vec3 toLocal(const Pose& pose, const Vec3& world) {
    return pose.rotation.inverse().rotate(world - pose.position);
}

}  // namespace physicstest
