#include "tavo/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "tavo/physics/ShapeBuilder.h"

namespace tavo::platform::physics {

namespace {

// Collision groups: which kinds of body meet in the broadphase. Triggers take part in none; their contents
// are found after each step (see updateTriggers).
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kTriggerGroup = btBroadphaseProxy::SensorTrigger;

constexpr float kMinMass = 0.001f;
constexpr float kSleepLinear = 0.05f;  // m/s
constexpr float kSleepAngular = 0.1f;  // rad/s
constexpr float kWakeMargin = 0.05f;   // around a removed or teleported body, metres

// A kinematic body's motion state: it hands Bullet the pose to reach in the coming step.
class TargetMotionState : public btMotionState {
  public:
    explicit TargetMotionState(const btTransform& pose) : m_pose(pose) {}
    void getWorldTransform(btTransform& out) const override { out = m_pose; }
    void setWorldTransform(const btTransform& in) override { m_pose = in; }
    void set(const btTransform& pose) { m_pose = pose; }

  private:
    btTransform m_pose;
};

// Whether two shapes come within `within` of each other (a boolean test: overlapping shapes are not asked
// how deep they overlap, which for deep overlaps is the costly part of a contact query). Compounds are
// taken apart through their bounding-volume trees; the convex parts meet in GJK, which works on the shapes
// without their margins, so the margins are taken off the distance it finds.
bool shapesWithin(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
                  const btTransform& tb, btScalar within);

struct CompoundChildren : btDbvt::ICollide {
    CompoundChildren(const btCompoundShape* compound, const btTransform& tc, const btCollisionShape* other,
                     const btTransform& to, btScalar within)
        : compound(compound), tc(tc), other(other), to(to), within(within) {}
    void Process(const btDbvtNode* leaf) override {
        if (found) return;
        const int i = leaf->dataAsInt;
        found =
            shapesWithin(compound->getChildShape(i), tc * compound->getChildTransform(i), other, to, within);
    }
    const btCompoundShape* compound;
    const btTransform& tc;
    const btCollisionShape* other;
    const btTransform& to;
    btScalar within;
    bool found = false;
};

bool withinCompound(const btCompoundShape* compound, const btTransform& tc, const btCollisionShape* other,
                    const btTransform& to, btScalar within) {
    // The other shape's bounds in the compound's frame, against the children's bounds.
    btVector3 lo, hi;
    other->getAabb(tc.inverseTimes(to), lo, hi);
    const btVector3 grow(within, within, within);
    CompoundChildren visit(compound, tc, other, to, within);
    if (const btDbvt* tree = compound->getDynamicAabbTree()) {
        tree->collideTV(tree->m_root, btDbvtVolume::FromMM(lo - grow, hi + grow), visit);
        return visit.found;
    }
    for (int i = 0; i < compound->getNumChildShapes() && !visit.found; ++i)
        visit.found =
            shapesWithin(compound->getChildShape(i), tc * compound->getChildTransform(i), other, to, within);
    return visit.found;
}

bool shapesWithin(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
                  const btTransform& tb, btScalar within) {
    if (a->isCompound()) return withinCompound(static_cast<const btCompoundShape*>(a), ta, b, tb, within);
    if (b->isCompound()) return withinCompound(static_cast<const btCompoundShape*>(b), tb, a, ta, within);
    if (!a->isConvex() || !b->isConvex()) return false;
    // Rings (spheres, see ShapeBuilder.h) against box zones and other rings: exact and cheap.
    if (b->getShapeType() == SPHERE_SHAPE_PROXYTYPE && a->getShapeType() != SPHERE_SHAPE_PROXYTYPE)
        return shapesWithin(b, tb, a, ta, within);
    if (a->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        const btScalar r = static_cast<const btSphereShape*>(a)->getRadius();
        if (b->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
            const btScalar rb = static_cast<const btSphereShape*>(b)->getRadius();
            return (ta.getOrigin() - tb.getOrigin()).length() - r - rb < within;
        }
        if (b->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            const btVector3 half = static_cast<const btBoxShape*>(b)->getHalfExtentsWithMargin();
            const btVector3 c = tb.invXform(ta.getOrigin());
            const btVector3 outside(std::max(btFabs(c.x()) - half.x(), btScalar(0)),
                                    std::max(btFabs(c.y()) - half.y(), btScalar(0)),
                                    std::max(btFabs(c.z()) - half.z(), btScalar(0)));
            // Inside the box the centre is nearer to some face than r: overlapping either way.
            return outside.length() - r < within;
        }
    }
    const auto* ca = static_cast<const btConvexShape*>(a);
    const auto* cb = static_cast<const btConvexShape*>(b);
    btGjkEpaSolver2::sResults result;
    const btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (!btGjkEpaSolver2::Distance(ca, ta, cb, tb, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, result))
        // Overlapping; or GJK gave up (degenerate contact), and the body keeps the state it had.
        return result.status == btGjkEpaSolver2::sResults::Penetrating || within > 0;
    return result.distance - ca->getMargin() - cb->getMargin() < within;
}

// The first time of impact of a sweep, for motion into a surface only (sliding along or moving away from a
// wall already touched is no impact).
struct SweepTest : btCollisionWorld::ConvexResultCallback {
    explicit SweepTest(const btVector3& motion) : motion(motion) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        if (r.m_hitNormalLocal.dot(motion) >= 0) return m_closestHitFraction;
        m_closestHitFraction = std::min(m_closestHitFraction, r.m_hitFraction);
        return m_closestHitFraction;
    }
    btVector3 motion;
};

// Sweeps a sphere from `a` to `b` against a shape placed at `t`, reporting into `sweep`. Boxes (the walls
// of a level) are met analytically, as the box grown by the sphere's radius; other parts through Bullet's
// convex cast. A sphere that starts inside a part counts as hit at once if it moves further in.
void sweepCore(const btSphereShape& core, const btVector3& a, const btVector3& b, btCollisionObject* object,
               const btCollisionShape* shape, const btTransform& t, SweepTest& sweep);

struct SweptChildren : btDbvt::ICollide {
    SweptChildren(const btSphereShape& core, const btVector3& a, const btVector3& b,
                  btCollisionObject* object, const btCompoundShape* compound, const btTransform& t,
                  SweepTest& sweep)
        : core(core), a(a), b(b), object(object), compound(compound), t(t), sweep(sweep) {}
    void Process(const btDbvtNode* leaf) override {
        const int i = leaf->dataAsInt;
        sweepCore(core, a, b, object, compound->getChildShape(i), t * compound->getChildTransform(i), sweep);
    }
    const btSphereShape& core;
    const btVector3& a;
    const btVector3& b;
    btCollisionObject* object;
    const btCompoundShape* compound;
    const btTransform& t;
    SweepTest& sweep;
};

void sweepBox(const btBoxShape& box, const btVector3& a, const btVector3& b, const btTransform& t,
              btScalar radius, SweepTest& sweep) {
    const btVector3 la = t.invXform(a);
    const btVector3 d = t.invXform(b) - la;
    const btVector3 half = box.getHalfExtentsWithMargin() + btVector3(radius, radius, radius);
    btScalar enter = 0;
    btScalar leave = 1;
    for (int axis = 0; axis < 3; ++axis) {
        if (btFabs(d[axis]) < SIMD_EPSILON) {
            if (btFabs(la[axis]) > half[axis]) return;
            continue;
        }
        btScalar t1 = (-half[axis] - la[axis]) / d[axis];
        btScalar t2 = (half[axis] - la[axis]) / d[axis];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
        if (enter > leave) return;
    }
    if (enter > 0) {
        sweep.m_closestHitFraction = std::min(sweep.m_closestHitFraction, enter);
        return;
    }
    // Starting inside: a hit when the motion goes deeper behind the nearest face.
    int nearest = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (half[axis] - btFabs(la[axis]) < half[nearest] - btFabs(la[nearest])) nearest = axis;
    const btScalar outward = la[nearest] >= 0 ? 1 : -1;
    if (d[nearest] * outward < 0) sweep.m_closestHitFraction = 0;
}

void sweepCore(const btSphereShape& core, const btVector3& a, const btVector3& b, btCollisionObject* object,
               const btCollisionShape* shape, const btTransform& t, SweepTest& sweep) {
    if (shape->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        btVector3 lo = t.invXform(a), hi = lo;
        lo.setMin(t.invXform(b));
        hi.setMax(t.invXform(b));
        const btScalar r = core.getRadius();
        lo -= btVector3(r, r, r);
        hi += btVector3(r, r, r);
        SweptChildren visit(core, a, b, object, compound, t, sweep);
        if (const btDbvt* tree = compound->getDynamicAabbTree()) {  // children's bounds, in its own frame
            tree->collideTV(tree->m_root, btDbvtVolume::FromMM(lo, hi), visit);
        } else {
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                sweepCore(core, a, b, object, compound->getChildShape(i), t * compound->getChildTransform(i),
                          sweep);
        }
        return;
    }
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        sweepBox(*static_cast<const btBoxShape*>(shape), a, b, t, core.getRadius(), sweep);
        return;
    }
    btCollisionWorld::objectQuerySingle(&core, btTransform(btQuaternion::getIdentity(), a),
                                        btTransform(btQuaternion::getIdentity(), b), object, shape, t, sweep,
                                        0);
}

