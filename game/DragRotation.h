#pragma once
// Turning the level body by dragging, and the menu's spinning decoration.
//
// `Rotating` and `Example` sit on the level body (an object with a kinematic RigidBody) and differ only in
// their gain. Once per physics step, while the primary pointer is held, the body turns about the view axis
// by an angle that depends on the direction the pointer moved since the previous step, never on how far:
//
//     a = atan2(dx, dy)                       (radians; 0 = straight up, +pi/2 = right, +-pi = straight down)
//     turn = gain.z * K * a * dt   degrees    (positive turns +x towards +y, counter-clockwise on screen)
//
// With `Rotating` (gain (0, 0, 1), K = 180/pi) a movement to the right turns the body by 90 degrees per
// second of physics time, to the left by -90, straight down by 180 (either sign, following the sign of a
// dx of -0 or +0), straight up or holding still by 0. `Example` (gain (0, 0, 1.2), K = 61) turns 73.2 * a
// degrees per second. The frame of a press measures from the press itself (no turn). A press in a frame
// without a physics step leaves `startPos` where the previous drag ended, so the first held step measures
// from there. Nothing is reset on release.
//
// `MenuRotate` turns its object by `RotateAmount` (Euler angles, degrees per second) times the frame's
// delta time, about the object's own axes, once per frame: the same rate at any frame rate.
//
// Main thread only (the engine's physics step and frame loop).

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Math.h"

namespace game {

// One drag step as a pure function: the Euler angles (degrees) to turn by, given the pointer's previous
// and current positions in viewport coordinates, the gain vector, the angle factor and the step's length.
tavo::platform::Vec3 dragTurn(const tavo::platform::Vec3& startPos, const tavo::platform::Vec3& endPos,
                              const tavo::platform::Vec3& gain, float angleFactor, float dt);

// The drag step shared by `Rotating` and `Example`.
class DragRotation : public tavo::platform::Behaviour {
  public:
    float speed;                                       // a tuning value that nothing reads
    tavo::platform::SceneObject myTransfrom;           // the object's own transform, taken at start
    tavo::platform::SceneObject rb2d;                  // a 2D body reference; never set or read
    tavo::platform::Vec3 startPos;                     // pointer, viewport coordinates, at the previous step
    tavo::platform::Vec3 endPos;                       // pointer, viewport coordinates, at this step
    tavo::platform::RigidBody* m_Rigidbody = nullptr;  // the object's own rigid body, taken at start
    bool down = false;                                 // cleared at start; nothing reads it
    tavo::platform::Vec3 m_EulerAngleVelocity;         // the gain vector, set at start

    void start() override;
    void fixedUpdate() override;

    float angleFactor() const { return m_angleFactor; }

  protected:
    DragRotation(float defaultSpeed, tavo::platform::Vec3 gain, float angleFactor)
        : speed(defaultSpeed), m_gain(gain), m_angleFactor(angleFactor) {}

  private:
    tavo::platform::Vec3 m_gain;
    float m_angleFactor;
};

class Rotating : public DragRotation {
  public:
    static constexpr float K = 57.29578f;  // radians to degrees
    Rotating() : DragRotation(100.0f, {0, 0, 1}, K) {}
};

class Example : public DragRotation {
  public:
    static constexpr float K = 61.0f;
    Example() : DragRotation(10.0f, {0, 0, 1.2f}, K) {}
};

class MenuRotate : public tavo::platform::Behaviour {
  public:
    tavo::platform::Vec3 RotateAmount;  // Euler angles, degrees per second (scene)

    void update() override;
};

}  // namespace game
