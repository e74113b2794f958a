// The bodies of the components' create functions (the CreateInstance of a component table row).
// A component's static CreateInstance forwards to one of them:
//
//     INonDelegatingUnknown* CThing::CreateInstance(IUnknown* outer, IComponentFactory* f, int32_t* result) {
//         return FRAMEWORKSDK::CreateComponent<CThing>(outer, f, result);
//     }
//
// A component whose constructor and destructor are private names ComponentCreator a friend
// (friend struct FRAMEWORKSDK::ComponentCreator;). Kept out of FrameUnknown.h: only the
// components' sources (and such a component's header) include it.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "framecore/framework/FrameUnknown.h"

namespace FRAMEWORKSDK {

// Makes and deletes the objects for the create functions below.
struct ComponentCreator {
    template <class T, class... Args>
    static T* New(Args&&... args) {
        return new (std::nothrow) T(std::forward<Args>(args)...);
    }
    template <class T>
    static void Delete(T* object) {
        delete object;
    }
};

// Nothing more to do once the object is constructed.
struct NothingToStart {
    template <class T>
    HRESULT operator()(T*) const {
        return S_OK;
    }
};

// For a component whose constructor T(outer, factory, result) always stores its outcome in *result.
// Null for a null result pointer; E_OUTOFMEMORY when the object cannot be allocated. Once the
// constructor succeeded, start(object) runs on the finished object (a failure it returns becomes
// *result). A failed object is deleted and null returned, *result holding the failure.
template <class T, class Start = NothingToStart>
INonDelegatingUnknown* CreateComponent(IUnknown* outer, IComponentFactory* factory, int32_t* result,
                                       Start start = {}) {
    if (result == nullptr) return nullptr;
    T* object = ComponentCreator::New<T>(outer, factory, result);
    if (object == nullptr) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    if (*result >= 0) {
        const HRESULT started = start(object);
        if (started < 0) *result = started;
    }
    if (*result < 0) {
        ComponentCreator::Delete(object);
        return nullptr;
    }
    return static_cast<INonDelegatingUnknown*>(object);
}

// For a component whose constructor T(outer, factory) cannot fail but which needs a factory:
// null for a null result pointer; E_FAIL and null without a factory; else bind(factory) (the
// module's log binding) runs before the object is made and *result is S_OK.
template <class T, class Bind>
INonDelegatingUnknown* CreateComponentOnFactory(IUnknown* outer, IComponentFactory* factory, int32_t* result,
                                                Bind bind) {
    if (result == nullptr) return nullptr;
    if (factory == nullptr) {
        *result = E_FAIL;
        return nullptr;
    }
    bind(factory);
    *result = S_OK;
    return static_cast<INonDelegatingUnknown*>(new T(outer, factory));
}

}  // namespace FRAMEWORKSDK