struct WakeAround : btBroadphaseAabbCallback {
    explicit WakeAround(const btCollisionObject* except) : except(except) {}
    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (object != except) object->activate();
        return true;
    }
    const btCollisionObject* except;
};

bool overlaps(const btVector3& loA, const btVector3& hiA, const btVector3& loB, const btVector3& hiB) {
    return loA.x() <= hiB.x() && loB.x() <= hiA.x() && loA.y() <= hiB.y() && loB.y() <= hiA.y() &&
           loA.z() <= hiB.z() && loB.z() <= hiA.z();
}

bool finite(float v) {
    return std::isfinite(v);
}

}  // namespace

struct PhysicsWorld::Impl {
    struct Body {
        BodyId id = kNoBody;
        BodyKind kind = BodyKind::Static;
        SceneObject owner;
        BuiltShape shape;
        std::unique_ptr<TargetMotionState> motion;  // kinematic
        std::unique_ptr<btRigidBody> rigid;         // static, kinematic, dynamic
        std::unique_ptr<btGhostObject> ghost;       // trigger
        std::optional<btTransform> target;          // kinematic, trigger: the pending move
        bool planar = false;
        Vec3 gravityScale{1, 1, 1};
        std::unique_ptr<btSphereShape> core;  // continuous dynamic: the swept sphere
        btVector3 localLo, localHi;           // kinematic: the shape's bounds in its own frame
        std::vector<BodyId> inside;           // trigger: bodies inside after the latest step, in id order

