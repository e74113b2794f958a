// The base of the screen layer's shared objects.
//
// An Object is made with make<T>(...) and shared through std::shared_ptr. When its last owner
// lets go, its will-dealloc hooks run once, in the order added, on that thread, before any
// destructor: a hook sees the whole object (it must not keep it or hand it out; the object
// is gone when the hooks return). Then the destructors run, and the associated objects are
// released last.
//
// Associated objects: values tied to an object under a key (the address of a static), kept
// as long as the object or until replaced or removed. They are typed: reading a key as
// another type than it was stored with reads nothing.
//
// Where it goes: a class may choose the thread its objects are destroyed on (releaseElsewhere,
// below); by default the thread that let go destroys it at once.
//
// Locks: one mutex per object, never held while a hook runs or a value is released, nor while
// releaseElsewhere runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace zmplatform {

class Object : public std::enable_shared_from_this<Object> {
public:
    using DeallocHook = std::function<void(Object&)>;

    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Runs hook once when the object goes (see above). Empty hooks are ignored; a hook added
    // by another hook while they run also runs.
    void addDeallocHook(DeallocHook hook);

    template <class T>
    void setAssociated(const void* key, std::shared_ptr<T> value) {
        SetAssociated(key, std::shared_ptr<void>(std::move(value)), typeid(T));
    }
    // The value under key when it was stored as a T; null otherwise.
    template <class T>
    std::shared_ptr<T> associated(const void* key) const {
        return std::static_pointer_cast<T>(GetAssociated(key, typeid(T)));
    }
    void removeAssociated(const void* key) { SetAssociated(key, nullptr, typeid(void)); }

protected:
    Object() = default;

    // Asked when the last owner lets go, before the hooks, with no lock of the object held: a
    // class whose objects must be destroyed on a thread of its own choosing hands the object
    // to DestroyReleased there and returns true (it must then be called exactly once; weak
    // references are already expired meanwhile). False: destroyed at once on this thread.
    virtual bool releaseElsewhere() { return false; }
    // Runs the hooks and deletes a released object.
    static void DestroyReleased(Object* object);

private:
    template <class T, class... Args>
    friend std::shared_ptr<T> make(Args&&... args);

    void WillDealloc();
    void SetAssociated(const void* key, std::shared_ptr<void> value, const std::type_info& type);
    std::shared_ptr<void> GetAssociated(const void* key, const std::type_info& type) const;

    struct Associated {
        std::shared_ptr<void> value;
        const std::type_info* type = nullptr;
    };
    mutable std::mutex m_mutex;
    std::vector<DeallocHook> m_hooks;
    std::map<const void*, Associated> m_associated;
};

// Makes a T (an Object) whose will-dealloc hooks run before its destructor.
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    static_assert(std::is_base_of_v<Object, T>, "make<T> makes Objects");
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* object) {
        Object* released = object;
        if (!released->releaseElsewhere()) Object::DestroyReleased(released);
    });
}

}  // namespace zmplatform
