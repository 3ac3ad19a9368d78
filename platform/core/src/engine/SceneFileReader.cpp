#include "engine/SceneFileReader.h"

#include "engine/ComponentReaders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace tavo::platform {

using namespace scene_detail;

namespace {

bool isComponentKey(std::string_view key) {
    bool found = false;
    BuiltinComponents::forEach([&]<class C>(C*) { found = found || key == C::kInfo.sceneKey; });
    return found;
}

}  // namespace

bool SceneFileReader::readTransformKey(const std::string& key, const JsonObject& v, ObjectSpec& out,
                                       bool& handled) {
    handled = true;
    Scoped s(*this, "." + key);
    if (key == "position") {
        out.overrides.position = true;
        return scene_values::readVec3(v, *this, out.transform.position);
    }
    if (key == "rotation") {
        out.overrides.rotation = true;
        if (v.isNumber()) {
            float z = 0;
            if (!scene_values::readFloat(v, *this, z)) return false;
            out.transform.rotation = Quat::euler(0, 0, z);
            return true;
        }
        Vec3 e;
        if (!scene_values::readVec3(v, *this, e)) return false;
        out.transform.rotation = Quat::euler(e);
        return true;
    }
    if (key == "quaternion") {
        out.overrides.rotation = true;
        float f[4];
        if (!v.isArray() || v.size() != 4) {
            fail("expected [x, y, z, w]");
            return false;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            Scoped e(*this, text::indexStep(i));
            if (!scene_values::readFloat(v.at(i), *this, f[i])) return false;
        }
        const Quat q{f[0], f[1], f[2], f[3]};
        if (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w < 1e-12f) {
            fail("a zero quaternion is no rotation");
            return false;
        }
        out.transform.rotation = q.normalized();
        return true;
    }
    if (key == "scale") {
        out.overrides.scale = true;
        if (v.isNumber()) {
            float k = 1;
            if (!scene_values::readFloat(v, *this, k)) return false;
            out.transform.scale = {k, k, k};
            return true;
        }
        Vec3 sc{1, 1, 1};
        float f[3] = {1, 1, 1};
        if (!v.isArray() || v.size() < 2 || v.size() > 3) {
            fail("expected a number or [x, y] or [x, y, z]");
            return false;
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            Scoped e(*this, text::indexStep(i));
            if (!scene_values::readFloat(v.at(i), *this, f[i])) return false;
        }
        sc = {f[0], f[1], f[2]};
        out.transform.scale = sc;
        return true;
    }
    handled = false;
    return true;
}

bool SceneFileReader::readBehaviour(const JsonObject& j, BehaviourSpec& out) {
    if (!requireObject(j, "a behaviour object {\"type\": name, field: value...}")) return false;
    std::string typeName;
    {
        Scoped s(*this, ".type");
        if (!scene_values::readString(j.get("type"), *this, typeName)) return false;
        out.type = m_library.registry().find(typeName);
        if (!out.type) {
            fail("no behaviour type " + inQuotes(typeName));
            return false;
        }
    }
    for (const auto& [key, v] : j.entries()) {
        if (key == "type") continue;
        Scoped s(*this, "." + key);
        const FieldInfo* field = out.type->field(key);
        if (!field) {
            fail(typeName + " has no field " + inQuotes(key));
            return false;
        }
        FieldValue value;
        if (!field->parse(v, *this, value) || failed()) {
            if (!failed()) fail("bad value");
            return false;
        }
        out.fields.emplace_back(field, std::move(value));
    }
    return true;
}

bool SceneFileReader::readObject(const JsonObject& j, ObjectSpec& out, int& nextId) {
    if (!requireObject(j, "an object {\"name\": ...}")) return false;
    out.id = nextId++;
    const bool isInstance = j.contains("template");
    for (const auto& [key, v] : j.entries()) {
        bool handled = false;
        if (!readTransformKey(key, v, out, handled)) return false;
        if (handled) continue;
        Scoped s(*this, "." + key);
        bool ok = true;
        if (key == "name") {
            ok = scene_values::readString(v, *this, out.name);
            if (ok && out.name.find('/') != std::string::npos) {
                fail("a name must not contain '/'");
                ok = false;
            }
            out.overrides.name = true;
        } else if (key == "tag") {
            ok = scene_values::readString(v, *this, out.tag);
            out.overrides.tag = true;
        } else if (key == "active") {
            ok = scene_values::readBool(v, *this, out.active);
            out.overrides.active = true;
        } else if (key == "keep") {
            ok = scene_values::readBool(v, *this, out.keep);
        } else if (key == "template") {
            std::string name;
            ok = scene_values::readString(v, *this, name);
            if (ok) {
                std::string error;
                out.instanceOf = m_library.loadTemplate(name, error, m_depth + 1);
                if (!error.empty()) {
                    fail(error);
                    ok = false;
                } else if (!out.instanceOf.valid()) {
                    fail("template " + inQuotes(name) + " includes itself");
                    ok = false;
                }
            }
        } else if (isInstance) {
            fail(
                "a template instance takes only template, name, tag, active, keep, position, rotation, "
                "quaternion, scale");
            ok = false;
        } else if (isComponentKey(key)) {
            // Read below, once the object's own values are in, in the order of BuiltinComponents.
        } else if (key == "behaviours") {
            if (!v.isArray()) {
                fail("expected a list of behaviours");
                ok = false;
            }
            for (std::size_t i = 0; ok && i < v.size(); ++i) {
                Scoped e(*this, text::indexStep(i));
                BehaviourSpec b;
                ok = readBehaviour(v.at(i), b);
                out.behaviours.push_back(std::move(b));
            }
        } else if (key == "children") {
            // Read last, after this object's own values; handled below.
            if (!v.isArray()) {
                fail("expected a list of objects");
                ok = false;
            }
        } else {
            static const std::string known = [] {
                std::string keys = "name, tag, active, keep, position, rotation, quaternion, scale, template";
                BuiltinComponents::forEach(
                    [&]<class C>(C*) { keys += std::string(", ") + C::kInfo.sceneKey; });
                return keys + ", behaviours, children";
            }();
            fail("unknown key (known: " + known + ")");
            ok = false;
        }
        if (!ok || failed()) return false;
    }
    if (!isInstance && !readComponents(j, out)) return false;
    if (j.contains("children")) {
        Scoped s(*this, ".children");
        const JsonObject list = j.get("children");
        out.children.resize(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            Scoped e(*this, text::indexStep(i));
            if (!readObject(list.at(i), out.children[i], nextId)) return false;
        }
    }
    return !failed();
}

