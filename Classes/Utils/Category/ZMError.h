// The app's error currency: how a view model, a service or a web bridge hands a failure the
// user should see to a screen. An error of the domain "ZMDefaultErrorDomain", code 0, with the
// text to show under zmplatform::Error::kLocalizedDescriptionKey and the way to show it under
// "ZMViewControllerMessageTypeKey":
//   0 (or absent)  a message box with one button
//   1              a tip that goes away by itself
//   2              a three-second text overlay on the key window
//   any other      a tip
// An error without details ends a command silently (the screen only stops its busy overlay).
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Error.h"

namespace ZMError {

inline constexpr const char* kDomain = "ZMDefaultErrorDomain";
inline constexpr const char* kMessageTypeKey = "ZMViewControllerMessageTypeKey";

enum MessageType : uint64_t { kMessageBox = 0, kTip = 1, kOverlayText = 2 };

zmplatform::Error zm_defaultErrorWithDescription(const std::string& text, uint64_t messageType);
zmplatform::Error zm_defaultErrorWithoutDescription();

// The message type an error carries (0 when it carries none).
uint64_t messageType(const zmplatform::Error& error);
// Whether the error carries a text to show.
bool hasDescription(const zmplatform::Error& error);

}  // namespace ZMError
