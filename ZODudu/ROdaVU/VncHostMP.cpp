#include "ZODudu/ROdaVU/VncHostMP.h"

#include <cstring>
#include <exception>
#include <new>

#include "ZODudu/ROdaVU/LiveToken.h"
#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/Video.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/ComponentCreate.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace vnchost {

namespace {

constexpr uint32_t kRecvBufferBytes = 2048;
constexpr int kHostOutputBytes = 0x400000;
constexpr uint32_t kKeyFrameSpacingMs = 4001;
constexpr uint32_t kIdlePushMs = 2000;
// How long the thread waits for a message when it has no frame to push.
constexpr int32_t kIdleLookMs = 30;
constexpr uint32_t kQueueOverHalfMs = 4000;
constexpr uint32_t kQueueIdleForUpMs = 15000;
constexpr int32_t kSessionSocketParam = 16384;

bool sameRect(const rfb::Rect& a, const rfb::Rect& b) { return a.tl.x == b.tl.x && a.tl.y == b.tl.y && a.br.x == b.br.x && a.br.y == b.br.y; }

// The share rectangle the desktop should have for a configuration: rcShare for modes 3 and 4.
rfb::Rect wantedShare(const VNCHostConfig& c) {
    if (c.nShareMode != kVncShareRect && c.nShareMode != kVncShareH264) return rfb::Rect();
    return rfb::Rect(c.rcShare.left, c.rcShare.top, c.rcShare.right, c.rcShare.bottom);
}

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CVncHostMP::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result) {
    return FRAMEWORKSDK::CreateComponent<CVncHostMP>(outer, factory, result);
}

CVncHostMP::CVncHostMP(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("VncHostMP", outer, factory), m_aec(nullptr, nullptr, nullptr) {
    m_server = std::make_unique<rfb::VNCServerST>("Zuz Adidud", &m_desktop);
    if (factory == nullptr) {
        if (result) *result = E_FAIL;
        return;
    }
    void* sound = nullptr;
    if (SUCCEEDED(factory->CreateComponent(CLSID_VncSoundShare, IID_IVncSoundShare, nullptr, &sound)) && sound)
        m_pSoundShare = static_cast<IVncSoundShare*>(sound);
    m_lastQueueBusy = WBASELIB::timeGetTime();
    m_liveToken = vncmp::CLiveTokens::Add(this);
    if (result) *result = S_OK;
}

CVncHostMP::~CVncHostMP() {
    StopHost();
    // After StopHost no new session is made for this host; announcements already under way
    // finish first, later ones find no host.
    if (m_liveToken != 0) vncmp::CLiveTokens::Retire(m_liveToken);
    if (m_pSessionManager) m_pSessionManager->Release();
    if (m_pAllocator) m_pAllocator->Release();
    if (m_pConfigCenter) m_pConfigCenter->Release();
    if (m_pSoundShare) m_pSoundShare->Release();
    m_pSessionManager = nullptr;
    m_pAllocator = nullptr;
    m_pConfigCenter = nullptr;
    m_pSoundShare = nullptr;
    m_server.reset();
}

HRESULT CVncHostMP::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IVncHostMP) return GetComponentInterface(static_cast<IVncHostMP*>(this), ppv);
    if (iid == IID_IImageGetter) return GetComponentInterface(static_cast<IImageGetter*>(this), ppv);
    if (iid == IID_IAudioEncSource) return GetComponentInterface(static_cast<IVncHostMP*>(this), ppv);
    if (iid == IID_IVideoEncSource) return GetComponentInterface(static_cast<IVideoEncSource*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

// ---- owner's operations ----

HRESULT CVncHostMP::Initialize(IUnknown* session, WBASE_NOTIFY* notify, IMultiAVMP* media, IAudioDevice* audio) {
    VNCMP_LOG("host Initialize session[%p] notify[%p] avnet[%p], audiodevice[%p]\n", static_cast<void*>(session),
              static_cast<void*>(notify), static_cast<void*>(media), static_cast<void*>(audio));
    if (session != nullptr) {
        ISessionManager* manager = nullptr;
        const HRESULT hr = session->QueryInterface(IID_ISessionManager, reinterpret_cast<void**>(&manager));
        if (FAILED(hr)) return hr;
        if (m_pSessionManager) m_pSessionManager->Release();
        m_pSessionManager = manager;
    }
    if (m_pAllocator == nullptr) {
        const HRESULT hr = GetFactory()->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            m_pAllocator = nullptr;
            return hr;
        }
    }
    if (m_pConfigCenter == nullptr) {
        const HRESULT hr = GetFactory()->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&m_pConfigCenter));
        if (FAILED(hr)) {
            m_pConfigCenter = nullptr;
            VNCMP_LOG("ERR:CVncHostMP::Initialize QueryInterface ConfigCenter Component failed.\n");
            return hr;
        }
    }
    if (notify != nullptr) m_notify = *notify;
    m_pMedia = media;
    m_pAudio = audio;
    return S_OK;
}

