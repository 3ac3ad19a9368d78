#include "engine/SceneFileReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace platform {

using namespace scene_detail;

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
            Scoped e(*this, "[" + std::to_string(i) + "]");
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
            Scoped e(*this, "[" + std::to_string(i) + "]");
            if (!scene_values::readFloat(v.at(i), *this, f[i])) return false;
        }
        sc = {f[0], f[1], f[2]};
        out.transform.scale = sc;
        return true;
    }
    handled = false;
    return true;
}

bool SceneFileReader::readShape(const JsonObject& j, ShapeData& out) {
    if (!requireObject(j, "a shape object")) return false;
    ShapeData d;
    const std::string type = j.get("type").isString() ? *j.get("type").asString() : std::string();
    if (type == "box")
        d.kind = ShapeData::Kind::Box;
    else if (type == "circle")
        d.kind = ShapeData::Kind::Circle;
    else if (type == "ring")
        d.kind = ShapeData::Kind::Ring;
    else if (type == "polygons")
        d.kind = ShapeData::Kind::Polygons;
    else {
        Scoped s(*this, ".type");
        fail("expected \"box\", \"circle\", \"ring\" or \"polygons\"");
        return false;
    }
    bool hasPolygons = false;
    for (const auto& [key, v] : j.entries()) {
        Scoped s(*this, "." + key);
        bool ok = true;
        if (key == "type") continue;
        if (key == "size") {
            ok = scene_values::readVec2(v, *this, d.size);
            if (ok && (d.size.x <= 0 || d.size.y <= 0)) {
                fail("width and height must be greater than 0");
                ok = false;
            }
        } else if (key == "radius")
            ok = readPositive(v, d.radius);
        else if (key == "inner")
            ok = readPositive(v, d.innerRadius, true);
        else if (key == "segments") {
            std::int64_t n = 0;
            ok = scene_values::readInt(v, *this, n, 0, 512);
            if (ok && n > 0 && n < 3) {
                fail("at least 3 segments (0: the renderer chooses)");
                ok = false;
            }
            d.segments = static_cast<int>(n);
        } else if (key == "polygons") {
            hasPolygons = true;
            if (!v.isArray() || v.size() == 0 || v.size() > 1024) {
                fail("expected a list of 1 to 1024 outlines");
                ok = false;
            }
            for (std::size_t i = 0; ok && i < v.size(); ++i) {
                Scoped e(*this, "[" + std::to_string(i) + "]");
                std::vector<Vec2> outline;
                ok = readOutline(v.at(i), outline);
                d.polygons.push_back(std::move(outline));
            }
        } else if (key == "material")
            ok = scene_values::readMaterial(v, *this, d.material);
        else if (key == "order") {
            std::int64_t n = 0;
            ok = scene_values::readInt(v, *this, n, -1000000, 1000000);
            d.order = static_cast<int>(n);
        } else {
            fail("unknown key (known: type, size, radius, inner, segments, polygons, material, order)");
            ok = false;
        }
        if (!ok) return false;
    }
    if (d.kind == ShapeData::Kind::Polygons && !hasPolygons) {
        fail("a \"polygons\" shape needs \"polygons\"");
        return false;
    }
    if (d.kind == ShapeData::Kind::Ring && d.innerRadius >= d.radius) {
        Scoped s(*this, ".inner");
        fail("the inner radius must be less than the radius");
        return false;
    }
    out = std::move(d);
    return true;
}

