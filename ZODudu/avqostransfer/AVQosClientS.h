// The QoS end of one outgoing audio or video stream: samples become FEC-protected data units
// (video samples cut into packets by the frame packer first; an audio sample is one packet), the
// FEC adjuster chooses the group shape and packet length from the receiver's state reports, lost
// packets are resent on NACK from the FEC encoder's history, RTT probes are echoed, and state
// reports, key-frame requests, window sizes, transport feedback and SVC abilities are handed to
// the media sender.
//
// Locks, in the order they may be taken (never the other way round):
//   1. m_fecLock   (FEC-adjust lock) around every call into the FEC adjuster. The adjuster
//                  announces its decisions (OnFECParam) with it held.
//   2. the frame packer's own lock, held by CFramePacker::WriteSample while OnFramePacket runs,
//                  and taken by SetFrameLen from OnFECParam.
//   3. m_encLock   (encoder lock) around every use of the FEC encoder and its NACK switch, and
//                  the send rate, resend budget and NACK counts kept beside it.
//   4. m_statsLock the send statistics shared by the sample path and OnState; nothing is called
//                  with it held.
// The CAVQosRtt tracker locks itself and is taken with none or any of the above held.
// Callouts made with locks held: NACK resends go to the message callback with m_encLock held;
// GetVideoEncBitrate of the state callback is called from OnFECParam with m_fecLock (and, on a
// frame-length change from a video sample, nothing else) held. Neither callback may call into
// this client from another thread and wait for it, nor destroy the client. First sends are
// written after m_encLock is released; every other callout is made with no lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "ZODudu/avqostransfer/AVQosMsgParser.h"
#include "ZODudu/avqostransfer/AVQosRtt.h"
#include "ZODudu/avqostransfer/FECAdjust.h"
#include "ZODudu/avqostransfer/FramePacker.h"
#include "ZODudu/avqostransfer/IAVQosClient.h"
#include "ZODudu/avqostransfer/WFecEncoder.h"
#include "framecore/base/WLock.h"

