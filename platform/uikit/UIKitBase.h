// What every part of the view layer shares: the main-thread rule and the console lines that
// report refused calls.
//
// Views, windows, controllers and constraints belong to the main loop's thread. While
// main-thread checks are on (the default in debug builds) a call that changes them from another
// thread, while a main loop exists, writes a console line and stops the process. Reading is not
// checked. With no main loop installed (a test building views on its own thread) nothing is
// checked.
#pragma once

#include <string_view>

namespace zmplatform {

// Stops the process (see above) when called off the main thread; what names the call.
void UIKitCheckMainThread(const char* what);
void UIKitSetMainThreadChecks(bool on);
bool UIKitMainThreadChecks();

// A console line "UIKit: <text>": refused calls and layout trouble are told this way, never
// thrown.
void UIKitLog(std::string_view text);

}  // namespace zmplatform