void CVncHostMP::StoreConfig(const VNCHostConfig& config) {
    WBASELIB::WAutoLock guard(&m_configLock);
    m_config = config;
    m_shareMode.store(config.nShareMode, std::memory_order_release);
    VNCMP_LOG(
        "InternalSetConfig mode[%d] pos[%d %d %d %d] processid[%d] wnd[%p] bSupportsDesktopResize[%d] "
        "useMirror[%d]sound[%d] nQualityBias[%d] fn[%p]\n",
        int(config.nShareMode), config.rcShare.left, config.rcShare.top, config.rcShare.right, config.rcShare.bottom,
        int(config.dwSharedProcessID), config.hSharedWnd, int(config.bSupportsDesktopResize),
        int(config.bUseMirrorDriver), int(config.bShareSound), config.nQualityBias,
        reinterpret_cast<void*>(config.imageSource));
}

void CVncHostMP::TakeConfig() {
    {
        WBASELIB::WAutoLock guard(&m_configLock);
        m_threadConfig = m_config;
    }
    m_server->setCompareDisabled(true);
    m_ladder.SetMode(m_threadConfig.nQualityBias == 1 ? VideoParamCaculator::video : VideoParamCaculator::document);
}

void CVncHostMP::PrepareStart(const VNCHostConfig& config) {
    m_rate.Reset();
    m_ladder.Reset();
    m_totalViewers = 0;
    m_pendingUpdate = false;
    StoreConfig(config);
    TakeConfig();
}

bool CVncHostMP::InitProcessor() {
    return m_processor.Init(m_pAllocator, this, this, kRecvBufferBytes, false);
}

HRESULT CVncHostMP::StartHost(_GUID room, uint32_t localUserId, uint32_t checkCode, uint16_t appId,
                              const char* srvAddr, VNCHostConfig* config) {
    if (config == nullptr || srvAddr == nullptr || m_pSessionManager == nullptr) return E_POINTER;
    if (m_bRunning.load()) StopHost();
    VNCMP_LOG("StartHost LocalUserID[%d] appid[%d] server[%s]\n", int(localUserId), int(appId), srvAddr);
    PrepareStart(*config);
    m_room = room;
    m_localUserId = localUserId;
    m_checkCode = checkCode;
    m_appId = appId;
    m_bMediaMode = false;
    // Ready before the thread can see a session event that writes through it.
    const bool processorOk = InitProcessor();
    DropStaleMessages();
    m_bRunning = true;
    StartThread();

    uint16_t id = 0;
    {
        // The host thread reads the id under this lock, so the session's first events wait for it.
        WBASELIB::WAutoLock guard(&m_sessionLock);
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pCallback = &CVncHostMP::SessionCallback;
        notify.nMsgID = kMsgSession;
        notify.dwUserData = m_liveToken;
        id = m_pSessionManager->CreateSession(srvAddr, SESSIONTYPE(0), appId, &notify);
        m_sessionId = id;
    }
    if (id == 0) return E_FAIL;
    if (!processorOk) return E_FAIL;

    SetSessionBuffers(id);
    PostThreadMessage(kMsgCheckDisplay, 0, 0);
    return S_OK;
}

