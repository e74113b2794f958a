#include "platform/uikit/UIKitBase.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/Console.h"
#include "platform/MainLoop.h"

namespace zmplatform {

namespace {
#ifdef NDEBUG
std::atomic<bool> g_uikitChecks{false};
#else
std::atomic<bool> g_uikitChecks{true};
#endif
}  // namespace

void UIKitSetMainThreadChecks(bool on) { g_uikitChecks = on; }
bool UIKitMainThreadChecks() { return g_uikitChecks; }

void UIKitCheckMainThread(const char* what) {
    if (!g_uikitChecks) return;
    const LoopRef main = MainLoop::Main();
    if (!main.Alive() || main.IsLoopThread()) return;
    ConsoleWrite(std::string("UIKit: ") + what + " called off the main thread");
    std::abort();
}

bool UIKitReleaseOnMainThread(void* object, void (*destroy)(void*, void*)) {
    const LoopRef main = MainLoop::Main();
    if (!main.Alive() || main.IsLoopThread()) return false;
    // The same call runs it or, should the loop end first, drops it: destroyed either way, on
    // the loop's thread.
    return main.PostCall(destroy, destroy, object, nullptr);
}

void UIKitLog(std::string_view text) { ConsoleWrite("UIKit: " + std::string(text)); }

}  // namespace zmplatform
