#pragma once
// The extension's broadcast handler: tells the app when the broadcast starts and finishes,
// ends the broadcast when the app asks ("stopBroadcast", or link code 2), owns the link manager
// and routes the screen samples to it.
//
// Sample types: video goes to the manager's frame gate; app audio, microphone audio (the link
// carries no audio) and unknown types are dropped, as are samples without an image.
//
// Threads and locks: m_sampleLock serialises sample routing and teardown (destory), which may
// run on the platform's sample thread, the notification thread and the link's socket queue at
// once, so no sample reaches a manager being torn down. Order: m_sampleLock, then the
// manager's lock. The platform's finish handler is called with no lock held.
//
// The platform's finish (broadcastFinished) takes the manager out under m_sampleLock, then,
// with no lock held, waits until every sample let through has reached the app (bounded, see
// VncServerSocketManager::disconnectSocketAfterSending) before it posts "broadcastFinished".
// It blocks its caller meanwhile, and is not called on the link's queues.
#include <cstdint>
#include <memory>
#include <mutex>

#include "Classes/MeetingInside/VNC/BroadcastShared/InterprocessCommunication.h"
#include "extension/VncServerSocketManager.h"
#include "platform/replaykit/RPBroadcastSampleHandler.h"

namespace zmext {

inline constexpr const char* kStopShareScreenErrorDomain = "StopShareScreen";
inline constexpr int64_t kStopShareScreenErrorCode = -10086;
inline constexpr const char* kStopShareScreenReason = "屏幕共享已结束";

class SampleHandler : public zmplatform::RPBroadcastSampleHandler {
public:
    ~SampleHandler() override;

    void broadcastStartedWithSetupInfo(const zmplatform::Value::Dict& setupInfo) override;
    void processSampleBuffer(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer, int64_t sampleBufferType) override;
    void broadcastPaused() override;
    void broadcastResumed() override;
    void broadcastFinished() override;

    void stopShareScreen();
    void destory();

    // The link manager, made on first use.
    std::shared_ptr<VncServerSocketManager> manager();
    zmvnc::InterprocessCommunication& interprocessCommunication() { return m_interprocessCommunication; }

private:
    std::shared_ptr<VncServerSocketManager> managerLocked();

    std::mutex m_sampleLock;
    std::shared_ptr<VncServerSocketManager> m_manager;
    zmvnc::InterprocessCommunication m_interprocessCommunication;
    bool m_registered = false;
};

}  // namespace zmext