void CVncHostMP::SetSessionBuffers(uint16_t id) {
    ISessionManager2* manager2 = nullptr;
    if (m_pSessionManager == nullptr || id == 0 ||
        FAILED(m_pSessionManager->QueryInterface(IID_ISessionManager2, reinterpret_cast<void**>(&manager2))) ||
        manager2 == nullptr)
        return;
    int32_t value = kSessionSocketParam;
    manager2->SetSessionParam(id, 4096, reinterpret_cast<const char*>(&value), sizeof value);
    manager2->SetSessionParam(id, 4097, reinterpret_cast<const char*>(&value), sizeof value);
    manager2->Release();
}

HRESULT CVncHostMP::StartHostZbp(VNCHostConfig* config) {
    if (config == nullptr) return E_POINTER;
    VNCMP_LOG("%s# ENTER !\n", "StartHostZbp");
    if (m_bRunning.load()) StopHost();
    PrepareStart(*config);
    {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        m_sink = nullptr;
        m_sinkUser = 0;
    }
    m_bMediaMode = true;
    // A share starts from its own first frame: frames written while no share ran may show what
    // was on the screen before.
    m_pool.emptyAllBuffer();
    const bool processorOk = InitProcessor();
    DropStaleMessages();
    m_bRunning = true;
    StartThread();
    if (!processorOk) return E_FAIL;
    PostThreadMessage(kMsgCheckDisplay, 0, 0);
    return S_OK;
}

HRESULT CVncHostMP::SetConfig(VNCHostConfig* config) {
    if (config == nullptr) return E_POINTER;
    bool soundWas = false;
    {
        WBASELIB::WAutoLock guard(&m_configLock);
        soundWas = m_config.bShareSound != 0;
    }
    StoreConfig(*config);
    PostThreadMessage(kMsgCheckDisplay, 0, 0);
    m_pool.emptyAllBuffer();
    const bool soundNow = config->bShareSound != 0;
    if (soundNow != soundWas) {
        if (soundNow)
            StartSoundShare();
        else
            StopSoundShare();
    }
    return S_OK;
}

HRESULT CVncHostMP::GetConfig(VNCHostConfig* config) {
    if (config == nullptr) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_configLock);
    *config = m_config;
    return S_OK;
}

HRESULT CVncHostMP::SetAudioVolume(int32_t volume) {
    if (!m_bSoundStarted || m_pSoundShare == nullptr) {
        VNCMP_LOG("ERR::CVncHostMP::SetAudioVolume, Audio share is not started.\n");
        return E_FAIL;
    }
    m_pSoundShare->SetVolume(volume);
    return S_OK;
}

HRESULT CVncHostMP::GetAudioVolume(int32_t* volume) {
    if (volume == nullptr || !m_bSoundStarted || m_pSoundShare == nullptr) return E_FAIL;
    *volume = m_pSoundShare->GetVolume();
    return S_OK;
}

void CVncHostMP::StartSoundShare() {
    bool share = false;
    {
        WBASELIB::WAutoLock guard(&m_configLock);
        share = m_config.bShareSound != 0;
    }
    if (!m_bLoggedIn || m_pAudio == nullptr || m_pMedia == nullptr || m_pSoundShare == nullptr || !share ||
        m_bSoundStarted)
        return;
    if (m_pSoundShare->Start(m_pMedia, m_pAudio, &m_aec, m_shareMode.load(), "253") != 0) {
        VNCMP_LOG("set add source fail!\n");
        return;
    }
    m_bSoundStarted = true;
}

void CVncHostMP::StopSoundShare() {
    if (m_bSoundStarted && m_pSoundShare != nullptr) m_pSoundShare->Stop();
    m_bSoundStarted = false;
}

