#include "tavo/physics/ShapeBuilder.h"

#include <algorithm>
#include <cmath>

namespace tavo::platform::physics {

namespace {

constexpr float kMinSize = 1e-4f;        // smallest half size or radius accepted, metres
constexpr float kDefaultMargin = 0.04f;  // Bullet's own default
constexpr float kMarginShare = 0.2f;     // at most this share of a part's smallest half size

float marginFor(float smallestHalfSize) {
    return std::min(kDefaultMargin, kMarginShare * smallestHalfSize);
}

float maxAbs(float a, float b) {
    return std::max(std::fabs(a), std::fabs(b));
}

float cross(Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

float area(const std::vector<Vec2>& poly) {
    float twice = 0.0f;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec2 a = poly[i];
        const Vec2 b = poly[(i + 1) % poly.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5f * twice;
}

bool strictlyConvex(const std::vector<Vec2>& poly) {
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i)
        if (cross(poly[i], poly[(i + 1) % n], poly[(i + 2) % n]) <= 0.0f) return false;
    return true;
}

// The smallest distance across the polygon: for each edge, the farthest vertex from its line.
float width(const std::vector<Vec2>& poly) {
    float best = INFINITY;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = poly[i];
        const Vec2 b = poly[(i + 1) % n];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        if (len <= 0.0f) continue;
        float far = 0.0f;
        for (const Vec2& p : poly) far = std::max(far, cross(a, b, p) / len);
        best = std::min(best, far);
    }
    return best;
}

// Moves every edge of a convex counter-clockwise polygon inwards by `d`.
std::vector<Vec2> inset(const std::vector<Vec2>& poly, float d) {
    const std::size_t n = poly.size();
    std::vector<Vec2> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 prev = poly[(i + n - 1) % n];
        const Vec2 cur = poly[i];
        const Vec2 next = poly[(i + 1) % n];
        auto inward = [](Vec2 from, Vec2 to) {
            const float len = std::hypot(to.x - from.x, to.y - from.y);
            return Vec2{-(to.y - from.y) / len, (to.x - from.x) / len};
        };
        const Vec2 n1 = inward(prev, cur);
        const Vec2 n2 = inward(cur, next);
        const float denom = 1.0f + n1.x * n2.x + n1.y * n2.y;
        out[i] = cur + (n1 + n2) * (d / denom);
    }
    return out;
}

std::unique_ptr<btCollisionShape> buildPrism(const ColliderShape& shape, const Vec3& scale,
                                             std::string& error) {
    std::vector<Vec2> points;
    points.reserve(shape.points.size());
    for (const Vec2& p : shape.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            error = "prism point is not finite";
            return nullptr;
        }
        points.push_back({p.x * scale.x, p.y * scale.y});
    }
    std::vector<Vec2> hull = convexHull(std::move(points));
    const float halfDepth = shape.halfDepth * std::fabs(scale.z);
    if (hull.size() < 3 || area(hull) < kMinSize * kMinSize) {
        error = "prism outline has no area";
        return nullptr;
    }
    if (!(halfDepth >= kMinSize)) {
        error = "prism depth is zero or negative";
        return nullptr;
    }
    float margin = marginFor(std::min(0.5f * width(hull), halfDepth));
    std::vector<Vec2> outline = inset(hull, margin);
    if (!strictlyConvex(outline) || area(outline) <= 0.0f) {
        // Too sharp a corner for the inset: keep the outline and a margin too thin to matter.
        outline = hull;
        margin = std::min(margin, 0.005f);
    }
    auto hullShape = std::make_unique<btConvexHullShape>();
    const float z = halfDepth - margin;
    for (const Vec2& p : outline) {
        hullShape->addPoint(btVector3(p.x, p.y, z), false);
        hullShape->addPoint(btVector3(p.x, p.y, -z), false);
    }
    hullShape->recalcLocalAabb();
    hullShape->setMargin(margin);
    return hullShape;
}

