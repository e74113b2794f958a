// CMediaReceiver: receives one remote stream (audio, video or a shared screen) from a media server
// on an executor thread and hands it to the local devices. After its receive login is accepted
// it makes a receiving QoS client, gives it every data unit and QoS payload from the server, and
// takes back whole frames, which it turns into the devices' header form and writes to the audio
// device or the video render manager. Screen-share data bypasses the QoS client and goes to the
// screen-share render manager, whose replies go back over the session. It keeps the reconnect
// state the media processor restarts a failed stream by, and the first-view timings.
//
// Threads: session events, the login result and the server's data run on the executor; the
// sample callbacks inside the QoS client's calls made from those (the client delivers frames
// only from WriteDataUnit and WriteQosData, never from its timer); OnCommonData, OnEventCb and
// the reverse callbacks on the render and device threads; the reconnect control, GetFirstViewStats and the owner's calls (StartRecv,
// Stop, SetUserPaused) on the media processor's threads.
//
// Locks, in the order they may be taken:
// - m_qosLock (recursive) guards the QoS client's life, every call into it and the stream report
//   fields. The client calls the sample callbacks from inside WriteDataUnit and WriteQosData,
//   with m_qosLock held; they take it again. OnQosData takes no lock of this class: the client writes NACK
//   requests from its timer with its own lock held.
// - m_stateLock guards the reconnect state, the connect fields and the V0 channel and check code
//   (StartRecv stores them while the executor may be logging in); nothing is called under it.
// - m_firstViewLock guards the first-view record and the finished records; IZbpMds is called
//   with it released.
// The devices are called with m_qosLock held only from the sample callbacks (Write, WriteSource,
// GetRenderWinPos): a device must not wait there for a thread that calls into this receiver.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "ZODudu/WAVDevice/ICommonDataSink.h"
#include "ZODudu/WAVDevice/IReversedDataCb.h"
#include "ZODudu/avqostransfer/AVQosMsgParser.h"
#include "ZODudu/avqostransfer/IAVQosClient.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/MediaSession.h"
#include "framecore/base/WLock.h"

class IZbpMds;

