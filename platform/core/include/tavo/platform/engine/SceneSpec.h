#pragma once
// A scene or template data file after reading and checking (SceneLibrary.h, docs/scene-format.md): plain
// values only, nothing built yet. The World builds objects from it (World::buildScene, World::instantiate);
// building a checked spec cannot fail.
//
// Every object of one file has an id in that file's scope (pre-order, from 0); links between objects of
// the file are resolved to these ids. A template instance inside a file is one object of the file's scope
// (its root); the template's own objects form a scope of their own.

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tavo/platform/engine/Camera.h"
#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/SceneValue.h"
#include "tavo/platform/engine/Transform.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

struct BehaviourType;
struct FieldInfo;

struct BehaviourSpec {
    const BehaviourType* type = nullptr;
    std::vector<std::pair<const FieldInfo*, FieldValue>> fields;
};

struct ButtonSpec {
    ButtonData data;
    ObjectLink caption;  // null: the first text widget on the object or below it
    std::vector<CallLink> onClick;
};

struct TextSpec {
    TextWidgetData data;
    std::string text;
};

template <class List>
struct ComponentSpecs;
template <class... C>
struct ComponentSpecs<ComponentList<C...>> {
    using type = std::tuple<std::optional<typename C::SceneData>...>;
};

struct ObjectSpec {
    int id = 0;  // in its file's scope
    std::string name = "Object";
    std::string tag = "Untagged";
    bool active = true;
    bool keep = false;
    Transform transform;

    // The scene data of each built-in component C the object has (component<C>()), or nothing.
    ComponentSpecs<BuiltinComponents>::type components;
    std::vector<BehaviourSpec> behaviours;
    std::vector<ObjectSpec> children;

    // A template instance: the template's root with this object's name, tag, active flag and transform
    // (those written in the file replace the template's; see `overrides`).
    Template instanceOf;
    struct Overrides {
        bool name = false, tag = false, active = false, position = false, rotation = false, scale = false;
    } overrides;

    int scopeSize = 1;             // on a file's root spec: objects in the file's scope
    std::size_t totalObjects = 1;  // objects this spec builds, template instances included
    template <class C>
    std::optional<typename C::SceneData>& component() {
        return std::get<BuiltinComponents::indexOf<C>>(components);
    }
    template <class C>
    const std::optional<typename C::SceneData>& component() const {
        return std::get<BuiltinComponents::indexOf<C>>(components);
    }
};

struct CameraSpec {
    Vec3 position{0, 0, -10};
    float orthographicSize = 6.4f;
    Color background{0.1f, 0.1f, 0.12f, 1.0f};
};

struct SceneSpec {
    std::string name;
    std::string file;
    std::optional<CameraSpec> camera;
    std::vector<ObjectSpec> roots;
    int scopeSize = 0;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