std::unique_ptr<btCollisionShape> buildPart(const ColliderShape& shape, const Vec3& scale, bool round,
                                            std::string& error) {
    if (!isFinite(scale)) {
        error = "collider scale is not finite";
        return nullptr;
    }
    switch (shape.kind) {
        case ColliderShape::Kind::Box: {
            const Vec3 scaled{shape.halfExtents.x * std::fabs(scale.x),
                              shape.halfExtents.y * std::fabs(scale.y),
                              shape.halfExtents.z * std::fabs(scale.z)};
            const float smallest = std::min({scaled.x, scaled.y, scaled.z});
            if (!isFinite(scaled) || !(smallest >= kMinSize)) {
                error = "box half extents must be positive";
                return nullptr;
            }
            auto box = std::make_unique<btBoxShape>(toBt(scaled));
            box->setMargin(marginFor(smallest));
            return box;
        }
        case ColliderShape::Kind::Sphere: {
            const float r = shape.radius * std::max(maxAbs(scale.x, scale.y), std::fabs(scale.z));
            if (!std::isfinite(r) || !(r >= kMinSize)) {
                error = "sphere radius must be positive";
                return nullptr;
            }
            return std::make_unique<btSphereShape>(r);
        }
        case ColliderShape::Kind::Cylinder: {
            const float r = shape.radius * maxAbs(scale.x, scale.y);
            const float h = shape.halfDepth * std::fabs(scale.z);
            if (!std::isfinite(r) || !std::isfinite(h) || !(r >= kMinSize) || !(h >= kMinSize)) {
                error = "cylinder radius and depth must be positive";
                return nullptr;
            }
            if (round) return std::make_unique<btSphereShape>(r);
            auto cylinder = std::make_unique<btCylinderShapeZ>(btVector3(r, r, h));
            cylinder->setMargin(marginFor(std::min(r, h)));
            return cylinder;
        }
        case ColliderShape::Kind::Prism:
            return buildPrism(shape, scale, error);
    }
    error = "unknown collider kind";
    return nullptr;
}

}  // namespace

bool isFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool isFinite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

std::optional<Quat> unitRotation(const Quat& q) {
    if (!isFinite(q)) return std::nullopt;
    const float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(n2 > 1e-12f)) return std::nullopt;
    return q.normalized();
}

std::vector<Vec2> convexHull(std::vector<Vec2> points) {
    std::sort(points.begin(), points.end(),
              [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) return points;
    std::vector<Vec2> hull(2 * points.size());
    std::size_t k = 0;
    for (const Vec2& p : points) {  // lower chain
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0f) --k;
        hull[k++] = p;
    }
    const std::size_t lower = k + 1;
    for (std::size_t i = points.size() - 1; i-- > 0;) {  // upper chain
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);  // the last point repeats the first
    return hull;
}

namespace {

std::optional<BuiltShape> buildWhole(const std::vector<BodyCollider>& colliders, std::string& error,
                                     bool roundInPlane) {
    if (colliders.empty()) {
        error = "no collider";
        return std::nullopt;
    }
    BuiltShape built;
    std::vector<btTransform> placements;
    for (const BodyCollider& c : colliders) {
        const std::optional<Quat> rotation = unitRotation(c.rotation);
        if (!isFinite(c.position) || !rotation) {
            error = "collider placement is not finite";
            return std::nullopt;
        }
        // A cylinder's axis stays along z when the collider turns about z only.
        const bool axisAlongZ = std::fabs(rotation->rotate({0, 0, 1}).z) > 0.9999f;
        std::unique_ptr<btCollisionShape> part =
            buildPart(c.shape, c.scale, roundInPlane && axisAlongZ, error);
        if (!part) return std::nullopt;
        built.parts.push_back(std::move(part));
        placements.emplace_back(toBt(*rotation), toBt(c.position));
    }
    const bool atOrigin = placements.size() == 1 && placements[0].getOrigin().isZero() &&
                          placements[0].getRotation() == btQuaternion::getIdentity();
    if (atOrigin) {
        built.root = std::move(built.parts.front());
        built.parts.clear();
    } else {
        auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(built.parts.size()));
        for (std::size_t i = 0; i < built.parts.size(); ++i)
            compound->addChildShape(placements[i], built.parts[i].get());
        built.root = std::move(compound);
    }
    btVector3 lo, hi;
    built.root->getAabb(btTransform::getIdentity(), lo, hi);
    built.inPlaneHalfSize = 0.5f * std::min(hi.x() - lo.x(), hi.y() - lo.y());
    return built;
}

}  // namespace

std::optional<BuiltShape> buildShape(const std::vector<BodyCollider>& colliders, std::string* why,
                                     bool roundInPlane) {
    std::string error;
    std::optional<BuiltShape> built = buildWhole(colliders, error, roundInPlane);
    if (!built && why) *why = error;
    return built;
}

}  // namespace tavo::platform::physics
