#include "support/FakeScene.h"

namespace testsupport {

platform::SceneObject FakeScene::create() {
    m_slots.push_back({static_cast<uint32_t>(m_slots.size() + 1), true, {}});
    return {static_cast<uint32_t>(m_slots.size() - 1), m_slots.back().generation};
}

void FakeScene::destroy(platform::SceneObject object) {
    if (!exists(object)) return;
    m_slots[object.index].alive = false;
    m_slots[object.index].behaviours.clear();
}

void FakeScene::attach(platform::SceneObject object, platform::Behaviour& behaviour) {
    if (exists(object)) m_slots[object.index].behaviours.push_back(&behaviour);
}

bool FakeScene::exists(platform::SceneObject object) const {
    return !object.isNull() && object.index < m_slots.size() && m_slots[object.index].alive &&
           m_slots[object.index].generation == object.generation;
}

void FakeScene::forEachBehaviour(platform::SceneObject object,
                                 const std::function<bool(platform::Behaviour&)>& visit) const {
    if (!exists(object)) return;
    for (platform::Behaviour* b : m_slots[object.index].behaviours)
        if (visit(*b)) return;
}

}  // namespace testsupport
