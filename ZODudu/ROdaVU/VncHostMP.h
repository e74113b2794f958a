// The screen-share host component "VncHostMP": an RFB server with one client connection
// (VNCHostConnection.h) whose bytes travel in the screen-share framing (VncMPMsgProcessor.h),
// either on a session of the host's own to a screen-share server (StartHost) or as the
// screen-share payloads of a media session, where the host is the media sender's video source
// (StartHostZbp). In share mode 4 it sends the ready H.264 frames its owner writes
// (WriteRawH264) as one H.264 rectangle per update, pushed at the pace of its ladder
// (RateControl.h) without waiting for the viewers' requests: a written frame wakes the host
// thread, which sends it as soon as the pace allows.
//
// Events to the owner's mode-5 notify record, called as (record's message id, wParam, lParam,
// event, record's user value): 1 logged in, 2 login refused or session failed, 3 goodbye or
// session closed, 4 the host thread ended while running, 8 the ladder moved (frame rate,
// quality). Every event is reported on the host thread while the host holds none of its locks;
// the listener may call WriteRawH264, WriteRawPcm, GetConfig, SetConfig and the volume
// operations, never StopHost or the last Release.
//
// Threads: the host thread does all RFB, framing, session and pacing work; other threads only
// post to it (session callbacks, OnCommonData, OnFeedBack's and WriteRawH264's wake-ups, SetConfig). At most
// one wake-up waits in the queue (the queue is bounded: a wake-up per written frame could fill it
// and crowd out the session's events), and a start drops what was posted while no thread ran. The owner's
// calls run on the owner's thread, OnCommonData and AddDataSink on the media session's.
// Locks (no two are ever held at once):
//   m_configLock  the configuration the owner set (the host thread works on its own copy,
//                 taken under this lock when message 1101 arrives);
//   m_sessionLock the own session's id while StartHost creates it, so the host thread never
//                 reads the id before it is stored;
//   m_inboxLock   the received media-mode blocks waiting for the host thread (a block is taken
//                 out under it and processed without it);
//   m_sinkLock    the media data sink, held while a packet is handed to it, so RemoveDataSink
//                 waits for a send in progress. The sink must not call back into the host
//                 while it is handed a packet.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/ROdaVU/H264BufferPool.h"
#include "ZODudu/ROdaVU/RateControl.h"
#include "ZODudu/ROdaVU/VNCHostConnection.h"
#include "ZODudu/ROdaVU/VNCHostSocket.h"
#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "ZODudu/WAVDevice/IEncSource.h"
#include "ZODudu/WAVDevice/WindowAecImpl.h"
#include "ZODudu/rfb/SCustomDesktop.h"
#include "ZODudu/rfb/VNCServerST.h"
#include "framecore/base/WFlexBuffer.h"
#include "framecore/base/WLock.h"
#include "framecore/base/WThread.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/sessionmanager/ISessionManager2.h"

struct IConfigCenter;
struct IMemoryAllocator;

// {3DB4DF30-4513-416A-A523-8878C82A72F6}
inline constexpr _GUID IID_IImageGetter = {0x3DB4DF30, 0x4513, 0x416A, {0xA5, 0x23, 0x88, 0x78, 0xC8, 0x2A, 0x72, 0xF6}};
struct IImageGetter : public IUnknown {
    virtual void* GetImage() = 0;

protected:
    virtual ~IImageGetter() = default;
};

// The optional sound-share component (no module of this client provides it).
// {38339A4F-44DA-4FC4-8ED0-87311289B35F}
inline constexpr _GUID CLSID_VncSoundShare = {0x38339A4F, 0x44DA, 0x4FC4, {0x8E, 0xD0, 0x87, 0x31, 0x12, 0x89, 0xB3, 0x5F}};
// {4E117390-56B2-4CD3-94A5-B9CA5A63E7F2}
inline constexpr _GUID IID_IVncSoundShare = {0x4E117390, 0x56B2, 0x4CD3, {0x94, 0xA5, 0xB9, 0xCA, 0x5A, 0x63, 0xE7, 0xF2}};
struct IVncSoundShare : public IUnknown {
    virtual HRESULT Start(IMultiAVMP* media, IAudioDevice* audio, ISystemSoundSourceAec* aec, uint32_t shareMode,
                          const char* tag) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual int32_t GetVolume() = 0;
    virtual HRESULT WritePcm(const uint8_t* data, uint32_t length) = 0;

protected:
    virtual ~IVncSoundShare() = default;
};

