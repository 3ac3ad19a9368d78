#include "tavo/platform/engine/BehaviourRegistry.h"

namespace tavo::platform {

const FieldInfo* BehaviourType::field(std::string_view fieldName) const {
    for (const FieldInfo& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

const std::function<void(Behaviour&)>* BehaviourType::method(std::string_view methodName) const {
    for (const auto& [name, fn] : methods)
        if (name == methodName) return &fn;
    return nullptr;
}

const BehaviourType* BehaviourRegistry::find(std::string_view name) const {
    auto it = m_types.find(name);
    return it == m_types.end() ? nullptr : it->second.get();
}

std::vector<std::string> BehaviourRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, type] : m_types) out.push_back(name);
    return out;
}

BehaviourRegistry& BehaviourRegistry::global() {
    static BehaviourRegistry registry;
    return registry;
}

}  // namespace tavo::platform