HRESULT CVncHostMP::StopHost() {
    VNCMP_LOG("StopHost\n");
    StopSoundShare();
    m_bLoggedIn = false;
    m_bRunning = false;
    // The thread goes first: from here on the framing and the connection are this thread's.
    PostThreadMessage(kMsgQuit, 0, 0);
    StopThread();
    m_pool.emptyAllBuffer();  // the stopped share's frames never open the next one
    m_totalViewers = 0;
    m_pendingUpdate = false;
    const uint16_t id = m_sessionId.load();
    if (!m_bMediaMode && id != 0 && m_pSessionManager != nullptr) {
        m_processor.WriteHostBye(m_room, m_localUserId);
        m_processor.WriteHostBye(m_room, m_localUserId);
        m_pSessionManager->CloseSession(id);
    }
    m_sessionId = 0;
    m_bMediaMode = false;
    m_processor.Release();
    RemoveConnection();
    {
        WBASELIB::WAutoLock guard(&m_inboxLock);
        m_inbox.clear();
    }
    return S_OK;
}

HRESULT CVncHostMP::WriteRawH264(const uint8_t* data, uint32_t length) {
    if (m_shareMode.load(std::memory_order_acquire) != kVncShareH264) return E_FAIL;
    m_pool.emptyBufferBySize(5);
    m_pool.writeOneFrameData(data, int32_t(length));
    // The host's thread sends it as soon as its pace allows, not at its next look.
    PostWake();
    return S_OK;
}

void CVncHostMP::PostWake() {
    // One wake-up waits at most: the thread looks at the whole pool when it takes it. A wake-up
    // per frame let an owner writing faster than the thread (or while no share ran) fill the
    // bounded queue, and the session's next event was then dropped.
    if (m_wakePosted.exchange(true, std::memory_order_acq_rel)) return;
    if (!PostThreadMessage(kMsgWake, 0, 0)) m_wakePosted.store(false, std::memory_order_release);
}

void CVncHostMP::DropStaleMessages() {
    // Messages posted while no host thread ran belong to the stopped share (its wake-ups, its
    // viewers' blocks); left queued they could fill the queue so that the new share's first
    // session event is refused.
    ClearMsgQueue();
    m_wakePosted.store(false, std::memory_order_release);
    WBASELIB::WAutoLock guard(&m_inboxLock);
    m_inbox.clear();
}

HRESULT CVncHostMP::WriteRawPcm(const uint8_t* data, uint32_t length) {
    if (m_shareMode.load() != kVncShareH264 || !m_bSoundStarted || m_pSoundShare == nullptr) return E_FAIL;
    m_pSoundShare->WritePcm(data, length);
    return S_OK;
}

// ---- media session ----

HRESULT CVncHostMP::AddDataSink(IVideoDataSink* sink, uint64_t userData) {
    {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        m_sink = sink;
        m_sinkUser = userData;
    }
    VNCMP_LOG("%s# finish !\n", "AddDataSink");
    return S_OK;
}

HRESULT CVncHostMP::RemoveDataSink(IVideoDataSink* sink) {
    WBASELIB::WAutoLock guard(&m_sinkLock);
    if (sink != nullptr && sink == m_sink) {
        m_sink = nullptr;
        m_sinkUser = 0;
    }
    return 1;
}

HRESULT CVncHostMP::OnSenderNotify(unsigned char* data, uint32_t length, uint32_t type) {
    switch (type) {
        case SESSION_EVENT_CREATED:
        case SESSION_EVENT_CLOSED:
        case SESSION_EVENT_SENDREADY:
            PostThreadMessage(kMsgSession, type, type);
            return S_OK;
        case SESSION_EVENT_DATA: {
            auto block = std::make_unique<WBASELIB::WFlexBuffer>();
            if (data == nullptr || length == 0 || !block->SetData(data, length)) {
                VNCMP_LOG("Alloc MsgBuffer FAILED");
                return E_FAIL;
            }
            {
                WBASELIB::WAutoLock guard(&m_inboxLock);
                m_inbox.push_back(std::move(block));
            }
            PostThreadMessage(kMsgSession, type, type);
            return S_OK;
        }
        default:
            VNCMP_LOG("cannot identify this SESSION_EVENT");
            return E_FAIL;
    }
}

