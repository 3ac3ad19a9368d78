#pragma once
// PhysicsSync keeps a PhysicsBackend in step with the World's physics declarations; the Engine calls it
// around each physics step.
//
// Which bodies exist (recomputed whenever the world's structure changes):
// - an object with a RigidBody, active in the hierarchy and not marked for destroy: a body of its kind,
//   with the non-trigger colliders of the object and of its descendants, down to (not into) descendants
//   that have a RigidBody of their own;
// - an object with a trigger Collider: a trigger zone of its own, following the object's world pose (a
//   RigidBody on the same object is not used; scene data refuses that pairing);
// - an object with a non-trigger Collider and no RigidBody at or above it: a static body of its own.
// Colliders are gathered when the body is added; a body is added again when the set of objects whose
// colliders it has changes (a dynamic body keeps its velocity then).
//
// Before a step: first the dynamic bodies, whose own transform code set since the last step, are teleported
// (a dynamic body's world pose belongs to the physics: moving its parent does not carry it); then pending
// moves of kinematic bodies (RigidBody::moveRotation/movePosition) set the object's transform and become
// the backend's move target, and kinematic bodies, triggers and static bodies whose world pose was changed
// by code (or by a parent) are moved or teleported. After a step: the poses of dynamic bodies are written
// into their objects' transforms (parents before children). Main thread only.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tavo/platform/engine/PhysicsBackend.h"
#include "tavo/platform/engine/World.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class Log;

class PhysicsSync {
  public:
    PhysicsSync(World& world, PhysicsBackend& backend, Log* log = nullptr);
    ~PhysicsSync();
    PhysicsSync(const PhysicsSync&) = delete;
    PhysicsSync& operator=(const PhysicsSync&) = delete;

    void preStep();
    void postStep();
    // Removes every body from the backend.
    void clear();

    std::size_t bodyCount() const { return m_entries.size(); }
    // The description the body of `object` was added with (null when it has none); for tests and tools.
    const BodyDesc* description(SceneObject object) const;

  private:
    struct Entry {
        SceneObject object;
        BodyKind kind = BodyKind::Static;
        std::vector<SceneObject> colliderObjects;
        BodyDesc desc;
        Pose lastPose;
        std::uint64_t version = 0;
        int depth = 0;
        bool added = false;
    };
    static std::uint64_t key(SceneObject o) {
        return (static_cast<std::uint64_t>(o.generation) << 32) | o.index;
    }

    void rescan();
    void gather(SceneObject bodyObject, SceneObject at, const Affine& bodyInverse,
                const Quat& bodyRotationInverse, Entry& entry, bool isRoot);
    void addParts(SceneObject colliderObject, const Collider& collider, const Affine& bodyInverse,
                  const Quat& bodyRotationInverse, Entry& entry);
    void addToBackend(Entry& entry, const Vec3& velocity, const Vec3& angularVelocity, bool keepVelocity);
    void removeFromBackend(Entry& entry);
    int depthOf(SceneObject object) const;

    World& m_world;
    PhysicsBackend& m_backend;
    Log* m_log;
    std::unordered_map<std::uint64_t, Entry> m_entries;
    std::vector<Entry*> m_order;  // the entries in hierarchy order (map nodes stay put)
    std::uint64_t m_seenStructure = 0;
    bool m_depthsVary = false;
    std::vector<BodyPose> m_poses;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
