// Tokens of living components for the notify records they hand the session layer. The session
// layer may announce an event after CloseSession has returned (it calls out once it has left its
// own locks, on its own thread), so a record must not carry the component's address: a component
// released meanwhile would be touched after it is gone. The record carries a token instead; the
// callback looks the component up, and the component's destructor retires its token, waiting for
// announcements already under way.
//
// One process-wide table under one mutex (a leaf: nothing else is taken while it is held; the
// call on the component runs without it).
#pragma once

#include <cstdint>
#include <type_traits>

namespace vncmp {

class CLiveTokens {
public:
    // A new token naming `object` (never 0, never reused).
    static uint64_t Add(void* object);
    // Calls `call(object, context)` when the token names a living object and returns true; false
    // (nothing called) when the token is retired or unknown. The object is not retired while the
    // call runs.
    static bool Call(uint64_t token, void (*call)(void* object, void* context), void* context);
    // After this returns, no call on the token runs and none starts. Must not run inside a call on
    // the same token.
    static void Retire(uint64_t token);

    // Call with the object typed: `call(T&)` runs on the object the token names while it lives;
    // the same answer as Call.
    template <class T, class F>
    static bool CallOn(uint64_t token, F&& call) {
        using Fn = std::remove_reference_t<F>;
        return Call(
            token, [](void* object, void* context) { (*static_cast<Fn*>(context))(*static_cast<T*>(object)); },
            &call);
    }
};

}  // namespace vncmp
