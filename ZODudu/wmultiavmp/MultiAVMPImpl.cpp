#include "ZODudu/wmultiavmp/MultiAVMPImpl.h"

#include <vector>

#include "ZODudu/WAVDevice/IAVEnv.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/WAVDevice/IEncSource.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/avqostransfer/AVQosManager.h"
#include "ZODudu/wmultiavmp/AddrLinkFilter.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpMds.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace wmultiavmp {

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003);

const char* OrEmpty(const char* s) { return s != nullptr ? s : ""; }

SESSIONTYPE ChannelToSessionType(CHANNELTYPE channel) {
    if (channel >= 3) channel = 1;
    return static_cast<SESSIONTYPE>(channel);
}

// The render id's stream id a device answers, 0 when there is none.
IVideoDevice* QueryVideoDevice(IUnknown* source) {
    IVideoDevice* device = nullptr;
    if (source == nullptr ||
        FAILED(source->QueryInterface(IID_IVideoDevice, reinterpret_cast<void**>(&device))))
        return nullptr;
    return device;
}

}  // namespace

CMultiAVMPImpl::CMultiAVMPImpl(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("MultiAVMP", outer, factory) {
    int32_t hr = S_OK;
    if (factory != nullptr) AVQosInit(factory, nullptr, false);
    else hr = kFail;
    if (result != nullptr) *result = hr;
}

CMultiAVMPImpl::~CMultiAVMPImpl() {
    m_closing = true;
    ClearResource();
    UninitializeZbpMds();
    if (m_global.m_pZbpAv != nullptr) m_global.m_pZbpAv->SetListener(nullptr);
    if (m_global.m_pZbpConnection != nullptr)
        m_global.m_pZbpConnection->RemoveListener(static_cast<avcore::IZbpConnectionListener*>(this));
    // The media sessions are closed: the executor lets the manager go with us.
    if (m_executorManager != nullptr) CSessionExecutorCenter::GetInstance().ReleaseSessionManager(m_executorManager);
    m_executorManager = nullptr;
    m_global.Release();
    if (GetFactory() != nullptr) AVQosRelease();
    if (m_config != nullptr) m_config->Release();
    m_config = nullptr;
}

FRAMEWORKSDK::INonDelegatingUnknown* CMultiAVMPImpl::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                    int32_t* result) {
    if (result == nullptr) return nullptr;
    *result = kFail;
    auto* object = new CMultiAVMPImpl(outer, factory, result);
    if (FAILED(*result)) {
        AVMP_LOG(2, "ERR:CMultiAVMPImpl::CreateInstance Fail!\n");
        delete object;
        return nullptr;
    }
    return static_cast<FRAMEWORKSDK::INonDelegatingUnknown*>(object);
}

