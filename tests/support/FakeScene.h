#pragma once
// A scene object directory for tests: objects are created and destroyed by hand and carry the behaviours
// attached to them (not owned). Handles of destroyed objects read as gone, as in the engine.

#include <cstdint>
#include <vector>

#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/SceneObject.h"

namespace testsupport {

class FakeScene : public platform::SceneObjectDirectory {
  public:
    platform::SceneObject create();
    void destroy(platform::SceneObject object);
    // Attaches a behaviour (kept by reference) to a live object.
    void attach(platform::SceneObject object, platform::Behaviour& behaviour);

    bool exists(platform::SceneObject object) const override;
    void forEachBehaviour(platform::SceneObject object,
                          const std::function<bool(platform::Behaviour&)>& visit) const override;

  private:
    struct Slot {
        uint32_t generation = 0;
        bool alive = false;
        std::vector<platform::Behaviour*> behaviours;
    };
    std::vector<Slot> m_slots;
};

}  // namespace testsupport
