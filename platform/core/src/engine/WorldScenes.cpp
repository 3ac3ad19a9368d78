// The world's scene loads and template instances: building objects from scene specs.

#include "tavo/platform/engine/World.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "tavo/platform/Log.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/SceneLibrary.h"
#include "tavo/platform/engine/SceneSpec.h"

namespace platform {

using world_detail::ObjectRecord;
using world_detail::slot;

namespace {

// A component takes its scene data: plain data is copied over; a text widget also takes its first text;
// a button's caption and calls are links, assigned once every object of the file exists (assignNode).
template <class C>
void takeSceneData(C& component, const typename C::SceneData& data) {
    static_assert(std::is_base_of_v<typename C::SceneData, C>,
                  "a component whose scene data is not its plain data needs its own takeSceneData");
    static_cast<typename C::SceneData&>(component) = data;
}
void takeSceneData(TextWidget& widget, const TextSpec& data) {
    static_cast<TextWidgetData&>(widget) = data.data;
    widget.setText(data.text);
}
void takeSceneData(Button& button, const ButtonSpec& data) {
    static_cast<ButtonData&>(button) = data.data;
}

}  // namespace

// ---- Scenes and templates

void World::loadScene(std::string_view name) {
    m_pendingScene = std::string(name);
    m_pendingLoad = true;
}

bool World::loadSceneNow(std::string_view name) {
    if (m_inFrame || m_callDepth > 0 || m_buildDepth > 0) {
        loadScene(name);
        return false;
    }
    return loadNow(std::string(name));
}

bool World::applyPendingLoad() {
    if (!m_pendingLoad) return false;
    m_pendingLoad = false;
    const std::string name = std::exchange(m_pendingScene, {});
    return loadNow(name);
}

bool World::loadNow(const std::string& name) {
    if (!m_library) {
        logError("Scene \"" + name + "\" not loaded: no scene library");
        return false;
    }
    std::string error;
    std::shared_ptr<const SceneSpec> scene = m_library->scene(name, &error);
    if (!scene) {
        logError("Scene \"" + name + "\" not loaded: " + error);
        return false;
    }
    // Everything not kept leaves first, as at a destroy flush.
    const std::vector<SceneObject> roots = m_roots;
    for (SceneObject root : roots) {
        const ObjectRecord* r = record(root);
        if (r && !r->keep) destroy(root);
    }
    flushDestroyed();
    ++m_sceneLoads;
    buildScene(*scene);
    return true;
}

void World::buildScene(const SceneSpec& scene) {
    const CameraSpec cam = scene.camera.value_or(CameraSpec{});
    m_camera.position = cam.position;
    m_camera.orthographicSize = cam.orthographicSize;
    m_camera.background = cam.background;
    m_sceneName = scene.name;
    std::vector<const ObjectSpec*> roots;
    for (const ObjectSpec& r : scene.roots) roots.push_back(&r);
    std::vector<SceneObject> awakeOrder;
    ++m_buildDepth;
    buildScope(roots, scene.scopeSize, {}, awakeOrder);
    --m_buildDepth;
    if (m_buildDepth == 0) runAwake(awakeOrder);
}

SceneObject World::instantiate(const Template& tmpl, SceneObject parent) {
    const ObjectSpec* spec = tmpl.spec();
    if (!spec) {
        logError(tmpl.name().empty()
                     ? std::string("Cannot instantiate an empty template")
                     : "Cannot instantiate template \"" + tmpl.name() + "\": it was not read");
        return {};
    }
    if (!parent.isNull() && !alive(parent)) {
        logError("Cannot instantiate template \"" + tmpl.name() + "\": its parent is gone");
        return {};
    }
    std::vector<SceneObject> awakeOrder;
    ++m_buildDepth;
    const std::vector<SceneObject> built = buildScope({spec}, spec->scopeSize, parent, awakeOrder);
    --m_buildDepth;
    if (m_buildDepth == 0) runAwake(awakeOrder);
    return built.empty() ? SceneObject{} : built.front();
}

SceneObject World::instantiate(std::string_view templateName, SceneObject parent) {
    if (!m_library) {
        logError("Cannot instantiate template \"" + std::string(templateName) + "\": no scene library");
        return {};
    }
    std::string error;
    Template t = m_library->findTemplate(templateName, &error);
    if (!t.valid()) {
        logError("Cannot instantiate template \"" + std::string(templateName) + "\": " + error);
        return {};
    }
    return instantiate(t, parent);
}

std::vector<SceneObject> World::buildScope(const std::vector<const ObjectSpec*>& roots, int scopeSize,
                                           SceneObject parent, std::vector<SceneObject>& awakeOrder) {
    std::vector<SceneObject> scope(static_cast<std::size_t>(scopeSize > 0 ? scopeSize : 0));
    std::vector<SceneObject> built;
    for (const ObjectSpec* spec : roots) built.push_back(buildNode(*spec, parent, scope, awakeOrder));
    for (const ObjectSpec* spec : roots) assignNode(*spec, scope);
    return built;
}

SceneObject World::buildNode(const ObjectSpec& spec, SceneObject parent, std::vector<SceneObject>& scope,
                             std::vector<SceneObject>& awakeOrder) {
    auto remember = [&](SceneObject o) {
        if (spec.id >= 0 && static_cast<std::size_t>(spec.id) < scope.size()) scope[spec.id] = o;
    };
    if (spec.instanceOf.valid()) {
        const ObjectSpec& t = *spec.instanceOf.spec();
        const std::vector<SceneObject> built = buildScope({&t}, t.scopeSize, parent, awakeOrder);
        const SceneObject o = built.empty() ? SceneObject{} : built.front();
        ObjectRecord* r = record(o);
        if (!r) return {};
        if (spec.overrides.name) r->name = spec.name;
        if (spec.overrides.tag) r->tag = spec.tag;
        if (spec.overrides.active) r->activeSelf = spec.active;
        if (spec.overrides.position) r->local.position = spec.transform.position;
        if (spec.overrides.rotation) r->local.rotation = spec.transform.rotation;
        if (spec.overrides.scale) r->local.scale = spec.transform.scale;
        if (spec.keep) keepAcrossLoads(o);
        remember(o);
        return o;
    }
    const SceneObject o = create(spec.name, parent);
    ObjectRecord* r = record(o);
    if (!r) return {};
    r->tag = spec.tag;
    r->activeSelf = spec.active;
    r->local = spec.transform;
    if (spec.keep) keepAcrossLoads(o);
    BuiltinComponents::forEach([&]<class C>(C*) {
        if (const auto& data = spec.component<C>()) takeSceneData(*add<C>(o), *data);
    });
    for (const BehaviourSpec& b : spec.behaviours) addBehaviour(o, b.type->make(), b.type->name.c_str());
    remember(o);
    awakeOrder.push_back(o);
    for (const ObjectSpec& child : spec.children) buildNode(child, o, scope, awakeOrder);
    return o;
}

void World::assignNode(const ObjectSpec& spec, const std::vector<SceneObject>& scope) {
    if (spec.instanceOf.valid()) return;  // assigned within its own scope
    const SceneObject o =
        spec.id >= 0 && static_cast<std::size_t>(spec.id) < scope.size() ? scope[spec.id] : SceneObject{};
    ObjectRecord* r = record(o);
    if (!r) return;
    const BuildContext context{*this, scope};
    for (std::size_t i = 0; i < spec.behaviours.size() && i < r->behaviours.size(); ++i) {
        Behaviour& b = *r->behaviours[i];
        for (const auto& [field, value] : spec.behaviours[i].fields) {
            try {
                field->assign(b, value, context);
            } catch (const std::exception& e) {
                logError(std::string(b.typeName()) + " on \"" + path(o) + "\": field " + field->name +
                         " not set: " + e.what());
            }
        }
    }
    const auto& buttonSpec = spec.component<Button>();
    if (buttonSpec && slot<Button>(*r)) {
        Button& button = *slot<Button>(*r);
        button.caption = context.resolve(buttonSpec->caption);
        if (button.caption.isNull())
            if (TextWidget* t = getInChildren<TextWidget>(o, true)) button.caption = t->sceneObject();
        for (const CallLink& call : buttonSpec->onClick) {
            const SceneObject target = context.resolve(call.object);
            const BehaviourType* type = m_library ? m_library->registry().find(call.type) : nullptr;
            const auto* method = type ? type->method(call.method) : nullptr;
            if (!method) continue;
            button.onClick.add([this, target, typeName = call.type, name = call.method, fn = *method] {
                Behaviour* receiver = nullptr;
                forEachBehaviour(target, [&](Behaviour& b) {
                    if (typeName == b.typeName()) receiver = &b;
                    return receiver != nullptr;
                });
                if (!receiver) {
                    if (m_log)
                        m_log->write(LogSeverity::Warning,
                                     "Button click: no " + typeName + " left to call " + name + " on");
                    return;
                }
                fn(*receiver);
            });
        }
    }
    for (const ObjectSpec& child : spec.children) assignNode(child, scope);
}

}  // namespace platform
