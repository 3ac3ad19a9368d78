#pragma once
// The behaviour registry: behaviour types by name, so that scene data can attach them, set the fields the
// scene supplies, and bind button clicks to their methods. A game registers its behaviours once at start-up:
//
//     registry.add<GameManager>("GameManager")
//         .field("RingCounter", &GameManager::RingCounter)   // Ref<TextWidget>: a path in the scene
//         .field("GameLevels", &GameManager::GameLevels)     // std::vector<Template>: template names
//         .method("ReloadLevel", &GameManager::ReloadLevel); // void(): bindable to a button click
//
// Field types: bool, int, float, double, std::string, OptString, Vec2, Vec3, Color, Material, SceneObject,
// Ref<T> (T a component or behaviour type; the data must name an object that has one), Template, and
// std::vector of any of these. How each is written in data: docs/scene-format.md.
//
// Registering is not thread-safe; do it before the first scene loads. A registry outlives the worlds and
// libraries that use it.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "tavo/platform/OptString.h"
#include "tavo/platform/Text.h"
#include "tavo/platform/engine/Behaviour.h"
#include "tavo/platform/engine/Ref.h"
#include "tavo/platform/engine/SceneSpec.h"
#include "tavo/platform/engine/SceneValue.h"
#include "tavo/platform/json/Json.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

// What field parsing may ask of the file reader it runs in.
class FieldReader {
  public:
    virtual ~FieldReader() = default;
    // Reports an error at the current place in the file; parsing then stops.
    virtual void fail(std::string message) = 0;
    // Enters and leaves a part of the current value ("[2]") for messages.
    virtual void push(std::string segment) = 0;
    virtual void pop() = 0;
    virtual std::string where() const = 0;
    // The named template, read and checked; an empty Template after fail() on error.
    virtual Template loadTemplate(std::string_view name) = 0;
};

// Where a scene value ends up when the objects are built.
struct BuildContext {
    World& world;
    const std::vector<SceneObject>& scope;  // object ids of the file being built
    SceneObject resolve(const ObjectLink& link) const {
        return link.target >= 0 && static_cast<std::size_t>(link.target) < scope.size() ? scope[link.target]
                                                                                        : SceneObject{};
    }
};

struct FieldInfo {
    std::string name;
    std::function<bool(const JsonObject&, FieldReader&, FieldValue&)> parse;
    std::function<void(Behaviour&, const FieldValue&, const BuildContext&)> assign;
};

struct BehaviourType {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Behaviour>()> make;
    std::vector<FieldInfo> fields;
    std::vector<std::pair<std::string, std::function<void(Behaviour&)>>> methods;

    const FieldInfo* field(std::string_view fieldName) const;
    const std::function<void(Behaviour&)>* method(std::string_view methodName) const;
    // Whether this type's behaviours are a `T` (asked once per T, by making one behaviour).
    template <class T>
    bool is() const {
        auto it = m_isCache.find(typeid(T));
        if (it != m_isCache.end()) return it->second;
        std::unique_ptr<Behaviour> probe = make();
        const bool answer = dynamic_cast<T*>(probe.get()) != nullptr;
        m_isCache.emplace(typeid(T), answer);
        return answer;
    }

  private:
    mutable std::map<std::type_index, bool> m_isCache;
};

// Reading helpers shared by fields and components; each answers false after reader.fail().
namespace scene_values {
bool readNumber(const JsonObject& j, FieldReader& r, double& out);
bool readFloat(const JsonObject& j, FieldReader& r, float& out);
bool readInt(const JsonObject& j, FieldReader& r, std::int64_t& out, std::int64_t min, std::int64_t max);
bool readBool(const JsonObject& j, FieldReader& r, bool& out);
bool readString(const JsonObject& j, FieldReader& r, std::string& out);
bool readVec2(const JsonObject& j, FieldReader& r, Vec2& out);
bool readVec3(const JsonObject& j, FieldReader& r, Vec3& out);  // [x, y] or [x, y, z]
bool readColor(const JsonObject& j, FieldReader& r, Color& out);
bool readMaterial(const JsonObject& j, FieldReader& r, Material& out);
// A path string or null; `accepts` and `what` say which objects it may name.
bool readLink(const JsonObject& j, FieldReader& r, ObjectLink& out,
              std::function<bool(const ObjectSpec&)> accepts, std::string what);
// Whether the description (or the template it instantiates) carries a T.
template <class T>
bool specHas(const ObjectSpec& spec);
}  // namespace scene_values

