#pragma once
// A weak handle to a scene object: index plus generation. A handle whose object was destroyed reads as gone,
// so "does this object still exist" is a cheap, safe question. The SDK receives scene objects only as such
// handles and asks about them only through the scene's object directory.
//
// Main thread only.

#include <cstdint>
#include <functional>

#pragma GCC visibility push(default)

namespace tavo::platform {

class Behaviour;

struct SceneObject {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0: the null handle

    bool isNull() const { return generation == 0; }
    bool operator==(const SceneObject&) const = default;
};

// What the scene answers about handles; implemented by the engine's world.
class SceneObjectDirectory {
  public:
    virtual ~SceneObjectDirectory() = default;
    // True while the object exists (destroyed objects and the null handle: false).
    virtual bool exists(SceneObject object) const = 0;
    // Visits the object's behaviours in the order they were added, until `visit` answers true.
    virtual void forEachBehaviour(SceneObject object, const std::function<bool(Behaviour&)>& visit) const = 0;
};

// The first behaviour of the object that is a T (for example an interface it implements), or null.
template <class T>
T* findBehaviour(const SceneObjectDirectory& directory, SceneObject object) {
    T* found = nullptr;
    directory.forEachBehaviour(object, [&](Behaviour& b) {
        found = dynamic_cast<T*>(&b);
        return found != nullptr;
    });
    return found;
}

}  // namespace tavo::platform

#pragma GCC visibility pop
