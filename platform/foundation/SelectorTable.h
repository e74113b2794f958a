// Actions of a class called by name: a table from action names to member functions, for
// menus and routes that name the action to run as text. Fill it before sharing it between
// threads; reads take no lock.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Value.h"

namespace zmplatform {

template <class T>
class SelectorTable {
public:
    using Action = std::function<void(T&, const Value&)>;

    // Adds (or replaces) an action; an empty name or action is ignored.
    SelectorTable& add(std::string name, Action action) {
        if (!name.empty() && action) m_actions.insert_or_assign(std::move(name), std::move(action));
        return *this;
    }
    SelectorTable& add(std::string name, void (T::*method)()) {
        if (!method) return *this;
        return add(std::move(name), [method](T& target, const Value&) { (target.*method)(); });
    }
    SelectorTable& add(std::string name, void (T::*method)(const Value&)) {
        if (!method) return *this;
        return add(std::move(name), [method](T& target, const Value& argument) { (target.*method)(argument); });
    }

    bool responds(std::string_view name) const { return m_actions.find(name) != m_actions.end(); }
    // Runs the action named name on target; false (nothing runs) when there is none.
    bool perform(T& target, std::string_view name, const Value& argument = Value()) const {
        auto it = m_actions.find(name);
        if (it == m_actions.end()) return false;
        it->second(target, argument);
        return true;
    }

private:
    std::map<std::string, Action, std::less<>> m_actions;
};

}  // namespace zmplatform
