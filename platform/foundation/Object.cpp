#include "platform/foundation/Object.h"

namespace zmplatform {

Object::~Object() {
    std::map<const void*, Associated> associated;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        associated.swap(m_associated);
    }
    // Released here, outside the lock.
}

void Object::DestroyReleased(Object* object) {
    object->WillDealloc();
    delete object;
}

void Object::addDeallocHook(DeallocHook hook) {
    if (!hook) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hooks.push_back(std::move(hook));
}

void Object::WillDealloc() {
    for (;;) {
        std::vector<DeallocHook> hooks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            hooks.swap(m_hooks);
        }
        if (hooks.empty()) return;
        for (auto& hook : hooks) hook(*this);
    }
}

void Object::SetAssociated(const void* key, std::shared_ptr<void> value, const std::type_info& type) {
    std::shared_ptr<void> old;  // released outside the lock
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_associated.find(key);
    if (it != m_associated.end()) {
        old = std::move(it->second.value);
        m_associated.erase(it);
    }
    if (value) m_associated.emplace(key, Associated{std::move(value), &type});
}

std::shared_ptr<void> Object::GetAssociated(const void* key, const std::type_info& type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_associated.find(key);
    if (it == m_associated.end() || *it->second.type != type) return nullptr;
    return it->second.value;
}

}  // namespace zmplatform
