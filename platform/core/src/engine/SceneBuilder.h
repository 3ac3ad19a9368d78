#pragma once
// Builds the objects of checked scene data (SceneSpec.h) into a world: a scene's roots, or a template
// instance under a parent. Each data file's objects form a scope of their own: first every object of the
// scope is made, with its components' data and its behaviours; then the behaviours' fields and the
// buttons' caption and calls are assigned, since they may name any object of the scope; awake() runs once
// the outermost build is done, in hierarchy order. Building checked data cannot fail. Private to the
// engine core: World::buildScene and World::instantiate run it.

#include <vector>

#include "tavo/platform/engine/SceneObject.h"

namespace tavo::platform {

class World;
struct ObjectSpec;

class SceneBuilder {
  public:
    explicit SceneBuilder(World& world) : m_world(world) {}

    // The built roots, in the order given; `scopeSize` is the roots' file's number of objects.
    std::vector<SceneObject> build(const std::vector<const ObjectSpec*>& roots, int scopeSize,
                                   SceneObject parent);

  private:
    std::vector<SceneObject> buildScope(const std::vector<const ObjectSpec*>& roots, int scopeSize,
                                        SceneObject parent);
    SceneObject buildNode(const ObjectSpec& spec, SceneObject parent, std::vector<SceneObject>& scope);
    void assignNode(const ObjectSpec& spec, const std::vector<SceneObject>& scope);

    World& m_world;
    std::vector<SceneObject> m_awakeOrder;  // objects built, in hierarchy order
};

}  // namespace tavo::platform
