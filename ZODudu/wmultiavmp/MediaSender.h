// CMediaSender: sends one local stream (audio, video or a shared screen) to a media server on a
// thread of its own. It is the data sink of the stream's encoder source; audio and video go
// through its sending QoS client, which packs them into data units that the sender puts on the
// session at once or, while the estimated bandwidth is low, through a paced queue. It drives the
// send-side congestion controller and hands its decisions to the encoders. Screen-share data
// goes straight to the session.
//
// Threads: the media paths run on the encoders' threads; session events, the login, the pacing
// tick and the server's QoS payloads on the sender's own thread; Start, Stop, SetDataSink and the
// settings on the owner's threads (serialised by the owner).
//
// Locks, in the order they may be taken:
// - m_captureLock (recursive) serialises the registration with the sources. Nothing below is
//   held while it calls AddDataSink/RemoveDataSink, so a source may wait in RemoveDataSink for a
//   running OnVideoData/OnAudioData.
// - m_qosLock (recursive) guards the QoS client's life and every call into the QoS client and
//   into the congestion controller (which calls back OnNetworkChanged under its own locks), and
//   the stream report fields. The QoS client calls OnDataUnit, OnQosData and its state callbacks
//   from inside those calls, and those call the sources (bit rate, key frame, SVC, window size,
//   parameters) with m_qosLock held, so the sources' locks (the video device's, the processor's
//   m_lock: VideoProcessor.h) come after it: a source must not hold a lock across
//   OnVideoData/OnAudioData that these calls wait for, and must never be waited for by a thread
//   that holds it while it waits for m_qosLock.
// - m_queueLock guards the paced queue; nothing is called under it.
// - m_listenerLock (a leaf, nothing is called under it) guards what the encoder's listener calls
//   (OnEncoderParamChange, OnBandwidthAdaptationRange) were told and not yet applied. The
//   encoder makes those calls with its own lock held, so they only record: they take no other
//   lock of this class and call nothing. The sender's own thread (the tick, SendMsgData, and the
//   login result), with no source lock held, applies them under m_qosLock: the encoder layers to the QoS client (once
//   there is one; the latest settings only) and the range to the congestion controller. The
//   largest layer's size, which the stream report tells, is an atomic the listener writes.
// The writer's lock (MediaProtocolWriter.h) is taken last, inside the sends.
// The estimated bitrate, the pacing window and the congestion mode are atomics: the controller's
// callback writes them on whichever thread feeds it, the pacing tick reads them on the sender's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "ZODudu/WAVDevice/IEncSource.h"
#include "ZODudu/WVideo/IVideoEncoderChange.h"
#include "ZODudu/avqostransfer/AVQosMsgParser.h"
#include "ZODudu/avqostransfer/IAVQosClient.h"
#include "ZODudu/congestionController/SendSideCongestionController.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/MediaSession.h"
#include "framecore/base/WLock.h"

class IZbpMds;

namespace wmultiavmp {

// Estimated bitrate (kbit/s) while there is no estimate.
constexpr uint32_t MEDIASENDER_NO_ESTIMATE_KBPS = 65280;
constexpr uint32_t MEDIASENDER_QUEUE_UNITS = 512;
constexpr uint32_t MEDIASENDER_QUEUE_UNIT_BYTES = 1200;
// Format code of an audio codec the old header has no code for.
constexpr uint8_t MEDIASENDER_AUDIO_FORMAT_UNKNOWN = 15;

class CMediaSender : public IVideoDataSink,
                     public IAudioDataSink,
                     public CMediaSession,
                     public avqos_transfer::IAVQosMsgCallback,
                     public avqos_transfer::IAVQosStateCallback,
                     public bitrate_controller::ZBNetworkChangedObserver,
                     public IVideoEncoderChange {
public:
    explicit CMediaSender(SESSIONTYPE type);
    ~CMediaSender() override;

    // Keep the source with a reference (one of each at most); read the bandwidth settings.
    bool InitVideo(IVideoEncSource* source);
    bool InitAudio(IAudioEncSource* source);
    void SetZbpMds(IZbpMds* mds) { m_mds = mds; }
    void EnableWinSizeAdaptive(bool enable) { m_winSizeAdaptive = enable; }
    void EnableSend(bool enable);
    void SetSourceObject(IUnknown* source) { m_sourceObject = source; }
    IUnknown* GetSourceObject() const { return m_sourceObject; }

    bool Start(uint16_t appId, const char* serverAddr, uint32_t udpPort) override;
    void Stop() override;

    // Zeroes the record; false without a QoS client.
    bool GetQosState(avqos_transfer::AVQosState* state);
    void ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation);
    void SetVideoSourceMaxParam(const VideoMaxParam*) {}

