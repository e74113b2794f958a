#include "platform/foundation/ClassRegistry.h"

namespace zmplatform {

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry* registry = new ClassRegistry();
    return *registry;
}

bool ClassRegistry::add(const std::string& name, const std::type_info& type, Factory factory) {
    if (name.empty() || !factory) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_factories.count(name) || m_names.count(std::type_index(type))) return false;
    m_factories.emplace(name, std::move(factory));
    m_names.emplace(std::type_index(type), name);
    return true;
}

bool ClassRegistry::has(std::string_view name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_factories.find(name) != m_factories.end();
}

std::shared_ptr<Object> ClassRegistry::make(std::string_view name) const {
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_factories.find(name);
        if (it == m_factories.end()) return nullptr;
        factory = it->second;
    }
    return factory();
}

std::string ClassRegistry::nameOf(const Object& object) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_names.find(std::type_index(typeid(object)));
    return it == m_names.end() ? std::string() : it->second;
}

}  // namespace zmplatform
