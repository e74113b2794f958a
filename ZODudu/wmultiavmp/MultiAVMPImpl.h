// CMultiAVMPImpl, the component "MultiAVMP": turns each local source added to it into a media
// sender and each receive request into a media receiver, keeps them in the two managers, shares
// the devices, render managers and session manager with them through its global interface, and
// opens the shared UDP listen sockets (audio one, video four; ports 10000 upward, below 20000).
// The platform decides where a stream flows: the object listens to the signalling connection
// (login and group events) and to its stream business (publish orders, receive answers, the
// one-second tick); publish orders that arrive before their source are remembered.
//
// Threads: the IMultiAVMP operations run on the callers' threads; the stream business's
// callbacks and its tick on the connection's executor thread; the connection's login and group
// callbacks on whichever thread changes its status, with the connection's lock held.
//
// Locks, in the order they may be taken:
// - the sender manager's and the receiver manager's locks (recursive; MediaManagers.h). The
//   sender manager's lock is held while a sender is found and worked on (AddSource2, EnableSend,
//   EnableWinSizeAdaptive, SetVideoSourceMaxParam, publish orders, the tick); the receiver
//   manager's likewise (PauseRecvMedia, WriteMediaSample, SimulationLogin, the rerequests,
//   receive answers, the tick). No path holds both at once. Senders and receivers are made and
//   destroyed with neither held: a session's construction and destruction take the executor
//   threads' registry locks, which an executor holds while it runs the stream business's tick
//   (OnOneSecondTimer), and the tick takes the managers' locks.
// - m_portLock (recursive) guards the listen handles and the video sets; m_orderLock guards the
//   remembered publish orders. Either may be taken inside a manager's lock, never the other way
//   round; nothing is called under them but the session manager's listen operations.
// - m_sinkLock guards the default data sink; taken last (also inside a manager's lock, as a new
//   entry is added), nothing is called under it.
// - The connection's lock (ZbpConnectionImpl::m_lock) is held around every call of this
//   object's connection listener operations; OnLogouted and OnLeaveGroupResult (code 0) destroy
//   the streams' sessions under it, which takes every executor thread's registry lock. Order:
//   the connection's lock, then the registry locks. The connection's one-second tick takes them
//   the other way round (it runs under its executor's registry lock and takes the connection's
//   lock when a reconnect is due); that is safe while the tick and the connection's handlers
//   share one executor, which never runs two of them at once. Known hazard: once the
//   connection's session is gone its tick goes to the first executor, so a handler of the
//   connection still finishing on another executor (the session's close during a logout, with
//   a reconnect due) that tears the streams down would wait for the first executor's registry
//   lock while the tick there waits for the connection's lock.
// The connection's getters and sends take only the connection's own leaf locks, so they may be
// called under any of these. The connection calls the listener with its own lock held; the
// handlers take the locks above, which is why no path calls into the connection's locked
// operations (AddListener, RemoveListener, Login...) while holding a lock of this object.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "ZODudu/wmultiavmp/MediaManagers.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpAv.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

class IZbpMds;

