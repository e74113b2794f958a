// Whether the user lets the app capture from the camera (or the microphone): the system's
// authorisation status per media type. A desktop asks nobody: the status is what was set last
// (not determined at start), usually by a test. Thread-safe (atomics).
#pragma once

namespace zmplatform {

enum class CaptureMediaType { Video, Audio };
enum class CaptureAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

CaptureAuthorizationStatus captureAuthorizationStatus(CaptureMediaType type);
void setCaptureAuthorizationStatus(CaptureMediaType type, CaptureAuthorizationStatus status);

}  // namespace zmplatform