int CVncHostMP::SessionCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
    const bool living = vncmp::CLiveTokens::CallOn<CVncHostMP>(
        user, [&](CVncHostMP& host) { WBASELIB::WThread::PostThreadMessage(&host, msgId, wParam, lParam); });
    return living ? 1 : 0;
}

// ---- host thread ----

uint32_t CVncHostMP::ThreadProcEx() {
    m_newViewer = false;
    m_forcedKeyEver = false;
    m_lastForcedKey = 0;
    m_overHalf = false;
    m_overHalfSince = 0;
    VNCMP_LOG("Entering message loop.\n");
    int32_t wait = 30;
    try {
        while (m_bRunning.load()) {
            WBASE_MSG msg{};
            const uint32_t r = WaitForThreadMsg(uint32_t(wait), &msg);
            if (m_conn != nullptr && m_conn->state() == rfb::SConnection::RFBSTATE_CLOSING) {
                VNCMP_LOG("CVncHostMP::ThreadProcEx, state break.\n");
                break;
            }
            if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
            if (r == WBASELIB::WTHREAD_WAIT_MSG) {
                if (msg.nMsgID == kMsgQuit) break;
                ProcessThreadMessage(msg);
            }
            if (m_bLoggedIn.load() && m_conn != nullptr && m_version == 1) ProcessPush(&wait);
        }
    } catch (rdr::Exception& e) {
        VNCMP_LOG("%s.\n", e.str());
    } catch (std::exception& e) {
        // Anything else thrown while the viewers' bytes are read or an update is made (the
        // picture source or an encoder out of memory) ends the thread the same way, never the
        // process.
        VNCMP_LOG("%s.\n", e.what());
    }
    VNCMP_LOG("Server exited cleanly.\n");
    if (m_bRunning.load()) Notify(kVncHostThreadEnded, 0, 0);
    return 0;
}

void CVncHostMP::ProcessThreadMessage(const WBASE_MSG& msg) {
    switch (msg.nMsgID) {
        case kMsgPendingUpdate:
            m_pendingUpdate = true;
            break;
        case kMsgCheckDisplay:
            TakeConfig();
            CheckDisplayRect();
            break;
        case kMsgSession:
            if (m_bMediaMode.load()) {
                ProcessZbpSessionMsg(msg.lParam);
            } else {
                const uint16_t named = uint16_t(msg.lParam & 0xFFFF);
                uint16_t ours = 0;
                {
                    WBASELIB::WAutoLock guard(&m_sessionLock);
                    ours = m_sessionId.load();
                }
                if (named == 0 || m_pSessionManager == nullptr) break;
                while (SESSION_EVENT2* event = m_pSessionManager->GetEvent(named)) {
                    CheckDisplayRect();
                    // Given back even when the handling throws: the manager owns the record.
                    struct Give {
                        ISessionManager* m;
                        uint16_t id;
                        SESSION_EVENT2* e;
                        ~Give() { m->FreeEvent(id, e); }
                    } give{m_pSessionManager, named, event};
                    if (named == ours && event->wSessionID == ours) ProcessSessionEvent(*event);
                    if (m_sessionId.load() != ours) break;  // closed while handling
                }
            }
            break;
        case kMsgWake:
            // Taken: a frame written from here on posts a new one (the push after this message
            // looks at the pool).
            m_wakePosted.store(false, std::memory_order_release);
            break;
        default:
            break;  // 199 is handled by the loop
    }
}

