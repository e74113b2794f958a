// The screen-share viewer component "VncViewMP": shows a remote participant's shared screen. Its
// RFB client (VNCViewConnection.h) runs on the viewer's worker thread over the screen-share
// framing (VncMPMsgProcessor.h), either on a session of the viewer's own to a screen-share server
// (StartView) or in media mode (StartNoNetView), where the media receiver of the stream hands it
// every received payload (WriteVncData) and takes its outgoing messages (ICommonDataSink).
//
// Events to the owner's mode-5 notify record (record's message id, wParam, lParam, event, record's
// user value), only while notifications are enabled: 1 logged in, 2 view refused / session not
// made / SetConfig before login, 3 goodbye / session closed / worker ended, 5 the view's place
// changed (CheckViewSize's two values), 6 bad data or the session came back after a break
// (remote user id, pointer to the latest requested configuration). Events 1 and 2 of a login
// come on the thread that logs in (StartView's, SetCommonDataSink's); the others on the worker.
// No viewer lock is held while the listener runs; the listener may call SetConfig, GetConfig and
// SetCustomRender, never StopView or the last Release.
//
// Threads: the owner's operations on the owner's thread, WriteVncData and SetCommonDataSink on
// the media receiver's, session callbacks on the session layer's; they only post to the worker,
// which does all RFB, framing and session work. StopView must not run at the same time as
// WriteVncData (the render manager serialises them). While kMaxQueuedPayloads payloads wait,
// WriteVncData waits for the worker to make room (at most kPayloadWaitMs): a common data sink
// (called on the worker) that waits for the writing thread then holds both up that long.
// Locks, in the order they may be taken (m_configLock is a leaf):
//   m_connLock     the connection and the framing processor, held by whoever uses them (the
//                  worker for each message, the owner for GetConfig, statistics and the raw-frame
//                  callback, the login). The data sink (IVNCDataSink), the common data sink and
//                  the session's Send are called under it: they must not call the viewer;
//   m_sessionLock  the own session's id while StartView creates it and starts the connection, so
//                  the worker handles none of the session's events before both are done;
//   m_sinkLock     the common data sink, held while a message or an event is handed to it;
//   m_configLock   the latest requested configuration, custom render mode and data sink;
//   m_queuedLock   the number of media payloads waiting for the worker (a leaf; WriteVncData
//                  waits on it without any other lock).
// Events raised while the worker holds m_connLock are reported once it released it.
// The element pools lock themselves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/ROdaVU/VNCViewConnection.h"
#include "ZODudu/ROdaVU/VncHostMP.h"
#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "ZODudu/WAVDevice/ICommonDataSink.h"
#include "framecore/base/WElementAllocator.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/sessionmanager/ISessionManager2.h"

struct IConfigCenter;
struct IMemoryAllocator;
struct VideoRender_State;

namespace vncview {

// Worker messages.
inline constexpr uint32_t kViewMsgSession = 1100;
inline constexpr uint32_t kViewMsgConfig = 1101;
inline constexpr uint32_t kViewMsgSubPacket = 1107;
inline constexpr uint32_t kViewMsgMediaEvent = 1108;
inline constexpr uint32_t kViewMsgQuit = 199;

// Events to the owner.
inline constexpr uint32_t kVncViewLoggedIn = 1;
inline constexpr uint32_t kVncViewLoginFailed = 2;
inline constexpr uint32_t kVncViewClosed = 3;
inline constexpr uint32_t kVncViewSizeChanged = 5;
inline constexpr uint32_t kVncViewBadData = VNC_EVENT_VIEWER_BADDATA;

// A media payload: the 6-byte data-packet header and at most 64512 bytes.
inline constexpr uint32_t kMaxSubPacket = vncmp::VNCMP_DATA_HEADER + vncmp::VNCMP_MAX_PACKET_DATA;
// Media payloads waiting for the worker (about 16 MB of buffers at most). WriteVncData waits for
// room while the worker catches up, up to kPayloadWaitMs of the tick clock; then it refuses the
// payload with "WriteVncData queue full" (the viewer is stuck; the gap it leaves ends it).
inline constexpr int kMaxQueuedPayloads = 256;
inline constexpr uint32_t kPayloadWaitMs = 5000;

struct WBASE_MSGEX {
    uint32_t msgId;
    uint64_t wParam;
    int64_t lParam;
    uint32_t tick;
};

struct SubPktBuffer {
    uint32_t length;
    uint8_t data[kMaxSubPacket];
};

class CVncViewMP : public IVncViewMP,
                   public IImageGetter,
                   public FRAMEWORKSDK::CFrameUnknown,
                   public WBASELIB::WThread,
                   public vncmp::IVncMPMsgReader,
                   public vncmp::IVncMPMsgWriter {
public:
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                              int32_t* result);