template <class M, class Enable = void>
struct FieldTraits;  // no entry: the member type cannot be set from data

template <>
struct FieldTraits<bool> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        bool b = false;
        if (!scene_values::readBool(j, r, b)) return false;
        v.value = b;
        return true;
    }
    static void assign(bool& m, const FieldValue& v, const BuildContext&) { m = std::get<bool>(v.value); }
};

template <class M>
struct FieldTraits<M, std::enable_if_t<std::is_integral_v<M> && !std::is_same_v<M, bool>>> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        std::int64_t n = 0;
        constexpr std::int64_t kMax =
            static_cast<std::uint64_t>(std::numeric_limits<M>::max()) >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                ? std::numeric_limits<std::int64_t>::max()
                : static_cast<std::int64_t>(std::numeric_limits<M>::max());
        if (!scene_values::readInt(j, r, n, static_cast<std::int64_t>(std::numeric_limits<M>::min()), kMax))
            return false;
        v.value = n;
        return true;
    }
    static void assign(M& m, const FieldValue& v, const BuildContext&) {
        m = static_cast<M>(std::get<std::int64_t>(v.value));
    }
};

template <class M>
struct FieldTraits<M, std::enable_if_t<std::is_floating_point_v<M>>> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        double d = 0;
        if (!scene_values::readNumber(j, r, d)) return false;
        v.value = d;
        return true;
    }
    static void assign(M& m, const FieldValue& v, const BuildContext&) {
        m = static_cast<M>(std::get<double>(v.value));
    }
};

template <>
struct FieldTraits<std::string> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        std::string s;
        if (!scene_values::readString(j, r, s)) return false;
        v.value = std::move(s);
        return true;
    }
    static void assign(std::string& m, const FieldValue& v, const BuildContext&) {
        m = std::get<std::string>(v.value);
    }
};

template <>
struct FieldTraits<OptString> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        if (j.isNull()) {
            v.value = std::monostate{};
            return true;
        }
        std::string s;
        if (!scene_values::readString(j, r, s)) return false;
        v.value = std::move(s);
        return true;
    }
    static void assign(OptString& m, const FieldValue& v, const BuildContext&) {
        if (const auto* s = std::get_if<std::string>(&v.value))
            m = *s;
        else
            m.reset();
    }
};

template <>
struct FieldTraits<Vec2> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        Vec2 p;
        if (!scene_values::readVec2(j, r, p)) return false;
        v.value = Vec3{p.x, p.y, 0};
        return true;
    }
    static void assign(Vec2& m, const FieldValue& v, const BuildContext&) {
        const Vec3& p = std::get<Vec3>(v.value);
        m = {p.x, p.y};
    }
};

template <>
struct FieldTraits<Vec3> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        Vec3 p;
        if (!scene_values::readVec3(j, r, p)) return false;
        v.value = p;
        return true;
    }
    static void assign(Vec3& m, const FieldValue& v, const BuildContext&) { m = std::get<Vec3>(v.value); }
};

template <>
struct FieldTraits<Color> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        Color c;
        if (!scene_values::readColor(j, r, c)) return false;
        v.value = c;
        return true;
    }
    static void assign(Color& m, const FieldValue& v, const BuildContext&) { m = std::get<Color>(v.value); }
};

template <>
struct FieldTraits<Material> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        Material mat;
        if (!scene_values::readMaterial(j, r, mat)) return false;
        v.value = std::move(mat);
        return true;
    }
    static void assign(Material& m, const FieldValue& v, const BuildContext&) {
        m = std::get<Material>(v.value);
    }
};

template <>
struct FieldTraits<SceneObject> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        ObjectLink link;
        if (!scene_values::readLink(j, r, link, nullptr, "an object")) return false;
        v.value = std::move(link);
        return true;
    }
    static void assign(SceneObject& m, const FieldValue& v, const BuildContext& c) {
        m = c.resolve(std::get<ObjectLink>(v.value));
    }
};

template <class T>
std::string refDescription() {
    if constexpr (isBuiltinComponent<T>)
        return std::string("an object with ") + T::kInfo.called;
    else
        return "an object with a matching component or behaviour";
}

