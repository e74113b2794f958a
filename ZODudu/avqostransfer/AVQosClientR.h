// The QoS end of one incoming audio or video stream: data units go through the FEC decoder (which
// recovers and re-requests lost packets) to the receiver, video through the frame unpacker; every
// second a state report of the loss, RTT and bit rate goes back to the sender, with NACK
// requests, RTT probes, key-frame requests, transport feedback and the SVC decoding ability.
// OnTimer (every 10 ms, from the QoS manager) drives the periodic work.
//
// Locks:
// - m_lock (recursive) guards the FEC decoder, the frame unpacker, the state record, the state
//   flags and the periodic bookkeeping. The FEC decoder delivers from inside Write and Poll,
//   both only ever called from WriteDataUnit and WriteQosData (never from OnTimer), so the
//   sample callback runs in the caller's thread, inside its call, with m_lock held: it may take
//   the locks the caller held around the call again, and must not call back into this client
//   from another thread and wait for it. NACK requests are written while m_lock is held; state,
//   RTT, key-frame, SVC and feedback messages after it is released.
// - CPacketLostState, CAVQosRtt and the feedback proxy lock themselves; they are taken after
//   m_lock, never before it.
// - The QoS manager calls OnTimer under its receiving-client list lock: order list lock, m_lock.
// The message callback is called with m_lock held (NACK) or not; it must not destroy the client.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ZODudu/avqostransfer/AVQosMsgParser.h"
#include "ZODudu/avqostransfer/AVQosRtt.h"
#include "ZODudu/avqostransfer/FrameUnPacket.h"
#include "ZODudu/avqostransfer/IAVQosClient.h"
#include "ZODudu/avqostransfer/PacketLostState.h"
#include "ZODudu/avqostransfer/WFecDecoder.h"
#include "ZODudu/congestionController/TransportFeedback.h"
#include "framecore/base/WLock.h"

namespace avqos_transfer {

class CAVQosClientR : public IAVQosClientR,
                      public IAVQosMsgProcessor,
                      public IFecDecoderCallback,
                      public IFrameUnPackCallback {
public:
    static constexpr uint32_t kMinFrameLen = 2;
    static constexpr uint32_t kMaxFrameLen = 1002;
    static constexpr uint32_t kStatePeriodMs = 1000;
    static constexpr uint32_t kMinExpected = 7;
    static constexpr uint32_t kProbePeriodMs = 500;
    static constexpr uint32_t kReNackPeriodMs = 8;
    static constexpr int64_t kReNackMaxRtt = 249;
    static constexpr uint32_t kFeedbackPeriodMs = 101;
    static constexpr uint32_t kKeyframeGapMs = 2000;
    static constexpr uint32_t kSvcReports = 40;
    static constexpr uint32_t kSvcRepeatFrom = 10;
    static constexpr uint32_t kReportsPerStats = 6;
    static constexpr uint32_t kRttMeasured = 1;  // state flag bit 0
    static constexpr uint32_t kNackDepthTwoAboveKbps = 200;

    CAVQosClientR(uint8_t mediaType, const std::string& cid, const std::string& sid, IAVQosMsgCallback* msgCallback,
                  bool svcDecode);
    ~CAVQosClientR() override;
    CAVQosClientR(const CAVQosClientR&) = delete;
    CAVQosClientR& operator=(const CAVQosClientR&) = delete;

    // IAVQosClientR
    int32_t SetCallback(IAVQosMsgCallback* msgCallback, IAVQosSampleCallback* sampleCallback) override;
    int32_t WriteDataUnit(const uint8_t* data, uint32_t length) override;
    int32_t WriteQosData(const uint8_t* data, uint32_t length) override;
    int32_t GetQosState(AVQosState* state) override;
    int32_t GetProperty(int* mediaType, char* cid, int cidSize, char* sid, int sidSize) override;
    int32_t SetVideoWndSize(uint16_t width, uint16_t height) override;
    uint32_t GetStmID() override { return m_stmid.load(); }
    void SetStmID(uint32_t id) override;
    void SetNackParam(bool on) override;
    void ProcessReverseTimestamp(uint32_t timestamp, uint32_t value, const char* identifier, uint32_t flag) override;
    void OnReverseForceEncodeVideoKeyframe() override;
    void OnReverseEncChanged(bool svc) override;
    void SetStreamText(const char* text) override;
    void ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation, uint32_t* frameRate,
                       uint32_t* kbps) override;

    // The periodic work; every 10 ms.
    void OnTimer();