namespace vnchost {

// Host thread messages.
inline constexpr uint32_t kMsgSession = 1100;
inline constexpr uint32_t kMsgCheckDisplay = 1101;
inline constexpr uint32_t kMsgPendingUpdate = 1105;
inline constexpr uint32_t kMsgWake = 1106;
inline constexpr uint32_t kMsgQuit = 199;

// Events to the owner.
inline constexpr uint32_t kVncHostLoggedIn = 1;
inline constexpr uint32_t kVncHostLoginFailed = 2;
inline constexpr uint32_t kVncHostClosed = 3;
inline constexpr uint32_t kVncHostThreadEnded = 4;
inline constexpr uint32_t kVncHostLadder = 8;

class CVncHostMP : public IVncHostMP,
                   public IImageGetter,
                   public FRAMEWORKSDK::CFrameUnknown,
                   public WBASELIB::WThread,
                   public vncmp::IVncMPMsgReader,
                   public vncmp::IVncMPMsgWriter,
                   public IVideoEncSource {
public:
    // Null for a null result pointer or when construction failed (*result then tells why).
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                              int32_t* result);

    CVncHostMP(IUnknown* outer, IComponentFactory* factory, int32_t* result);
    ~CVncHostMP() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // IVncHostMP
    HRESULT Initialize(IUnknown* session, WBASE_NOTIFY* notify, IMultiAVMP* media, IAudioDevice* audio) override;
    HRESULT StartHost(_GUID room, uint32_t localUserId, uint32_t checkCode, uint16_t appId, const char* srvAddr,
                      VNCHostConfig* config) override;
    HRESULT StartHostZbp(VNCHostConfig* config) override;
    HRESULT SetConfig(VNCHostConfig* config) override;
    HRESULT GetConfig(VNCHostConfig* config) override;
    HRESULT SetAudioVolume(int32_t volume) override;
    HRESULT GetAudioVolume(int32_t* volume) override;
    HRESULT StopHost() override;
    HRESULT WriteRawH264(const uint8_t* data, uint32_t length) override;
    HRESULT WriteRawPcm(const uint8_t* data, uint32_t length) override;
    HRESULT Reserved() override { return static_cast<HRESULT>(0x80004001); }

    // IImageGetter
    void* GetImage() override { return nullptr; }

    // IVideoEncSource: the media sender's sink and its reports; the rest answer 1.
    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userData) override;
    // Forgets the sink when it is the one kept (waiting for a packet being handed to it).
    HRESULT RemoveDataSink(IVideoDataSink* sink) override;
    HRESULT SetParam(const Video_Param*) override { return 1; }
    HRESULT GetParam(Video_Param*) override { return 1; }
    HRESULT SetEncSourceValue(uint64_t) override { return 1; }
    HRESULT GetCapabilities(VideoEncSourceCaps*) override { return 1; }
    HRESULT AdjustVideoParamByWndSize(uint16_t, uint16_t) override { return 1; }
    HRESULT SetVideoBitRate(uint32_t) override { return 1; }
    HRESULT EnableSvcEncode(bool) override { return 1; }
    HRESULT SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange*) override { return 1; }
    // The media session's report on the host's channel (4097 up, 4099 closed, 4100 viewers'
    // data, 4103 room to send again), on the media session's thread.
    HRESULT OnSenderNotify(unsigned char* data, uint32_t length, uint32_t type) override;
    HRESULT ForceEncodeVideoKeyFrame() override { return 1; }

    // vncmp::IVncMPMsgReader (host thread)
    HRESULT OnHostRep(const _GUID& room, uint32_t userId, uint16_t result, uint8_t version) override;
    HRESULT OnHostBye(const _GUID& room, uint32_t userId) override;
    HRESULT OnViewRep(const _GUID&, uint32_t, uint32_t, uint16_t) override { return 0; }
    HRESULT OnViewBye(const _GUID&, uint32_t, uint32_t) override { return 0; }
    HRESULT OnData(const uint8_t* data, uint32_t length) override;
    HRESULT OnFeedBack(uint16_t viewers, uint16_t weakViewers, uint16_t delay, uint16_t flowCommand) override;

    // vncmp::IVncMPMsgWriter (host thread): one framed packet to the media sink or the session.
    HRESULT OnProcessRFBData(const uint8_t* data, uint32_t length) override;
    int32_t OnKeyFrameEvent() override { return 0; }
    int32_t OnRenderFirstFrameEvent() override { return 0; }

    // The session layer's mode-5 callback: posts (message id, wParam, lParam) to the host.
    static int SessionCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved, uint64_t user);

    // Frames waiting in the H.264 frame pool (for tests and tools; the pool locks itself).
    uint32_t WaitingFrames() { return m_pool.GetFrameCount(); }
    // The own session's id, 0 for none (for tests and tools).
    uint16_t SessionId() const { return m_sessionId.load(); }

