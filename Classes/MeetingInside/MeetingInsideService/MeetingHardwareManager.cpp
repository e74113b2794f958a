#include "Classes/MeetingInside/MeetingInsideService/MeetingHardwareManager.h"

#include <memory>
#include <string>

#include "platform/audio/AudioSession.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CaptureAuthorization.h"

using namespace zmplatform;

MeetingHardwareManager& MeetingHardwareManager::instance() {
    static auto* manager = new MeetingHardwareManager();  // lives as long as the process
    return *manager;
}

void MeetingHardwareManager::checkMicphoneAndCamera(std::function<void()> done) {
    DispatchQueue::global(QoS::Background).async([this, done = std::move(done)] {
        const std::string version = Bundle::main().infoDictionary()["CFBundleVersion"].asText();
        const Value stored = UserDefaults::standard().value(kShouldTipAccessKey);
        if (stored.isNull() || stored.asText() != version) {
            auto session = AudioSession::shared();
            session->setCategory(AudioSessionCategory::PlayAndRecord, 0);
            if (!isHeadsetPluggedIn()) session->overrideOutputToSpeaker(true);
            session->setActive(true);
            setPlayAndRecord();
            session->requestRecordPermission([this](bool granted) {
                if (!granted) setAccessToMicrophone(false);
            });
            setAccessToCamera(checkCamera());
        }
        if (done) done();
    });
}

bool MeetingHardwareManager::checkMicphone() {
    auto result = std::make_shared<std::atomic<bool>>(true);
    AudioSession::shared()->requestRecordPermission([result](bool granted) {
        if (!granted) result->store(false);
    });
    return result->load();
}

bool MeetingHardwareManager::checkCamera() const {
    const auto status = captureAuthorizationStatus(CaptureMediaType::Video);
    return status != CaptureAuthorizationStatus::Restricted && status != CaptureAuthorizationStatus::Denied;
}

bool MeetingHardwareManager::isHeadsetPluggedIn() const {
    for (const std::string& port : AudioSession::shared()->outputPortTypes())
        if (port == kAudioSessionPortHeadphones || port == kAudioSessionPortBluetoothHFP) return true;
    return false;
}

void MeetingHardwareManager::setPlayAndRecord() {
    auto session = AudioSession::shared();
    session->setCategory(AudioSessionCategory::PlayAndRecord,
                         kAudioSessionMixWithOthers | kAudioSessionAllowBluetooth | kAudioSessionDefaultToSpeaker);
    session->setActive(true);
    session->overrideOutputToSpeaker(true);
}
