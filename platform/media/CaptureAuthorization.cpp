#include "platform/media/CaptureAuthorization.h"

#include <atomic>

namespace zmplatform {

namespace {

std::atomic<CaptureAuthorizationStatus>& Status(CaptureMediaType type) {
    static std::atomic<CaptureAuthorizationStatus> video{CaptureAuthorizationStatus::NotDetermined};
    static std::atomic<CaptureAuthorizationStatus> audio{CaptureAuthorizationStatus::NotDetermined};
    return type == CaptureMediaType::Video ? video : audio;
}

}  // namespace

CaptureAuthorizationStatus captureAuthorizationStatus(CaptureMediaType type) { return Status(type).load(); }

void setCaptureAuthorizationStatus(CaptureMediaType type, CaptureAuthorizationStatus status) {
    Status(type).store(status);
}

}  // namespace zmplatform
