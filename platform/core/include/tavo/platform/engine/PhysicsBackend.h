#pragma once
// The physics world as the engine loop sees it. The engine turns the physics declarations of active scene
// objects (`body` and `collider` components, see Components.h) into flat body descriptions and drives the
// backend through this interface; the Bullet implementation lives in platform/physics/, and StubPhysics.h
// holds a stand-in without dynamics for tests.
//
// One fixed step of the engine, as the loop makes these calls:
//   1. behaviours' fixedUpdate calls (they may ask a kinematic body to move, see RigidBody);
//   2. addBody / removeBody for bodies that appeared, were shown, hidden or destroyed since the last step;
//      moveBody for kinematic bodies and triggers (their pose at the end of the coming step);
//      teleportBody for bodies whose transform game code set directly;
//   3. step(dt) exactly once;
//   4. readPoses: the engine writes the poses of dynamic bodies back into their transforms;
//   5. takeTriggerEnters: the engine calls onTriggerEnter on the trigger object's behaviours, after the step,
//      never from inside the physics library.
//
// Units: metres, seconds, kilograms, degrees nowhere (rotations are quaternions). Objects are named by
// their scene-object handle; a handle given to addBody stays the body's name until removeBody. Calls with
// a handle that has no body are ignored. Main thread only; the backend never calls back into the engine.

#include <vector>

#include "tavo/platform/engine/Math.h"
#include "tavo/platform/engine/SceneObject.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

enum class BodyKind {
    Static,     // never moves (unless teleported)
    Kinematic,  // moved by the game each step (mass 0, never deactivated); carries dynamic bodies it touches
    Dynamic,    // moved by the simulation: gravity, contacts
    Trigger,    // a zone that reports bodies entering it; no contact response (a ghost object in Bullet)
};

// The geometry of one collider, in its own frame. The z axis is the camera's view axis.
struct ColliderShape {
    enum class Kind {
        Box,       // halfExtents
        Sphere,    // radius
        Cylinder,  // radius, halfDepth; axis along z (a ring or disc lying in the x-y plane)
        Prism,  // points (a convex outline in the x-y plane, counter-clockwise), extruded +-halfDepth along z
    };
    Kind kind = Kind::Box;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    float halfDepth = 0.5f;
    std::vector<Vec2> points;
};

// One collider of a body, placed in the body's frame. The engine gathers the colliders of the body's object
// and of its descendants that have no body of their own.
struct BodyCollider {
    ColliderShape shape;
    Vec3 position;        // in the body's frame, scale of the body's object already applied
    Quat rotation;        // relative to the body
    Vec3 scale{1, 1, 1};  // to apply to the shape along its own axes (the product of the scales on the way)
};

struct BodyDesc {
    BodyKind kind = BodyKind::Static;
    float mass = 1.0f;  // dynamic bodies only; at least a small positive value
    float friction = 0.5f;
    float restitution = 0.0f;  // bounciness, 0..1
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    bool planar = true;          // dynamic: held in the x-y plane (linear factor (1,1,0), angular (0,0,1))
    bool continuous = true;      // dynamic: continuous collision detection against thin walls
    Vec3 gravityScale{1, 1, 1};  // reserved; the backend may ignore it
    std::vector<BodyCollider> colliders;  // never empty
    Pose pose;                            // world pose at the moment of adding
    Vec3 linearVelocity;                  // dynamic: initial velocity
    Vec3 angularVelocity;                 // dynamic: initial angular velocity, radians per second
};

struct BodyPose {
    SceneObject object;
    Pose pose;
};

// A body that was not inside the trigger after the previous step and is after this one. `other` is the
// object that owns the entering body (not the child object whose collider touched).
struct TriggerEnter {
    SceneObject trigger;
    SceneObject other;
    bool operator==(const TriggerEnter&) const = default;
};

class PhysicsBackend {
  public:
    virtual ~PhysicsBackend() = default;

    virtual void setGravity(const Vec3& gravity) = 0;

    // Adds a body; false (with nothing added) when the description cannot be built (for example no collider
    // or a degenerate shape). Adding a handle that already has a body replaces it.
    virtual bool addBody(SceneObject object, const BodyDesc& desc) = 0;
    virtual void removeBody(SceneObject object) = 0;
    virtual bool hasBody(SceneObject object) const = 0;

    // Kinematic bodies and triggers: the pose to reach by the end of the coming step; the backend derives
    // the body's velocity from it so that the bodies it pushes are carried along. A kinematic body that is
    // not moved before a step stays where it is, at rest, during that step.
    virtual void moveBody(SceneObject object, const Pose& target) = 0;
    // Any body: put it at the pose at once (velocities kept).
    virtual void teleportBody(SceneObject object, const Pose& pose) = 0;

    virtual Vec3 linearVelocity(SceneObject object) const = 0;
    virtual void setLinearVelocity(SceneObject object, const Vec3& velocity) = 0;
    virtual Vec3 angularVelocity(SceneObject object) const = 0;  // radians per second
    virtual void setAngularVelocity(SceneObject object, const Vec3& velocity) = 0;

    // Advances the simulation by one step of dt seconds (one engine fixed step is one physics step).
    virtual void step(double dt) = 0;

    // Appends the world poses of all dynamic bodies after the latest step.
    virtual void readPoses(std::vector<BodyPose>& out) const = 0;
    // The trigger entries of the latest step, in a stable order (the same run gives the same order); each
    // (trigger, other) pair is reported once per entry: again only after it has left the zone in between.
    virtual std::vector<TriggerEnter> takeTriggerEnters() = 0;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