bool SceneFileReader::readColliderPart(const JsonObject& j, const ObjectSpec& owner,
                                       std::vector<ColliderData::Part>& parts) {
    if (!requireObject(j, "a collider object")) return false;
    const std::string type = j.get("type").isString() ? *j.get("type").asString() : std::string();
    ColliderData::Part part;
    Vec3 size{1, 1, 1};
    bool hasSize = false;
    float depth = 1.0f;
    std::vector<Vec2> points;
    for (const auto& [key, v] : j.entries()) {
        Scoped s(*this, "." + key);
        bool ok = true;
        if (key == "type" || key == "trigger" || key == "parts") continue;
        if (key == "size") {
            hasSize = true;
            ok = scene_values::readVec3(v, *this, size);
            if (ok && v.size() == 2) size.z = 1.0f;
            if (ok && (size.x <= 0 || size.y <= 0 || size.z <= 0)) {
                fail("sizes must be greater than 0");
                ok = false;
            }
        } else if (key == "radius")
            ok = readPositive(v, part.shape.radius);
        else if (key == "depth")
            ok = readPositive(v, depth);
        else if (key == "center")
            ok = scene_values::readVec3(v, *this, part.center);
        else if (key == "points")
            ok = readOutline(v, points);
        else {
            fail("unknown key (known: type, size, radius, depth, points, center, trigger, parts)");
            ok = false;
        }
        if (!ok) return false;
    }
    part.shape.halfDepth = depth * 0.5f;
    if (type == "box") {
        part.shape.kind = ColliderShape::Kind::Box;
        part.shape.halfExtents = size * 0.5f;
    } else if (type == "sphere") {
        part.shape.kind = ColliderShape::Kind::Sphere;
    } else if (type == "cylinder") {
        part.shape.kind = ColliderShape::Kind::Cylinder;
    } else if (type == "prism") {
        if (points.empty()) {
            fail("a \"prism\" collider needs \"points\"");
            return false;
        }
        part.shape.kind = ColliderShape::Kind::Prism;
        part.shape.points = std::move(points);
    } else if (type == "shape") {
        // The outline of the object's own shape, extruded by `depth`.
        if (!owner.shape) {
            Scoped s(*this, ".type");
            fail("\"shape\" needs a shape on the same object");
            return false;
        }
        const ShapeData& sh = *owner.shape;
        switch (sh.kind) {
            case ShapeData::Kind::Box:
                part.shape.kind = ColliderShape::Kind::Box;
                part.shape.halfExtents = {sh.size.x * 0.5f, sh.size.y * 0.5f, depth * 0.5f};
                break;
            case ShapeData::Kind::Circle:
            case ShapeData::Kind::Ring:
                part.shape.kind = ColliderShape::Kind::Cylinder;
                part.shape.radius = sh.radius;
                break;
            case ShapeData::Kind::Polygons:
                for (const auto& outline : sh.polygons) {
                    ColliderData::Part p = part;
                    p.shape.kind = ColliderShape::Kind::Prism;
                    p.shape.points = outline;
                    parts.push_back(std::move(p));
                }
                return true;
        }
    } else {
        Scoped s(*this, ".type");
        fail("expected \"box\", \"sphere\", \"cylinder\", \"prism\" or \"shape\"");
        return false;
    }
    (void)hasSize;
    parts.push_back(std::move(part));
    return true;
}

bool SceneFileReader::readCollider(const JsonObject& j, const ObjectSpec& owner, ColliderData& out) {
    if (!requireObject(j, "a collider object")) return false;
    ColliderData d;
    if (j.contains("trigger")) {
        Scoped s(*this, ".trigger");
        if (!scene_values::readBool(j.get("trigger"), *this, d.trigger)) return false;
    }
    if (j.contains("parts")) {
        for (const auto& [key, v] : j.entries()) {
            if (key != "parts" && key != "trigger") return unknownKey(key, "parts, trigger");
        }
        Scoped s(*this, ".parts");
        const JsonObject list = j.get("parts");
        if (!list.isArray() || list.size() == 0 || list.size() > 1024) {
            fail("expected a list of 1 to 1024 colliders");
            return false;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            Scoped e(*this, "[" + std::to_string(i) + "]");
            if (list.at(i).isObject() && list.at(i).contains("trigger")) {
                Scoped t(*this, ".trigger");
                fail("\"trigger\" belongs to the whole collider");
                return false;
            }
            if (!readColliderPart(list.at(i), owner, d.parts)) return false;
        }
    } else if (!readColliderPart(j, owner, d.parts)) {
        return false;
    }
    out = std::move(d);
    return true;
}

