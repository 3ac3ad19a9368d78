#pragma once
// A scene object directory for tests: objects are created and destroyed by hand and carry the behaviours
// attached to them (not owned). Handles of destroyed objects read as gone, as in the engine.

#include <cstdint>
#include <vector>

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/SceneObject.h"

namespace testsupport {

class FakeScene : public tavo::platform::SceneObjectDirectory {
  public:
    tavo::platform::SceneObject create();
    void destroy(tavo::platform::SceneObject object);
    // Attaches a behaviour (kept by reference) to a live object.
    void attach(tavo::platform::SceneObject object, tavo::platform::Behaviour& behaviour);

    bool exists(tavo::platform::SceneObject object) const override;
    void forEachBehaviour(tavo::platform::SceneObject object,
                          const std::function<bool(tavo::platform::Behaviour&)>& visit) const override;

  private:
    struct Slot {
        uint32_t generation = 0;
        bool alive = false;
        std::vector<tavo::platform::Behaviour*> behaviours;
    };
    std::vector<Slot> m_slots;
};

}  // namespace testsupport