namespace wmultiavmp {

// The listen ports tried, from the first up to (not including) the end.
constexpr uint16_t MULTIAVMP_FIRST_UDP_PORT = 10000;
constexpr uint32_t MULTIAVMP_END_UDP_PORT = 20000;
constexpr int MULTIAVMP_VIDEO_PORTS = 4;

// One remembered publish order. The three strings are kept only off the old gateway.
struct SendChannelInfo {
    uint8_t bMediaType = 0;
    std::string strMediaId;
    uint32_t dwChannelId = 0;
    uint32_t dwChannelCheckCode = 0;
    std::string strStreamId;
    std::string strPublishToken;
    std::string strStreamServer;
};

class CMultiAVMPImpl : public IMultiAVMP,
                       public FRAMEWORKSDK::CFrameUnknown,
                       public IZbpAvListener,
                       public avcore::IZbpConnectionListener {
public:
    // result: 0, or E_FAIL without a factory (the object is then destroyed by CreateInstance).
    CMultiAVMPImpl(IUnknown* outer, IComponentFactory* factory, int32_t* result);
    ~CMultiAVMPImpl() override;

    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // IMultiAVMP
    HRESULT Initialize(avcore::IZbpConnection* connection, IAudioDevice* audio, IVideoRenderManager* videoRender,
                       IVideoRenderManager* vncRender, IConfigCenter* config) override;
    HRESULT AddSource(uint8_t mediaType, const char* mediaId, IUnknown* source) override;
    HRESULT AddSource2(uint8_t mediaType, const char* mediaId, IUnknown* source, CHANNELTYPE channel) override;
    HRESULT RemoveSource(uint8_t mediaType, const char* mediaId) override;
    HRESULT RemoveAllSource() override;
    HRESULT EnableWinSizeAdaptive(uint8_t mediaType, const char* mediaId, bool enable) override;
    HRESULT SetVideoSourceMaxParam(const char* mediaId, const VideoMaxParam* param) override;
    HRESULT EnableSend(uint8_t mediaType, const char* mediaId, bool enable) override;
    HRESULT StartRecvMedia(const char* userId, uint8_t mediaType, const char* mediaId, uint32_t renderId) override;
    HRESULT StartRecvMedia2(const char* userId, uint8_t mediaType, const char* mediaId, uint32_t renderId,
                            CHANNELTYPE channel) override;
    HRESULT StopRecvMedia(const char* userId, uint8_t mediaType, const char* mediaId) override;
    HRESULT PauseRecvMedia(const char* userId, uint8_t mediaType, const char* mediaId, bool pause) override;
    HRESULT SetDataSink(const char* userId, uint64_t userData, uint8_t mediaType, const char* mediaId,
                        IMediaDataSink* sink) override;
    HRESULT GetQosState(MULTIAV_QOSSTATE* state) override;
    HRESULT EnableReuseUdpPort(bool reuse) override;
    HRESULT WriteMediaSample(const char* userId, uint8_t mediaType, const char* mediaId, unsigned char* data,
                             uint32_t length) override;
    HRESULT SimulationLogin(const char* userId, uint8_t mediaType, const char* mediaId) override;
    HRESULT GetFirstViewStats(const char* streamId) override;
    void ReportSendQosInfo(uint8_t mediaType, const char* mediaId, uint32_t* lossRate, uint32_t* rtt,
                           uint32_t* deviation) override;
    void ReportRecvQosInfo(const char* userId, uint8_t mediaType, const char* mediaId, uint32_t* lossRate,
                           uint32_t* rtt, uint32_t* deviation, uint32_t* frameRate, uint32_t* kbps) override;
    HRESULT RerequestRecvMedia(const char* streamId, const char* addrLink) override;
    HRESULT RerequestAllRecv() override;

    // avcore::IZbpConnectionListener
    void OnLoginResult(avcore::ZbpPortErrCode err, const char* guid, const char* state, const char* extend) override;
    void OnJoinGroupResult(avcore::ZbpPortErrCode err) override;
    void OnLeaveGroupResult(avcore::ZbpPortErrCode err) override;
    void OnLogouted(avcore::ZbpPortErrCode err) override;
    int OnReconnectStart() override { return 1; }
    void OnReconnectSucess() override {}
    void OnReconnectFail(avcore::ZbpPortErrCode, const char*) override {}
    void OnGroupUserJoined(const char*) override {}
    void OnGroupUserLeaved(const char*) override {}
    void OnGroupUserSync(const WBASELIB::Vector<WBASELIB::TStringBase<char>>&,
                         const WBASELIB::Vector<avcore::ZbpMediaInfo>&, bool) override {}

    // IZbpAvListener
    void OnMediaRecvOperateResult_Gw(int result, const char* srcUserId, unsigned char mediaType, const char* mediaId,
                                     unsigned int channelId, unsigned int checkCode, bool recv) override;
    void OnMediaRecvOperateResult_Zbp(int result, const char* srcUserId, unsigned char mediaType, const char* mediaId,
                                      bool recv, const char* streamServer, const char* streamId,
                                      const char* subscribeToken) override;
    void OnMediaSendReq_Gw(unsigned char mediaType, const char* mediaId, unsigned int channelId,
                           unsigned int checkCode, bool send) override;
    void OnMediaSendReq_Zbp(unsigned char mediaType, const char* mediaId, bool send, const char* streamServer,
                            const char* streamId, const char* publishToken) override;
    void OnMediaPauseChangeRep(unsigned char result, const char* srcUserId, unsigned char mediaType,
                               const char* mediaId, bool pause) override;
    void OnOneSecondTimer() override;

    // Opens the listen sockets still missing.
    void CheckAllocNetResource();
    // Tears every stream down, closes the listen sockets and forgets the orders and the default
    // sink; the object stays usable.
    void ClearResource();
    // The listen handle a session of that media type shares: 0 with reuse off or for the screen.
    uint32_t GetReuseUdpPort(uint8_t mediaType, int* index = nullptr);
    std::string BuildClientToken();
    // Makes and starts the statistics reporter when there is none yet (login, group join,
    // Initialize on a live connection); it lives until the destructor ends it.
    void InitializeZbpMds();
    void UninitializeZbpMds();
    // The statistics reporter, null until InitializeZbpMds made one.
    IZbpMds* Mds() const { return m_pZbpMds.load(); }

    // For tests: the listen handles and the counts of streams.
    uint32_t AudioListenHandle();
    uint32_t VideoListenHandle(int index);
    std::set<std::string> VideoListenUsers(int index);
    size_t SenderCount() { return m_senders.Count(); }
    size_t ReceiverCount() { return m_receivers.Count(); }
    CMediaSenderManager& Senders() { return m_senders; }
    CMediaReceiverManager& Receivers() { return m_receivers; }
    bool FindSendChannelInfo(uint8_t mediaType, const std::string& mediaId, SendChannelInfo* out);

private:
    struct VideoListen {
        uint32_t handle = 0;
        std::set<std::string> users;  // remote user id followed by media id
    };

    // The default sink a new entry was given.
    struct DefaultSink {
        IMediaDataSink* sink = nullptr;
        uint64_t userData = 0;
    };
    CMediaSender* CreateSender(uint32_t stmId, uint8_t mediaType, const char* mediaId, IUnknown* source,
                               CHANNELTYPE channel, DefaultSink* given);
    CMediaReceiver* CreateReceiver(uint32_t stmId, const char* userId, uint8_t mediaType, const char* mediaId,
                                   CHANNELTYPE channel, uint32_t renderId, DefaultSink* given);
    // With the entry's manager lock held, as it is added: a default sink changed since the entry
    // was made reaches it too (SetDataSink "0" hands the default to the entries in the managers,
    // which a new one joins only now).
    void ApplyDefaultSinkChange(CMediaSession* entry, const DefaultSink& given);
    DefaultSink CurrentDefaultSink();
    // Starts a sender from a remembered order; sender manager's lock held.
    void StartSenderFromOrder(CMediaSender* sender, const SendChannelInfo& order);
    void AddSendChannelInfo(uint8_t mediaType, const std::string& mediaId, uint32_t channelId, uint32_t checkCode,
                            const std::string& streamId, const std::string& token, const std::string& server);
    void RemoveSendChannelInfo(uint8_t mediaType, const std::string& mediaId);
    void NoteVideoUser(int index, const std::string& key);
    std::string FilteredServerAddr();
    int32_t ServerType();
    std::string UserId();
    std::string GroupId();
    uint16_t GwAppId();

    CGlobalInterface m_global;
    // The manager whose executor binding this object owns (see CheckInit), null when none.
    ISessionManager2* m_executorManager = nullptr;
    CMediaSenderManager m_senders;
    CMediaReceiverManager m_receivers;
    IMediaDataSink* m_defaultSink = nullptr;
    uint64_t m_defaultSinkUserData = 0;
    bool m_reuseUdpPort = true;
    uint32_t m_audioListen = 0;
    std::array<VideoListen, MULTIAVMP_VIDEO_PORTS> m_videoListen;
    WBASELIB::WLock m_orderLock;
    std::list<SendChannelInfo> m_orders;
    IConfigCenter* m_config = nullptr;
    WBASELIB::WLock m_portLock;
    std::atomic<IZbpMds*> m_pZbpMds{nullptr};
    std::atomic<bool> m_mdsMaking{false};
    std::atomic<bool> m_closing{false};
    WBASELIB::WLock m_sinkLock;  // the default sink and its user data
};

}  // namespace wmultiavmp
