#include "tavo/platform/engine/PhysicsSync.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "tavo/platform/Log.h"

namespace tavo::platform {

// ---- RigidBody's run-time face

Quat RigidBody::rotation() const {
    return attached() ? world().worldRotation(sceneObject()) : Quat{};
}

Vec3 RigidBody::position() const {
    return attached() ? world().worldPosition(sceneObject()) : Vec3{};
}

void RigidBody::moveRotation(const Quat& rotation) {
    m_targetRotation = rotation.normalized();
    m_moveRotation = true;
}

void RigidBody::movePosition(const Vec3& position) {
    m_targetPosition = position;
    m_movePosition = true;
}

Vec3 RigidBody::velocity() const {
    if (m_backend && attached()) return m_backend->linearVelocity(sceneObject());
    return initialVelocity;
}

void RigidBody::setVelocity(const Vec3& velocity) {
    if (m_backend && attached())
        m_backend->setLinearVelocity(sceneObject(), velocity);
    else
        initialVelocity = velocity;
}

// ---- PhysicsSync

PhysicsSync::PhysicsSync(World& world, PhysicsBackend& backend, Log* log)
    : m_world(world), m_backend(backend), m_log(log) {}

PhysicsSync::~PhysicsSync() {
    clear();
}

void PhysicsSync::clear() {
    for (auto& [k, e] : m_entries) removeFromBackend(e);
    m_entries.clear();
    m_order.clear();
    m_seenStructure = 0;
}

const BodyDesc* PhysicsSync::description(SceneObject object) const {
    auto it = m_entries.find(key(object));
    return it == m_entries.end() || !it->second.added ? nullptr : &it->second.desc;
}

int PhysicsSync::depthOf(SceneObject object) const {
    int d = 0;
    for (SceneObject p = m_world.parent(object); !p.isNull(); p = m_world.parent(p)) ++d;
    return d;
}

void PhysicsSync::addParts(SceneObject colliderObject, const Collider& collider, const Affine& bodyInverse,
                           const Quat& bodyRotationInverse, Entry& entry) {
    const Affine m = bodyInverse * m_world.localToWorld(colliderObject);
    const Quat relative = (bodyRotationInverse * m_world.worldRotation(colliderObject)).normalized();
    const Vec3 scale{std::sqrt(m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0]),
                     std::sqrt(m.m[0][1] * m.m[0][1] + m.m[1][1] * m.m[1][1] + m.m[2][1] * m.m[2][1]),
                     std::sqrt(m.m[0][2] * m.m[0][2] + m.m[1][2] * m.m[1][2] + m.m[2][2] * m.m[2][2])};
    for (const ColliderData::Part& part : collider.parts) {
        BodyCollider c;
        c.shape = part.shape;
        c.position = m.apply(part.center);
        c.rotation = relative;
        c.scale = scale;
        entry.desc.colliders.push_back(std::move(c));
    }
    entry.colliderObjects.push_back(colliderObject);
}

void PhysicsSync::gather(SceneObject bodyObject, SceneObject at, const Affine& bodyInverse,
                         const Quat& bodyRotationInverse, Entry& entry, bool isRoot) {
    if (!m_world.alive(at) || !m_world.activeSelf(at)) return;
    if (!isRoot && m_world.get<RigidBody>(at)) return;  // a body of its own
    if (const Collider* c = m_world.get<Collider>(at); c && !c->trigger)
        addParts(at, *c, bodyInverse, bodyRotationInverse, entry);
    for (SceneObject child : m_world.children(at))
        gather(bodyObject, child, bodyInverse, bodyRotationInverse, entry, false);
}