        btCollisionObject* object() const {
            return rigid ? static_cast<btCollisionObject*>(rigid.get()) : ghost.get();
        }
    };

    Impl() : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
        world.setGravity(toBt(gravity));
        // Only moving bodies need fresh bounds each step; static ones are refreshed when teleported.
        world.setForceUpdateAllAabbs(false);
    }

    ~Impl() {
        for (auto& [id, body] : bodies) removeFromBullet(*body);
    }

    Body* find(BodyId id) const {
        auto it = bodies.find(id);
        return it == bodies.end() ? nullptr : it->second.get();
    }

    void removeFromBullet(Body& body) {
        if (body.rigid)
            world.removeRigidBody(body.rigid.get());
        else
            world.removeCollisionObject(body.ghost.get());
    }

    static void eraseFrom(std::vector<Body*>& list, const Body* body) {
        list.erase(std::remove(list.begin(), list.end(), body), list.end());
    }

    // Wakes every body whose bounds come near the box (sleeping bodies otherwise miss a support that moved
    // or vanished and hang in the air).
    void wakeAround(const btCollisionObject* except, btVector3 lo, btVector3 hi) {
        const btVector3 margin(kWakeMargin, kWakeMargin, kWakeMargin);
        WakeAround wake(except);
        broadphase.aabbTest(lo - margin, hi + margin, wake);
    }

    void bounds(const Body& body, btVector3& lo, btVector3& hi) const {
        body.shape.root->getAabb(body.object()->getWorldTransform(), lo, hi);
    }

    void applyGravity(Body& body) {
        if (body.kind != BodyKind::Dynamic) return;
        body.rigid->setGravity(toBt(gravity.scaled(body.gravityScale)));
    }

    // Before the step: the kinematic body jumps from `from` to `to`. Dynamic bodies that a wall of it would
    // thereby overtake are carried to where the wall reaches them.
    void carryOvertaken(const Body& kin, const btTransform& from, const btTransform& to) {
        const btTransform fromInv = from.inverse();
        const btTransform toInv = to.inverse();
        for (Body* body : dynamic) {
            if (!body->core) continue;
            btRigidBody& rigid = *body->rigid;
            const btVector3 p = rigid.getWorldTransform().getOrigin();
            // The body's path through the kinematic body's frame while the wall moves and the body stands.
            const btVector3 a = fromInv * p;
            const btVector3 b = toInv * p;
            // Up to a move of the body's in-plane radius the step's own contact pushes the body out the right
            // way; past it the body's centre could end up inside or beyond the wall.
            const btScalar reachR = 2 * body->core->getRadius();
            if ((b - a).length2() <= reachR * reachR) continue;
            const btScalar r = body->core->getRadius();
            const btVector3 reach(r, r, r);
            btVector3 lo = a, hi = a;
            lo.setMin(b);
            hi.setMax(b);
            if (!overlaps(lo - reach, hi + reach, kin.localLo, kin.localHi)) continue;

            SweepTest sweep(b - a);
            sweepCore(*body->core, a, b, kin.rigid.get(), kin.shape.root.get(), btTransform::getIdentity(),
                      sweep);
            if (!sweep.hasHit()) continue;
            btVector3 carried =
                to * a.lerp(b, sweep.m_closestHitFraction);  // where the wall reaches the core
            if (body->planar) carried.setZ(p.z());
            btTransform pose = rigid.getWorldTransform();
            pose.setOrigin(carried);
            rigid.setWorldTransform(pose);
            rigid.setInterpolationWorldTransform(pose);
            rigid.activate();
            ++carried_;
        }
    }

    void updateTriggers() {
        for (Body* trigger : triggers) {
            btVector3 tLo, tHi;
            bounds(*trigger, tLo, tHi);
            std::vector<BodyId> now;
            for (Body* body : reportable) {
                const bool was = std::binary_search(trigger->inside.begin(), trigger->inside.end(), body->id);
                const btScalar within = was ? kTriggerLeaveDistance : 0.0f;
                btVector3 lo, hi;
                bounds(*body, lo, hi);
                const btVector3 grow(within, within, within);
                if (!overlaps(tLo - grow, tHi + grow, lo, hi)) continue;
                if (!shapesWithin(trigger->shape.root.get(), trigger->ghost->getWorldTransform(),
                                  body->shape.root.get(), body->rigid->getWorldTransform(), within))
                    continue;
                now.push_back(body->id);
                if (!was) enters.push_back({trigger->id, body->id});
            }
            trigger->inside = std::move(now);
        }
    }

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;

    Vec3 gravity{0.0f, -9.81f, 0.0f};
    BodyId nextId = 1;
    std::map<BodyId, std::unique_ptr<Body>> bodies;
    // Views of `bodies` by kind, each in id order.
    std::vector<Body*> kinematic;
    std::vector<Body*> dynamic;
    std::vector<Body*> triggers;
    std::vector<Body*> reportable;  // dynamic and kinematic: what triggers report
    std::vector<TriggerPair> enters;
    std::uint64_t steps = 0;
    std::uint64_t carried_ = 0;
};

