#pragma once
// A table of the keys of one kind of plain scene data (a built-in component's, the camera's): each key with
// how its value is read and checked. The table reads an object of that kind, reports the first bad value at
// its path, and refuses an unknown key with the list of known keys, which it takes from itself. Private to
// the engine core; the tables themselves are in ComponentReaders.cpp.
//
//     SceneFields<SoundSourceData>("a sound object")
//         .field("clip", &SoundSourceData::clip)
//         .field("volume", &SoundSourceData::volume, fromZeroToOne)
//
// Behaviours have tables too (BehaviourRegistry::TypeBuilder::field), and both read values with the same
// readers (scene_values). They differ in where a value goes. A behaviour's values wait in its spec until
// every object of the file exists, because they may link to objects and templates. A component's values go
// straight into its plain data: the reader can check a value against the component's others (a ring's inner
// radius against its radius), and the world copies the data as it builds the object.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/SceneFileReader.h"

namespace tavo::platform::scene_detail {

// A check on a value once read: what is wrong with it, or an empty text.
template <class M>
using Check = std::string (*)(const M&);

std::string greaterThanZero(const float& v);
std::string notNegative(const float& v);
std::string fromZeroToOne(const float& v);

// The readers a member's type reads with (ViewRect: [x, y, width, height] in viewport units).
bool readValue(const JsonObject& j, FieldReader& r, bool& out);
bool readValue(const JsonObject& j, FieldReader& r, float& out);
bool readValue(const JsonObject& j, FieldReader& r, std::string& out);
bool readValue(const JsonObject& j, FieldReader& r, Vec2& out);
bool readValue(const JsonObject& j, FieldReader& r, Vec3& out);
bool readValue(const JsonObject& j, FieldReader& r, Color& out);
bool readValue(const JsonObject& j, FieldReader& r, Material& out);
bool readValue(const JsonObject& j, FieldReader& r, ViewRect& out);

// `"a", "b" or "c"`, for a message that lists the names a value may take.
std::string nameList(const std::vector<std::string>& names);

// Access to a member of a member (`nested(&TextSpec::data, &TextWidgetData::fontSize)`), for a table over
// data that holds a component's plain data beside other values.
template <class D, class Inner, class M>
auto nested(Inner D::*outer, M Inner::*inner) {
    return [outer, inner](D& d) -> M& { return (d.*outer).*inner; };
}

template <class D>
class SceneFields {
  public:
    using Read = std::function<bool(const JsonObject&, SceneFileReader&, D&)>;
    template <class Access>
    using Member = std::remove_cvref_t<std::invoke_result_t<Access&, D&>>;

    // `what` names the object the table reads in messages ("a shape object").
    explicit SceneFields(std::string what) : m_what(std::move(what)) {}

    // A member (a pointer to a member of D, or a function from D& to the member), read as its type reads,
    // then checked.
    template <class Access>
    SceneFields& field(std::string name, Access access, Check<Member<Access>> check = nullptr) {
        return add(std::move(name), false, [access, check](const JsonObject& j, SceneFileReader& r, D& d) {
            auto& m = std::invoke(access, d);
            return readValue(j, r, m) && passes(r, check, m);
        });
    }
    // A whole number from `min` to `max`, then checked.
    template <class Access>
    SceneFields& integer(std::string name, Access access, std::int64_t min, std::int64_t max,
                         Check<Member<Access>> check = nullptr) {
        return add(std::move(name), false, [=](const JsonObject& j, SceneFileReader& r, D& d) {
            std::int64_t n = 0;
            if (!scene_values::readInt(j, r, n, min, max)) return false;
            auto& m = std::invoke(access, d);
            m = static_cast<Member<Access>>(n);
            return passes(r, check, m);
        });
    }
    // One of a few names. A `required` one must be there and is read before every other key; `hint` follows
    // the list of names in the message.
    template <class Access>
    SceneFields& choice(std::string name, Access access,
                        std::vector<std::pair<std::string, Member<Access>>> names, bool required = false,
                        std::string hint = {}) {
        std::vector<std::string> listed;
        for (const auto& entry : names) listed.push_back(entry.first);
        const std::string message = "expected " + nameList(listed) + (hint.empty() ? "" : " " + hint);
        return add(
            std::move(name), required,
            [access, names = std::move(names), message](const JsonObject& j, SceneFileReader& r, D& d) {
                const OptString text = j.isString() ? j.asString() : OptString();
                for (const auto& [n, value] : names)
                    if (text && *text == n) {
                        std::invoke(access, d) = value;
                        return true;
                    }
                r.fail(message);
                return false;
            });
    }
    // A key with a reader of its own.
    SceneFields& custom(std::string name, Read read) { return add(std::move(name), false, std::move(read)); }
    // A key the table lists as known but leaves to whoever reads the rest of the object.
    SceneFields& readElsewhere(std::string name) { return add(std::move(name), false, nullptr); }

    // Every key of `j` into `out`: the required ones first, then the others in the order written. False
    // after r.fail() at the first bad or unknown key.
    bool read(const JsonObject& j, SceneFileReader& r, D& out) const {
        if (!j.isObject()) {
            r.fail("expected " + m_what);
            return false;
        }
        for (const Entry& e : m_entries) {
            if (!e.required) continue;
            r.push("." + e.name);
            const bool ok = e.read(j.get(e.name), r, out);
            r.pop();
            if (!ok) return false;
        }
        for (const auto& [key, v] : j.entries()) {
            const Entry* e = find(key);
            r.push("." + key);
            bool ok = true;
            if (!e) {
                r.fail("unknown key (known: " + known() + ")");
                ok = false;
            } else if (!e->required && e->read) {
                ok = e->read(v, r, out) && !r.failed();
            }
            r.pop();
            if (!ok) return false;
        }
        return true;
    }

    // The keys in table order: "type, size, radius".
    std::string known() const {
        std::string s;
        for (const Entry& e : m_entries) s += (s.empty() ? "" : ", ") + e.name;
        return s;
    }

  private:
    struct Entry {
        std::string name;
        bool required = false;
        Read read;  // null: read elsewhere
    };

    template <class M>
    static bool passes(SceneFileReader& r, Check<M> check, const M& value) {
        if (!check) return true;
        const std::string wrong = check(value);
        if (wrong.empty()) return true;
        r.fail(wrong);
        return false;
    }
    SceneFields& add(std::string name, bool required, Read read) {
        m_entries.push_back({std::move(name), required, std::move(read)});
        return *this;
    }
    const Entry* find(std::string_view key) const {
        for (const Entry& e : m_entries)
            if (e.name == key) return &e;
        return nullptr;
    }

    std::string m_what;
    std::vector<Entry> m_entries;
};

}  // namespace tavo::platform::scene_detail