    // IFrameUnPackCallback, IFecDecoderCallback
    void OnSample(bool key, const uint8_t* sample, int length) override;
    void OnFrameCallback(const uint8_t* payload, int length, uint16_t group, uint16_t index) override;

    // IAVQosMsgProcessor
    void OnDataUnit(uint8_t k, uint8_t r, uint16_t sequence, const uint8_t* frames, uint32_t frameCount,
                    uint32_t frameLength, const char* cid, const char* sid) override;
    void OnPaddingData(uint16_t sequence, uint32_t length, const char* cid, const char* sid) override;
    void OnState(const AVQosState&, uint16_t, const char*, const char*, uint8_t) override {}
    void OnVideoWndWidth(uint16_t, uint16_t, const char*, const char*) override {}
    void OnNACK(const NACK_MESSAGE*, uint32_t, const char*, const char*) override {}
    void OnRttMsg(AVQosRttMsg* rtt, const char* cid, const char* sid) override;
    void OnCfgMsg(const AVQosCfgMsg* cfg, const char* cid, const char* sid) override;
    void OnDelayMsg(const AVQosDelayMsg& delay, const char* cid, const char* sid) override;
    void OnTransportFeedback(const uint8_t*, uint32_t, const char*, const char*) override {}
    void OnEncoderInfoMsg(const AVQosEncoderInfoMsg* info, const char* cid, const char* sid) override;
    void OnSvcDecodeAbility(uint8_t, const char*, const char*) override {}
    void OnKeyframeMsg(AVQosKeyframeMsg* keyframe, const char* cid, const char* sid) override;

    // For diagnostics and tests.
    CAVQosRtt& Rtt() { return m_rtt; }
    CPacketLostState& LossState() { return m_lossState; }
    uint32_t SvcRepeatCount();
    bool NackEnabled() const { return m_nack.load(); }

private:
    int32_t Parse(const uint8_t* data, uint32_t length);
    void SendPendingNacks();  // under m_lock
    void SendSvcAbility();
    void WriteStatistics(uint32_t period, int64_t rtt);

    const std::string m_cid;
    const std::string m_sid;
    const uint8_t m_mediaType;
    IAVQosMsgCallback* m_msgCallback;
    IAVQosSampleCallback* m_sampleCallback = nullptr;
    CAVQosMsgParser m_parser;
    CFrameUnPacket m_unpacker;
    // The source packet the decoder delivers next when nothing is lost (video, under m_lock);
    // m_nextK is 0 until a packet was delivered since the decoder's window last restarted.
    uint16_t m_nextGroup = 0;
    uint16_t m_nextIndex = 0;
    uint8_t m_nextK = 0;
    uint32_t m_restarts = 0;
    uint16_t m_stateSeq = 0;
    uint32_t m_lastStateTime = 0;
    AVQosState m_state;
    std::unique_ptr<WFecDecoder> m_decoder;
    CPacketLostState m_lossState;
    WBASELIB::WLock m_lock;
    std::atomic<uint32_t> m_stmid{0};
    std::string m_streamText;
    std::atomic<bool> m_nack{false};
    bool m_firstUnit = true;
    uint64_t m_frames = 0;
    uint64_t m_bytes = 0;
    uint64_t m_reportFrames = 0;
    uint64_t m_reportBytes = 0;
    uint32_t m_reportBadFrames = 0;
    CAVQosRtt m_rtt;
    uint32_t m_stateFlags = 0;
    uint32_t m_lastProbeTime = 0;
    uint32_t m_lastNackCheck = 0;
    uint32_t m_lastFeedbackTime = 0;
    uint32_t m_lastKeyframeTime = 0;
    bool m_keyframeSent = false;
    uint32_t m_svcCount = 0;
    // Statistics of the reports since the last statistics line.
    uint16_t m_statsCount = 0;
    uint64_t m_sumFps = 0, m_sumBitrate = 0, m_sumKbps = 0, m_sumLoss = 0, m_sumNackLoss = 0, m_sumFecLoss = 0;
    uint64_t m_sumUnrecovered = 0, m_sumBadFrames = 0;
    uint32_t m_maxLostRun = 0;
    std::atomic<uint32_t> m_maxDeviation{0};
    std::atomic<uint32_t> m_frameRate{0};
    std::atomic<uint32_t> m_kbps{0};
    std::atomic<uint32_t> m_lossRate{0};
    bitrate_controller::TransportFeedbackProxy m_feedback;
    uint8_t m_feedbackBuffer[bitrate_controller::TransportFeedbackProxy::kBufferSize];
    const bool m_svcDecode;
};

}  // namespace avqos_transfer