void CVncHostMP::ProcessSessionEvent(const SESSION_EVENT2& event) {
    switch (event.nEvent) {
        case SESSION_EVENT_CREATED:
            // Again now that the session has its socket: a session still connecting when
            // StartHost set them has none to apply them to yet.
            SetSessionBuffers(m_sessionId.load());
            m_processor.WriteHostReq(m_room, m_localUserId, m_checkCode);
            VNCMP_LOG("VNC Host session created,m_wSessionID=%d\n", int(m_sessionId.load()));
            break;
        case SESSION_EVENT_CREATEFAIL:
            CloseOwnSession();
            Notify(kVncHostLoginFailed, 0, 0);
            VNCMP_LOG("VNC Host Session Create Failed.\n");
            break;
        case SESSION_EVENT_CLOSED:
            VNCMP_LOG("VNC Host Session closed,m_wSessionID=%d\n", int(m_sessionId.load()));
            CloseOwnSession();
            m_bLoggedIn = false;
            Notify(kVncHostClosed, 0, 0);
            break;
        case SESSION_EVENT_DATA:
            if (event.pData != nullptr && event.dwDataLen > 0) m_processor.ProcessMsg(event.pData, event.dwDataLen);
            break;
        case SESSION_EVENT_SENDREADY:
            m_processor.SendData();
            // An update held back while the queue was long goes out now that it is short again.
            if (m_conn != nullptr) m_conn->ResumeHeldUpdate();
            break;
        default:
            break;
    }
}

void CVncHostMP::CloseOwnSession() {
    WBASELIB::WAutoLock guard(&m_sessionLock);
    const uint16_t id = m_sessionId.load();
    if (id != 0 && m_pSessionManager != nullptr) m_pSessionManager->CloseSession(id);
    m_sessionId = 0;
}

void CVncHostMP::ProcessZbpSessionMsg(int64_t type) {
    CheckDisplayRect();
    switch (type) {
        case SESSION_EVENT_CREATED:
            OnHostRep(m_room, m_localUserId, 0, 1);
            break;
        case SESSION_EVENT_CLOSED:
            OnHostBye(m_room, m_localUserId);
            break;
        case SESSION_EVENT_DATA: {
            std::unique_ptr<WBASELIB::WFlexBuffer> block;
            {
                WBASELIB::WAutoLock guard(&m_inboxLock);
                if (m_inbox.empty()) {
                    VNCMP_LOG("ERROR: Threre is no message in msgBuffer.");
                    break;
                }
                block = std::move(m_inbox.front());
                m_inbox.pop_front();
            }
            if (!block || block->GetPtr() == nullptr) {
                VNCMP_LOG("ERROR: cannot get MsgBuffer");
                break;
            }
            m_processor.ProcessMsg(block->GetPtr(), block->GetDataLen());
            break;
        }
        case SESSION_EVENT_SENDREADY:
            m_processor.SendData();
            // An update held back while the queue was long goes out now that it is short again.
            if (m_conn != nullptr) m_conn->ResumeHeldUpdate();
            break;
        default:
            break;
    }
}

void CVncHostMP::CheckDisplayRect() {
    const rfb::Rect wanted = wantedShare(m_threadConfig);
    if (sameRect(wanted, m_shareGiven)) return;
    if (m_conn != nullptr) m_conn->ApplyConfig(&m_threadConfig);
    GiveShareRect(wanted);
}

void CVncHostMP::GiveShareRect(const rfb::Rect& share) {
    m_shareGiven = share;
    m_desktop.setShareRect(share);
}

