#pragma once
// A behaviour: game or SDK code attached to a scene object and driven by the engine. The engine calls it
// when created, once before its first frame, once per frame, once per fixed physics step, and when a collider
// enters its trigger. All calls come on the main thread.

#include "platform/engine/SceneObject.h"

namespace platform {

class Behaviour {
public:
    virtual ~Behaviour() = default;

    virtual void awake() {}                             // when created
    virtual void start() {}                             // once, before its first frame
    virtual void update() {}                            // once per frame
    virtual void fixedUpdate() {}                       // once per fixed physics step
    virtual void onTriggerEnter(SceneObject /*other*/) {}  // a collider entered this object's trigger

    // The object this behaviour is attached to.
    SceneObject sceneObject() const { return m_object; }

private:
    friend class World;
    SceneObject m_object;
};

}  // namespace platform