    // IVideoDataSink, IAudioDataSink: the media paths.
    HRESULT OnVideoData(uint64_t userData, unsigned char* data, uint32_t length, bool keyFrame) override;
    void OnAudioData(unsigned char* data, uint32_t length, uint64_t userData) override;

    // IAVQosMsgCallback
    void OnQosData(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override;
    void OnDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length, const char* cid,
                    const char* sid) override;
    void OnP2pRttMsg(const char* owner, uint32_t delayMs, uint16_t reverseValue, uint8_t hopCount,
                     const std::vector<uint16_t>& rtts, const char* identifier, uint8_t reverseFlag) override;

    // IAVQosStateCallback
    void OnQosState(const avqos_transfer::AVQosState& state, const char* cid, const char* sid) override;
    void OnVideoWndSize(uint16_t width, uint16_t height, const char* cid, const char* sid) override;
    int GetVideoEncBitrate(uint32_t* bitRate, uint32_t* frameRate) override;
    void OnTransportFeedback(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override;
    void OnKeyframeRequest(const uint8_t* record, uint32_t length, const char* cid, const char* sid) override;
    void OnSvcDecodeAbility(bool support) override;

    // ZBNetworkChangedObserver: acted on only with bandwidth adaptation on.
    // The target bitrate the congestion controller last gave a video sender of the process
    // (bits a second, 0 before the first; the app's run summary).
    static uint32_t lastVideoTargetBitrate() { return s_lastVideoTarget.load(std::memory_order_relaxed); }
    // Transport feedbacks a video sender of the process handed to its congestion controller (the
    // app's run summary: without any, the target above is the controller's start value, not a
    // rate it measured the link at).
    static uint64_t videoTransportFeedbacks() { return s_videoFeedbacks.load(std::memory_order_relaxed); }
    void OnNetworkChanged(uint32_t targetBitrateBps, uint32_t bitrateBps, uint8_t lossPercent,
                          uint32_t rttMs) override;

    // IVideoEncoderChange
    int OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, uint32_t curBitrate) override;
    int OnEncoderParamChange(const Video_Encoder_Param& param) override;

    // CMediaSession
    void OnSetDataSink() override;
    void OnNetQosData(const uint8_t* data, uint32_t length) override;
    void OnNetAVData(const uint8_t* data, uint32_t length) override;
    void OnLoginResult(bool accepted) override;
    void SendLoginReq() override;
    void OnSessionCreated(uint16_t sessionId) override;
    void OnSessionReconnected(uint16_t sessionId) override;
    void OnSessionClosed(uint16_t sessionId) override;
    void OnSessionSend(uint16_t sessionId) override;
    // The pacing tick.
    void SendMsgData() override;

    // A new estimate in kbit/s: sets the pacing (value = estimate + 32).
    void OnRecvEstimatedBitrate(uint32_t kbps);

    // Pure rules, public for their tests.
    static uint8_t AudioFormatCode(unsigned codecId, uint32_t rateBps);
    // Bytes the pacing tick may send: max(1, queued × 16 ÷ bitrate) × elapsed × bitrate × 0.125.
    static uint32_t PacingBudget(uint32_t queued, uint32_t bitrateKbps, uint32_t elapsedMs);
    static avqos_transfer::AVQosEncoderInfoMsg BuildEncoderInfo(const Video_Encoder_Param& param);
    // What the congestion controller's QoS state observer is given of a receiver's state report:
    // the loss after FEC only while the downstream overflow figure (dwBackOvr) passes the video
    // bad condition's threshold, else no loss.
    static avqos_transfer::AVQosState StateForController(const avqos_transfer::AVQosState& state);
    // The configuration record of the media type's automatic adjustment thresholds.
    static avqos_transfer::AVQosCfgMsg BuildCfgMsg(uint8_t mediaType);

