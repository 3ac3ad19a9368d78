#pragma once
// Ref<T>: a weak reference to a component or behaviour of type T on a scene object, as a behaviour field
// that scene data fills in ("RingCounter": "Canvas/RingCounter"). It holds the object's handle, so it reads
// as null once the object has left the scene.
//
//     if (TextWidget* t = RingCounter.get()) t->setText("0/5");   // checks
//     RingCounter->setText("0/5");                                 // throws MissingReference when null
//
// The engine catches the MissingReference thrown out of a behaviour call and logs it with the behaviour and
// the object, so a missing scene value shows up as a clear error line instead of a crash.

#include <stdexcept>
#include <string>

#include "tavo/platform/engine/World.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

class MissingReference : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(World* world, SceneObject object) : m_world(world), m_object(object) {}

    SceneObject object() const { return m_object; }
    World* world() const { return m_world; }
    T* get() const { return m_world ? m_world->get<T>(m_object) : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return require(); }
    T& operator*() const { return *require(); }
    bool operator==(const Ref& o) const { return m_world == o.m_world && m_object == o.m_object; }

  private:
    T* require() const {
        T* t = get();
        if (!t) {
            throw MissingReference(m_object.isNull()
                                       ? std::string("a reference that was never set")
                                       : std::string("a reference to an object that is gone or lacks it"));
        }
        return t;
    }
    World* m_world = nullptr;
    SceneObject m_object;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