namespace wmultiavmp {

// The render window is read at most this often, and an unchanged size given again this often.
constexpr uint32_t MEDIARECEIVER_WINDOW_CHECK_MS = 500;
constexpr uint32_t MEDIARECEIVER_WINDOW_REPEAT_MS = 5000;
constexpr uint16_t MEDIARECEIVER_MIN_WINDOW = 60;
constexpr uint16_t MEDIARECEIVER_MAX_WINDOW = 7680;
// A started receiver without a session fails once this much time passed.
constexpr uint32_t MEDIARECEIVER_CONNECT_TIMEOUT_MS = 30000;
// The screen-share view's events for a session that closed and one that came back.
constexpr int32_t MEDIARECEIVER_VNC_SESSION_CLOSED = 4099;
constexpr int32_t MEDIARECEIVER_VNC_SESSION_RECONNECTED = 4102;

// One stream's first-view timings, in ticks (ms); 0 for a moment not reached.
struct FirstViewRecord {
    uint32_t start = 0;
    uint32_t sessionCreated = 0;
    uint32_t firstData = 0;
    uint32_t firstMedia = 0;
    uint32_t firstRender = 0;
};

class CMediaReceiver : public CMediaSession,
                       public avqos_transfer::IAVQosMsgCallback,
                       public avqos_transfer::IAVQosSampleCallback,
                       public ICommonDataSink,
                       public IReversedDataCb {
public:
    explicit CMediaReceiver(SESSIONTYPE type);
    ~CMediaReceiver() override;

    // With first-view pending, notes the start time; then starts the session.
    bool Start(uint16_t appId, const char* serverAddr, uint32_t udpPort) override;
    // Gives the devices the source user's play clock and this receiver as their reverse
    // callback, and a video session its receive buffers. False without a global interface.
    bool StartRecv(uint32_t channelId, uint32_t checkCode);
    void Stop() override;
    void SendLoginReq() override;
    void OnLoginResult(bool accepted) override;

    void SetUserPaused(bool paused);
    bool IsUserPaused() const { return m_userPaused.load(); }
    // Set by the media processor when it asks for the stream: the first-view timings are taken.
    void SetFirstViewPending(bool pending);

    // Reconnect control, called by the media processor once a second.
    void OnStartConnect();
    void OnConnectFail();
    void OnConnectCancel();
    void OnOneSecondRecvConnectCheck();
    bool NeedReconnect();
    int32_t GetReconnectState();
    // The platform's reply to a pause request: accepted, nothing else.
    bool HandleRecvPauseRep() { return true; }

    // Zeroes the record; false without a QoS client.
    bool GetQosState(avqos_transfer::AVQosState* state);
    void ReportQosInfo(uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation, uint32_t* frameRate, uint32_t* kbps);
    // Hands every finished first-view record, oldest first, to the statistics service.
    void GetFirstViewStats(IZbpMds* mds);

    // IAVQosMsgCallback
    void OnQosData(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override;
    // A receiver sends no data units and takes no peer RTT messages: both are ignored.
    void OnDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length, const char* cid,
                    const char* sid) override;
    void OnP2pRttMsg(const char* owner, uint32_t delayMs, uint16_t reverseValue, uint8_t hopCount,
                     const std::vector<uint16_t>& rtts, const char* identifier, uint8_t reverseFlag) override;

    // IAVQosSampleCallback: whole frames from the QoS client.
    void OnAudioSample(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override;
    void OnVideoSample(const uint8_t* data, uint32_t length, const char* cid, const char* sid) override;
    // The same with their results: S_OK, E_FAIL for a video frame under 8 bytes, S_FALSE for an
    // audio frame under 7 bytes (dropped).
    HRESULT WriteAudioFrame(const uint8_t* data, uint32_t length);
    HRESULT WriteVideoFrame(const uint8_t* data, uint32_t length);

    // ICommonDataSink: E_INVALIDARG for an event other than 0 and 1.
    HRESULT OnCommonData(uint64_t userValue, unsigned char* data, uint32_t length) override;
    HRESULT OnEventCb(CommmonEventType type, uint32_t value, uint64_t param) override;

    // IReversedDataCb
    HRESULT OnReverseTimestamp(uint32_t captureTime, uint32_t bufferedMs, int32_t value) override;
    HRESULT OnReverseForceEncodeVideoKeyframe() override;
    HRESULT OnReverseVideoEncChanged(uint32_t width, uint32_t height, bool svc) override;

    // CMediaSession
    void OnNetQosData(const uint8_t* data, uint32_t length) override;
    void OnNetAVData(const uint8_t* data, uint32_t length) override;
    void OnSessionCreated(uint16_t sessionId) override;
    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) override;
    void OnSessionCreatFailed(uint16_t sessionId) override;
    void OnSessionClosed(uint16_t sessionId) override;
    void OnSessionReconnected(uint16_t sessionId) override;

    // The render id under which the stream is known to its device, given by the media processor.
    uint32_t m_renderId = 0;

    // The old headers in the V1 form: audio in place (6 bytes), video into out (length + 1
    // bytes). The frames must hold their header; rules public for their tests.
    static void AudioHeaderToV1(uint8_t* frame);
    static void VideoFrameToV1(const uint8_t* frame, uint32_t length, uint8_t* out);
    static uint8_t AudioCodecOfFormat(uint8_t formatCode);
    static uint8_t AudioDurationIndex(uint8_t durationMs);

protected:
    // Where the QoS client comes from; tests put a fake in its place.
    virtual avqos_transfer::IAVQosClientR* CreateQosClient(bool svcDecode);
    virtual void DestroyQosClient(avqos_transfer::IAVQosClientR* client);

private:
    // Notes a first-view moment (field of the record) while pending.
    void NoteFirstView(uint32_t FirstViewRecord::*moment);
    // Appends the record to the finished ones and clears pending.
    void FinishFirstView(uint32_t FirstViewRecord::*moment);
    void CheckRenderWindow();
    void ReportStream(uint16_t width, uint16_t height);
    void ReportStreamStopped();
    void ConnectFailed();

    WBASELIB::WLock m_qosLock;
    avqos_transfer::IAVQosClientR* m_qosClient = nullptr;
    std::atomic<bool> m_userPaused{false};
    std::atomic<uint32_t> m_reverseWidth{0};
    std::atomic<uint32_t> m_reverseHeight{0};
    std::string m_localUserId;
    bool m_starting = false;  // inside Start, whose base start stops first

    // The render window, read in the sample path.
    uint32_t m_windowCheckTime = 0;
    uint32_t m_windowReportTime = 0;
    uint16_t m_lastWindowWidth = 0;
    uint16_t m_lastWindowHeight = 0;

    WBASELIB::WLock m_stateLock;
    CReconnectorState m_reconnect{false};
    bool m_connectedOnce = false;
    bool m_connectPending = false;
    bool m_sessionOpen = false;
    uint32_t m_connectStartTime = 0;

    WBASELIB::WLock m_firstViewLock;
    bool m_firstViewPending = false;
    bool m_firstDataSeen = false;
    FirstViewRecord m_firstView;
    std::deque<FirstViewRecord> m_firstViewReports;
};

}  // namespace wmultiavmp
