// The scene data of the built-in components and of the camera: one key table each (SceneFields.h), and the
// checks that span several keys of one component (a ring's radii, a collider taking its object's shape).

#include "engine/ComponentReaders.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/SceneFields.h"

namespace tavo::platform::scene_detail {

std::string greaterThanZero(const float& v) {
    return v > 0.0f ? std::string() : "must be greater than 0";
}
std::string notNegative(const float& v) {
    return v >= 0.0f ? std::string() : "must not be negative";
}
std::string fromZeroToOne(const float& v) {
    return v >= 0.0f && v <= 1.0f ? std::string() : "must be from 0 to 1";
}

bool readValue(const JsonObject& j, FieldReader& r, bool& out) {
    return scene_values::readBool(j, r, out);
}
bool readValue(const JsonObject& j, FieldReader& r, float& out) {
    return scene_values::readFloat(j, r, out);
}
bool readValue(const JsonObject& j, FieldReader& r, std::string& out) {
    return scene_values::readString(j, r, out);
}
bool readValue(const JsonObject& j, FieldReader& r, Vec2& out) {
    return scene_values::readVec2(j, r, out);
}
bool readValue(const JsonObject& j, FieldReader& r, Vec3& out) {
    return scene_values::readVec3(j, r, out);
}
bool readValue(const JsonObject& j, FieldReader& r, Color& out) {
    return scene_values::readColor(j, r, out);
}
bool readValue(const JsonObject& j, FieldReader& r, Material& out) {
    return scene_values::readMaterial(j, r, out);
}
bool readValue(const JsonObject& j, FieldReader& r, ViewRect& out) {
    if (!j.isArray() || j.size() != 4) {
        r.fail("expected [x, y, width, height] in viewport units");
        return false;
    }
    float f[4];
    for (std::size_t i = 0; i < 4; ++i) {
        r.push(text::indexStep(i));
        const bool ok = scene_values::readFloat(j.at(i), r, f[i]);
        r.pop();
        if (!ok) return false;
    }
    if (f[2] < 0 || f[3] < 0) {
        r.fail("width and height must not be negative");
        return false;
    }
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

std::string nameList(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += i + 1 == names.size() ? " or " : ", ";
        s += inQuotes(names[i]);
    }
    return s;
}

namespace {

// A convex outline of 3 to 256 points, made counter-clockwise.
bool readOutline(const JsonObject& j, FieldReader& r, std::vector<Vec2>& out) {
    if (!j.isArray() || j.size() < 3 || j.size() > 256) {
        r.fail("expected a list of 3 to 256 points [x, y]");
        return false;
    }
    std::vector<Vec2> points;
    for (std::size_t i = 0; i < j.size(); ++i) {
        r.push(text::indexStep(i));
        Vec2 p;
        const bool ok = scene_values::readVec2(j.at(i), r, p);
        r.pop();
        if (!ok) return false;
        points.push_back(p);
    }
    const float area = signedArea(points);
    if (std::fabs(area) < 1e-9f) {
        r.fail("the outline encloses no area");
        return false;
    }
    if (area < 0) std::reverse(points.begin(), points.end());
    if (!convex(points)) {
        r.fail("the outline is not convex");
        return false;
    }
    out = std::move(points);
    return true;
}

// ---- Shape

bool readPolygons(const JsonObject& v, SceneFileReader& r, ShapeData& d) {
    if (!v.isArray() || v.size() == 0 || v.size() > 1024) {
        r.fail("expected a list of 1 to 1024 outlines");
        return false;
    }
    d.polygons.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
        r.push(text::indexStep(i));
        std::vector<Vec2> outline;
        const bool ok = readOutline(v.at(i), r, outline);
        r.pop();
        if (!ok) return false;
        d.polygons.push_back(std::move(outline));
    }
    return true;
}

const SceneFields<ShapeData>& shapeFields() {
    using K = ShapeData::Kind;
    static const SceneFields<ShapeData> fields =
        SceneFields<ShapeData>("a shape object")
            .choice("type", &ShapeData::kind,
                    {{"box", K::Box}, {"circle", K::Circle}, {"ring", K::Ring}, {"polygons", K::Polygons}},
                    true)
            .field(
                "size", &ShapeData::size,
                +[](const Vec2& s) {
                    return s.x > 0 && s.y > 0 ? std::string() : "width and height must be greater than 0";
                })
            .field("radius", &ShapeData::radius, greaterThanZero)
            .field("inner", &ShapeData::innerRadius, notNegative)
            .integer(
                "segments", &ShapeData::segments, 0, 512,
                +[](const int& n) {
                    return n > 0 && n < 3 ? "at least 3 segments (0: the renderer chooses)" : std::string();
                })
            .custom("polygons", readPolygons)
            .field("material", &ShapeData::material)
            .integer("order", &ShapeData::order, -1000000, 1000000);
    return fields;
}

// ---- Collider

// One collider part as written, before it becomes the physics' shape.
struct ColliderDraft {
    enum class Type { Box, Sphere, Cylinder, Prism, Shape };
    Type type = Type::Box;
    Vec3 size{1, 1, 1};
    float radius = ColliderShape{}.radius;
    float depth = 1.0f;
    Vec3 center;
    std::vector<Vec2> points;
};

const SceneFields<ColliderDraft>& colliderFields() {
    using T = ColliderDraft::Type;
    static const SceneFields<ColliderDraft> fields =
        SceneFields<ColliderDraft>("a collider object")
            .choice("type", &ColliderDraft::type,
                    {{"box", T::Box},
                     {"sphere", T::Sphere},
                     {"cylinder", T::Cylinder},
                     {"prism", T::Prism},
                     {"shape", T::Shape}},
                    true)
            .custom("size",
                    [](const JsonObject& v, SceneFileReader& r, ColliderDraft& d) {
                        if (!scene_values::readVec3(v, r, d.size)) return false;
                        if (v.size() == 2) d.size.z = 1.0f;
                        if (d.size.x <= 0 || d.size.y <= 0 || d.size.z <= 0) {
                            r.fail("sizes must be greater than 0");
                            return false;
                        }
                        return true;
                    })
            .field("radius", &ColliderDraft::radius, greaterThanZero)
            .field("depth", &ColliderDraft::depth, greaterThanZero)
            .custom("points", [](const JsonObject& v, SceneFileReader& r,
                                 ColliderDraft& d) { return readOutline(v, r, d.points); })
            .field("center", &ColliderDraft::center)
            .readElsewhere("trigger")
            .readElsewhere("parts");
    return fields;
}

// One part (several for a "shape" of polygons) from its draft.
bool addColliderParts(const ColliderDraft& d, SceneFileReader& r, const ObjectSpec& owner,
                      std::vector<ColliderData::Part>& parts) {
    ColliderData::Part part;
    part.center = d.center;
    part.shape.radius = d.radius;
    part.shape.halfDepth = d.depth * 0.5f;
    switch (d.type) {
        case ColliderDraft::Type::Box:
            part.shape.kind = ColliderShape::Kind::Box;
            part.shape.halfExtents = d.size * 0.5f;
            break;
        case ColliderDraft::Type::Sphere:
            part.shape.kind = ColliderShape::Kind::Sphere;
            break;
        case ColliderDraft::Type::Cylinder:
            part.shape.kind = ColliderShape::Kind::Cylinder;
            break;
        case ColliderDraft::Type::Prism:
            if (d.points.empty()) {
                r.fail("a \"prism\" collider needs \"points\"");
                return false;
            }
            part.shape.kind = ColliderShape::Kind::Prism;
            part.shape.points = d.points;
            break;
        case ColliderDraft::Type::Shape: {
            // The outline of the object's own shape, extruded by `depth`.
            const auto& shape = owner.component<Shape>();
            if (!shape) {
                r.push(".type");
                r.fail("\"shape\" needs a shape on the same object");
                r.pop();
                return false;
            }
            switch (shape->kind) {
                case ShapeData::Kind::Box:
                    part.shape.kind = ColliderShape::Kind::Box;
                    part.shape.halfExtents = {shape->size.x * 0.5f, shape->size.y * 0.5f, d.depth * 0.5f};
                    break;
                case ShapeData::Kind::Circle:
                case ShapeData::Kind::Ring:
                    part.shape.kind = ColliderShape::Kind::Cylinder;
                    part.shape.radius = shape->radius;
                    break;
                case ShapeData::Kind::Polygons:
                    for (const auto& outline : shape->polygons) {
                        ColliderData::Part p = part;
                        p.shape.kind = ColliderShape::Kind::Prism;
                        p.shape.points = outline;
                        parts.push_back(std::move(p));
                    }
                    return true;
            }
            break;
        }
    }
    parts.push_back(std::move(part));
    return true;
}

bool readColliderPart(const JsonObject& j, SceneFileReader& r, const ObjectSpec& owner,
                      std::vector<ColliderData::Part>& parts) {
    ColliderDraft d;
    return colliderFields().read(j, r, d) && addColliderParts(d, r, owner, parts);
}

// ---- Rigid body

const SceneFields<RigidBodyData>& bodyFields() {
    static const SceneFields<RigidBodyData> fields =
        SceneFields<RigidBodyData>("a body object")
            .choice("type", &RigidBodyData::kind,
                    {{"static", BodyKind::Static},
                     {"kinematic", BodyKind::Kinematic},
                     {"dynamic", BodyKind::Dynamic}},
                    true, "(a trigger is a collider with \"trigger\": true)")
            .field("mass", &RigidBodyData::mass, greaterThanZero)
            .field("friction", &RigidBodyData::friction, notNegative)
            .field("restitution", &RigidBodyData::restitution, fromZeroToOne)
            .field("linearDamping", &RigidBodyData::linearDamping, fromZeroToOne)
            .field("angularDamping", &RigidBodyData::angularDamping, fromZeroToOne)
            .field("planar", &RigidBodyData::planar)
            .field("continuous", &RigidBodyData::continuous)
            .field("velocity", &RigidBodyData::initialVelocity);
    return fields;
}

// ---- Text widget

std::string fontSizeCheck(const float& size) {
    return size <= 0 ? "must be greater than 0" : size > 1000 ? "at most 1000" : std::string();
}

const SceneFields<TextSpec>& textFields() {
    static const SceneFields<TextSpec> fields =
        SceneFields<TextSpec>("a text object")
            .field("text", &TextSpec::text)
            .field("fontSize", nested(&TextSpec::data, &TextWidgetData::fontSize), fontSizeCheck)
            .field("color", nested(&TextSpec::data, &TextWidgetData::color))
            .choice("align", nested(&TextSpec::data, &TextWidgetData::align),
                    {{"left", TextAlign::Left}, {"center", TextAlign::Center}, {"right", TextAlign::Right}})
            .field("rect", nested(&TextSpec::data, &TextWidgetData::rect));
    return fields;
}

// ---- Button

// A button's clicks: calls of a registered method on a behaviour of an object of the same file.
bool readCalls(const JsonObject& v, SceneFileReader& r, ButtonSpec& b) {
    if (!v.isArray() || v.size() > 64) {
        r.fail("expected a list of calls {\"object\": path, \"call\": \"Type.Method\"}");
        return false;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        SceneFileReader::Scoped e(r, text::indexStep(i));
        const JsonObject c = v.at(i);
        if (!c.isObject()) {
            r.fail("expected a call {\"object\": path, \"call\": \"Type.Method\"}");
            return false;
        }
        for (const auto& [key, value] : c.entries()) {
            if (key != "object" && key != "call") {
                SceneFileReader::Scoped k(r, "." + key);
                r.fail("unknown key (known: object, call)");
                return false;
            }
        }
        CallLink call;
        {
            SceneFileReader::Scoped cs(r, ".call");
            std::string what;
            if (!scene_values::readString(c.get("call"), r, what)) return false;
            const auto dot = what.find('.');
            if (dot == std::string::npos || dot == 0 || dot + 1 == what.size()) {
                r.fail("expected \"Type.Method\"");
                return false;
            }
            call.type = what.substr(0, dot);
            call.method = what.substr(dot + 1);
            const BehaviourType* type = r.registry().find(call.type);
            if (!type) {
                r.fail("no behaviour type " + inQuotes(call.type));
                return false;
            }
            if (!type->method(call.method)) {
                r.fail(call.type + " has no method " + inQuotes(call.method) + " to call");
                return false;
            }
        }
        SceneFileReader::Scoped os(r, ".object");
        if (c.get("object").isNull()) {
            r.fail("expected the path of the object whose " + call.type + " to call");
            return false;
        }
        auto accepts = [typeName = call.type](const ObjectSpec& spec) {
            const ObjectSpec* sp = &spec;
            while (sp->instanceOf.valid()) sp = sp->instanceOf.spec();
            return std::any_of(sp->behaviours.begin(), sp->behaviours.end(),
                               [&](const BehaviourSpec& bs) { return bs.type && bs.type->name == typeName; });
        };
        if (!scene_values::readLink(c.get("object"), r, call.object, accepts,
                                    "an object with a " + call.type))
            return false;
        b.onClick.push_back(std::move(call));
    }
    return true;
}

const SceneFields<ButtonSpec>& buttonFields() {
    static const SceneFields<ButtonSpec> fields =
        SceneFields<ButtonSpec>("a button object")
            .field("rect", nested(&ButtonSpec::data, &ButtonData::rect))
            .field("color", nested(&ButtonSpec::data, &ButtonData::color))
            .field("pressedColor", nested(&ButtonSpec::data, &ButtonData::pressedColor))
            .field("interactable", nested(&ButtonSpec::data, &ButtonData::interactable))
            .custom("caption",
                    [](const JsonObject& v, SceneFileReader& r, ButtonSpec& b) {
                        return scene_values::readLink(v, r, b.caption, &scene_values::specHas<TextWidget>,
                                                      refDescription<TextWidget>());
                    })
            .custom("onClick", readCalls);
    return fields;
}

// ---- Particle emitter and sound source

const SceneFields<ParticleEmitterData>& particleFields() {
    using P = ParticleEmitterData;
    static const SceneFields<P> fields = SceneFields<P>("a particles object")
                                             .integer("count", &P::count, 0, 10000)
                                             .field("lifetime", &P::lifetime, greaterThanZero)
                                             .field("speed", &P::speed, notNegative)
                                             .field("spread", &P::spread, notNegative)
                                             .field("size", &P::size, greaterThanZero)
                                             .field("startColor", &P::startColor)
                                             .field("endColor", &P::endColor)
                                             .field("gravity", &P::gravity)
                                             .field(
                                                 "rate", &P::rate,
                                                 +[](const float& rate) {
                                                     return rate < 0       ? "must not be negative"
                                                            : rate > 10000 ? "at most 10000 per second"
                                                                           : std::string();
                                                 })
                                             .field("duration", &P::duration, notNegative)
                                             .field("playOnAwake", &P::playOnAwake);
    return fields;
}

const SceneFields<SoundSourceData>& soundFields() {
    using S = SoundSourceData;
    static const SceneFields<S> fields = SceneFields<S>("a sound object")
                                             .field("clip", &S::clip)
                                             .field("volume", &S::volume, fromZeroToOne)
                                             .field("loop", &S::loop)
                                             .field("playOnAwake", &S::playOnAwake);
    return fields;
}

// ---- Camera

const SceneFields<CameraSpec>& cameraFields() {
    static const SceneFields<CameraSpec> fields =
        SceneFields<CameraSpec>("a camera object")
            .field("position", &CameraSpec::position)
            .field("size", &CameraSpec::orthographicSize, greaterThanZero)
            .field("background", &CameraSpec::background);
    return fields;
}

}  // namespace

bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec&, ShapeData& out) {
    ShapeData& d = out;
    if (!shapeFields().read(j, r, d)) return false;
    if (d.kind == ShapeData::Kind::Polygons && !j.contains("polygons")) {
        r.fail("a \"polygons\" shape needs \"polygons\"");
        return false;
    }
    if (d.kind == ShapeData::Kind::Ring && d.innerRadius >= d.radius) {
        SceneFileReader::Scoped s(r, ".inner");
        r.fail("the inner radius must be less than the radius");
        return false;
    }
    return true;
}

// A collider is one part, or a list of "parts"; "trigger" is for the whole collider.
bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec& owner, ColliderData& out) {
    if (!j.isObject()) {
        r.fail("expected a collider object");
        return false;
    }
    ColliderData d;
    if (j.contains("trigger")) {
        SceneFileReader::Scoped s(r, ".trigger");
        if (!scene_values::readBool(j.get("trigger"), r, d.trigger)) return false;
    }
    if (!j.contains("parts")) {
        if (!readColliderPart(j, r, owner, d.parts)) return false;
        out = std::move(d);
        return true;
    }
    for (const auto& [key, v] : j.entries()) {
        if (key != "parts" && key != "trigger") {
            SceneFileReader::Scoped s(r, "." + key);
            r.fail("unknown key (known: parts, trigger)");
            return false;
        }
    }
    SceneFileReader::Scoped s(r, ".parts");
    const JsonObject list = j.get("parts");
    if (!list.isArray() || list.size() == 0 || list.size() > 1024) {
        r.fail("expected a list of 1 to 1024 colliders");
        return false;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        SceneFileReader::Scoped e(r, text::indexStep(i));
        for (const char* whole : {"trigger", "parts"}) {
            if (list.at(i).isObject() && list.at(i).contains(whole)) {
                SceneFileReader::Scoped t(r, std::string(".") + whole);
                r.fail(inQuotes(whole) + " belongs to the whole collider");
                return false;
            }
        }
        if (!readColliderPart(list.at(i), r, owner, d.parts)) return false;
    }
    out = std::move(d);
    return true;
}

bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec&, RigidBodyData& out) {
    return bodyFields().read(j, r, out);
}

bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec&, TextSpec& out) {
    return textFields().read(j, r, out);
}

bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec&, ButtonSpec& out) {
    out.caption.jsonPath = r.where() + ".caption";
    return buttonFields().read(j, r, out);
}

bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec&, ParticleEmitterData& out) {
    return particleFields().read(j, r, out);
}

bool readSceneData(const JsonObject& j, SceneFileReader& r, const ObjectSpec&, SoundSourceData& out) {
    return soundFields().read(j, r, out);
}

bool readCamera(const JsonObject& j, SceneFileReader& r, CameraSpec& out) {
    return cameraFields().read(j, r, out);
}

}  // namespace tavo::platform::scene_detail