    CVncViewMP(IUnknown* outer, IComponentFactory* factory, int32_t* result);
    ~CVncViewMP() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // IVncViewMP
    HRESULT Initialize(IUnknown* session, const WBASE_NOTIFY* notify) override;
    HRESULT StartView(const _GUID& share, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode,
                      uint16_t appId, const char* srvAddr, const VNCViewConfig_S* config) override;
    HRESULT SetConfig(const VNCViewConfig_S* config) override;
    HRESULT GetConfig(VNCViewConfig_S* config) override;
    HRESULT StopView() override;
    HRESULT SetCustomRender(uint32_t mode, IVNCDataSink* sink) override;
    HRESULT StartNoNetView(const VNCViewConfig_S* config) override;
    HRESULT WriteVncData(const uint8_t* data, uint32_t length) override;
    HRESULT SetCommonDataSink(ICommonDataSink* sink) override;
    HRESULT RegistInnerRenderRawDataCallback(void* user, int (*onFrame)(void*, VideoFrame*)) override;

    // IImageGetter
    void* GetImage() override { return nullptr; }

    // vncmp::IVncMPMsgReader
    HRESULT OnHostRep(const _GUID&, uint32_t, uint16_t, uint8_t) override { return 0; }
    HRESULT OnHostBye(const _GUID&, uint32_t) override { return 0; }
    HRESULT OnViewRep(const _GUID& share, uint32_t localId, uint32_t remoteId, uint16_t result) override;
    HRESULT OnViewBye(const _GUID& share, uint32_t localId, uint32_t remoteId) override;
    HRESULT OnData(const uint8_t* data, uint32_t length) override;
    void OnDataLost(uint16_t seq) override;
    HRESULT OnFeedBack(uint16_t, uint16_t, uint16_t, uint16_t) override { return 0; }

    // vncmp::IVncMPMsgWriter
    HRESULT OnProcessRFBData(const uint8_t* data, uint32_t length) override;
    int32_t OnKeyFrameEvent() override;
    int32_t OnRenderFirstFrameEvent() override;

    static int SessionCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved, uint64_t user);

    // For the render manager: the media session closed (4099) or came back (4102).
    void PostMediaSessionEvent(int32_t event);
    // For the render manager: the common data sink goes and notifications stop.
    void RemoveCommonDataSink();
    // The connection's receive statistics; false without a connection.
    bool GetVideoState(VideoRender_State* state);

    // For tests and tools.
    uint16_t SessionId() const { return m_sessionId.load(); }
    bool WorkerEnded() const { return m_workerEnded.load(); }

protected:
    uint32_t ThreadProcEx() override;

private:
    bool VncViewPostMessage(uint32_t msgId, uint64_t wParam, int64_t lParam);
    void ProcessThreadMessage(const WBASE_MSGEX& msg);
    void ProcessSessionEvent(const SESSION_EVENT2& event);
    void ProcessOneSubPkt(SubPktBuffer* buffer);
    // Waits for room for one more queued payload and takes it; false when the worker ended or
    // no room came within kPayloadWaitMs.
    bool TakePayloadRoom();
    // A payload's buffer back to the pool, its room free.
    void GiveBackPayload(SubPktBuffer* buffer);
    void SessionClosed();
    void SessionReconnected();
    void CloseOwnSession();
    // Configures and starts the connection at the first login after a start.
    void StartConnection();
    void StartConnectionLocked();
    bool InitProcessor();
    void Notify(uint32_t event, uint64_t wParam, int64_t lParam);
    void LogConfig(const char* what, const VNCViewConfig_S& c, bool withLogin);

    // Counted among the module's living components; first, so it goes last.
    vncmp::ModuleComponent m_moduleComponent;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    IConfigCenter* m_pConfigCenter = nullptr;
    WBASE_NOTIFY m_notify{};

    WBASELIB::WLock m_configLock;
    VNCViewConfig_S m_applied{};    // under m_configLock
    VNCViewConfig_S m_requested{};  // under m_configLock
    uint32_t m_renderMode = 0;      // under m_configLock
    IVNCDataSink* m_dataSink = nullptr;

    WBASELIB::WLock m_connLock;
    std::unique_ptr<CVNCViewConnection> m_conn;  // under m_connLock
    vncmp::CVncMPMsgProcessor m_processor;
    bool m_connStartPending = false;             // under m_connLock

    WBASELIB::WLock m_sinkLock;
    ICommonDataSink* m_commonSink = nullptr;  // under m_sinkLock
    std::atomic<bool> m_hasCommonSink{false};

    std::atomic<bool> m_bLogined{false};
    std::atomic<bool> m_bNotify{false};
    std::atomic<bool> m_bWorkerStopped{true};
    std::atomic<bool> m_workerEnded{false};
    std::atomic<bool> m_bMediaMode{false};

    WBASELIB::WLock m_sessionLock;
    std::atomic<uint16_t> m_sessionId{0};
    uint16_t m_appId = 0;
    _GUID m_share{};
    uint32_t m_localUserId = 0;
    uint32_t m_remoteUserId = 0;
    uint32_t m_checkCode = 0;

    // The own session's notify record carries this token (LiveToken.h), not the viewer's address;
    // the destructor retires it.
    uint64_t m_liveToken = 0;

    WBASELIB::WElementAllocator<WBASE_MSGEX> m_msgPool{10};
    WBASELIB::WElementAllocator<SubPktBuffer> m_subPktPool{10};
    // Payloads handed to the worker and not yet given back to the pool (a leaf lock).
    std::mutex m_queuedLock;
    std::condition_variable m_queuedRoom;
    int m_queuedPayloads = 0;  // under m_queuedLock
};

}  // namespace vncview
