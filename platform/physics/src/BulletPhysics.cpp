#include "tavo/physics/BulletPhysics.h"

#include <string>

#include "tavo/platform/Services.h"

namespace tavo::platform::physics {

namespace {

void warn(std::string_view line) {
    if (tavo::platform::services().log) tavo::platform::log().write(LogSeverity::Warning, line);
}

}  // namespace

void BulletPhysics::setGravity(const Vec3& gravity) {
    m_world.setGravity(gravity);
}

bool BulletPhysics::addBody(SceneObject object, const BodyDesc& desc) {
    if (object.isNull()) {
        warn("physics: body not added: null object");
        return false;
    }
    std::string error;
    const BodyId old = bodyOf(object);
    const BodyId id = m_world.replace(old, desc, object, &error);
    if (id == kNoBody) {
        // The object's colliders are no longer what the old body was built from: it has no body now.
        if (old != kNoBody) removeBody(object);
        warn("physics: body not added: " + error);
        return false;
    }
    m_ids[key(object)] = id;
    return true;
}

void BulletPhysics::removeBody(SceneObject object) {
    auto it = m_ids.find(key(object));
    if (it == m_ids.end()) return;
    m_world.remove(it->second);
    m_ids.erase(it);
}

bool BulletPhysics::hasBody(SceneObject object) const {
    return bodyOf(object) != kNoBody;
}

BodyId BulletPhysics::bodyOf(SceneObject object) const {
    auto it = m_ids.find(key(object));
    return it == m_ids.end() ? kNoBody : it->second;
}

void BulletPhysics::moveBody(SceneObject object, const Pose& target) {
    m_world.moveTo(bodyOf(object), target);
}

void BulletPhysics::teleportBody(SceneObject object, const Pose& pose) {
    m_world.teleport(bodyOf(object), pose);
}

Vec3 BulletPhysics::linearVelocity(SceneObject object) const {
    return m_world.linearVelocity(bodyOf(object));
}

void BulletPhysics::setLinearVelocity(SceneObject object, const Vec3& velocity) {
    m_world.setLinearVelocity(bodyOf(object), velocity);
}

Vec3 BulletPhysics::angularVelocity(SceneObject object) const {
    return m_world.angularVelocity(bodyOf(object));
}

void BulletPhysics::setAngularVelocity(SceneObject object, const Vec3& velocity) {
    m_world.setAngularVelocity(bodyOf(object), velocity);
}

void BulletPhysics::step(double dt) {
    if (!m_world.step(dt)) warn("physics: step ignored: dt must be finite and positive");
}

void BulletPhysics::readPoses(std::vector<BodyPose>& out) const {
    m_world.readPoses(out);
}

std::vector<TriggerEnter> BulletPhysics::takeTriggerEnters() {
    std::vector<TriggerEnter> out;
    for (const TriggerPair& pair : m_world.takeTriggerEnters())
        out.push_back({m_world.owner(pair.trigger), m_world.owner(pair.other)});
    return out;
}

}  // namespace tavo::platform::physics