bool SceneFileReader::readBody(const JsonObject& j, RigidBodyData& out) {
    if (!requireObject(j, "a body object")) return false;
    RigidBodyData d;
    const std::string type = j.get("type").isString() ? *j.get("type").asString() : std::string();
    if (type == "static")
        d.kind = BodyKind::Static;
    else if (type == "kinematic")
        d.kind = BodyKind::Kinematic;
    else if (type == "dynamic")
        d.kind = BodyKind::Dynamic;
    else {
        Scoped s(*this, ".type");
        fail(
            "expected \"static\", \"kinematic\" or \"dynamic\" (a trigger is a collider with \"trigger\": "
            "true)");
        return false;
    }
    for (const auto& [key, v] : j.entries()) {
        Scoped s(*this, "." + key);
        bool ok = true;
        if (key == "type") continue;
        if (key == "mass")
            ok = readPositive(v, d.mass);
        else if (key == "friction")
            ok = readPositive(v, d.friction, true);
        else if (key == "restitution")
            ok = readUnit(v, d.restitution);
        else if (key == "linearDamping")
            ok = readUnit(v, d.linearDamping);
        else if (key == "angularDamping")
            ok = readUnit(v, d.angularDamping);
        else if (key == "planar")
            ok = scene_values::readBool(v, *this, d.planar);
        else if (key == "continuous")
            ok = scene_values::readBool(v, *this, d.continuous);
        else if (key == "velocity")
            ok = scene_values::readVec3(v, *this, d.initialVelocity);
        else {
            fail(
                "unknown key (known: type, mass, friction, restitution, linearDamping, angularDamping, "
                "planar, "
                "continuous, velocity)");
            ok = false;
        }
        if (!ok) return false;
    }
    out = d;
    return true;
}

bool SceneFileReader::readText(const JsonObject& j, TextSpec& out) {
    if (!requireObject(j, "a text object")) return false;
    TextSpec t;
    for (const auto& [key, v] : j.entries()) {
        Scoped s(*this, "." + key);
        bool ok = true;
        if (key == "text")
            ok = scene_values::readString(v, *this, t.text);
        else if (key == "fontSize") {
            ok = readPositive(v, t.data.fontSize);
            if (ok && t.data.fontSize > 1000) {
                fail("at most 1000");
                ok = false;
            }
        } else if (key == "color")
            ok = scene_values::readColor(v, *this, t.data.color);
        else if (key == "rect")
            ok = readRect(v, t.data.rect);
        else if (key == "align") {
            std::string a;
            ok = scene_values::readString(v, *this, a);
            if (ok) {
                if (a == "left")
                    t.data.align = TextAlign::Left;
                else if (a == "center")
                    t.data.align = TextAlign::Center;
                else if (a == "right")
                    t.data.align = TextAlign::Right;
                else {
                    fail("expected \"left\", \"center\" or \"right\"");
                    ok = false;
                }
            }
        } else {
            fail("unknown key (known: text, fontSize, color, align, rect)");
            ok = false;
        }
        if (!ok) return false;
    }
    out = std::move(t);
    return true;
}

