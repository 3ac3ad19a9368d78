#pragma once
// The engine's physics backend over Bullet: PhysicsWorld, with bodies named by their scene objects.
//
// What the engine sees (see PhysicsBackend.h for the call order of a fixed step):
// - addBody with a handle that already has a body replaces that body (PhysicsWorld::replace): a body rebuilt
//   inside a trigger zone does not enter it again. A null handle or a description that cannot be built adds
//   nothing, answers false and logs the warning "physics: body not added: " followed by the reason; a body
//   the object had is removed then, since it no longer matches the object's colliders.
// - step(dt) is one Bullet step; a dt that is not finite and positive changes nothing and logs the warning
//   "physics: step ignored: dt must be finite and positive".
// - takeTriggerEnters hands out each (trigger, entering body) pair of the latest step once, with the
//   objects that own the two bodies, ordered by when the bodies were added (trigger first, then body). What
//   counts as an entry, and when a body has left again, is described in PhysicsWorld.h.
// Calls with a handle that has no body are ignored. Main thread only; logs through tavo::platform::log() when
// a log is installed and stays silent otherwise.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tavo/physics/PhysicsWorld.h"
#include "tavo/platform/engine/PhysicsBackend.h"

namespace tavo::platform::physics {

class BulletPhysics : public PhysicsBackend {
  public:
    void setGravity(const Vec3& gravity) override;

    bool addBody(SceneObject object, const BodyDesc& desc) override;
    void removeBody(SceneObject object) override;
    bool hasBody(SceneObject object) const override;

    void moveBody(SceneObject object, const Pose& target) override;
    void teleportBody(SceneObject object, const Pose& pose) override;

    Vec3 linearVelocity(SceneObject object) const override;
    void setLinearVelocity(SceneObject object, const Vec3& velocity) override;
    Vec3 angularVelocity(SceneObject object) const override;
    void setAngularVelocity(SceneObject object, const Vec3& velocity) override;

    void step(double dt) override;

    void readPoses(std::vector<BodyPose>& out) const override;
    std::vector<TriggerEnter> takeTriggerEnters() override;

    // The world underneath, and the id of an object's body (kNoBody when it has none).
    PhysicsWorld& world() { return m_world; }
    const PhysicsWorld& world() const { return m_world; }
    BodyId bodyOf(SceneObject object) const;

  private:
    static std::uint64_t key(SceneObject o) { return (std::uint64_t{o.generation} << 32) | o.index; }

    PhysicsWorld m_world;
    std::unordered_map<std::uint64_t, BodyId> m_ids;  // looked up only; never iterated
};

}  // namespace tavo::platform::physics