template <class T>
struct FieldTraits<Ref<T>> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        ObjectLink link;
        if (!scene_values::readLink(j, r, link, &scene_values::specHas<T>, refDescription<T>())) return false;
        v.value = std::move(link);
        return true;
    }
    static void assign(Ref<T>& m, const FieldValue& v, const BuildContext& c) {
        m = Ref<T>(&c.world, c.resolve(std::get<ObjectLink>(v.value)));
    }
};

template <>
struct FieldTraits<Template> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        if (j.isNull()) {
            v.value = Template{};
            return true;
        }
        std::string name;
        if (!scene_values::readString(j, r, name)) return false;
        Template t = r.loadTemplate(name);
        if (!t.valid() && t.name().empty()) return false;
        v.value = std::move(t);
        return true;
    }
    static void assign(Template& m, const FieldValue& v, const BuildContext&) {
        m = std::get<Template>(v.value);
    }
};

template <class E>
struct FieldTraits<std::vector<E>> {
    static bool parse(const JsonObject& j, FieldReader& r, FieldValue& v) {
        if (!j.isArray()) {
            r.fail("expected a list");
            return false;
        }
        FieldValue::List list;
        list.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            r.push(text::indexStep(i));
            FieldValue element;
            const bool ok = FieldTraits<E>::parse(j.at(i), r, element);
            r.pop();
            if (!ok) return false;
            list.push_back(std::move(element));
        }
        v.value = std::move(list);
        return true;
    }
    static void assign(std::vector<E>& m, const FieldValue& v, const BuildContext& c) {
        const auto& list = std::get<FieldValue::List>(v.value);
        m.clear();
        m.reserve(list.size());
        for (const FieldValue& element : list) {
            E e{};
            FieldTraits<E>::assign(e, element, c);
            m.push_back(std::move(e));
        }
    }
};

class BehaviourRegistry {
  public:
    template <class T>
    class TypeBuilder {
      public:
        explicit TypeBuilder(BehaviourType& type) : m_type(type) {}

        template <class M>
        TypeBuilder& field(std::string name, M T::*member) {
            FieldInfo info;
            info.name = std::move(name);
            info.parse = &FieldTraits<M>::parse;
            info.assign = [member](Behaviour& b, const FieldValue& v, const BuildContext& c) {
                FieldTraits<M>::assign(static_cast<T&>(b).*member, v, c);
            };
            m_type.fields.push_back(std::move(info));
            return *this;
        }

        template <class R>
        TypeBuilder& method(std::string name, R (T::*fn)()) {
            m_type.methods.emplace_back(std::move(name), [fn](Behaviour& b) { (static_cast<T&>(b).*fn)(); });
            return *this;
        }

      private:
        BehaviourType& m_type;
    };

    // Registers T under `name` (a second registration of the name replaces the first).
    template <class T>
    TypeBuilder<T> add(std::string name) {
        static_assert(std::is_base_of_v<Behaviour, T>, "a registered type must be a Behaviour");
        static_assert(std::is_default_constructible_v<T>,
                      "a registered behaviour needs a default constructor");
        auto type = std::make_unique<BehaviourType>();
        type->name = name;
        type->type = typeid(T);
        type->make = [] { return std::unique_ptr<Behaviour>(std::make_unique<T>()); };
        BehaviourType& ref = *type;
        m_types[std::move(name)] = std::move(type);
        return TypeBuilder<T>(ref);
    }

    const BehaviourType* find(std::string_view name) const;
    std::vector<std::string> names() const;

    // The registry games register into when they use only one.
    static BehaviourRegistry& global();

  private:
    std::map<std::string, std::unique_ptr<BehaviourType>, std::less<>> m_types;
};

namespace scene_values {
template <class T>
bool specHas(const ObjectSpec& spec) {
    const ObjectSpec* s = &spec;
    while (s->instanceOf.valid()) s = s->instanceOf.spec();
    if constexpr (isBuiltinComponent<T>)
        return s->component<T>().has_value();
    else {
        for (const BehaviourSpec& b : s->behaviours)
            if (b.type && b.type->is<T>()) return true;
        if constexpr (std::is_same_v<T, TextLabel>) return s->component<TextWidget>().has_value();
        return false;
    }
}
}  // namespace scene_values

}  // namespace tavo::platform

#pragma GCC visibility pop