bool SceneFileReader::readComponents(const JsonObject& j, ObjectSpec& out) {
    bool ok = true;
    BuiltinComponents::forEach([&]<class C>(C*) {
        if (!ok || !j.contains(C::kInfo.sceneKey)) return;
        Scoped s(*this, std::string(".") + C::kInfo.sceneKey);
        typename C::SceneData data;
        ok = readSceneData(j.get(C::kInfo.sceneKey), *this, out, data) && !failed();
        if (ok) out.component<C>() = std::move(data);
    });
    if (!ok) return false;
    const auto& collider = out.component<Collider>();
    if (collider && collider->trigger && out.component<RigidBody>()) {
        Scoped s(*this, ".collider");
        Scoped t(*this, ".trigger");
        fail(
            "a trigger is a zone of its own: put it on an object without a body (a child follows its "
            "parent)");
        return false;
    }
    return true;
}

bool SceneFileReader::readCamera(const JsonObject& j, CameraSpec& out) {
    return scene_detail::readCamera(j, *this, out);
}

void SceneFileReader::collectMatches(const std::vector<ObjectSpec>& level,
                                     const std::vector<std::string_view>& names, std::size_t index,
                                     std::vector<const ObjectSpec*>& found) const {
    for (const ObjectSpec& spec : level) {
        if (spec.name != names[index]) continue;
        if (index + 1 == names.size())
            found.push_back(&spec);
        else
            collectMatches(spec.children, names, index + 1, found);
    }
}

bool SceneFileReader::resolve(ObjectLink& link, const std::vector<ObjectSpec>& roots) {
    if (link.path.empty()) {
        link.target = -1;
        return true;
    }
    std::vector<std::string_view> names;
    std::string_view rest = link.path;
    while (true) {
        const auto slash = rest.find('/');
        names.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::vector<const ObjectSpec*> found;
    collectMatches(roots, names, 0, found);
    if (found.empty()) return failAt(link.jsonPath, "no object " + inQuotes(link.path) + " in this file");
    if (found.size() > 1) return failAt(link.jsonPath, inQuotes(link.path) + " names more than one object");
    if (link.accepts && !link.accepts(*found.front()))
        return failAt(link.jsonPath, inQuotes(link.path) + " is not " + link.what);
    link.target = found.front()->id;
    return true;
}

bool SceneFileReader::resolveValue(FieldValue& value, const std::vector<ObjectSpec>& roots) {
    if (auto* link = std::get_if<ObjectLink>(&value.value)) return resolve(*link, roots);
    if (auto* list = std::get_if<FieldValue::List>(&value.value)) {
        for (FieldValue& element : *list)
            if (!resolveValue(element, roots)) return false;
    }
    return true;
}

bool SceneFileReader::resolveIn(ObjectSpec& spec, const std::vector<ObjectSpec>& roots) {
    for (BehaviourSpec& b : spec.behaviours)
        for (auto& [field, value] : b.fields)
            if (!resolveValue(value, roots)) return false;
    if (auto& button = spec.component<Button>()) {
        if (!resolve(button->caption, roots)) return false;
        for (CallLink& call : button->onClick)
            if (!resolve(call.object, roots)) return false;
    }
    for (ObjectSpec& child : spec.children)
        if (!resolveIn(child, roots)) return false;
    return true;
}

bool SceneFileReader::resolveLinks(std::vector<ObjectSpec>& roots) {
    for (ObjectSpec& root : roots)
        if (!resolveIn(root, roots)) return false;
    return true;
}

bool SceneFileReader::countObjects(ObjectSpec& spec) {
    std::size_t total = spec.instanceOf.valid() ? spec.instanceOf.spec()->totalObjects : 1;
    for (ObjectSpec& child : spec.children) {
        if (!countObjects(child)) return false;
        total += child.totalObjects;
    }
    spec.totalObjects = total;
    if (total > SceneLibrary::kMaxObjects) {
        if (m_error.empty())
            m_error = m_file + ": builds more than " + std::to_string(SceneLibrary::kMaxObjects) + " objects";
        return false;
    }
    return true;
}

}  // namespace tavo::platform
