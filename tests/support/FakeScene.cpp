#include "support/FakeScene.h"

namespace testsupport {

tavo::platform::SceneObject FakeScene::create() {
    m_slots.push_back({static_cast<uint32_t>(m_slots.size() + 1), true, {}});
    return {static_cast<uint32_t>(m_slots.size() - 1), m_slots.back().generation};
}

void FakeScene::destroy(tavo::platform::SceneObject object) {
    if (!exists(object)) return;
    m_slots[object.index].alive = false;
    m_slots[object.index].behaviours.clear();
}

void FakeScene::attach(tavo::platform::SceneObject object, tavo::platform::Behaviour& behaviour) {
    if (exists(object)) m_slots[object.index].behaviours.push_back(&behaviour);
}

bool FakeScene::exists(tavo::platform::SceneObject object) const {
    return !object.isNull() && object.index < m_slots.size() && m_slots[object.index].alive &&
           m_slots[object.index].generation == object.generation;
}

void FakeScene::forEachBehaviour(tavo::platform::SceneObject object,
                                 const std::function<bool(tavo::platform::Behaviour&)>& visit) const {
    if (!exists(object)) return;
    for (tavo::platform::Behaviour* b : m_slots[object.index].behaviours)
        if (visit(*b)) return;
}

}  // namespace testsupport