protected:
    uint32_t ThreadProcEx() override;

private:
    // Host thread.
    void ProcessThreadMessage(const WBASE_MSG& msg);
    void ProcessSessionEvent(const SESSION_EVENT2& event);
    void ProcessZbpSessionMsg(int64_t type);
    void CheckDisplayRect();
    void GiveShareRect(const rfb::Rect& share);
    // The owner's configuration becomes the thread's copy (ladder mode, compare switch).
    void TakeConfig();
    void ProcessPush(int32_t* wait);
    bool CanSendVncFrame(int32_t* wait, bool force, bool extra, uint32_t now);
    void ReportLadder();
    void RemoveConnection();
    void CloseOwnSession();
    // The own session's send buffers: parameters 4096 and 4097 at 16384 bytes.
    void SetSessionBuffers(uint16_t id);

    // Owner's thread.
    void StoreConfig(const VNCHostConfig& config);
    // Resets pacing, stores config and prepares the thread's copy; before the thread starts.
    void PrepareStart(const VNCHostConfig& config);
    bool InitProcessor();
    void StartSoundShare();
    void StopSoundShare();

    void Notify(uint32_t event, uint64_t wParam, int64_t lParam);
    // Posts 1106 unless one is queued and not yet taken (any thread).
    void PostWake();
    // Before the thread starts: empties the queue and the inbox of what the stopped share left.
    void DropStaleMessages();

    // Counted among the module's living components; first, so it goes last.
    vncmp::ModuleComponent m_moduleComponent;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    IConfigCenter* m_pConfigCenter = nullptr;
    WBASE_NOTIFY m_notify{};
    IMultiAVMP* m_pMedia = nullptr;
    IAudioDevice* m_pAudio = nullptr;

    WBASELIB::WLock m_configLock;
    VNCHostConfig m_config;                 // under m_configLock
    std::atomic<uint32_t> m_shareMode{0};   // m_config.nShareMode, read without the lock
    VNCHostConfig m_threadConfig;           // host thread's copy

    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<bool> m_bMediaMode{false};
    uint8_t m_version = 0;
    _GUID m_room{};
    uint32_t m_localUserId = 0;
    uint32_t m_checkCode = 0;
    uint16_t m_appId = 0;
    WBASELIB::WLock m_sessionLock;
    std::atomic<uint16_t> m_sessionId{0};
    // The own session's notify record carries this token (LiveToken.h), not the host's address.
    uint64_t m_liveToken = 0;

    vncmp::CVncMPMsgProcessor m_processor;
    H264BufferPool m_pool;
    CRateControl m_rate;
    VideoParamCaculator m_ladder;
    rfb::SCustomDesktop m_desktop;
    // The share rectangle last given to the desktop (host thread). The desktop keeps its own as
    // (0, 0, its size), which differs from a configured area not at the origin or from an image
    // source of another size, so the configured one is compared with this.
    rfb::Rect m_shareGiven;
    std::unique_ptr<rfb::VNCServerST> m_server;
    std::unique_ptr<CVNCHostSocket> m_sock;
    CVNCHostConnection* m_conn = nullptr;  // owned by m_server

    WBASELIB::WLock m_sinkLock;
    IVideoDataSink* m_sink = nullptr;  // under m_sinkLock
    uint64_t m_sinkUser = 0;

    WBASELIB::WLock m_inboxLock;
    std::deque<std::unique_ptr<WBASELIB::WFlexBuffer>> m_inbox;  // under m_inboxLock

    // Pacing (host thread; the viewer count and pending flag are cleared by StopHost after the
    // thread stopped).
    uint16_t m_totalViewers = 0;
    bool m_newViewer = false;
    uint32_t m_lastForcedKey = 0;
    bool m_forcedKeyEver = false;
    uint32_t m_lastSend = 0;
    uint32_t m_overHalfSince = 0;
    bool m_overHalf = false;
    uint32_t m_lastQueueBusy = 0;
    bool m_pendingUpdate = false;

    WindowAecImpl m_aec;
    IVncSoundShare* m_pSoundShare = nullptr;
    std::atomic<bool> m_bSoundStarted{false};
    // A 1106 is queued and not yet taken by the host thread.
    std::atomic<bool> m_wakePosted{false};
};

}  // namespace vnchost