void PhysicsSync::addToBackend(Entry& e, const Vec3& velocity, const Vec3& angularVelocity,
                               bool keepVelocity) {
    RigidBody* rb = e.kind == BodyKind::Trigger ? nullptr : m_world.get<RigidBody>(e.object);
    e.desc.kind = e.kind;
    if (rb) {
        e.desc.mass = rb->mass;
        e.desc.friction = rb->friction;
        e.desc.restitution = rb->restitution;
        e.desc.linearDamping = rb->linearDamping;
        e.desc.angularDamping = rb->angularDamping;
        e.desc.planar = rb->planar;
        e.desc.continuous = rb->continuous;
        e.desc.linearVelocity = keepVelocity ? velocity : rb->initialVelocity;
        e.desc.angularVelocity = keepVelocity ? angularVelocity : Vec3{};
    }
    e.desc.pose = m_world.worldPose(e.object);
    e.lastPose = e.desc.pose;
    e.version = m_world.transformVersion(e.object);
    e.depth = depthOf(e.object);
    if (e.desc.colliders.empty()) {
        if (m_log)
            m_log->write(LogSeverity::Warning, "Physics: \"" + m_world.path(e.object) +
                                                   "\" has a body but no collider; it is left out");
        e.added = false;
        return;
    }
    e.added = m_backend.addBody(e.object, e.desc);
    if (!e.added && m_log)
        m_log->write(LogSeverity::Warning,
                     "Physics: the body of \"" + m_world.path(e.object) + "\" was refused");
    if (e.added && rb) rb->m_backend = &m_backend;
}

void PhysicsSync::removeFromBackend(Entry& e) {
    if (!e.added) return;
    m_backend.removeBody(e.object);
    e.added = false;
    if (RigidBody* rb = m_world.get<RigidBody>(e.object)) rb->m_backend = nullptr;
}