namespace avqos_transfer {

class CAVQosClientS : public IAVQosClientS,
                      public IAVQosMsgProcessor,
                      public IFECAdjustNotify,
                      public IFramePacketCallback {
public:
    static constexpr int kVideoFrameLen = 1000;
    static constexpr uint32_t kOutputBytes = 2 * (kVideoFrameLen + 2);
    static constexpr uint32_t kReportsPerStats = 6;
    static constexpr uint32_t kNoRemb = kQosNoBandwidth;
    // NACK resends: each packet at most once per round trip (this long while none is measured),
    // and in all at most this share of the send rate, measured over windows of kRateWindowMs,
    // with a floor for streams that send little.
    static constexpr uint32_t kUnknownRttMs = 100;
    static constexpr uint32_t kResendPercent = 50;
    static constexpr uint32_t kMinResendBytesPerSecond = 4000;
    static constexpr uint32_t kRateWindowMs = 1000;

    CAVQosClientS(uint8_t mediaType, const std::string& cid, const std::string& sid);
    ~CAVQosClientS() override;
    CAVQosClientS(const CAVQosClientS&) = delete;
    CAVQosClientS& operator=(const CAVQosClientS&) = delete;

    // IAVQosClientS. Samples before SetCallback are refused with kQosUnexpected; a null or empty
    // sample with kQosPointer.
    int32_t SetCallback(IAVQosMsgCallback* msgCallback, IAVQosStateCallback* stateCallback) override;
    int32_t WriteAudioSample(const uint8_t* data, uint32_t length, uint32_t frameDurationMs) override;
    int32_t WriteVideoSample(const uint8_t* data, uint32_t length, bool keyFrame) override;
    int32_t WriteQosData(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override;
    int32_t GetQosState(AVQosState* state) override;
    int32_t SetFEC(bool autoFec, int k, int r) override;
    uint32_t GetStmID() override { return m_stmid.load(); }
    void SetStmID(uint32_t id) override;
    void SetNackParam(bool on) override;
    uint8_t GetMediaType() override { return m_mediaType; }
    uint32_t GetSendBitrate() override { return m_sendBitrate.load(); }
    bool SendCfgMsg(const AVQosCfgMsg* cfg) override;
    bool SendEncoderInfoMsg(const AVQosEncoderInfoMsg* info) override;
    void SetStreamText(const char* text) override;
    void GetFecParam(int* k, int* r) override;
    void SetPeerText(const char* text) override;
    void ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation) override;

    // IFramePacketCallback, IFECAdjustNotify
    void OnFramePacket(const uint8_t* packet, int length) override;
    void OnFECParam(int k, int r, int frameLen) override;

    // IAVQosMsgProcessor
    void OnDataUnit(uint8_t, uint8_t, uint16_t, const uint8_t*, uint32_t, uint32_t, const char*, const char*) override {}
    void OnPaddingData(uint16_t, uint32_t, const char*, const char*) override {}
    void OnState(const AVQosState& state, uint16_t sequence, const char* cid, const char* sid, uint8_t flags) override;
    void OnVideoWndWidth(uint16_t width, uint16_t height, const char* cid, const char* sid) override;
    void OnNACK(const NACK_MESSAGE* items, uint32_t count, const char* cid, const char* sid) override;
    void OnRttMsg(AVQosRttMsg* rtt, const char* cid, const char* sid) override;
    void OnCfgMsg(const AVQosCfgMsg* cfg, const char* cid, const char* sid) override;
    void OnDelayMsg(const AVQosDelayMsg& delay, const char* cid, const char* sid) override;
    void OnTransportFeedback(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override;
    void OnEncoderInfoMsg(const AVQosEncoderInfoMsg* info, const char* cid, const char* sid) override;
    void OnSvcDecodeAbility(uint8_t flag, const char* cid, const char* sid) override;
    void OnKeyframeMsg(AVQosKeyframeMsg* keyframe, const char* cid, const char* sid) override;

    // For diagnostics and tests.
    CAVQosRtt& Rtt() { return m_rtt; }
    bool IsRttRising() const { return m_rttRising.load(); }
    bool NackEnabled() const { return m_nack.load(); }
    uint32_t AverageFrameRate() const { return m_avgFrameRate.load(); }
    struct NackCounts {
        uint64_t resent = 0;       // packets resent
        uint64_t resentBytes = 0;  // their bytes
        uint64_t repeated = 0;     // asked again within a round trip, or twice in one NACK
        uint64_t capped = 0;       // held back by the resend cap
        uint64_t ignored = 0;      // never sent, or older than the history
    };
    NackCounts GetNackCounts();

private:
    void SendUnit(uint32_t k, uint32_t r, const uint8_t* frame, int length);
    void CountSent(uint32_t bytes, uint32_t now);  // under m_encLock
    uint32_t ResendRate(uint32_t now) const;       // under m_encLock
    bool Ready() const { return m_msgCallback.load() != nullptr; }
    // Statistics and the FEC adjuster's view of one sample (duration 0 for video).
    void CountSample(uint32_t length, uint32_t frameDurationMs);
    void WriteStatistics(uint32_t period, uint8_t flags, uint32_t remb, double rScale);  // under m_statsLock

    WBASELIB::WLock m_fecLock;
    WBASELIB::WLock m_encLock;
    const std::string m_cid;
    const std::string m_sid;
    std::atomic<uint16_t> m_unitSeq{0};
    const uint8_t m_mediaType;
    std::atomic<IAVQosMsgCallback*> m_msgCallback{nullptr};
    std::atomic<IAVQosStateCallback*> m_stateCallback{nullptr};
    CAVQosMsgParser m_parser;
    AVQosState m_lastState;  // touched by OnState and GetQosState, under m_statsLock
    CFECAdjust m_fecAdjust;
    std::unique_ptr<WFecEncoder> m_encoder;
    CFramePacker m_packer;
    std::atomic<uint32_t> m_stmid{0};
    std::string m_streamText;
    std::string m_peerText;

    // Send statistics.
    WBASELIB::WLock m_statsLock;
    bool m_firstSample = true;
    uint32_t m_windowStart = 0;
    uint64_t m_frames = 0;
    uint64_t m_bytes = 0;
    uint64_t m_prevFrames = 0;
    uint64_t m_nackBytes = 0;
    std::atomic<uint32_t> m_sendBitrate{0};
    uint16_t m_reportCount = 0;
    uint64_t m_sumFps = 0, m_sumSendRate = 0, m_sumBitrate = 0, m_sumLoss = 0, m_sumFecLoss = 0, m_sumBackCount = 0,
             m_sumBackOvr = 0, m_sumBackLoss = 0, m_sumBackFecLoss = 0, m_sumBackRun = 0, m_sumNackRate = 0;
    uint32_t m_maxLostRun = 0;

    std::atomic<bool> m_rttRising{false};
    CAVQosRtt m_rtt;
    std::atomic<uint32_t> m_lossRate{0};
    std::atomic<uint32_t> m_maxDeviation{0};
    std::atomic<uint32_t> m_avgFrameRate{0};
    std::atomic<bool> m_nack{false};

    // Under m_encLock: the send rate and the resend budget.
    bool m_rateStarted = false;
    uint32_t m_rateStart = 0;
    uint64_t m_rateBytes = 0;
    uint32_t m_rateBytesPerSecond = 0;
    bool m_budgetStarted = false;
    uint32_t m_budgetTime = 0;
    uint64_t m_resendBudget = 0;
    std::unordered_map<uint16_t, uint32_t> m_resendTimes;  // history key -> last resend
    NackCounts m_nackCounts;
    bool m_nackLogged = false;
    uint32_t m_lastNackLog = 0;
};

}  // namespace avqos_transfer
