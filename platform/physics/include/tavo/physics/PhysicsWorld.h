#pragma once
// The physics world of the game: a Bullet dynamics world behind an API that names bodies by id and knows
// nothing of scenes or the frame loop. The engine reaches it through BulletPhysics (the PhysicsBackend
// adapter); tools and benchmarks may use it directly. Bullet's headers stay inside this library.
//
// Bodies (see BodyKind in tavo/platform/engine/PhysicsBackend.h):
// - Static: mass 0, never moves unless teleported.
// - Kinematic: mass 0, kinematic flag, never deactivated. moveTo() sets the pose to reach by the end of the
//   coming step; the target goes through the body's motion state, so Bullet derives the body's velocity
//   from the move and the dynamic bodies it touches are pushed and carried along.
// - Dynamic: simulated (gravity, contacts). `planar` holds it in the x-y plane: linear factor (1,1,0),
//   angular factor (0,0,1). `continuous` turns on Bullet's continuous collision detection: with r the body's
//   in-plane radius (half the smaller of its x and y extents), a body that moves more than r/2 within a step
//   is swept as a sphere of radius r/2, so it cannot jump through a wall thinner than itself. Bodies fall
//   asleep only below 5 cm/s and 0.1 rad/s, so that a ring rolling slowly down a gentle slope keeps rolling.
//   A planar body's cylinders about z collide as spheres of the same radius (see buildShape in
//   ShapeBuilder.h): the same circle in the plane, but a ring left on a flat floor stays put instead of
//   creeping away; along z such a ring reaches as far as its radius.
// - Trigger: a ghost object without contact response. It reports dynamic and kinematic bodies that enter it
//   (static bodies and other triggers are not reported).
//
// Walls overtaking bodies. A kinematic body jumps to its target at the start of a step; when a wall of it
// would thereby move by more than the in-plane radius r of a continuous dynamic body, the wall's motion is
// swept against that body's r/2 sphere (in the kinematic body's own frame) and the body is carried along to
// the point where the wall reaches it; the step's contact then pushes it on. Without this a wall turning fast
// far from the pivot steps over a small ring in one step and the ring ends up on the wall's far side.
//
// Trigger entries. After each step every trigger is compared with the bodies overlapping it at their poses
// after the step. An entry is a (trigger, body) pair that overlaps now and did not after the previous step.
// A body stays inside until it is separated from the zone by more than kTriggerLeaveDistance, so a body
// resting or jittering on the zone's edge enters once; one that really leaves and comes back enters again.
// Bodies already inside a trigger when it appears, or that appear inside one, enter at the first step.
// Removing a body forgets its presence in every trigger and drops its not yet taken entries; a body added
// later is a new body and enters afresh (replace() is the way to rebuild a body without that). Entries come
// in a stable order: by trigger id, then by body id. They are gathered after Bullet's step, never from inside
// it.
//
// Steps. step(dt) is exactly one Bullet step of dt seconds (no sub-steps, no interpolation). The same
// sequence of calls on a fresh world gives bit-identical poses: ids grow by one per added body and are
// never reused, and everything the world iterates is kept in id order.
//
// Calls naming an id that has no body are ignored (answers: false, zero, identity). Main thread only; no
// locks. Nothing here throws, and the world never calls back into its caller.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo/platform/engine/Math.h"
#include "tavo/platform/engine/PhysicsBackend.h"
#include "tavo/platform/engine/SceneObject.h"

namespace tavo::platform::physics {

using BodyId = std::uint32_t;
inline constexpr BodyId kNoBody = 0;

// How far (metres) a body must get from a trigger zone before it counts as having left it.
inline constexpr float kTriggerLeaveDistance = 0.02f;

struct TriggerPair {
    BodyId trigger = kNoBody;
    BodyId other = kNoBody;
    bool operator==(const TriggerPair&) const = default;
};

class PhysicsWorld {
  public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Default (0, -9.81, 0). Wakes sleeping bodies so that they feel the change.
    void setGravity(const Vec3& gravity);
    Vec3 gravity() const;

    // Adds a body built from the description; `owner` is carried along for the caller (readPoses, owner()).
    // Answers kNoBody, with the reason in `error` when given, if the description cannot be built: no
    // collider, a non-finite number, a size or scale of zero, a prism outline without area.
    // Sizes: a box's half extents and a prism's outline scale per axis; a sphere takes the largest scale
    // factor, a cylinder the larger of the x and y factors for its radius; a non-convex prism outline is
    // replaced by its convex hull. A dynamic body's mass is at least 0.001 kg.
    BodyId add(const BodyDesc& desc, SceneObject owner = {}, std::string* error = nullptr);
    // Builds a new body in place of `old` (or just adds one when `old` has no body). The new body takes over
    // the old one's presence in triggers, and a replaced trigger keeps its contents, so rebuilding a body
    // that sits in a zone is no new entry. When the description cannot be built the old body stays and the
    // answer is kNoBody.
    BodyId replace(BodyId old, const BodyDesc& desc, SceneObject owner = {}, std::string* error = nullptr);
    // Removes the body; bodies resting on it wake up and fall. False when there is no such body.
    bool remove(BodyId id);
    bool contains(BodyId id) const;
    std::optional<BodyKind> kind(BodyId id) const;
    SceneObject owner(BodyId id) const;
    std::size_t bodyCount() const;

    // Kinematic bodies and triggers: the pose to reach by the end of the coming step (the latest call before
    // a step wins). False (and ignored) for other kinds.
    bool moveTo(BodyId id, const Pose& target);
    // Any body: at the pose at once. Velocities are kept (a kinematic body's pending move is dropped, so it
    // gains no velocity from the jump); bodies touching it wake up.
    bool teleport(BodyId id, const Pose& pose);
    // The body's pose now (a kinematic body's pending target shows only after the step).
    Pose pose(BodyId id) const;

    // Dynamic bodies are set; kinematic bodies answer the velocity Bullet derived in the latest step;
    // static bodies and triggers answer zero. Angular velocities in radians per second.
    Vec3 linearVelocity(BodyId id) const;
    bool setLinearVelocity(BodyId id, const Vec3& velocity);
    Vec3 angularVelocity(BodyId id) const;
    bool setAngularVelocity(BodyId id, const Vec3& velocity);

    // One Bullet step of dt seconds. False, with nothing changed, unless dt is finite and positive.
    bool step(double dt);
    std::uint64_t stepCount() const;

    // Appends (owner, pose) of every dynamic body, in id order.
    void readPoses(std::vector<BodyPose>& out) const;
    // Entries of the latest step not taken yet; taking them empties the list. The next step replaces it.
    std::vector<TriggerPair> takeTriggerEnters();
    // Bodies inside the trigger after the latest step, in id order.
    std::vector<BodyId> bodiesInside(BodyId trigger) const;

    // Times a body was carried by a kinematic wall that would otherwise have overtaken it (see above).
    std::uint64_t carriedCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tavo::platform::physics
