#include "extension/SampleHandler.h"

#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "extension/ExtensionLog.h"

namespace zmext {

SampleHandler::~SampleHandler() {
    if (m_registered) {
        // The registration is keyed by address; the handler is past its last owner here.
        std::shared_ptr<zmplatform::Object> self(std::shared_ptr<zmplatform::Object>(), this);
        m_interprocessCommunication.serverRemoveUploaderEventMonitor(self);
    }
    extensionLog("%s", __PRETTY_FUNCTION__);
}

std::shared_ptr<VncServerSocketManager> SampleHandler::managerLocked() {
    if (!m_manager) m_manager = VncServerSocketManager::create();
    return m_manager;
}

std::shared_ptr<VncServerSocketManager> SampleHandler::manager() {
    std::lock_guard<std::mutex> lock(m_sampleLock);
    return managerLocked();
}

void SampleHandler::broadcastStartedWithSetupInfo(const zmplatform::Value::Dict&) {
    zmvnc::AppExtentionTool::sendNotificationForMessageWithIdentifier(zmvnc::kBroadcastStartedNotification);

    std::weak_ptr<SampleHandler> weak = std::static_pointer_cast<SampleHandler>(shared_from_this());
    m_registered = true;
    m_interprocessCommunication.serverAddUploaderEventMonitor(
        shared_from_this(), [weak](const zmplatform::Notification& note) {
            // Only the app's stop request; other relayed names (an app end in this process) are not ours.
            const zmplatform::Value& identifier = note.userInfo["identifier"];
            if (identifier.type() != zmplatform::Value::Type::Text || identifier.asText() != zmvnc::kStopBroadcastNotification)
                return;
            if (auto self = weak.lock()) self->stopShareScreen();
        });

    std::shared_ptr<VncServerSocketManager> link = manager();
    link->initSocket();
    link->setDestoryCallBack([weak](int64_t code) {
        auto self = weak.lock();
        if (!self) return;
        if (code == 2)
            self->stopShareScreen();
        else if (code == 3)
            self->destory();
    });
}

void SampleHandler::processSampleBuffer(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer,
                                        int64_t sampleBufferType) {
    switch (sampleBufferType) {
    case zmplatform::RPSampleBufferTypeVideo: {
        if (!sampleBuffer || !sampleBuffer->imageBuffer()) {
            extensionLog("video sample without an image dropped");
            return;
        }
        std::lock_guard<std::mutex> lock(m_sampleLock);
        managerLocked()->sendVideoSamleBufferToHost(sampleBuffer);
        return;
    }
    case zmplatform::RPSampleBufferTypeAudioApp:
        return;
    case zmplatform::RPSampleBufferTypeAudioMic:
        // The link carries no audio.
        return;
    default:
        extensionLog("sample of unknown type %lld dropped", static_cast<long long>(sampleBufferType));
        return;
    }
}

void SampleHandler::broadcastPaused() {}

void SampleHandler::broadcastResumed() {}

void SampleHandler::broadcastFinished() {
    // The share's last moments reach the app before it hears of the finish (it stops its
    // screen-share host then): the link is taken out of the sample path at once (a sample still
    // arriving meets a fresh, unconnected manager), then drained and closed.
    std::shared_ptr<VncServerSocketManager> link;
    {
        std::lock_guard<std::mutex> lock(m_sampleLock);
        link = std::move(m_manager);
    }
    if (link) {
        link->disconnectSocketAfterSending();
        link->destoryInstance();
    }
    zmvnc::AppExtentionTool::sendNotificationForMessageWithIdentifier(zmvnc::kBroadcastFinishedNotification);
}

void SampleHandler::stopShareScreen() {
    zmplatform::Value::Dict info;
    info.emplace(zmplatform::NSLocalizedFailureReasonErrorKey, zmplatform::Value(kStopShareScreenReason));
    finishBroadcastWithError(zmplatform::Error(kStopShareScreenErrorDomain, kStopShareScreenErrorCode, std::move(info)));
    destory();
}

void SampleHandler::destory() {
    std::lock_guard<std::mutex> lock(m_sampleLock);
    if (!m_manager) return;
    m_manager->disconnectSocket();
    m_manager->destoryInstance();
    m_manager.reset();
}

}  // namespace zmext
