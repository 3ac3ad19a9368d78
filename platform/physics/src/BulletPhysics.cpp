#include "tavo/physics/BulletPhysics.h"

#include <string>

#include "tavo/platform/Services.h"

namespace platform::physics {

namespace {

void warn(std::string_view line) {
    if (platform::services().log) platform::log().write(LogSeverity::Warning, line);
}

}  // namespace

void BulletPhysics::setGravity(const Vec3& gravity) {
    world_.setGravity(gravity);
}

bool BulletPhysics::addBody(SceneObject object, const BodyDesc& desc) {
    if (object.isNull()) {
        warn("physics: body not added: null object");
        return false;
    }
    std::string error;
    const BodyId old = bodyOf(object);
    const BodyId id = world_.replace(old, desc, object, &error);
    if (id == kNoBody) {
        // The object's colliders are no longer what the old body was built from: it has no body now.
        if (old != kNoBody) removeBody(object);
        warn("physics: body not added: " + error);
        return false;
    }
    ids_[key(object)] = id;
    return true;
}

void BulletPhysics::removeBody(SceneObject object) {
    auto it = ids_.find(key(object));
    if (it == ids_.end()) return;
    world_.remove(it->second);
    ids_.erase(it);
}

bool BulletPhysics::hasBody(SceneObject object) const {
    return bodyOf(object) != kNoBody;
}

BodyId BulletPhysics::bodyOf(SceneObject object) const {
    auto it = ids_.find(key(object));
    return it == ids_.end() ? kNoBody : it->second;
}

void BulletPhysics::moveBody(SceneObject object, const Pose& target) {
    world_.moveTo(bodyOf(object), target);
}

void BulletPhysics::teleportBody(SceneObject object, const Pose& pose) {
    world_.teleport(bodyOf(object), pose);
}

Vec3 BulletPhysics::linearVelocity(SceneObject object) const {
    return world_.linearVelocity(bodyOf(object));
}

void BulletPhysics::setLinearVelocity(SceneObject object, const Vec3& velocity) {
    world_.setLinearVelocity(bodyOf(object), velocity);
}

Vec3 BulletPhysics::angularVelocity(SceneObject object) const {
    return world_.angularVelocity(bodyOf(object));
}

void BulletPhysics::setAngularVelocity(SceneObject object, const Vec3& velocity) {
    world_.setAngularVelocity(bodyOf(object), velocity);
}

void BulletPhysics::step(double dt) {
    if (!world_.step(dt)) warn("physics: step ignored: dt must be finite and positive");
}

void BulletPhysics::readPoses(std::vector<BodyPose>& out) const {
    world_.readPoses(out);
}

std::vector<TriggerEnter> BulletPhysics::takeTriggerEnters() {
    std::vector<TriggerEnter> out;
    for (const TriggerPair& pair : world_.takeTriggerEnters())
        out.push_back({world_.owner(pair.trigger), world_.owner(pair.other)});
    return out;
}

}  // namespace platform::physics
