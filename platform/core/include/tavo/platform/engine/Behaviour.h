#pragma once
// A behaviour: game or SDK code attached to a scene object and driven by the engine. All calls come on the
// main thread, from the World (see World.h for the exact rules):
//   awake()          when created (for an object created inactive: when it first becomes active);
//   start()          once, in the first frame after creation in which its object is active;
//   update()         once per frame, after start;
//   fixedUpdate()    once per fixed physics step, after start;
//   onTriggerEnter() after a physics step, when another body entered this object's trigger collider;
//   onDestroy()      when its object leaves the scene (the destroy flush or a scene load).
// An object marked for destroy gets none of these calls any more, except onDestroy. An exception thrown
// out of a call is caught by the engine and logged with the behaviour's type and object; the frame goes on.
//
// A behaviour's constructor must not touch the world (it is not attached yet) and should be cheap and free
// of side effects: scene data checks may construct a behaviour to learn what it is.

#include <cstdint>

#include "tavo/platform/engine/SceneObject.h"
#include "tavo/platform/engine/Scheduler.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class World;

class Behaviour {
  public:
    Behaviour() = default;
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;
    virtual ~Behaviour() = default;

    virtual void awake() {}                                // when created
    virtual void start() {}                                // once, before its first frame
    virtual void update() {}                               // once per frame
    virtual void fixedUpdate() {}                          // once per fixed physics step
    virtual void onTriggerEnter(SceneObject /*other*/) {}  // a collider entered this object's trigger
    virtual void onDestroy() {}                            // its object is leaving the scene

    // The object this behaviour is attached to.
    SceneObject sceneObject() const { return m_object; }
    // The world of that object; only once attached (from awake on), never in the constructor.
    World& world() const;
    bool attached() const { return m_world != nullptr; }

    // Starts a frame sequence owned by this behaviour's object: it is cancelled when the object leaves the
    // scene. Answers the sequence id (0 when it ended within its first step).
    SequenceId run(FrameSequence sequence);

    // The type name it was registered under (or attached with); used in log lines.
    const char* typeName() const { return m_typeName; }
    bool started() const { return m_started; }

  private:
    friend class World;
    SceneObject m_object;
    World* m_world = nullptr;
    const char* m_typeName = "Behaviour";
    bool m_awoken = false;
    bool m_started = false;
};

// The scheduler owner id of an object's sequences.
inline SequenceOwner sequenceOwner(SceneObject object) {
    return (static_cast<SequenceOwner>(object.generation) << 32) | object.index;
}

}  // namespace tavo::platform

#pragma GCC visibility pop
