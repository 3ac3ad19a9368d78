#pragma once
// Values that scene data supplies to behaviour fields, after checking and before they are assigned:
// numbers, text, vectors, colours, materials, links to other objects of the same data file, templates,
// and lists of these. Also `Template`, the handle of a checked template file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "tavo/platform/engine/Components.h"
#include "tavo/platform/engine/Math.h"

#pragma GCC visibility push(default)

namespace tavo::platform {

struct ObjectSpec;

// A template (prefab) read from a data file and checked: instantiate it with World::instantiate. A default
// Template is empty. Copies share the checked data.
//
// A template that names itself in a field (directly or through templates it names) holds that reference
// weakly, so that the data does not keep itself alive: such a reference stays valid while the library
// keeps the template (until SceneLibrary::clearCache) or anything else holds it.
class Template {
  public:
    Template() = default;
    const std::string& name() const;
    bool valid() const { return spec() != nullptr; }
    bool operator==(const Template& other) const { return slot() == other.slot(); }
    const ObjectSpec* spec() const {
        const auto s = slot();
        return s ? s->spec.get() : nullptr;
    }

    // The shared place of a template's data; it is filled once the file has been checked (a template may
    // name itself in a field, so the handle exists before its data is complete).
    struct Slot {
        std::string name;
        std::shared_ptr<const ObjectSpec> spec;
    };
    explicit Template(std::shared_ptr<Slot> slot, bool weak = false) {
        if (weak) {
            m_weak = slot;
            m_name = slot ? slot->name : std::string();
        } else {
            m_slot = std::move(slot);
        }
    }

  private:
    std::shared_ptr<Slot> slot() const { return m_slot ? m_slot : m_weak.lock(); }
    std::shared_ptr<Slot> m_slot;
    std::weak_ptr<Slot> m_weak;
    std::string m_name;  // of a weak reference, for messages once its data is gone
};

inline const std::string& Template::name() const {
    return m_slot ? m_slot->name : m_name;
}

// A reference, in data, to an object of the same file, by path; resolved to an object id of the file's
// scope once the whole file has been read (see SceneSpec.h).
struct ObjectLink {
    std::string path;                                // as written; empty for null
    std::string jsonPath;                            // where it was written, for messages
    std::string what;                                // what it must name, for messages ("a text widget")
    std::function<bool(const ObjectSpec&)> accepts;  // null: any object
    int target = -1;                                 // scope id once resolved; -1 for null
};

// A method call on a behaviour of another object, bound by data to a button's click event.
struct CallLink {
    ObjectLink object;
    std::string type;    // registered behaviour type name
    std::string method;  // registered method name
};

struct FieldValue {
    using List = std::vector<FieldValue>;
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Vec3, Color, Material, ObjectLink,
                 Template, List>
        value;
};

}  // namespace tavo::platform

#pragma GCC visibility pop
