// The world's hierarchy and transforms: parents and children, paths, local and world poses.

#include "tavo/platform/engine/World.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "tavo/platform/Log.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/SceneLibrary.h"
#include "tavo/platform/engine/SceneSpec.h"

namespace tavo::platform {

using world_detail::ObjectRecord;
namespace {
const std::vector<SceneObject> kNoChildren;
const Transform kIdentity;
}  // namespace

// ---- Hierarchy

SceneObject World::parent(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->parent : SceneObject{};
}

const std::vector<SceneObject>& World::children(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->children : kNoChildren;
}

SceneObject World::root(SceneObject object) const {
    const ObjectRecord* r = record(object);
    if (!r) return {};
    SceneObject at = object;
    while (!r->parent.isNull()) {
        at = r->parent;
        r = record(at);
        if (!r) return {};
    }
    return at;
}

std::vector<SceneObject>& World::siblingsOf(const ObjectRecord& r) {
    if (ObjectRecord* p = record(r.parent)) return p->children;
    return m_roots;
}

void World::detachFromParent(SceneObject object, ObjectRecord& r) {
    std::vector<SceneObject>& list = siblingsOf(r);
    std::erase(list, object);
    r.parent = {};
}

bool World::setParent(SceneObject object, SceneObject newParent, bool keepWorldPose) {
    ObjectRecord* r = record(object);
    if (!r) return false;
    if (!newParent.isNull()) {
        if (!record(newParent)) return false;
        for (SceneObject at = newParent; !at.isNull(); at = parent(at))
            if (at == object) return false;  // would make a loop
    }
    const Pose world = worldPose(object);
    detachFromParent(object, *r);
    r->parent = newParent;
    if (ObjectRecord* p = record(newParent)) {
        p->children.push_back(object);
        if (p->marked && !r->marked) {
            markSubtree(object);
            m_marked.push_back(object);
        }
    } else {
        m_roots.push_back(object);
    }
    if (keepWorldPose) setWorldPose(object, world);
    ++m_structureVersion;
    return true;
}

std::string World::path(SceneObject object) const {
    std::string p;
    for (SceneObject at = object; const ObjectRecord* r = record(at); at = r->parent) {
        p = p.empty() ? r->name : r->name + "/" + p;
        if (r->parent.isNull()) break;
    }
    return p;
}

// ---- Transform

const Transform& World::localTransform(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->local : kIdentity;
}

void World::setLocalTransform(SceneObject object, const Transform& transform) {
    if (ObjectRecord* r = record(object)) {
        r->local = transform;
        ++r->transformVersion;
    }
}

void World::setLocalPosition(SceneObject object, const Vec3& position) {
    if (ObjectRecord* r = record(object)) {
        r->local.position = position;
        ++r->transformVersion;
    }
}

void World::setLocalRotation(SceneObject object, const Quat& rotation) {
    if (ObjectRecord* r = record(object)) {
        r->local.rotation = rotation.normalized();
        ++r->transformVersion;
    }
}

void World::setLocalEulerAngles(SceneObject object, const Vec3& degrees) {
    setLocalRotation(object, Quat::euler(degrees));
}

Vec3 World::localEulerAngles(SceneObject object) const {
    return localTransform(object).rotation.eulerAngles();
}

void World::setLocalScale(SceneObject object, const Vec3& scale) {
    if (ObjectRecord* r = record(object)) {
        r->local.scale = scale;
        ++r->transformVersion;
    }
}

void World::rotate(SceneObject object, const Vec3& degrees) {
    if (ObjectRecord* r = record(object)) {
        r->local.rotation = (r->local.rotation * Quat::euler(degrees)).normalized();
        ++r->transformVersion;
    }
}

Affine World::localToWorld(SceneObject object) const {
    const ObjectRecord* r = record(object);
    if (!r) return {};
    Affine a = Affine::fromTransform(r->local);
    while (const ObjectRecord* p = record(r->parent)) {
        a = Affine::fromTransform(p->local) * a;
        r = p;
    }
    return a;
}

Vec3 World::worldPosition(SceneObject object) const {
    return localToWorld(object).t;
}

Quat World::worldRotation(SceneObject object) const {
    const ObjectRecord* r = record(object);
    if (!r) return {};
    Quat q = r->local.rotation;
    while (const ObjectRecord* p = record(r->parent)) {
        q = p->local.rotation * q;
        r = p;
    }
    return q;
}

Pose World::worldPose(SceneObject object) const {
    return {worldPosition(object), worldRotation(object)};
}

void World::setWorldPosition(SceneObject object, const Vec3& position) {
    ObjectRecord* r = record(object);
    if (!r) return;
    const Affine parentWorld = localToWorld(r->parent);
    r->local.position = r->parent.isNull() ? position : parentWorld.inverse().apply(position);
    ++r->transformVersion;
}

void World::setWorldRotation(SceneObject object, const Quat& rotation) {
    ObjectRecord* r = record(object);
    if (!r) return;
    const Quat parentRotation = r->parent.isNull() ? Quat{} : worldRotation(r->parent);
    r->local.rotation = (parentRotation.inverse() * rotation).normalized();
    ++r->transformVersion;
}

void World::setWorldPose(SceneObject object, const Pose& pose) {
    setWorldPosition(object, pose.position);
    setWorldRotation(object, pose.rotation);
}

std::uint64_t World::transformVersion(SceneObject object) const {
    const ObjectRecord* r = record(object);
    return r ? r->transformVersion : 0;
}

}  // namespace tavo::platform