PhysicsWorld::PhysicsWorld() : m_impl(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::setGravity(const Vec3& gravity) {
    if (!isFinite(gravity)) return;
    m_impl->gravity = gravity;
    m_impl->world.setGravity(toBt(gravity));
    for (auto* body : m_impl->dynamic) {
        body->rigid->activate();
        m_impl->applyGravity(*body);
    }
}

Vec3 PhysicsWorld::gravity() const {
    return m_impl->gravity;
}

BodyId PhysicsWorld::add(const BodyDesc& desc, SceneObject owner, std::string* error) {
    std::string reason;
    const auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return kNoBody;
    };
    const std::optional<Quat> rotation = unitRotation(desc.pose.rotation);
    if (!isFinite(desc.pose.position) || !rotation) return fail("pose is not finite");
    if (!finite(desc.friction) || !finite(desc.restitution) || !finite(desc.linearDamping) ||
        !finite(desc.angularDamping) || !isFinite(desc.linearVelocity) || !isFinite(desc.angularVelocity) ||
        !isFinite(desc.gravityScale) || (desc.kind == BodyKind::Dynamic && !finite(desc.mass)))
        return fail("body settings are not finite");
    const bool roundInPlane = desc.kind == BodyKind::Dynamic && desc.planar;
    std::optional<BuiltShape> shape = buildShape(desc.colliders, &reason, roundInPlane);
    if (!shape) return fail(reason);

    auto body = std::make_unique<Impl::Body>();
    body->id = m_impl->nextId;
    body->kind = desc.kind;
    body->owner = owner;
    body->shape = std::move(*shape);
    btCollisionShape* root = body->shape.root.get();
    const btTransform start(toBt(*rotation), toBt(desc.pose.position));

    if (desc.kind == BodyKind::Trigger) {
        body->ghost = std::make_unique<btGhostObject>();
        body->ghost->setCollisionShape(root);
        body->ghost->setWorldTransform(start);
        body->ghost->setCollisionFlags(body->ghost->getCollisionFlags() |
                                       btCollisionObject::CF_NO_CONTACT_RESPONSE);
        body->ghost->setUserPointer(body.get());
        m_impl->world.addCollisionObject(body->ghost.get(), kTriggerGroup, 0);
        m_impl->triggers.push_back(body.get());
    } else {
        const bool dynamic = desc.kind == BodyKind::Dynamic;
        const btScalar mass = dynamic ? std::max(desc.mass, kMinMass) : 0.0f;
        btVector3 inertia(0, 0, 0);
        if (dynamic) root->calculateLocalInertia(mass, inertia);
        if (desc.kind == BodyKind::Kinematic) body->motion = std::make_unique<TargetMotionState>(start);
        btRigidBody::btRigidBodyConstructionInfo info(mass, body->motion.get(), root, inertia);
        info.m_startWorldTransform = start;
        info.m_friction = std::max(desc.friction, 0.0f);
        info.m_restitution = std::clamp(desc.restitution, 0.0f, 1.0f);
        info.m_linearDamping = std::clamp(desc.linearDamping, 0.0f, 1.0f);
        info.m_angularDamping = std::clamp(desc.angularDamping, 0.0f, 1.0f);
        info.m_linearSleepingThreshold = kSleepLinear;
        info.m_angularSleepingThreshold = kSleepAngular;
        body->rigid = std::make_unique<btRigidBody>(info);
        btRigidBody& rigid = *body->rigid;
        rigid.setUserPointer(body.get());
        switch (desc.kind) {
            case BodyKind::Static:
                m_impl->world.addRigidBody(&rigid, kStaticGroup, kDynamicGroup);
                break;
            case BodyKind::Kinematic:
                rigid.setCollisionFlags(rigid.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                rigid.setActivationState(DISABLE_DEACTIVATION);
                root->getAabb(btTransform::getIdentity(), body->localLo, body->localHi);
                m_impl->world.addRigidBody(&rigid, kKinematicGroup, kDynamicGroup);
                m_impl->kinematic.push_back(body.get());
                m_impl->reportable.push_back(body.get());
                break;
            case BodyKind::Dynamic: {
                body->planar = desc.planar;
                Vec3 linear = desc.linearVelocity;
                Vec3 angular = desc.angularVelocity;
                if (desc.planar) {
                    rigid.setLinearFactor(btVector3(1, 1, 0));
                    rigid.setAngularFactor(btVector3(0, 0, 1));
                    linear.z = 0;
                    angular.x = angular.y = 0;
                }
                if (desc.continuous) {
                    const float half = 0.5f * body->shape.inPlaneHalfSize;
                    rigid.setCcdMotionThreshold(half);
                    rigid.setCcdSweptSphereRadius(half);
                    body->core = std::make_unique<btSphereShape>(half);
                }
                rigid.setLinearVelocity(toBt(linear));
                rigid.setAngularVelocity(toBt(angular));
                body->gravityScale = desc.gravityScale;
                if (!(desc.gravityScale == Vec3{1, 1, 1}))
                    rigid.setFlags(rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
                m_impl->world.addRigidBody(&rigid, kDynamicGroup,
                                           kStaticGroup | kKinematicGroup | kDynamicGroup);
                m_impl->applyGravity(*body);
                m_impl->dynamic.push_back(body.get());
                m_impl->reportable.push_back(body.get());
                break;
            }
            case BodyKind::Trigger:
                break;
        }
    }
    const BodyId id = m_impl->nextId++;
    m_impl->bodies.emplace(id, std::move(body));
    return id;
}

BodyId PhysicsWorld::replace(BodyId old, const BodyDesc& desc, SceneObject owner, std::string* error) {
    Impl::Body* previous = m_impl->find(old);
    const BodyId id = add(desc, owner, error);
    if (id == kNoBody || !previous) return id;
    Impl::Body* body = m_impl->find(id);
    if (previous->kind == BodyKind::Trigger && body->kind == BodyKind::Trigger)
        body->inside = previous->inside;
    const bool reported = body->kind == BodyKind::Dynamic || body->kind == BodyKind::Kinematic;
    for (Impl::Body* trigger : m_impl->triggers) {
        auto& inside = trigger->inside;
        auto it = std::find(inside.begin(), inside.end(), old);
        if (it == inside.end()) continue;
        inside.erase(it);
        if (reported) inside.insert(std::upper_bound(inside.begin(), inside.end(), id), id);
    }
    for (TriggerPair& pair : m_impl->enters) {
        if (pair.trigger == old) pair.trigger = id;
        if (pair.other == old && reported) pair.other = id;
    }
    remove(old);
    return id;
}

bool PhysicsWorld::remove(BodyId id) {
    Impl::Body* body = m_impl->find(id);
    if (!body) return false;
    btVector3 lo, hi;
    m_impl->bounds(*body, lo, hi);
    m_impl->removeFromBullet(*body);
    if (body->kind != BodyKind::Trigger) m_impl->wakeAround(nullptr, lo, hi);
    Impl::eraseFrom(m_impl->kinematic, body);
    Impl::eraseFrom(m_impl->dynamic, body);
    Impl::eraseFrom(m_impl->triggers, body);
    Impl::eraseFrom(m_impl->reportable, body);
    for (Impl::Body* trigger : m_impl->triggers) {
        auto& inside = trigger->inside;
        inside.erase(std::remove(inside.begin(), inside.end(), id), inside.end());
    }
    auto& enters = m_impl->enters;
    enters.erase(std::remove_if(enters.begin(), enters.end(),
                                [id](const TriggerPair& p) { return p.trigger == id || p.other == id; }),
                 enters.end());
    m_impl->bodies.erase(id);
    return true;
}

bool PhysicsWorld::contains(BodyId id) const {
    return m_impl->find(id) != nullptr;
}

std::optional<BodyKind> PhysicsWorld::kind(BodyId id) const {
    const Impl::Body* body = m_impl->find(id);
    if (!body) return std::nullopt;
    return body->kind;
}

SceneObject PhysicsWorld::owner(BodyId id) const {
    const Impl::Body* body = m_impl->find(id);
    return body ? body->owner : SceneObject{};
}

std::size_t PhysicsWorld::bodyCount() const {
    return m_impl->bodies.size();
}

bool PhysicsWorld::moveTo(BodyId id, const Pose& target) {
    Impl::Body* body = m_impl->find(id);
    if (!body || (body->kind != BodyKind::Kinematic && body->kind != BodyKind::Trigger)) return false;
    const std::optional<Quat> rotation = unitRotation(target.rotation);
    if (!isFinite(target.position) || !rotation) return false;
    body->target = btTransform(toBt(*rotation), toBt(target.position));
    return true;
}

bool PhysicsWorld::teleport(BodyId id, const Pose& pose) {
    Impl::Body* body = m_impl->find(id);
    if (!body) return false;
    const std::optional<Quat> rotation = unitRotation(pose.rotation);
    if (!isFinite(pose.position) || !rotation) return false;
    const btTransform t(toBt(*rotation), toBt(pose.position));
    btVector3 oldLo, oldHi;
    m_impl->bounds(*body, oldLo, oldHi);
    btCollisionObject* object = body->object();
    object->setWorldTransform(t);
    object->setInterpolationWorldTransform(t);
    if (body->motion) body->motion->set(t);
    body->target.reset();
    m_impl->world.updateSingleAabb(object);
    if (body->kind != BodyKind::Trigger) {
        btVector3 lo, hi;
        m_impl->bounds(*body, lo, hi);
        lo.setMin(oldLo);
        hi.setMax(oldHi);
        m_impl->wakeAround(object, lo, hi);
    }
    if (body->kind == BodyKind::Dynamic) body->rigid->activate();
    return true;
}

Pose PhysicsWorld::pose(BodyId id) const {
    const Impl::Body* body = m_impl->find(id);
    if (!body) return {};
    return fromBt(body->object()->getWorldTransform());
}

Vec3 PhysicsWorld::linearVelocity(BodyId id) const {
    const Impl::Body* body = m_impl->find(id);
    if (!body || !body->rigid || body->kind == BodyKind::Static) return {};
    return fromBt(body->rigid->getLinearVelocity());
}

bool PhysicsWorld::setLinearVelocity(BodyId id, const Vec3& velocity) {
    Impl::Body* body = m_impl->find(id);
    if (!body || body->kind != BodyKind::Dynamic || !isFinite(velocity)) return false;
    Vec3 v = velocity;
    if (body->planar) v.z = 0;
    body->rigid->setLinearVelocity(toBt(v));
    body->rigid->activate();
    return true;
}

Vec3 PhysicsWorld::angularVelocity(BodyId id) const {
    const Impl::Body* body = m_impl->find(id);
    if (!body || !body->rigid || body->kind == BodyKind::Static) return {};
    return fromBt(body->rigid->getAngularVelocity());
}

bool PhysicsWorld::setAngularVelocity(BodyId id, const Vec3& velocity) {
    Impl::Body* body = m_impl->find(id);
    if (!body || body->kind != BodyKind::Dynamic || !isFinite(velocity)) return false;
    Vec3 w = velocity;
    if (body->planar) w.x = w.y = 0;
    body->rigid->setAngularVelocity(toBt(w));
    body->rigid->activate();
    return true;
}

bool PhysicsWorld::step(double dt) {
    if (!std::isfinite(dt) || dt <= 0.0) return false;
    const auto h = static_cast<btScalar>(dt);
    if (btFuzzyZero(h)) return false;  // Bullet would skip such a step; say so instead
    Impl& w = *m_impl;
    w.enters.clear();
    for (Impl::Body* trigger : w.triggers) {
        if (!trigger->target) continue;
        trigger->ghost->setWorldTransform(*trigger->target);
        trigger->target.reset();
    }
    for (Impl::Body* kin : w.kinematic) {
        if (!kin->target) continue;
        const btTransform from = kin->rigid->getWorldTransform();
        kin->motion->set(*kin->target);
        w.carryOvertaken(*kin, from, *kin->target);
        kin->target.reset();
    }
    w.world.stepSimulation(h, 0, h);
    ++w.steps;
    w.updateTriggers();
    return true;
}

std::uint64_t PhysicsWorld::stepCount() const {
    return m_impl->steps;
}

void PhysicsWorld::readPoses(std::vector<BodyPose>& out) const {
    out.reserve(out.size() + m_impl->dynamic.size());
    for (const Impl::Body* body : m_impl->dynamic)
        out.push_back({body->owner, fromBt(body->rigid->getWorldTransform())});
}

std::vector<TriggerPair> PhysicsWorld::takeTriggerEnters() {
    return std::exchange(m_impl->enters, {});
}

std::vector<BodyId> PhysicsWorld::bodiesInside(BodyId trigger) const {
    const Impl::Body* body = m_impl->find(trigger);
    if (!body || body->kind != BodyKind::Trigger) return {};
    return body->inside;
}

std::uint64_t PhysicsWorld::carriedCount() const {
    return m_impl->carried_;
}

}  // namespace tavo::platform::physics
