// What every part of the view layer shares: the main-thread rule and the console lines that
// report refused calls.
//
// Views, windows, controllers and constraints belong to the main loop's thread. While
// main-thread checks are on (the default in debug builds) a call that changes them from another
// thread, while a main loop exists, writes a console line and stops the process. Reading is not
// checked. With no main loop installed (a test building views on its own thread) nothing is
// checked.
//
// Release: a responder (view, window, controller) or gesture recognizer whose last owner lets
// go on another thread while a main loop exists is handed to the main loop and destroyed there,
// in a later turn (or when the loop ends, by its drop); its weak references are expired at
// once. A responder's destructor that still runs off the main thread (one not made with make<>)
// stops the process like any other call while the checks are on. The hand-off takes no lock of
// this layer and calls nothing of the caller's: it only posts to the main loop (that loop's own
// mutex, under which the loop calls nothing but its waiter's wake), so a last reference may be
// dropped under any lock of the caller's.
#pragma once

#include <string_view>

namespace zmplatform {

// Hands object to the main loop, which calls destroy(object, nullptr) on its thread (in a turn,
// or when it ends); false, and nothing posted, when there is no main loop or this is its thread.
bool UIKitReleaseOnMainThread(void* object, void (*destroy)(void* object, void* unused));

// Stops the process (see above) when called off the main thread; what names the call.
void UIKitCheckMainThread(const char* what);
void UIKitSetMainThreadChecks(bool on);
bool UIKitMainThreadChecks();

// A console line "UIKit: <text>": refused calls and layout trouble are told this way, never
// thrown.
void UIKitLog(std::string_view text);

}  // namespace zmplatform