bool SceneFileReader::readButton(const JsonObject& j, ButtonSpec& out) {
    if (!requireObject(j, "a button object")) return false;
    ButtonSpec b;
    b.caption.jsonPath = where() + ".caption";
    for (const auto& [key, v] : j.entries()) {
        Scoped s(*this, "." + key);
        bool ok = true;
        if (key == "rect")
            ok = readRect(v, b.data.rect);
        else if (key == "color")
            ok = scene_values::readColor(v, *this, b.data.color);
        else if (key == "pressedColor")
            ok = scene_values::readColor(v, *this, b.data.pressedColor);
        else if (key == "interactable")
            ok = scene_values::readBool(v, *this, b.data.interactable);
        else if (key == "caption")
            ok = scene_values::readLink(v, *this, b.caption, &scene_values::specHas<TextWidget>,
                                        "an object with a text widget");
        else if (key == "onClick") {
            if (!v.isArray() || v.size() > 64) {
                fail("expected a list of calls {\"object\": path, \"call\": \"Type.Method\"}");
                return false;
            }
            for (std::size_t i = 0; i < v.size(); ++i) {
                Scoped e(*this, "[" + std::to_string(i) + "]");
                const JsonObject c = v.at(i);
                if (!requireObject(c, "a call {\"object\": path, \"call\": \"Type.Method\"}")) return false;
                CallLink call;
                std::string what;
                for (const auto& [ck, cv] : c.entries()) {
                    if (ck != "object" && ck != "call") return unknownKey(ck, "object, call");
                }
                {
                    Scoped cs(*this, ".call");
                    if (!scene_values::readString(c.get("call"), *this, what)) return false;
                    const auto dot = what.find('.');
                    if (dot == std::string::npos || dot == 0 || dot + 1 == what.size()) {
                        fail("expected \"Type.Method\"");
                        return false;
                    }
                    call.type = what.substr(0, dot);
                    call.method = what.substr(dot + 1);
                    const BehaviourType* type = m_library.registry().find(call.type);
                    if (!type) {
                        fail("no behaviour type " + inQuotes(call.type));
                        return false;
                    }
                    if (!type->method(call.method)) {
                        fail(call.type + " has no method " + inQuotes(call.method) + " to call");
                        return false;
                    }
                }
                Scoped os(*this, ".object");
                if (c.get("object").isNull()) {
                    fail("expected the path of the object whose " + call.type + " to call");
                    return false;
                }
                const std::string typeName = call.type;
                auto accepts = [typeName](const ObjectSpec& spec) {
                    const ObjectSpec* sp = &spec;
                    while (sp->instanceOf.valid()) sp = sp->instanceOf.spec();
                    return std::any_of(
                        sp->behaviours.begin(), sp->behaviours.end(),
                        [&](const BehaviourSpec& bs) { return bs.type && bs.type->name == typeName; });
                };
                if (!scene_values::readLink(c.get("object"), *this, call.object, accepts,
                                            "an object with a " + typeName))
                    return false;
                b.onClick.push_back(std::move(call));
            }
        } else {
            fail("unknown key (known: rect, color, pressedColor, interactable, caption, onClick)");
            ok = false;
        }
        if (!ok) return false;
    }
    out = std::move(b);
    return true;
}

bool SceneFileReader::readParticles(const JsonObject& j, ParticleEmitterData& out) {
    if (!requireObject(j, "a particles object")) return false;
    ParticleEmitterData d;
    for (const auto& [key, v] : j.entries()) {
        Scoped s(*this, "." + key);
        bool ok = true;
        if (key == "count") {
            std::int64_t n = 0;
            ok = scene_values::readInt(v, *this, n, 0, 10000);
            d.count = static_cast<int>(n);
        } else if (key == "lifetime")
            ok = readPositive(v, d.lifetime);
        else if (key == "speed")
            ok = readPositive(v, d.speed, true);
        else if (key == "spread")
            ok = readPositive(v, d.spread, true);
        else if (key == "size")
            ok = readPositive(v, d.size);
        else if (key == "startColor")
            ok = scene_values::readColor(v, *this, d.startColor);
        else if (key == "endColor")
            ok = scene_values::readColor(v, *this, d.endColor);
        else if (key == "gravity")
            ok = scene_values::readFloat(v, *this, d.gravity);
        else if (key == "rate") {
            ok = readPositive(v, d.rate, true);
            if (ok && d.rate > 10000) {
                fail("at most 10000 per second");
                ok = false;
            }
        } else if (key == "duration")
            ok = readPositive(v, d.duration, true);
        else if (key == "playOnAwake")
            ok = scene_values::readBool(v, *this, d.playOnAwake);
        else {
            fail(
                "unknown key (known: count, lifetime, speed, spread, size, startColor, endColor, gravity, "
                "rate, "
                "duration, playOnAwake)");
            ok = false;
        }
        if (!ok) return false;
    }
    out = d;
    return true;
}

