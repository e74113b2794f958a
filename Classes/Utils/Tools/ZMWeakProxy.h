// A stand-in that refers to its target weakly, for timers and display links: what they hold
// is the proxy, so they do not keep the target alive. A call through the proxy reaches the
// target while it lives; once it is gone the call does nothing and returns a zero value
// (false, 0, an empty pointer or a value-initialised result).
//
//   auto proxy = ZMWeakProxy<Screen>::proxyWithTarget(screen);
//   loop.AddTimer(1000, proxy->block(&Screen::tick));
//
// Thread-safe: the weak reference is taken atomically on each call; the target's own method
// runs on the caller's thread while the call holds the target.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>

template <class T>
class ZMWeakProxy {
public:
    static std::shared_ptr<ZMWeakProxy> proxyWithTarget(const std::shared_ptr<T>& target) {
        return std::make_shared<ZMWeakProxy>(target);
    }
    explicit ZMWeakProxy(const std::shared_ptr<T>& target) : m_target(target) {}

    // The target while it lives, else null.
    std::shared_ptr<T> target() const { return m_target.lock(); }
    bool isProxy() const { return true; }

    // Calls method on the target; a zero value when the target is gone.
    template <class R, class C, class... Params, class... Args>
    R call(R (C::*method)(Params...), Args&&... args) const {
        static_assert(std::is_base_of_v<C, T>);
        if (std::shared_ptr<T> strong = m_target.lock())
            return ((*strong).*method)(std::forward<Args>(args)...);
        return Zero<R>();
    }
    template <class R, class C, class... Params, class... Args>
    R call(R (C::*method)(Params...) const, Args&&... args) const {
        static_assert(std::is_base_of_v<C, T>);
        if (std::shared_ptr<T> strong = m_target.lock())
            return ((*strong).*method)(std::forward<Args>(args)...);
        return Zero<R>();
    }

    // A block for a timer that calls method on the target; it holds the target only weakly.
    template <class R, class C>
    std::function<void()> block(R (C::*method)()) const {
        std::weak_ptr<T> target = m_target;
        return [target, method] {
            if (std::shared_ptr<T> strong = target.lock()) ((*strong).*method)();
        };
    }

    // Tests answered by the target; false (0 for hash) once it is gone.
    bool isTargetAlive() const { return !m_target.expired(); }
    std::size_t hash() const {
        std::shared_ptr<T> strong = m_target.lock();
        return strong ? std::hash<T*>()(strong.get()) : 0;
    }
    bool isEqual(const std::shared_ptr<T>& other) const {
        std::shared_ptr<T> strong = m_target.lock();
        return strong != nullptr && strong == other;
    }

private:
    template <class R>
    static R Zero() {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }

    std::weak_ptr<T> m_target;
};
