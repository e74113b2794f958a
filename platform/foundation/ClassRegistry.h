// Classes of Objects by name: make an object from the name of its class (the screen router
// makes a view model or a controller from a route's text) and tell an object's class name.
//
// A registry is filled at start-up and read afterwards from any thread. Locks: one mutex,
// never held while a factory runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

#include "platform/foundation/Object.h"

namespace zmplatform {

class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;

    // The process's registry.
    static ClassRegistry& shared();

    // Registers T under name, made with make<T>(). False (nothing changes) when the name or
    // the class is taken, or the name is empty.
    template <class T>
    bool add(const std::string& name) {
        return add(name, typeid(T), [] { return std::shared_ptr<Object>(zmplatform::make<T>()); });
    }
    bool add(const std::string& name, const std::type_info& type, Factory factory);

    bool has(std::string_view name) const;
    // A new object of the class registered under name; null when the name is unknown.
    std::shared_ptr<Object> make(std::string_view name) const;
    // The same, as a T; null when unknown or of another class.
    template <class T>
    std::shared_ptr<T> makeAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(make(name));
    }
    // The name object's own class is registered under; empty when it is not.
    std::string nameOf(const Object& object) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Factory, std::less<>> m_factories;
    std::map<std::type_index, std::string> m_names;
};

}  // namespace zmplatform