HRESULT CMultiAVMPImpl::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return kPointer;
    if (iid == IID_IMultiAVMP) return GetComponentInterface(static_cast<IMultiAVMP*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

// ---- connection helpers ----

int32_t CMultiAVMPImpl::ServerType() {
    return m_global.m_pZbpConnection != nullptr ? m_global.m_pZbpConnection->GetServerType() : 0;
}
std::string CMultiAVMPImpl::UserId() {
    return m_global.m_pZbpConnection != nullptr ? m_global.m_pZbpConnection->GetCurrentUserId().c_str() : "";
}
std::string CMultiAVMPImpl::GroupId() {
    return m_global.m_pZbpConnection != nullptr ? m_global.m_pZbpConnection->GetCurrentGroupId().c_str() : "";
}
uint16_t CMultiAVMPImpl::GwAppId() {
    return m_global.m_pZbpConnection != nullptr ? m_global.m_pZbpConnection->GetGwApplicationId() : 0;
}
std::string CMultiAVMPImpl::FilteredServerAddr() {
    if (m_global.m_pZbpConnection == nullptr) return "";
    const std::string addr = m_global.m_pZbpConnection->GetServerAddr().c_str();
    return CAddrLinkFilter().FilterAddrLink(addr.c_str(), true, true, true);
}

std::string CMultiAVMPImpl::BuildClientToken() {
    if (m_global.m_pZbpConnection == nullptr) return "";
    avcore::IZbpConnection* c = m_global.m_pZbpConnection;
    const std::string group = c->GetCurrentGroupId().c_str();
    const std::string user = c->GetCurrentUserId().c_str();
    if (c->GetServerType() == 2) return "{" + std::string(c->GetCurrentAppId().c_str()) + ";" + group + "};" + user;
    return group + ";" + user;
}

// ---- initialisation and listen ports ----

HRESULT CMultiAVMPImpl::Initialize(avcore::IZbpConnection* connection, IAudioDevice* audio,
                                   IVideoRenderManager* videoRender, IVideoRenderManager* vncRender,
                                   IConfigCenter* config) {
    if (connection == nullptr) return kPointer;
    IComponentFactory* factory = GetFactory();
    IUnknown* sessionManager = nullptr;
    if (factory == nullptr ||
        FAILED(factory->QueryInterface(IID_ISessionManager, reinterpret_cast<void**>(&sessionManager))) ||
        sessionManager == nullptr)
        return kPointer;
    m_global.Initialize(factory, audio, videoRender, vncRender, sessionManager, connection);
    sessionManager->Release();
    // A repeated initialisation gives up the binding it held only after taking the new one, so
    // the same manager stays bound (the released pointer is only compared, never used).
    ISessionManager2* previous = m_executorManager;
    bool owner = false;
    CSessionExecutorCenter::GetInstance().CheckInit(m_global.m_pSessionManager, &owner);
    m_executorManager = owner ? m_global.m_pSessionManager : nullptr;
    if (previous != nullptr) CSessionExecutorCenter::GetInstance().ReleaseSessionManager(previous);
    IConfigCenter* chosen = config != nullptr ? config : m_global.m_pConfigCenter;
    if (chosen != nullptr) chosen->AddRef();
    if (m_config != nullptr) m_config->Release();
    m_config = chosen;
    connection->AddListener(static_cast<avcore::IZbpConnectionListener*>(this));
    if (m_global.m_pZbpAv != nullptr) m_global.m_pZbpAv->SetListener(static_cast<IZbpAvListener*>(this));
    if (connection->GetCurrentStatus() != 0) {
        InitializeZbpMds();
        CheckAllocNetResource();
    }
    AVMP_LOG(2, "Initialize Success");
    return S_OK;
}

void CMultiAVMPImpl::CheckAllocNetResource() {
    AVMP_LOG(2, "CheckAllocNetResource");
    ISessionManager2* manager = m_global.m_pSessionManager;
    if (manager == nullptr) return;
    WBASELIB::WAutoLock guard(&m_portLock);
    uint32_t port = MULTIAVMP_FIRST_UDP_PORT;
    if (m_audioListen == 0) {
        while (m_audioListen == 0 && port < MULTIAVMP_END_UDP_PORT) {
            m_audioListen = manager->AddUdpListen2(0, static_cast<uint16_t>(port), false);
            ++port;
        }
        if (m_audioListen == 0) AVMP_LOG(2, "ERR Create Audio Udp Listen Port Failed");
    }
    bool all = false;
    while (!all) {
        for (VideoListen& v : m_videoListen) {
            if (v.handle != 0 || port >= MULTIAVMP_END_UDP_PORT) continue;
            v.handle = manager->AddUdpListen2(0, static_cast<uint16_t>(port), false);
            ++port;
        }
        all = true;
        for (const VideoListen& v : m_videoListen) all = all && v.handle != 0;
        if (port >= MULTIAVMP_END_UDP_PORT) break;
    }
    if (!all) AVMP_LOG(2, "CheckAllocNetResource Create Video Udp Listen Port Failed");
}

uint32_t CMultiAVMPImpl::GetReuseUdpPort(uint8_t mediaType, int* index) {
    WBASELIB::WAutoLock guard(&m_portLock);
    if (!m_reuseUdpPort) return 0;
    if (mediaType == MEDIA_TYPE_VIDEO) {
        if (index != nullptr) *index = 0;
        return m_videoListen[0].handle;
    }
    if (mediaType == MEDIA_TYPE_AUDIO) return m_audioListen;
    return 0;
}

uint32_t CMultiAVMPImpl::AudioListenHandle() {
    WBASELIB::WAutoLock guard(&m_portLock);
    return m_audioListen;
}

uint32_t CMultiAVMPImpl::VideoListenHandle(int index) {
    WBASELIB::WAutoLock guard(&m_portLock);
    return index >= 0 && index < MULTIAVMP_VIDEO_PORTS ? m_videoListen[index].handle : 0;
}

std::set<std::string> CMultiAVMPImpl::VideoListenUsers(int index) {
    WBASELIB::WAutoLock guard(&m_portLock);
    return index >= 0 && index < MULTIAVMP_VIDEO_PORTS ? m_videoListen[index].users : std::set<std::string>{};
}

void CMultiAVMPImpl::NoteVideoUser(int index, const std::string& key) {
    WBASELIB::WAutoLock guard(&m_portLock);
    if (index >= 0 && index < MULTIAVMP_VIDEO_PORTS) m_videoListen[index].users.insert(key);
}

HRESULT CMultiAVMPImpl::EnableReuseUdpPort(bool reuse) {
    AVMP_LOG(2, "INF:CMultiAVMPImpl::EnableReuseUdpPort Enable[%d].\n", static_cast<int>(reuse));
    WBASELIB::WAutoLock guard(&m_portLock);
    m_reuseUdpPort = reuse;
    return S_OK;
}

void CMultiAVMPImpl::ClearResource() {
    AVMP_LOG(2, "ClearResource");
    {
        // First, so that a stream added meanwhile does not keep it after the removal below.
        WBASELIB::WAutoLock guard(&m_sinkLock);
        m_defaultSink = nullptr;
    }
    m_receivers.RemoveAllMediaReceiver();
    m_senders.RemoveAllMediaSender();
    if (Mds() != nullptr) Mds()->ClearMonitorStreamInfo(2);
    {
        WBASELIB::WAutoLock guard(&m_portLock);
        ISessionManager2* manager = m_global.m_pSessionManager;
        if (manager != nullptr) {
            if (m_audioListen != 0) manager->RemoveUdpListen(m_audioListen);
            for (VideoListen& v : m_videoListen)
                if (v.handle != 0) manager->RemoveUdpListen(v.handle);
        }
        m_audioListen = 0;
        for (VideoListen& v : m_videoListen) v.handle = 0;
    }
    WBASELIB::WAutoLock guard(&m_orderLock);
    m_orders.clear();
}

CMultiAVMPImpl::DefaultSink CMultiAVMPImpl::CurrentDefaultSink() {
    WBASELIB::WAutoLock guard(&m_sinkLock);
    return {m_defaultSink, m_defaultSinkUserData};
}

void CMultiAVMPImpl::ApplyDefaultSinkChange(CMediaSession* entry, const DefaultSink& given) {
    const DefaultSink current = CurrentDefaultSink();
    if (given.sink != current.sink || given.userData != current.userData)
        entry->SetDataSink(current.sink, current.userData);
}

// ---- senders ----

HRESULT CMultiAVMPImpl::AddSource(uint8_t mediaType, const char* mediaId, IUnknown* source) {
    return AddSource2(mediaType, mediaId, source, 1);
}

HRESULT CMultiAVMPImpl::AddSource2(uint8_t mediaType, const char* mediaId, IUnknown* source, CHANNELTYPE channel) {
    AVMP_LOG(2, "AddSource,MediaType = %d,MediaID = %s,Source = %p,eType = %d", mediaType, OrEmpty(mediaId),
             static_cast<void*>(source), static_cast<int>(channel));
    if (source == nullptr) return kPointer;
    if (mediaType > MEDIA_TYPE_VIDEO) return kFail;
    const std::string id = OrEmpty(mediaId);
    if (m_senders.FindMediaSender(mediaType, id) != nullptr) {
        AVMP_LOG(2, "AddSource,has been added,MediaType = %d,MediaID = %s,Source = %p", mediaType, id.c_str(),
                 static_cast<void*>(source));
        return S_OK;
    }
    uint32_t stmId = 0;
    if (mediaType == MEDIA_TYPE_AUDIO) {
        IAudioDevice* device = nullptr;
        if (SUCCEEDED(source->QueryInterface(IID_IAudioDevice, reinterpret_cast<void**>(&device))) && device) {
            stmId = device->GetStmID();
            device->Release();
        } else {
            AVMP_LOG(2, "AddSource Query Audio Device Fail");
        }
    } else if (IVideoDevice* device = QueryVideoDevice(source)) {
        stmId = device->GetStmID();
        device->Release();
    } else {
        AVMP_LOG(2, "WAR::AddSource Query Video Device Fail");
    }
    DefaultSink given;
    CMediaSender* sender = CreateSender(stmId, mediaType, id.c_str(), source, channel, &given);
    if (sender == nullptr) {
        AVMP_LOG(2, "ERR::AddSource add sorce fail,MediaType = %d,MediaID = %s,Source = %p", mediaType, id.c_str(),
                 static_cast<void*>(source));
        return kFail;
    }
    {
        CManagerGuard<CMediaSenderManager> guard(m_senders);
        if (m_senders.FindMediaSender(mediaType, id) == nullptr) {
            ApplyDefaultSinkChange(sender, given);
            m_senders.AddMediaSender(sender);
            SendChannelInfo order;
            if (FindSendChannelInfo(mediaType, id, &order)) StartSenderFromOrder(sender, order);
            return S_OK;
        }
    }
    // Another caller added the same key meanwhile: the first is kept; this one goes without
    // the manager's lock (see StartRecvMedia2).
    CMediaSenderManager::DestroySender(sender);
    return S_OK;
}

CMediaSender* CMultiAVMPImpl::CreateSender(uint32_t stmId, uint8_t mediaType, const char* mediaId, IUnknown* source,
                                           CHANNELTYPE channel, DefaultSink* given) {
    auto* sender = new CMediaSender(ChannelToSessionType(channel));
    sender->m_srcUserId = UserId();
    sender->m_mediaType = mediaType;
    sender->m_mediaId = mediaId;
    sender->m_localStmId = stmId;
    source->AddRef();
    sender->SetSourceObject(source);
    sender->SetGlobalInterface(&m_global, m_config);
    sender->SetClientVersion(ServerType() != 0);
    sender->SetZbpMds(Mds());
    bool ok = false;
    if (mediaType == MEDIA_TYPE_AUDIO) {
        IAudioEncSource* enc = nullptr;
        if (SUCCEEDED(source->QueryInterface(IID_IAudioEncSource, reinterpret_cast<void**>(&enc))) && enc) {
            ok = sender->InitAudio(enc);
            enc->Release();
            if (!ok) AVMP_LOG(2, "ERR:CMultiAVMPImpl::AddSource InitAudio Fail!\n");
        } else {
            AVMP_LOG(2, "ERR:CMultiAVMPImpl::AddSource Query Audio Enc Source Fail!\n");
        }
    } else {
        IVideoEncSource* enc = nullptr;
        if (SUCCEEDED(source->QueryInterface(IID_IVideoEncSource, reinterpret_cast<void**>(&enc))) && enc) {
            ok = sender->InitVideo(enc);
            enc->Release();
            if (!ok) AVMP_LOG(2, "ERR:CMultiAVMPImpl::AddSource InitVideo Fail!\n");
        } else {
            AVMP_LOG(2, "ERR:CMultiAVMPImpl::AddSource Query Video Enc Source Fail!\n");
        }
    }
    if (!ok) {
        CMediaSenderManager::DestroySender(sender);
        return nullptr;
    }
    const DefaultSink current = CurrentDefaultSink();
    if (given != nullptr) *given = current;
    if (current.sink != nullptr) sender->SetDataSink(current.sink, current.userData);
    return sender;
}

void CMultiAVMPImpl::StartSenderFromOrder(CMediaSender* sender, const SendChannelInfo& order) {
    sender->m_channelId = order.dwChannelId;
    sender->m_channelCheckCode = order.dwChannelCheckCode;
    IVideoDevice* device = QueryVideoDevice(sender->GetSourceObject());
    const uint32_t port = GetReuseUdpPort(order.bMediaType);
    if (ServerType() != 0) {
        // The order was a publish order with send on: the session tells the platform so.
        sender->SetStreamServerInfo(order.strStreamId.c_str(), order.strPublishToken.c_str(), BuildClientToken(),
                                    order.strStreamServer, true);
        if (Mds() != nullptr) {
            Mds()->AddMonitorStreamInfo(sender->m_localStmId, UserId().c_str(), order.bMediaType,
                                            order.strMediaId.c_str(), 0, 0, device);
            if (ServerType() == 2) Mds()->AddSendMedia(order.bMediaType, order.strStreamId.c_str(), device);
        }
        sender->Start(GwAppId(), order.strStreamServer.c_str(), port);
    } else {
        if (Mds() != nullptr)
            Mds()->AddMonitorStreamInfo(sender->m_localStmId, UserId().c_str(), order.bMediaType,
                                            order.strMediaId.c_str(), 0, 0, device);
        sender->Start(GwAppId(), FilteredServerAddr().c_str(), port);
    }
    if (device != nullptr) device->Release();
}

HRESULT CMultiAVMPImpl::RemoveSource(uint8_t mediaType, const char* mediaId) {
    AVMP_LOG(2, "RemoveSource,MediaType = %d,MediaID = %s.\n", mediaType, OrEmpty(mediaId));
    CMediaSender* sender = m_senders.FindAndEraseMediaSender(mediaType, OrEmpty(mediaId));
    if (sender == nullptr) return S_OK;
    if (Mds() != nullptr) {
        Mds()->RmvMonitorStreamInfo(sender->m_localStmId);
        Mds()->RemoveMedia(mediaType, sender->GetStreamId().c_str(), true);
    }
    CMediaSenderManager::DestroySender(sender);
    return S_OK;
}

HRESULT CMultiAVMPImpl::RemoveAllSource() {
    m_senders.RemoveAllMediaSender();
    if (Mds() != nullptr) Mds()->ClearMonitorStreamInfo(0);
    return S_OK;
}

HRESULT CMultiAVMPImpl::EnableWinSizeAdaptive(uint8_t mediaType, const char* mediaId, bool enable) {
    AVMP_LOG(2, "EnableWinSizeAdaptive,MediaType = %d,MediaID = %s,Enable = %d.\n", mediaType, OrEmpty(mediaId),
             static_cast<int>(enable));
    CManagerGuard<CMediaSenderManager> guard(m_senders);
    CMediaSender* sender = m_senders.FindMediaSender(mediaType, OrEmpty(mediaId));
    if (sender == nullptr) {
        AVMP_LOG(2, "EnableWinSizeAdaptive Fail,MediaType = %d,MediaID = %s,Enable = %d", mediaType,
                 OrEmpty(mediaId), static_cast<int>(enable));
        return kFail;
    }
    sender->EnableWinSizeAdaptive(enable);
    return S_OK;
}

HRESULT CMultiAVMPImpl::EnableSend(uint8_t mediaType, const char* mediaId, bool enable) {
    AVMP_LOG(2, "EnableSend,MediaType = %d,MediaID = %s,Enable = %d.\n", mediaType, OrEmpty(mediaId),
             static_cast<int>(enable));
    CManagerGuard<CMediaSenderManager> guard(m_senders);
    CMediaSender* sender = m_senders.FindMediaSender(mediaType, OrEmpty(mediaId));
    if (sender == nullptr) {
        AVMP_LOG(2, "ERR:CMultiAVMPImpl::EnableSend MediaID[%s] Not Exist.\n", OrEmpty(mediaId));
        return kFail;
    }
    sender->EnableSend(enable);
    return S_OK;
}

HRESULT CMultiAVMPImpl::SetVideoSourceMaxParam(const char* mediaId, const VideoMaxParam* param) {
    if (param == nullptr) return kPointer;
    AVMP_LOG(2, "SetVideoSourceMaxParam MediaID[%s] w[%d] h[%d] fr[%d] br[%d bps].\n", OrEmpty(mediaId),
             param->nMaxWidth, param->nMaxHeight, param->nMaxFrameRate, param->nMaxBitrate);
    CManagerGuard<CMediaSenderManager> guard(m_senders);
    CMediaSender* sender = m_senders.FindMediaSender(MEDIA_TYPE_VIDEO, OrEmpty(mediaId));
    if (sender == nullptr) {
        AVMP_LOG(2, "ERR:CMultiAVMPImpl::SetVideoSourceMaxParam MediaID[%s] Not Exist.\n", OrEmpty(mediaId));
        return kFail;
    }
    sender->SetVideoSourceMaxParam(param);
    return S_OK;
}

void CMultiAVMPImpl::ReportSendQosInfo(uint8_t mediaType, const char* mediaId, uint32_t* lossRate, uint32_t* rtt,
                                       uint32_t* deviation) {
    CManagerGuard<CMediaSenderManager> guard(m_senders);
    if (CMediaSender* sender = m_senders.FindMediaSender(mediaType, OrEmpty(mediaId)))
        sender->ReportQosInfo(lossRate, rtt, deviation);
}

// ---- receivers ----

HRESULT CMultiAVMPImpl::StartRecvMedia(const char* userId, uint8_t mediaType, const char* mediaId,
                                       uint32_t renderId) {
    return StartRecvMedia2(userId, mediaType, mediaId, renderId, 1);
}

HRESULT CMultiAVMPImpl::StartRecvMedia2(const char* userId, uint8_t mediaType, const char* mediaId,
                                        uint32_t renderId, CHANNELTYPE channel) {
    const std::string user = OrEmpty(userId), id = OrEmpty(mediaId);
    AVMP_LOG(2, "StartRecvMedia RemoteUserID[%s] MediaType[%d] MediaID[%s] RenderID[%d] etype[%d]", user.c_str(),
             mediaType, id.c_str(), static_cast<int>(renderId), static_cast<int>(channel));
    if (mediaType > MEDIA_TYPE_VIDEO) {
        AVMP_LOG(4, "StartRecvMedia MediaType[%d]", mediaType);
        return kFail;
    }
    if (m_receivers.FindMediaReceiver(user, mediaType, id) != nullptr) {
        AVMP_LOG(4, "StartRecvMedia,Receiver has been existed,RemoteUserID = %s,MediaType = %d,MediaID = %s.\n",
                 user.c_str(), mediaType, id.c_str());
        return kFail;
    }
    uint32_t stmId = 0;
    if (mediaType == MEDIA_TYPE_AUDIO && m_global.m_pAudioDevice != nullptr)
        stmId = m_global.m_pAudioDevice->GetRemoteStmID(renderId);
    else if (mediaType == MEDIA_TYPE_VIDEO && m_global.m_pVideoRenderManager != nullptr)
        stmId = m_global.m_pVideoRenderManager->GetStmID(renderId);
    if (stmId == 0)
        AVMP_LOG(4,
                 "StartRecvMedia Get Stm Fail, RemoteUserID[%s] MediaType[%d]MediaID[%s] RenderID[%d] "
                 "RenderM[%p] AudioD[%p]",
                 user.c_str(), mediaType, id.c_str(), static_cast<int>(renderId),
                 static_cast<void*>(m_global.m_pVideoRenderManager), static_cast<void*>(m_global.m_pAudioDevice));
    // Made and, when another caller won the race, destroyed without the manager's lock: a
    // session's construction and destruction take the executor threads' registry locks, which
    // the executor holds while it runs the tick that takes the manager's lock.
    DefaultSink given;
    CMediaReceiver* receiver =
        CreateReceiver(stmId, user.c_str(), mediaType, id.c_str(), channel, renderId, &given);
    bool added = false;
    {
        CManagerGuard<CMediaReceiverManager> guard(m_receivers);
        if (m_receivers.FindMediaReceiver(user, mediaType, id) == nullptr) {
            ApplyDefaultSinkChange(receiver, given);
            m_receivers.AddMediaReceiver(receiver);
            added = true;
        }
    }
    if (!added) {
        AVMP_LOG(4, "StartRecvMedia,Receiver has been existed,RemoteUserID = %s,MediaType = %d,MediaID = %s.\n",
                 user.c_str(), mediaType, id.c_str());
        CMediaReceiverManager::DestroyReceiver(receiver);
        return kFail;
    }
    if (m_global.m_pZbpAv != nullptr)
        m_global.m_pZbpAv->MediaRecvOperateRequest(mediaType, id, GroupId(), UserId(), true, user);
    return S_OK;
}

CMediaReceiver* CMultiAVMPImpl::CreateReceiver(uint32_t stmId, const char* userId, uint8_t mediaType,
                                               const char* mediaId, CHANNELTYPE channel, uint32_t renderId,
                                               DefaultSink* given) {
    auto* receiver = new CMediaReceiver(ChannelToSessionType(channel));
    receiver->m_srcUserId = userId;
    receiver->m_mediaType = mediaType;
    receiver->m_mediaId = mediaId;
    receiver->m_localStmId = stmId;
    receiver->SetGlobalInterface(&m_global, m_config);
    receiver->m_renderId = renderId;
    const DefaultSink current = CurrentDefaultSink();
    if (given != nullptr) *given = current;
    if (current.sink != nullptr) receiver->SetDataSink(current.sink, current.userData);
    receiver->OnStartConnect();
    return receiver;
}

HRESULT CMultiAVMPImpl::StopRecvMedia(const char* userId, uint8_t mediaType, const char* mediaId) {
    const std::string user = OrEmpty(userId), id = OrEmpty(mediaId);
    AVMP_LOG(2, "StopRecvMedia, RemoteUserID=%s, MediaType=%d, MediaID=%s", user.c_str(), mediaType, id.c_str());
    {
        WBASELIB::WAutoLock guard(&m_portLock);
        for (VideoListen& v : m_videoListen)
            if (v.users.erase(user + id) > 0) break;
    }
    CMediaReceiver* receiver = m_receivers.FindAndEraseMediaReceiver(user, mediaType, id);
    if (receiver == nullptr) return S_OK;
    if (m_global.m_pZbpAv != nullptr)
        m_global.m_pZbpAv->MediaRecvOperateRequest(mediaType, id, GroupId(), UserId(), false, user);
    if (Mds() != nullptr) {
        Mds()->RmvMonitorStreamInfo(receiver->m_localStmId);
        Mds()->RemoveMedia(mediaType, receiver->GetStreamId().c_str(), false);
    }
    CMediaReceiverManager::DestroyReceiver(receiver);
    return S_OK;
}

HRESULT CMultiAVMPImpl::PauseRecvMedia(const char* userId, uint8_t mediaType, const char* mediaId, bool pause) {
    const std::string user = OrEmpty(userId), id = OrEmpty(mediaId);
    AVMP_LOG(2, "PauseRecvMedia,RemoteUserID = %s,MediaType = %d, MediaID = %s,Pause = %d.\n", user.c_str(),
             mediaType, id.c_str(), static_cast<int>(pause));
    CManagerGuard<CMediaReceiverManager> guard(m_receivers);
    CMediaReceiver* receiver = m_receivers.FindMediaReceiver(user, mediaType, id);
    if (receiver == nullptr) return S_OK;
    const bool was = receiver->IsUserPaused();
    receiver->SetUserPaused(pause);
    if (was != pause && m_global.m_pZbpAv != nullptr)
        m_global.m_pZbpAv->MediaRecvPauseChangeRequest(mediaType, id, GroupId(), UserId(), user, pause);
    return S_OK;
}

HRESULT CMultiAVMPImpl::SetDataSink(const char* userId, uint64_t userData, uint8_t mediaType, const char* mediaId,
                                    IMediaDataSink* sink) {
    const std::string user = OrEmpty(userId), id = OrEmpty(mediaId);
    AVMP_LOG(2, "SetDataSink,UserID = %s,MediaType = %d, MediaID = %s,Sink = %p.\n", user.c_str(), mediaType,
             id.c_str(), static_cast<void*>(sink));
    if (user == "0") {
        {
            WBASELIB::WAutoLock guard(&m_sinkLock);
            m_defaultSink = sink;
            m_defaultSinkUserData = userData;
        }
        m_senders.SetDataSinkALL(sink, userData);
        m_receivers.SetDataSinkALL(sink, userData);
    } else if (user == UserId()) {
        m_senders.SetDataSink(mediaType, id, sink, userData);
    } else {
        m_receivers.SetDataSink(user, mediaType, id, sink, userData);
    }
    return S_OK;
}

HRESULT CMultiAVMPImpl::GetQosState(MULTIAV_QOSSTATE* state) {
    if (state == nullptr) return kPointer;
    *state = MULTIAV_QOSSTATE{};
    m_receivers.GetQosState(state);
    m_senders.GetQosState(state);
    return S_OK;
}

HRESULT CMultiAVMPImpl::WriteMediaSample(const char* userId, uint8_t mediaType, const char* mediaId,
                                         unsigned char* data, uint32_t length) {
    CManagerGuard<CMediaReceiverManager> guard(m_receivers);
    CMediaReceiver* receiver = m_receivers.FindMediaReceiver(OrEmpty(userId), mediaType, OrEmpty(mediaId));
    if (receiver == nullptr) {
        AVMP_LOG(2, "ERR:CMultiAVMPImpl::WriteMediaSample FindReceiver(%s,%d,%s) Fail!\n", OrEmpty(userId),
                 mediaType, OrEmpty(mediaId));
        return kFail;
    }
    if (data == nullptr) return kPointer;
    if (mediaType == MEDIA_TYPE_AUDIO) return receiver->WriteAudioFrame(data, length);
    if (mediaType == MEDIA_TYPE_VIDEO) return receiver->WriteVideoFrame(data, length);
    return kFail;
}

HRESULT CMultiAVMPImpl::SimulationLogin(const char* userId, uint8_t mediaType, const char* mediaId) {
    CManagerGuard<CMediaReceiverManager> guard(m_receivers);
    CMediaReceiver* receiver = m_receivers.FindMediaReceiver(OrEmpty(userId), mediaType, OrEmpty(mediaId));
    if (receiver == nullptr) {
        AVMP_LOG(2, "ERR:CMultiAVMPImpl::SimulationLogin FindReceiver(%s,%d,%s) Fail", OrEmpty(userId), mediaType,
                 OrEmpty(mediaId));
        return kFail;
    }
    receiver->OnLoginResult(true);
    return S_OK;
}

HRESULT CMultiAVMPImpl::GetFirstViewStats(const char* streamId) {
    CManagerGuard<CMediaReceiverManager> guard(m_receivers);
    if (CMediaReceiver* receiver = m_receivers.FindMediaReceiverByStreamId(OrEmpty(streamId)))
        receiver->GetFirstViewStats(Mds());
    return S_OK;
}

void CMultiAVMPImpl::ReportRecvQosInfo(const char* userId, uint8_t mediaType, const char* mediaId,
                                       uint32_t* lossRate, uint32_t* rtt, uint32_t* deviation, uint32_t* frameRate,
                                       uint32_t* kbps) {
    CManagerGuard<CMediaReceiverManager> guard(m_receivers);
    if (CMediaReceiver* receiver = m_receivers.FindMediaReceiver(OrEmpty(userId), mediaType, OrEmpty(mediaId)))
        receiver->ReportQosInfo(lossRate, rtt, deviation, frameRate, kbps);
}

HRESULT CMultiAVMPImpl::RerequestRecvMedia(const char* streamId, const char* addrLink) {
    AVMP_LOG(2, "RestartRecvMedia, streamId %s", OrEmpty(streamId));
    CManagerGuard<CMediaReceiverManager> guard(m_receivers);
    CMediaReceiver* receiver = m_receivers.FindMediaReceiverByStreamId(OrEmpty(streamId));
    if (receiver == nullptr) return S_OK;
    receiver->Stop();
    receiver->SetFirstViewPending(true);
    if (receiver->Start(GwAppId(), OrEmpty(addrLink), GetReuseUdpPort(receiver->m_mediaType)))
        receiver->StartRecv(0, 0);
    else
        AVMP_LOG(2, "RerequestRecvMedia connect failed, strmID = %s,srcuserid = %s,mediaid = %s,mediatype = %d",
                 OrEmpty(streamId), receiver->m_srcUserId.c_str(), receiver->m_mediaId.c_str(),
                 receiver->m_mediaType);
    return S_OK;
}

HRESULT CMultiAVMPImpl::RerequestAllRecv() {
    CManagerGuard<CMediaReceiverManager> guard(m_receivers);
    m_receivers.ForEach([&](CMediaReceiver* r) {
        AVMP_LOG(2, "RerequestAllRecv: srcuserid:%s, meidatype:%d, mediaid:%s", r->m_srcUserId.c_str(),
                 r->m_mediaType, r->m_mediaId.c_str());
        r->Stop();
        if (m_global.m_pZbpAv != nullptr &&
            m_global.m_pZbpAv->MediaRecvOperateRequest(r->m_mediaType, r->m_mediaId, GroupId(), UserId(), true,
                                                       r->m_srcUserId) != 0)
            r->OnStartConnect();
    });
    return S_OK;
}

// ---- publish orders ----

void CMultiAVMPImpl::AddSendChannelInfo(uint8_t mediaType, const std::string& mediaId, uint32_t channelId,
                                        uint32_t checkCode, const std::string& streamId, const std::string& token,
                                        const std::string& server) {
    RemoveSendChannelInfo(mediaType, mediaId);
    SendChannelInfo order;
    order.bMediaType = mediaType;
    order.strMediaId = mediaId;
    order.dwChannelId = channelId;
    order.dwChannelCheckCode = checkCode;
    if (ServerType() != 0) {
        order.strStreamId = streamId;
        order.strPublishToken = token;
        order.strStreamServer = server;
    }
    WBASELIB::WAutoLock guard(&m_orderLock);
    m_orders.push_back(std::move(order));
}

void CMultiAVMPImpl::RemoveSendChannelInfo(uint8_t mediaType, const std::string& mediaId) {
    WBASELIB::WAutoLock guard(&m_orderLock);
    for (auto it = m_orders.begin(); it != m_orders.end(); ++it) {
        if (it->bMediaType == mediaType && it->strMediaId == mediaId) {
            m_orders.erase(it);
            return;
        }
    }
}

bool CMultiAVMPImpl::FindSendChannelInfo(uint8_t mediaType, const std::string& mediaId, SendChannelInfo* out) {
    WBASELIB::WAutoLock guard(&m_orderLock);
    for (const SendChannelInfo& o : m_orders) {
        if (o.bMediaType == mediaType && o.strMediaId == mediaId) {
            if (out != nullptr) *out = o;
            return true;
        }
    }
    return false;
}

void CMultiAVMPImpl::OnMediaSendReq_Gw(unsigned char mediaType, const char* mediaId, unsigned int channelId,
                                       unsigned int checkCode, bool send) {
    const std::string id = OrEmpty(mediaId);
    if (send) AddSendChannelInfo(mediaType, id, channelId, checkCode, "", "", "");
    else RemoveSendChannelInfo(mediaType, id);
    uint32_t stmId = 0;
    IVideoDevice* device = nullptr;
    {
        CManagerGuard<CMediaSenderManager> guard(m_senders);
        CMediaSender* sender = m_senders.FindMediaSender(mediaType, id);
        if (sender != nullptr) {
            sender->SetClientVersion(ServerType() != 0);
            if (send) {
                sender->m_channelId = channelId;
                sender->m_channelCheckCode = checkCode;
                if (m_global.m_pZbpAv != nullptr)
                    m_global.m_pZbpAv->NotifyMediaSendResponse_Gw(mediaType, id, GroupId(), UserId(), true);
                if (sender->GetSessionID() == 0)
                    sender->Start(GwAppId(), FilteredServerAddr().c_str(), GetReuseUdpPort(mediaType));
                device = QueryVideoDevice(sender->GetSourceObject());
                stmId = sender->m_localStmId;
            } else {
                if (m_global.m_pZbpAv != nullptr)
                    m_global.m_pZbpAv->NotifyMediaSendResponse_Gw(mediaType, id, GroupId(), UserId(), false);
                sender->Stop();
            }
        } else {
            AVMP_LOG(4, " mediasender has been removed, bMediaType %d, strMediaId %s", mediaType, id.c_str());
        }
    }
    if (send && Mds() != nullptr)
        Mds()->AddMonitorStreamInfo(stmId, UserId().c_str(), mediaType, id.c_str(), 0, 0, device);
    if (device != nullptr) device->Release();
}

void CMultiAVMPImpl::OnMediaSendReq_Zbp(unsigned char mediaType, const char* mediaId, bool send,
                                        const char* streamServer, const char* streamId, const char* publishToken) {
    const std::string id = OrEmpty(mediaId);
    if (send) AddSendChannelInfo(mediaType, id, 0, 0, OrEmpty(streamId), OrEmpty(publishToken), OrEmpty(streamServer));
    else RemoveSendChannelInfo(mediaType, id);
    uint32_t stmId = 0;
    IVideoDevice* device = nullptr;
    {
        CManagerGuard<CMediaSenderManager> guard(m_senders);
        CMediaSender* sender = m_senders.FindMediaSender(mediaType, id);
        if (sender != nullptr) {
            sender->SetClientVersion(ServerType() != 0);
            sender->SetStreamServerInfo(streamId, publishToken, BuildClientToken(), OrEmpty(streamServer), send);
            if (send) {
                if (sender->GetSessionID() == 0)
                    sender->Start(GwAppId(), OrEmpty(streamServer), GetReuseUdpPort(mediaType));
                device = QueryVideoDevice(sender->GetSourceObject());
                stmId = sender->m_localStmId;
            } else {
                sender->Stop();
            }
        } else {
            AVMP_LOG(2, "ERROR: mediasender has been removed, bMediaType %d, strMediaId %s", mediaType, id.c_str());
        }
    }
    if (send && Mds() != nullptr) {
        Mds()->AddMonitorStreamInfo(stmId, UserId().c_str(), mediaType, id.c_str(), 0, 0, device);
        if (ServerType() == 2) Mds()->AddSendMedia(mediaType, OrEmpty(streamId), device);
    }
    if (device != nullptr) device->Release();
}

// ---- receive answers ----

void CMultiAVMPImpl::OnMediaRecvOperateResult_Gw(int result, const char* srcUserId, unsigned char mediaType,
                                                 const char* mediaId, unsigned int channelId, unsigned int checkCode,
                                                 bool recv) {
    const std::string user = OrEmpty(srcUserId), id = OrEmpty(mediaId);
    uint32_t stmId = 0, renderId = 0;
    std::string notedUser;
    {
        CManagerGuard<CMediaReceiverManager> guard(m_receivers);
        CMediaReceiver* receiver = m_receivers.FindMediaReceiver(user, mediaType, id);
        if (receiver != nullptr && recv) {
            if (result != 0) {
                receiver->OnConnectFail();
            } else {
                receiver->m_channelId = channelId;
                receiver->m_channelCheckCode = checkCode;
                int index = 0;
                const uint32_t port = GetReuseUdpPort(mediaType, &index);
                if (receiver->Start(GwAppId(), FilteredServerAddr().c_str(), port)) {
                    receiver->StartRecv(channelId, checkCode);
                    if (mediaType == MEDIA_TYPE_VIDEO) NoteVideoUser(index, user + id);
                } else {
                    AVMP_LOG(2,
                             "Receiver connect failed,recv = %d, channelid = %d,srcuserid = %s,mediaid = %s,"
                             "mediatype = %d",
                             1, static_cast<int>(channelId), user.c_str(), id.c_str(), mediaType);
                }
            }
            stmId = receiver->m_localStmId;
            renderId = receiver->m_renderId;
            notedUser = receiver->m_srcUserId;
        } else if (receiver != nullptr) {
            receiver->OnConnectCancel();
        }
    }
    if (recv && Mds() != nullptr)
        Mds()->AddMonitorStreamInfo(stmId, notedUser.c_str(), mediaType, id.c_str(), 1, renderId, nullptr);
}

void CMultiAVMPImpl::OnMediaRecvOperateResult_Zbp(int result, const char* srcUserId, unsigned char mediaType,
                                                  const char* mediaId, bool recv, const char* streamServer,
                                                  const char* streamId, const char* subscribeToken) {
    const std::string user = OrEmpty(srcUserId), id = OrEmpty(mediaId);
    uint32_t stmId = 0, renderId = 0;
    std::string notedUser;
    {
        CManagerGuard<CMediaReceiverManager> guard(m_receivers);
        CMediaReceiver* receiver = m_receivers.FindMediaReceiver(user, mediaType, id);
        if (receiver != nullptr && recv) {
            if (result != 0) {
                receiver->OnConnectFail();
            } else {
                receiver->SetClientVersion(ServerType() != 0);
                receiver->SetStreamServerInfo(streamId, subscribeToken, BuildClientToken(), OrEmpty(streamServer),
                                              false);
                receiver->SetFirstViewPending(true);
                int index = 0;
                const uint32_t port = GetReuseUdpPort(mediaType, &index);
                if (receiver->Start(GwAppId(), OrEmpty(streamServer), port)) {
                    receiver->StartRecv(0, 0);
                    if (mediaType == MEDIA_TYPE_VIDEO) NoteVideoUser(index, user + id);
                } else {
                    AVMP_LOG(2,
                             "Receiver connect failed,recv = %d, strmID = %s,srcuserid = %s,mediaid = %s,"
                             "mediatype = %d",
                             1, OrEmpty(streamId), user.c_str(), id.c_str(), mediaType);
                }
            }
            stmId = receiver->m_localStmId;
            renderId = receiver->m_renderId;
            notedUser = receiver->m_srcUserId;
        } else if (receiver != nullptr) {
            // Stopped first: the stop waits for a login answer still being handled, which
            // would otherwise mark the receiver connected after the cancel.
            receiver->Stop();
            receiver->OnConnectCancel();
        }
    }
    if (recv && Mds() != nullptr) {
        Mds()->AddMonitorStreamInfo(stmId, notedUser.c_str(), mediaType, id.c_str(), 1, renderId, nullptr);
        if (ServerType() == 2) Mds()->AddRecvMedia(mediaType, OrEmpty(streamId), renderId, notedUser.c_str());
    }
}

void CMultiAVMPImpl::OnMediaPauseChangeRep(unsigned char, const char* srcUserId, unsigned char mediaType,
                                           const char* mediaId, bool) {
    CManagerGuard<CMediaReceiverManager> guard(m_receivers);
    if (CMediaReceiver* receiver = m_receivers.FindMediaReceiver(OrEmpty(srcUserId), mediaType, OrEmpty(mediaId)))
        receiver->HandleRecvPauseRep();
}

void CMultiAVMPImpl::OnOneSecondTimer() {
    if (m_global.m_pZbpConnection == nullptr) return;
    const int32_t type = ServerType();
    const int32_t status = m_global.m_pZbpConnection->GetCurrentStatus();
    if (!((type == 2 && status == 3) || (type != 2 && status == 2))) return;
    m_receivers.ForEach([&](CMediaReceiver* r) {
        r->OnOneSecondLoginCheck();
        r->OnOneSecondRecvConnectCheck();
        if (!r->NeedReconnect()) return;
        AVMP_LOG(2, "start to reconnect receiver: srcuserid:%s, meidatype:%d, mediaid:%s", r->m_srcUserId.c_str(),
                 r->m_mediaType, r->m_mediaId.c_str());
        r->Stop();
        if (m_global.m_pZbpAv != nullptr &&
            m_global.m_pZbpAv->MediaRecvOperateRequest(r->m_mediaType, r->m_mediaId, GroupId(), UserId(), true,
                                                       r->m_srcUserId) != 0)
            r->OnStartConnect();
    });
    m_senders.ForEach([](CMediaSender* s) { s->OnOneSecondLoginCheck(); });
}

// ---- connection events ----

void CMultiAVMPImpl::OnLoginResult(avcore::ZbpPortErrCode err, const char*, const char*, const char*) {
    if (err != 0) return;
    InitializeZbpMds();
    CheckAllocNetResource();
}

void CMultiAVMPImpl::OnJoinGroupResult(avcore::ZbpPortErrCode err) {
    if (err != 0) return;
    InitializeZbpMds();
    CheckAllocNetResource();
}

// ---- statistics reporter ----

void CMultiAVMPImpl::InitializeZbpMds() {
    if (Mds() != nullptr || m_closing) return;
    // One maker at a time; a second caller meanwhile leaves it to the first (no lock: the
    // connection's callbacks come with its lock held, which the reporter's registration takes).
    bool expected = false;
    if (!m_mdsMaking.compare_exchange_strong(expected, true)) return;
    IComponentFactory* factory = GetFactory();
    IZbpMds* mds = CreateZbpMds();
    if (mds != nullptr) {
        const HRESULT hr = mds->Initialize(m_global.m_pZbpConnection, static_cast<IMultiAVMP*>(this),
                                           m_global.m_pAudioDevice, m_global.m_pVideoRenderManager,
                                           m_global.m_pVncRenderManager, factory);
        mds->SetLocalInfo(UserId().c_str(), GroupId().c_str());
        if (FAILED(hr)) {
            AVMP_LOG(2, "InitializeZbpMds, failed to Initialize ZbpMds!!");
            DestroyZbpMds();
            m_mdsMaking = false;
            return;
        }
    }
    IAVEnv* env = nullptr;
    if (factory != nullptr &&
        SUCCEEDED(factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, reinterpret_cast<void**>(&env))) &&
        env != nullptr) {
        env->SetZbpMds(mds);
        env->Release();
    } else {
        AVMP_LOG(2, "ERR:CMultiAVMPImpl CreateComponent IAVEnv failed.\n");
    }
    m_pZbpMds = mds;
    m_mdsMaking = false;
    AVMP_LOG(2, "InitializeZbpMds, Succ");
}

void CMultiAVMPImpl::UninitializeZbpMds() {
    AVMP_LOG(2, "UninitializeZbpMds, Begin");
    IZbpMds* mds = m_pZbpMds.exchange(nullptr);
    if (mds == nullptr) return;
    mds->Uninitialize();
    DestroyZbpMds();
    IComponentFactory* factory = GetFactory();
    IAVEnv* env = nullptr;
    if (factory != nullptr &&
        SUCCEEDED(factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, reinterpret_cast<void**>(&env))) &&
        env != nullptr) {
        env->SetZbpMds(nullptr);
        env->Release();
    }
}

void CMultiAVMPImpl::OnLeaveGroupResult(avcore::ZbpPortErrCode err) {
    if (err == 0) ClearResource();
}

void CMultiAVMPImpl::OnLogouted(avcore::ZbpPortErrCode) { ClearResource(); }

}  // namespace wmultiavmp
