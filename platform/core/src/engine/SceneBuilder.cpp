// Builds objects from checked scene data: a scene's roots or a template instance (see World.h).

#include "engine/SceneBuilder.h"

#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavo/platform/Log.h"
#include "tavo/platform/engine/BehaviourRegistry.h"
#include "tavo/platform/engine/SceneLibrary.h"
#include "tavo/platform/engine/SceneSpec.h"
#include "tavo/platform/engine/World.h"

namespace tavo::platform {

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

std::vector<SceneObject> SceneBuilder::build(const std::vector<const ObjectSpec*>& roots, int scopeSize,
                                             SceneObject parent) {
    ++m_world.m_buildDepth;
    std::vector<SceneObject> built = buildScope(roots, scopeSize, parent);
    --m_world.m_buildDepth;
    if (m_world.m_buildDepth == 0) m_world.runAwake(m_awakeOrder);
    return built;
}

std::vector<SceneObject> SceneBuilder::buildScope(const std::vector<const ObjectSpec*>& roots, int scopeSize,
                                                  SceneObject parent) {
    std::vector<SceneObject> scope(static_cast<std::size_t>(scopeSize > 0 ? scopeSize : 0));
    std::vector<SceneObject> built;
    for (const ObjectSpec* spec : roots) built.push_back(buildNode(*spec, parent, scope));
    for (const ObjectSpec* spec : roots) assignNode(*spec, scope);
    return built;
}

SceneObject SceneBuilder::buildNode(const ObjectSpec& spec, SceneObject parent,
                                    std::vector<SceneObject>& scope) {
    auto remember = [&](SceneObject o) {
        if (spec.id >= 0 && static_cast<std::size_t>(spec.id) < scope.size()) scope[spec.id] = o;
    };
    if (spec.instanceOf.valid()) {
        const ObjectSpec& t = *spec.instanceOf.spec();
        const std::vector<SceneObject> built = buildScope({&t}, t.scopeSize, parent);
        const SceneObject o = built.empty() ? SceneObject{} : built.front();
        ObjectRecord* r = m_world.record(o);
        if (!r) return {};
        if (spec.overrides.name) r->name = spec.name;
        if (spec.overrides.tag) r->tag = spec.tag;
        if (spec.overrides.active) r->activeSelf = spec.active;
        if (spec.overrides.position) r->local.position = spec.transform.position;
        if (spec.overrides.rotation) r->local.rotation = spec.transform.rotation;
        if (spec.overrides.scale) r->local.scale = spec.transform.scale;
        if (spec.keep) m_world.keepAcrossLoads(o);
        remember(o);
        return o;
    }
    const SceneObject o = m_world.create(spec.name, parent);
    ObjectRecord* r = m_world.record(o);
    if (!r) return {};
    r->tag = spec.tag;
    r->activeSelf = spec.active;
    r->local = spec.transform;
    if (spec.keep) m_world.keepAcrossLoads(o);
    BuiltinComponents::forEach([&]<class C>(C*) {
        if (const auto& data = spec.component<C>()) takeSceneData(*m_world.add<C>(o), *data);
    });
    for (const BehaviourSpec& b : spec.behaviours)
        m_world.addBehaviour(o, b.type->make(), b.type->name.c_str());
    remember(o);
    m_awakeOrder.push_back(o);
    for (const ObjectSpec& child : spec.children) buildNode(child, o, scope);
    return o;
}

void SceneBuilder::assignNode(const ObjectSpec& spec, const std::vector<SceneObject>& scope) {
    if (spec.instanceOf.valid()) return;  // assigned within its own scope
    const SceneObject o =
        spec.id >= 0 && static_cast<std::size_t>(spec.id) < scope.size() ? scope[spec.id] : SceneObject{};
    ObjectRecord* r = m_world.record(o);
    if (!r) return;
    const BuildContext context{m_world, scope};
    for (std::size_t i = 0; i < spec.behaviours.size() && i < r->behaviours.size(); ++i) {
        Behaviour& b = *r->behaviours[i];
        for (const auto& [field, value] : spec.behaviours[i].fields) {
            try {
                field->assign(b, value, context);
            } catch (const std::exception& e) {
                m_world.logError(std::string(b.typeName()) + " on \"" + m_world.path(o) + "\": field " +
                                 field->name + " not set: " + e.what());
            }
        }
    }
    const auto& buttonSpec = spec.component<Button>();
    if (buttonSpec && slot<Button>(*r)) {
        Button& button = *slot<Button>(*r);
        button.caption = context.resolve(buttonSpec->caption);
        if (button.caption.isNull())
            if (TextWidget* t = m_world.getInChildren<TextWidget>(o, true)) button.caption = t->sceneObject();
        for (const CallLink& call : buttonSpec->onClick) {
            const SceneObject target = context.resolve(call.object);
            const BehaviourType* type =
                m_world.m_library ? m_world.m_library->registry().find(call.type) : nullptr;
            const auto* method = type ? type->method(call.method) : nullptr;
            if (!method) continue;
            button.onClick.add(
                [world = &m_world, target, typeName = call.type, name = call.method, fn = *method] {
                    Behaviour* receiver = nullptr;
                    world->forEachBehaviour(target, [&](Behaviour& b) {
                        if (typeName == b.typeName()) receiver = &b;
                        return receiver != nullptr;
                    });
                    if (!receiver) {
                        if (Log* log = world->log())
                            log->write(LogSeverity::Warning,
                                       "Button click: no " + typeName + " left to call " + name + " on");
                        return;
                    }
                    fn(*receiver);
                });
        }
    }
    for (const ObjectSpec& child : spec.children) assignNode(child, scope);
}

}  // namespace tavo::platform