HRESULT CVncHostMP::OnHostRep(const _GUID&, uint32_t, uint16_t result, uint8_t version) {
    VNCMP_LOG("VNC Host Login Rep result:%d, version:%d.\n", int(result), int(version));
    if (result != 0) {
        if (!m_bMediaMode.load()) CloseOwnSession();
        m_sessionId = 0;
        m_bLoggedIn = false;
        Notify(kVncHostLoginFailed, 0, 0);
        return 1;
    }
    m_bLoggedIn = true;
    m_version = version;
    Notify(kVncHostLoggedIn, 0, 0);
    GiveShareRect(wantedShare(m_threadConfig));
    if (m_threadConfig.nShareMode != kVncShareH264) m_desktop.setImageSource(m_threadConfig.imageSource);
    if (m_conn == nullptr && m_sock == nullptr) {
        m_sock = std::make_unique<CVNCHostSocket>(&m_processor, kHostOutputBytes);
        m_conn = new CVNCHostConnection(m_server.get(), &m_pool, m_sock.get());
        m_conn->init();
        m_conn->SetConfig(&m_threadConfig);
    }
    if (m_threadConfig.bShareSound && !m_bSoundStarted) StartSoundShare();
    if (m_pConfigCenter != nullptr) {
        bool value = false;
        if (m_pConfigCenter->LocalGetBool("avcore.encode.svc.temporal", &value))
            rfb::VideoEncoder::enableSVC.setParam(value);
        value = false;
        if (m_pConfigCenter->GetBool("avcore.vnc.netimage.upright", &value))
            rfb::VideoEncoder::isNetImageUpright.setParam(value);
    }
    return 1;
}

void CVncHostMP::RemoveConnection() {
    if (m_conn != nullptr && m_sock != nullptr) m_server->removeSocket(m_sock.get());
    m_conn = nullptr;
    if (m_sock) m_sock->shutdown();
    m_sock.reset();
}

HRESULT CVncHostMP::OnHostBye(const _GUID&, uint32_t) {
    if (!m_bMediaMode.load()) CloseOwnSession();
    m_sessionId = 0;
    m_bLoggedIn = false;
    Notify(kVncHostClosed, 0, 0);
    VNCMP_LOG("Vnc Host Send Bye.\n");
    RemoveConnection();
    m_processor.DataUninit();
    return 1;
}

HRESULT CVncHostMP::OnData(const uint8_t* data, uint32_t length) {
    if (m_sock == nullptr || m_conn == nullptr) return 1;
    m_sock->hostInStream().SetData(data, length);
    m_conn->processMessages();
    return 1;
}

HRESULT CVncHostMP::OnFeedBack(uint16_t viewers, uint16_t weakViewers, uint16_t delay, uint16_t flowCommand) {
    const uint32_t now = WBASELIB::timeGetTime();
    const uint32_t span = now - m_lastQueueBusy;
    const uint32_t queued = m_processor.GetBufferSize();
    VNCMP_LOG(
        "OnFeedBack wTotalUserCount:%d, wWeakNetUserCount:%d, wAvgDelay:%d, wNetFlowCmd:%d, nBufFullSpan:%u, "
        "bufsize:%d\n",
        int(viewers), int(weakViewers), int(delay), int(flowCommand), span, int(queued));
    if (span > kQueueIdleForUpMs && flowCommand == 1 && queued == 0) {
        m_ladder.UpFeedback();
        ReportLadder();
    } else if (flowCommand == 2) {
        m_ladder.DownFeedback();
        ReportLadder();
    }
    if (viewers > m_totalViewers) m_newViewer = true;
    m_totalViewers = viewers;
    if (viewers != 0) PostWake();
    return 1;
}

HRESULT CVncHostMP::OnProcessRFBData(const uint8_t* data, uint32_t length) {
    if (m_bMediaMode.load()) {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        if (m_sink == nullptr) return E_FAIL;
        return m_sink->OnVideoData(0, const_cast<uint8_t*>(data), length, false);
    }
    const uint16_t id = m_sessionId.load();
    if (m_pSessionManager == nullptr || id == 0) return E_FAIL;
    return m_pSessionManager->Send(id, const_cast<uint8_t*>(data), length);
}

void CVncHostMP::ReportLadder() { Notify(kVncHostLadder, uint64_t(m_ladder.GetFrameRate()), m_ladder.GetQuality()); }

