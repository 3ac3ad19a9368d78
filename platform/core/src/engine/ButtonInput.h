#pragma once
// The buttons' side of the pointer: which button a press lands on and whether its release makes a click.
// A press takes the topmost button under the pointer (the last in hierarchy order) that is active and
// interactable; the release clicks it when the pointer is still inside it and the button can still be
// clicked. Private to the engine core: the world runs it in its button pass (World::processButtons).

#include "tavo/platform/engine/SceneObject.h"

namespace tavo::platform {

class World;

class ButtonInput {
  public:
    // One frame's press and release from the world's input state, against the world's camera.
    void process(World& world);
    // The object leaves the scene: a press held on it is dropped.
    void forget(SceneObject object) {
        if (m_pressed == object) m_pressed = {};
    }

  private:
    void press(World& world, float x, float y);
    void release(World& world, float x, float y);

    SceneObject m_pressed;
};

}  // namespace tavo::platform