    // State, for tests and the owner.
    bool IsCongestionMode() const { return m_congestionMode.load(); }
    uint32_t GetEstimatedBitrate() const { return m_estimatedBitrate.load(); }
    uint32_t GetCheckInterval() const { return m_checkInterval.load(); }
    bool IsCapturing() const { return m_capturing.load(); }
    bool BandwidthAdaptation() const { return m_bwAdaptation.load(); }
    bool BandwidthEstimation() const { return m_bwEstimation.load(); }
    uint32_t QueuedUnits();
    // Bytes sent and not yet acknowledged by transport feedback.
    uint64_t OutstandingBytes();
    uint32_t FreeUnits();

protected:
    // Where the QoS client comes from; tests put a fake in its place.
    virtual avqos_transfer::IAVQosClientS* CreateQosClient();
    virtual void DestroyQosClient(avqos_transfer::IAVQosClientS* client);

private:
    void ConfigBandwidthCtrl();
    void TryCaptureDevice();
    void AdjustQos();
    bool Ready() const;
    void RelSendData(const uint8_t* data, uint32_t length);
    void ReportStream(uint16_t width, uint16_t height);
    void ResetPacing();
    // On the sender's thread: what the encoder's listener calls recorded, to the QoS client and
    // the controller.
    void ApplyEncoderNews();

    IVideoEncSource* m_videoSource = nullptr;
    IAudioEncSource* m_audioSource = nullptr;
    IUnknown* m_sourceObject = nullptr;
    IZbpMds* m_mds = nullptr;

    WBASELIB::WLock m_captureLock;
    std::atomic<bool> m_capturing{false};  // written under m_captureLock
    bool m_winSizeAdaptive = false;
    // Read again at every Start, while the encoders' and the controller's threads may read them.
    std::atomic<bool> m_bwAdaptation{false};
    std::atomic<bool> m_bwEstimation{false};
    std::atomic<bool> m_sendEnabled{true};

    WBASELIB::WLock m_qosLock;
    avqos_transfer::IAVQosClientS* m_qosClient = nullptr;
    std::atomic<bool> m_hasQosClient{false};
    std::unique_ptr<bitrate_controller::ZBSendSideCongestionController> m_controller;
    bitrate_controller::IAVQosStateObserver* m_qosStateObserver = nullptr;
    bitrate_controller::ZBTransportFeedbackObserver* m_feedbackObserver = nullptr;
    avqos_transfer::AVQosEncoderInfoMsg m_encoderInfo{};
    uint32_t m_encoderInfoTime = 0;

    // What the encoder's listener calls were told (see the locks above).
    std::mutex m_listenerLock;
    avqos_transfer::AVQosEncoderInfoMsg m_pendingInfo{};
    bool m_infoPending = false;
    uint32_t m_pendingMinBitrate = 0;
    bool m_rangePending = false;
    // The largest layer's width (high half) and height (low half); 0 while unknown.
    std::atomic<uint32_t> m_largestSize{0};

    // Paced queue.
    WBASELIB::WLock m_queueLock;
    std::unique_ptr<uint8_t[]> m_buffers;  // 512 buffers of 1200 bytes, one after the other
    std::vector<uint32_t> m_bufferLengths;
    std::vector<uint32_t> m_free;
    std::deque<uint32_t> m_queue;

    std::atomic<bool> m_congestionMode{false};
    std::atomic<uint32_t> m_estimatedBitrate{MEDIASENDER_NO_ESTIMATE_KBPS};
    std::atomic<uint32_t> m_windowStart{0};
    std::atomic<uint32_t> m_checkInterval{100};
    std::atomic<uint32_t> m_bytesSent{0};
    static inline std::atomic<uint32_t> s_lastVideoTarget{0};
    static inline std::atomic<uint64_t> s_videoFeedbacks{0};
};

}  // namespace wmultiavmp