void CVncHostMP::ProcessPush(int32_t* wait) {
    const uint32_t now = WBASELIB::timeGetTime();
    if (m_ladder.NeedAdjust()) {
        const int32_t fps = m_ladder.GetFrameRate();
        const int32_t quality = m_ladder.GetQuality();
        rfb::VideoEncoder::qualityLevel.setParam(quality);
        rfb::VideoEncoder::frameRate.setParam(fps);
        m_rate.SetFrameRate(fps);
        VNCMP_LOG("adjust video param framerate:%d, quality:%d\n", fps, quality);
    }
    const int32_t queued = int32_t(m_processor.GetBufferSize());
    if (queued >= 1) {
        m_lastQueueBusy = now;
        VNCMP_LOG("buf full size:%d, level:%d", queued, m_ladder.GetLevel());
    }
    if (queued > m_rate.GetFrameRate() / 2) {
        if (!m_overHalf) {
            m_overHalf = true;
            m_overHalfSince = now;
        } else if (now - m_overHalfSince >= kQueueOverHalfMs) {
            m_ladder.DownFeedback(1);
            VNCMP_LOG("down feedback because local send buffer too big, bufsize:%d", queued);
            m_overHalf = false;
            ReportLadder();
        }
        if (queued > m_rate.GetFrameRate()) return;
    } else {
        m_overHalf = false;
    }
    m_pendingUpdate = true;
    CheckDisplayRect();
    // Coded frames come from the owner: with viewers waiting, a push without one sends nothing
    // and would only use up the pace's next slot, so that the frame written just after waited a
    // whole interval. WriteRawH264 wakes the thread for it. A new viewer's key frame waits for
    // it too: forced now, it would spend the slot and the viewer's turn on nothing.
    if (m_totalViewers != 0 && m_shareMode.load(std::memory_order_acquire) == kVncShareH264 &&
        m_pool.GetFrameCount() == 0) {
        *wait = kIdleLookMs;
        return;
    }
    bool force = false;
    if (m_newViewer && (!m_forcedKeyEver || now - m_lastForcedKey >= kKeyFrameSpacingMs)) {
        rfb::VideoEncoder::forceKeyFrame.setParam(true);
        force = true;
    }
    CanSendVncFrame(wait, force, false, now);
}

bool CVncHostMP::CanSendVncFrame(int32_t* wait, bool force, bool extra, uint32_t now) {
    const bool reason = force || extra || m_pendingUpdate;
    const bool idle = now - m_lastSend > kIdlePushMs;
    // Only a push that goes out takes the pace's slot: a look while no viewer is known yet
    // leaves it for the frame that the first viewer's feedback, coming just after, sends.
    if (!idle && (!reason || m_totalViewers == 0)) return m_rate.Allows(now, wait);
    const bool ok = m_rate.CanSend(now, wait);
    if (!idle && !ok) return ok;
    if (force) {
        m_lastForcedKey = now;
        m_forcedKeyEver = true;
        m_newViewer = false;
    }
    m_lastSend = now;
    if (m_conn != nullptr) {
        const rfb::Rect& share = m_desktop.getShareRect();
        m_conn->framebufferUpdateRequest(rfb::Rect(0, 0, share.width(), share.height()), !force, false);
    }
    m_pendingUpdate = false;
    return ok;
}

void CVncHostMP::Notify(uint32_t event, uint64_t wParam, int64_t lParam) {
    if (event == kVncHostLadder) m_pool.emptyAllBuffer();
    if (!m_bRunning.load()) return;
    if (m_notify.nNotifyMode == WBASE_NOTIFYMODE_CALLBACK) {
        if (m_notify.pCallback != nullptr) m_notify.pCallback(m_notify.nMsgID, wParam, lParam, event, m_notify.dwUserData);
    } else {
        VNCMP_LOG("CVncHostMP::Notify:unknown mode[%d]\n", int(m_notify.nNotifyMode));
    }
}

}  // namespace vnchost