void PhysicsSync::rescan() {
    m_seenStructure = m_world.structureVersion();
    std::vector<Entry> desired;
    m_world.forEachActive([&](SceneObject o, const Affine&) {
        const Collider* collider = m_world.get<Collider>(o);
        RigidBody* rb = m_world.get<RigidBody>(o);
        if (collider && collider->trigger) {
            // A trigger is a zone of its own (a body declared on the same object is not used).
            Entry e;
            e.object = o;
            e.kind = BodyKind::Trigger;
            const Pose pose = m_world.worldPose(o);
            const Affine inverse = Affine::fromTransform({pose.position, pose.rotation, {1, 1, 1}}).inverse();
            addParts(o, *collider, inverse, pose.rotation.inverse(), e);
            desired.push_back(std::move(e));
            return;
        }
        if (rb) {
            Entry e;
            e.object = o;
            e.kind = rb->kind == BodyKind::Trigger ? BodyKind::Kinematic : rb->kind;
            const Pose pose = m_world.worldPose(o);
            const Affine inverse = Affine::fromTransform({pose.position, pose.rotation, {1, 1, 1}}).inverse();
            gather(o, o, inverse, pose.rotation.inverse(), e, true);
            desired.push_back(std::move(e));
            return;
        }
        if (collider) {
            for (SceneObject p = m_world.parent(o); !p.isNull(); p = m_world.parent(p))
                if (m_world.get<RigidBody>(p)) return;  // part of that body
            Entry e;
            e.object = o;
            e.kind = BodyKind::Static;
            const Pose pose = m_world.worldPose(o);
            const Affine inverse = Affine::fromTransform({pose.position, pose.rotation, {1, 1, 1}}).inverse();
            addParts(o, *collider, inverse, pose.rotation.inverse(), e);
            desired.push_back(std::move(e));
        }
    });

    std::unordered_set<std::uint64_t> keep;
    std::vector<std::uint64_t> order;
    for (Entry& d : desired) {
        const std::uint64_t k = key(d.object);
        keep.insert(k);
        order.push_back(k);
        auto it = m_entries.find(k);
        if (it == m_entries.end()) {
            Entry& e = m_entries.emplace(k, std::move(d)).first->second;
            addToBackend(e, {}, {}, false);
            continue;
        }
        Entry& e = it->second;
        if (e.kind == d.kind && e.colliderObjects == d.colliderObjects) continue;
        Vec3 v, w;
        const bool keepVelocity = e.added && e.kind == BodyKind::Dynamic && d.kind == BodyKind::Dynamic;
        if (keepVelocity) {
            v = m_backend.linearVelocity(e.object);
            w = m_backend.angularVelocity(e.object);
        }
        removeFromBackend(e);
        e = std::move(d);
        addToBackend(e, v, w, keepVelocity);
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (keep.count(it->first) == 0) {
            removeFromBackend(it->second);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    m_order.clear();
    for (std::uint64_t k : order) m_order.push_back(&m_entries.at(k));
    int minDepth = 1 << 30, maxDepth = -1;
    for (const auto& [k, e] : m_entries) {
        if (e.kind != BodyKind::Dynamic) continue;
        minDepth = std::min(minDepth, e.depth);
        maxDepth = std::max(maxDepth, e.depth);
    }
    m_depthsVary = maxDepth > minDepth;
}

void PhysicsSync::preStep() {
    if (m_world.structureVersion() != m_seenStructure) rescan();
    // Dynamic bodies first: their world pose as code left it, before any parent is moved for this step
    // (a kinematic parent's move must not drag a body that physics owns).
    for (int pass = 0; pass < 2; ++pass) {
        for (Entry* entry : m_order) {
            Entry& e = *entry;
            if (!e.added || (pass == 0) != (e.kind == BodyKind::Dynamic)) continue;
            RigidBody* rb = e.kind == BodyKind::Trigger ? nullptr : m_world.get<RigidBody>(e.object);
            if (rb && rb->kind != e.kind && rb->kind != BodyKind::Trigger) {
                // The declaration changed kind at run time: the body is added again.
                const bool keepVelocity = e.kind == BodyKind::Dynamic && rb->kind == BodyKind::Dynamic;
                removeFromBackend(e);
                e.kind = rb->kind;
                addToBackend(e, {}, {}, keepVelocity);
                if (!e.added) continue;
            }
            if (rb && rb->hasPendingMove()) {
                const Pose now = m_world.worldPose(e.object);
                const Pose target{rb->m_movePosition ? rb->m_targetPosition : now.position,
                                  rb->m_moveRotation ? rb->m_targetRotation : now.rotation};
                rb->m_movePosition = rb->m_moveRotation = false;
                m_world.setWorldPose(e.object, target);
                // The transform now holds what the object will be at the end of the step.
                const Pose stored = m_world.worldPose(e.object);
                if (e.kind == BodyKind::Kinematic)
                    m_backend.moveBody(e.object, stored);
                else
                    m_backend.teleportBody(e.object, stored);
                e.lastPose = stored;
                e.version = m_world.transformVersion(e.object);
                continue;
            }
            switch (e.kind) {
                case BodyKind::Dynamic:
                    if (m_world.transformVersion(e.object) != e.version) {
                        const Pose pose = m_world.worldPose(e.object);
                        m_backend.teleportBody(e.object, pose);
                        e.lastPose = pose;
                        e.version = m_world.transformVersion(e.object);
                    }
                    break;
                case BodyKind::Kinematic:
                case BodyKind::Trigger:
                case BodyKind::Static: {
                    const Pose pose = m_world.worldPose(e.object);
                    if (pose == e.lastPose) break;
                    if (e.kind == BodyKind::Static)
                        m_backend.teleportBody(e.object, pose);
                    else
                        m_backend.moveBody(e.object, pose);
                    e.lastPose = pose;
                    e.version = m_world.transformVersion(e.object);
                    break;
                }
            }
        }
    }
}

void PhysicsSync::postStep() {
    m_poses.clear();
    m_backend.readPoses(m_poses);
    if (m_depthsVary) {
        std::stable_sort(m_poses.begin(), m_poses.end(), [this](const BodyPose& a, const BodyPose& b) {
            auto ia = m_entries.find(key(a.object));
            auto ib = m_entries.find(key(b.object));
            const int da = ia == m_entries.end() ? 0 : ia->second.depth;
            const int db = ib == m_entries.end() ? 0 : ib->second.depth;
            return da < db;
        });
    }
    for (const BodyPose& p : m_poses) {
        auto it = m_entries.find(key(p.object));
        if (it == m_entries.end() || !it->second.added || !m_world.alive(p.object)) continue;
        m_world.setWorldPose(p.object, p.pose);
        it->second.version = m_world.transformVersion(p.object);
        it->second.lastPose = p.pose;
    }
}

}  // namespace tavo::platform