bool SceneFileReader::readSound(const JsonObject& j, SoundSourceData& out) {
    if (!requireObject(j, "a sound object")) return false;
    SoundSourceData d;
    for (const auto& [key, v] : j.entries()) {
        Scoped s(*this, "." + key);
        bool ok = true;
        if (key == "clip")
            ok = scene_values::readString(v, *this, d.clip);
        else if (key == "volume")
            ok = readUnit(v, d.volume);
        else if (key == "loop")
            ok = scene_values::readBool(v, *this, d.loop);
        else if (key == "playOnAwake")
            ok = scene_values::readBool(v, *this, d.playOnAwake);
        else {
            fail("unknown key (known: clip, volume, loop, playOnAwake)");
            ok = false;
        }
        if (!ok) return false;
    }
    out = std::move(d);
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
        } else if (key == "shape") {
            ShapeData d;
            ok = readShape(v, d);
            out.shape = std::move(d);
        } else if (key == "collider") {
            // Read after the shape (a collider may take the shape's outline); handled below.
        } else if (key == "body") {
            RigidBodyData d;
            ok = readBody(v, d);
            out.body = d;
        } else if (key == "text") {
            TextSpec t;
            ok = readText(v, t);
            out.text = std::move(t);
        } else if (key == "button") {
            ButtonSpec b;
            ok = readButton(v, b);
            out.button = std::move(b);
        } else if (key == "particles") {
            ParticleEmitterData d;
            ok = readParticles(v, d);
            out.particles = d;
        } else if (key == "sound") {
            SoundSourceData d;
            ok = readSound(v, d);
            out.sound = std::move(d);
        } else if (key == "behaviours") {
            if (!v.isArray()) {
                fail("expected a list of behaviours");
                ok = false;
            }
            for (std::size_t i = 0; ok && i < v.size(); ++i) {
                Scoped e(*this, "[" + std::to_string(i) + "]");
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
            fail(
                "unknown key (known: name, tag, active, keep, position, rotation, quaternion, scale, "
                "template, "
                "shape, collider, body, text, button, particles, sound, behaviours, children)");
            ok = false;
        }
        if (!ok || failed()) return false;
    }
    if (j.contains("collider")) {
        Scoped s(*this, ".collider");
        ColliderData d;
        if (!readCollider(j.get("collider"), out, d)) return false;
        if (d.trigger && out.body) {
            Scoped t(*this, ".trigger");
            fail(
                "a trigger is a zone of its own: put it on an object without a body (a child follows its "
                "parent)");
            return false;
        }
        out.collider = std::move(d);
    }
    if (j.contains("children")) {
        Scoped s(*this, ".children");
        const JsonObject list = j.get("children");
        out.children.resize(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            Scoped e(*this, "[" + std::to_string(i) + "]");
            if (!readObject(list.at(i), out.children[i], nextId)) return false;
        }
    }
    return !failed();
}

bool SceneFileReader::readCamera(const JsonObject& j, CameraSpec& out) {
    if (!requireObject(j, "a camera object")) return false;
    for (const auto& [key, v] : j.entries()) {
        Scoped s(*this, "." + key);
        bool ok = true;
        if (key == "position")
            ok = scene_values::readVec3(v, *this, out.position);
        else if (key == "size")
            ok = readPositive(v, out.orthographicSize);
        else if (key == "background")
            ok = scene_values::readColor(v, *this, out.background);
        else {
            fail("unknown key (known: position, size, background)");
            ok = false;
        }
        if (!ok) return false;
    }
    return true;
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
    if (spec.button) {
        if (!resolve(spec.button->caption, roots)) return false;
        for (CallLink& call : spec.button->onClick)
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

}  // namespace platform
