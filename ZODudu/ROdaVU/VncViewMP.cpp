#include "ZODudu/ROdaVU/VncViewMP.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <vector>

#include "ZODudu/ROdaVU/LiveToken.h"
#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "ZODudu/rfb/ConnExceptions.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/Video.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/ComponentCreate.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace vncview {

namespace {

constexpr uint32_t kViewRecvBufferBytes = 0x400000;
constexpr uint32_t kBusyAfterMs = 999;
constexpr uint32_t kWaitMs = 500;

// Thrown on the worker to leave its loop after a session break (the viewer does not resume).
struct ViewerEnded {};

// Set while the worker holds the connection lock: events wait until it is released.
thread_local std::vector<std::tuple<uint32_t, uint64_t, int64_t>>* t_deferredEvents = nullptr;

bool sameConfig(const VNCViewConfig_S& a, const VNCViewConfig_S& b) {
    return a.hWndParent == b.hWndParent && std::memcmp(a.rcView, b.rcView, sizeof a.rcView) == 0 &&
           a.bSendKeyboardEvent == b.bSendKeyboardEvent && a.bSendPointerEvent == b.bSendPointerEvent &&
           a.bSendClipboard == b.bSendClipboard && a.bServerCutText == b.bServerCutText &&
           a.hWndViewer == b.hWndViewer && a.bEnableMouseAutoScroll == b.bEnableMouseAutoScroll &&
           a.nZoomPercent == b.nZoomPercent && a.bReserved == b.bReserved;
}

VNCViewConfig_S clearedConfig() {
    VNCViewConfig_S c{};
    c.bEnableMouseAutoScroll = true;
    return c;
}

// Runs the worker's use of the connection under the lock and reports the events raised meanwhile
// once it is released.
class ConnSection {
public:
    ConnSection(WBASELIB::WLock* lock, std::vector<std::tuple<uint32_t, uint64_t, int64_t>>* events)
        : m_lock(lock), m_events(events) {
        m_lock->Lock();
        t_deferredEvents = m_events;
    }
    ~ConnSection() { Leave(); }
    void Leave() {
        if (m_lock == nullptr) return;
        t_deferredEvents = nullptr;
        m_lock->UnLock();
        m_lock = nullptr;
    }

private:
    WBASELIB::WLock* m_lock;
    std::vector<std::tuple<uint32_t, uint64_t, int64_t>>* m_events;
};

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CVncViewMP::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result) {
    return FRAMEWORKSDK::CreateComponent<CVncViewMP>(outer, factory, result);
}

CVncViewMP::CVncViewMP(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("VncViewMP", outer, factory) {
    m_applied = clearedConfig();
    m_requested = clearedConfig();
    m_liveToken = vncmp::CLiveTokens::Add(this);
    if (result) *result = factory == nullptr ? E_FAIL : S_OK;
}

CVncViewMP::~CVncViewMP() {
    StopView();
    // After StopView no new session is made for this viewer; announcements already under way
    // finish first, later ones find no viewer.
    vncmp::CLiveTokens::Retire(m_liveToken);
    if (m_pConfigCenter) m_pConfigCenter->Release();
    if (m_pSessionManager) m_pSessionManager->Release();
    if (m_pAllocator) m_pAllocator->Release();
}

HRESULT CVncViewMP::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IVncViewMP) return GetComponentInterface(static_cast<IVncViewMP*>(this), ppv);
    if (iid == IID_IImageGetter) return GetComponentInterface(static_cast<IImageGetter*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

// ---- owner's operations ----

HRESULT CVncViewMP::Initialize(IUnknown* session, const WBASE_NOTIFY* notify) {
    VNCMP_LOG("view Initialize session[%p] notify[%p] \n", static_cast<void*>(session),
              static_cast<const void*>(notify));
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
    if (m_pConfigCenter == nullptr &&
        FAILED(GetFactory()->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&m_pConfigCenter))))
        m_pConfigCenter = nullptr;
    if (notify != nullptr) m_notify = *notify;
    return S_OK;
}

void CVncViewMP::LogConfig(const char* what, const VNCViewConfig_S& c, bool withLogin) {
    if (withLogin)
        VNCMP_LOG("%s parent[%p] pos[%d %d %d %d] zoom[%d] enablemouse[%d] sendkeyboard[%d] sendpointer[%d] login[%d]\n",
                  what, c.hWndParent, c.rcView[0], c.rcView[1], c.rcView[2], c.rcView[3], c.nZoomPercent,
                  int(c.bEnableMouseAutoScroll), int(c.bSendKeyboardEvent), int(c.bSendPointerEvent),
                  int(m_bLogined.load()));
    else
        VNCMP_LOG("%s parent[%p] pos[%d %d %d %d] zoom[%d] enablemouse[%d] sendkeyboard[%d] sendpointer[%d]", what,
                  c.hWndParent, c.rcView[0], c.rcView[1], c.rcView[2], c.rcView[3], c.nZoomPercent,
                  int(c.bEnableMouseAutoScroll), int(c.bSendKeyboardEvent), int(c.bSendPointerEvent));
}

bool CVncViewMP::InitProcessor() {
    return m_processor.Init(m_pAllocator, this, this, kViewRecvBufferBytes, false);
}

HRESULT CVncViewMP::StartView(const _GUID& share, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode,
                              uint16_t appId, const char* srvAddr, const VNCViewConfig_S* config) {
    if (config != nullptr)
        VNCMP_LOG(
            "StartView LocalUserID[%d]  RemoteUserID[%d] parent[%p] pos[%d %d %d %d] zoom[%d] enablemouse[%d] "
            "sendkeyboard[%d] sendpointer[%d]\n",
            int(localUserId), int(remoteUserId), config->hWndParent, config->rcView[0], config->rcView[1],
            config->rcView[2], config->rcView[3], config->nZoomPercent, int(config->bEnableMouseAutoScroll),
            int(config->bSendKeyboardEvent), int(config->bSendPointerEvent));
    if (srvAddr == nullptr || config == nullptr || m_pSessionManager == nullptr) return E_POINTER;
    if (!m_bWorkerStopped.load()) StopView();

    m_share = share;
    m_localUserId = localUserId;
    m_remoteUserId = remoteUserId;
    m_checkCode = checkCode;
    m_appId = appId;
    {
        WBASELIB::WAutoLock guard(&m_configLock);
        m_applied = *config;
        m_requested = *config;
    }
    {
        WBASELIB::WAutoLock guard(&m_connLock);
        m_conn = std::make_unique<CVNCViewConnection>();
        m_connStartPending = true;
    }
    m_workerEnded = false;
    m_bMediaMode = false;
    StartThread();
    m_bNotify = true;
    m_bWorkerStopped = false;

    uint16_t id = 0;
    {
        // The worker handles every message under the connection lock and reads the id under the
        // session lock: the session's first events wait until the id is stored and the
        // connection started.
        WBASELIB::WAutoLock cguard(&m_connLock);
        // Ready before the worker can see a session event that writes through it.
        if (!InitProcessor()) return E_FAIL;
        WBASELIB::WAutoLock guard(&m_sessionLock);
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pCallback = &CVncViewMP::SessionCallback;
        notify.nMsgID = kViewMsgSession;
        notify.dwUserData = m_liveToken;
        id = m_pSessionManager->CreateSession(srvAddr, SESSIONTYPE(0), appId, &notify);
        m_sessionId = id;
        if (id != 0) StartConnectionLocked();
    }
    if (id == 0) {
        VNCMP_LOG("StartView CreateSession failed[%d]", int(id));
        return E_FAIL;
    }
    OnViewRep(m_share, m_localUserId, m_remoteUserId, 0);
    return S_OK;
}

HRESULT CVncViewMP::StartNoNetView(const VNCViewConfig_S* config) {
    if (config == nullptr) return E_POINTER;
    LogConfig("StartNoNetView", *config, false);
    if (!m_bWorkerStopped.load()) StopView();
    {
        WBASELIB::WAutoLock guard(&m_configLock);
        m_applied = *config;
        m_requested = *config;
    }
    m_bNotify = true;
    m_bWorkerStopped = false;
    m_workerEnded = false;
    m_bMediaMode = true;
    {
        WBASELIB::WAutoLock guard(&m_connLock);
        if (!InitProcessor()) {
            VNCMP_LOG("m_MsgProcessor.Init Failed!!");
            StartThread();
            return E_FAIL;
        }
        m_conn = std::make_unique<CVNCViewConnection>();
        m_connStartPending = true;
    }
    StartThread();
    return S_OK;
}

HRESULT CVncViewMP::SetConfig(const VNCViewConfig_S* config) {
    if (config == nullptr) return E_POINTER;
    LogConfig("SetConfig", *config, true);
    {
        WBASELIB::WAutoLock guard(&m_configLock);
        if (sameConfig(*config, m_requested)) return S_OK;
        m_requested = *config;
    }
    if (m_bLogined.load()) {
        VncViewPostMessage(kViewMsgConfig, 0, 0);
        return S_OK;
    }
    VNCMP_LOG("Login failed: %d", int(m_bLogined.load()));
    Notify(kVncViewLoginFailed, 0, 0);
    return S_OK;
}

HRESULT CVncViewMP::GetConfig(VNCViewConfig_S* config) {
    if (config == nullptr) return E_POINTER;
    {
        WBASELIB::WAutoLock guard(&m_connLock);
        if (m_conn) {
            m_conn->GetConfig(config);
            return S_OK;
        }
    }
    WBASELIB::WAutoLock guard(&m_configLock);
    *config = m_applied;
    return S_OK;
}

HRESULT CVncViewMP::SetCustomRender(uint32_t mode, IVNCDataSink* sink) {
    WBASELIB::WAutoLock guard(&m_configLock);
    m_renderMode = mode;
    m_dataSink = sink;
    return S_OK;
}

HRESULT CVncViewMP::StopView() {
    VNCMP_LOG("StopView");
    m_bLogined = false;
    m_bNotify = false;
    const uint16_t id = m_sessionId.load();
    if (!m_bWorkerStopped.load()) {
        VncViewPostMessage(kViewMsgQuit, 0, 0);
        StopThread();
        m_bWorkerStopped = true;
    }
    // The worker is gone: the processor and the connection are this thread's now.
    if (id != 0 && m_pSessionManager != nullptr) {
        m_processor.WriteViewBye(m_share, m_localUserId, m_remoteUserId);
        m_processor.WriteViewBye(m_share, m_localUserId, m_remoteUserId);
        m_pSessionManager->CloseSession(id);
    }
    m_sessionId = 0;
    m_subPktPool.Clear();
    {
        std::lock_guard<std::mutex> guard(m_queuedLock);
        m_queuedPayloads = 0;
    }
    m_bMediaMode = false;
    std::unique_ptr<CVNCViewConnection> conn;
    {
        WBASELIB::WAutoLock guard(&m_connLock);
        m_processor.Release();
        conn = std::move(m_conn);
        m_connStartPending = false;
    }
    if (conn) conn->Close("Close");
    conn.reset();
    return S_OK;
}

HRESULT CVncViewMP::WriteVncData(const uint8_t* data, uint32_t length) {
    if (m_bWorkerStopped.load() || !IsStarted()) {
        VNCMP_LOG("WriteVncData thread not started");
        return E_FAIL;
    }
    if (m_workerEnded.load()) {
        VNCMP_LOG("WriteVncData thread ended");
        return E_FAIL;
    }
    if (!m_bLogined.load()) {
        VNCMP_LOG("WriteVncData m_bLogined is False");
        return E_FAIL;
    }
    if (data == nullptr || length < vncmp::VNCMP_DATA_HEADER || length > kMaxSubPacket) {
        VNCMP_LOG("ERROR: PacketSize > %d, will be discarded", int(vncmp::VNCMP_MAX_PACKET_DATA));
        return E_FAIL;
    }
    if (!TakePayloadRoom()) {
        VNCMP_LOG("WriteVncData queue full");
        return E_FAIL;
    }
    SubPktBuffer* buffer = m_subPktPool.Alloc();
    if (buffer == nullptr) {
        VNCMP_LOG("ERR:Subpkt buffer alloc fail.\n");
        GiveBackPayload(nullptr);
        return E_FAIL;
    }
    std::memcpy(buffer->data, data, length);
    buffer->length = length;
    if (!VncViewPostMessage(kViewMsgSubPacket, reinterpret_cast<uintptr_t>(buffer), 0)) {
        GiveBackPayload(buffer);
        VNCMP_LOG("CVncViewMP::WriteVncData, PostMessage failed");
    }
    return S_OK;
}

bool CVncViewMP::TakePayloadRoom() {
    std::unique_lock<std::mutex> guard(m_queuedLock);
    const uint32_t start = WBASELIB::GetTickCount();
    while (m_queuedPayloads >= kMaxQueuedPayloads) {
        // The worker's end and the tick clock are looked at every few milliseconds.
        if (m_workerEnded.load() || m_bWorkerStopped.load()) return false;
        if (WBASELIB::GetTickCount() - start >= kPayloadWaitMs) return false;
        m_queuedRoom.wait_for(guard, std::chrono::milliseconds(5));
    }
    ++m_queuedPayloads;
    return true;
}

void CVncViewMP::GiveBackPayload(SubPktBuffer* buffer) {
    if (buffer != nullptr) m_subPktPool.Free(buffer);
    std::lock_guard<std::mutex> guard(m_queuedLock);
    if (m_queuedPayloads > 0) --m_queuedPayloads;
    m_queuedRoom.notify_all();
}

HRESULT CVncViewMP::SetCommonDataSink(ICommonDataSink* sink) {
    m_bNotify = true;
    {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        m_commonSink = sink;
        m_hasCommonSink = sink != nullptr;
    }
    if (sink != nullptr) OnViewRep(m_share, m_localUserId, m_remoteUserId, 0);
    return S_OK;
}

void CVncViewMP::RemoveCommonDataSink() {
    {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        m_commonSink = nullptr;
        m_hasCommonSink = false;
    }
    m_bNotify = false;
    OnViewBye(m_share, m_localUserId, m_remoteUserId);
}

HRESULT CVncViewMP::RegistInnerRenderRawDataCallback(void* user, int (*onFrame)(void*, VideoFrame*)) {
    WBASELIB::WAutoLock guard(&m_connLock);
    if (!m_conn) {
        VNCMP_LOG("error: regist raw cb pconnectoin null");
        return E_FAIL;
    }
    m_conn->RegisterInnerRawDataCb(user, onFrame);
    return S_OK;
}

bool CVncViewMP::GetVideoState(VideoRender_State* state) {
    WBASELIB::WAutoLock guard(&m_connLock);
    if (!m_conn) return false;
    m_conn->GetVideoState(state);
    return true;
}

void CVncViewMP::PostMediaSessionEvent(int32_t event) { VncViewPostMessage(kViewMsgMediaEvent, uint64_t(event), 0); }

// ---- login and framing callbacks ----

void CVncViewMP::StartConnection() {
    WBASELIB::WAutoLock guard(&m_connLock);
    StartConnectionLocked();
}

void CVncViewMP::StartConnectionLocked() {
    if (!m_connStartPending || !m_conn) return;
    VNCViewConfig_S config;
    uint32_t mode = 0;
    IVNCDataSink* sink = nullptr;
    {
        WBASELIB::WAutoLock cguard(&m_configLock);
        config = m_requested;
        mode = m_renderMode;
        sink = m_dataSink;
    }
    m_conn->SetConfig(config, mode, sink);
    m_conn->Init(&m_processor);
    m_connStartPending = false;
}

HRESULT CVncViewMP::OnViewRep(const _GUID&, uint32_t, uint32_t, uint16_t result) {
    if (result != 0) {
        if (!m_bMediaMode.load()) CloseOwnSession();
        m_bLogined = false;
        VNCMP_LOG("VNC view Login Failed.\n");
        Notify(kVncViewLoginFailed, 0, 0);
        return 1;
    }
    if (m_pConfigCenter != nullptr) {
        bool upright = false;
        if (m_pConfigCenter->GetBool("avcore.vnc.netimage.upright", &upright))
            rfb::VideoDecoder::isNetImageUpright.setParam(upright);
    }
    // The worker may be inside the connection already (a reply on the session): the start then
    // happened at StartView; the lock is taken only when a start is pending.
    if (t_deferredEvents == nullptr) StartConnection();
    m_bLogined = true;
    Notify(kVncViewLoggedIn, 0, 0);
    VNCMP_LOG("VNC view Login Success.\n");
    return 1;
}

HRESULT CVncViewMP::OnViewBye(const _GUID&, uint32_t, uint32_t) {
    Notify(kVncViewClosed, 0, 0);
    return 1;
}

HRESULT CVncViewMP::OnData(const uint8_t* data, uint32_t length) {
    // The worker, inside the connection lock.
    if (m_conn) m_conn->OnData(data, length);
    return 1;
}

void CVncViewMP::OnDataLost(uint16_t seq) {
    // The worker, inside the connection lock, as OnData.
    if (m_conn) m_conn->OnDataLost(seq);
}

HRESULT CVncViewMP::OnProcessRFBData(const uint8_t* data, uint32_t length) {
    if (m_bMediaMode.load()) {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        if (m_commonSink == nullptr) throw rdr::BadDataException("BadData exception");
        return m_commonSink->OnCommonData(0, const_cast<unsigned char*>(data), length);
    }
    const uint16_t id = m_sessionId.load();
    if (id == 0 || m_pSessionManager == nullptr) return E_FAIL;
    return m_pSessionManager->Send(id, const_cast<unsigned char*>(data), length);
}

int32_t CVncViewMP::OnKeyFrameEvent() {
    WBASELIB::WAutoLock guard(&m_sinkLock);
    if (m_commonSink == nullptr) return 0;
    m_commonSink->OnEventCb(COMMON_EVENT_FIRST_DECODED, 1, 0);
    return 1;
}

int32_t CVncViewMP::OnRenderFirstFrameEvent() {
    WBASELIB::WAutoLock guard(&m_sinkLock);
    if (m_commonSink == nullptr) return 0;
    m_commonSink->OnEventCb(COMMON_EVENT_FIRST_PRESENTED, 1, 0);
    return 1;
}

int CVncViewMP::SessionCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
    const bool living = vncmp::CLiveTokens::CallOn<CVncViewMP>(
        user, [&](CVncViewMP& viewer) { viewer.VncViewPostMessage(msgId, wParam, lParam); });
    return living ? 1 : 0;
}

bool CVncViewMP::VncViewPostMessage(uint32_t msgId, uint64_t wParam, int64_t lParam) {
    WBASE_MSGEX* element = m_msgPool.Alloc();
    if (element == nullptr) return true;
    element->msgId = msgId;
    element->wParam = wParam;
    element->lParam = lParam;
    element->tick = WBASELIB::GetTickCount();
    if (!PostThreadMessage(msgId, reinterpret_cast<uintptr_t>(element), 0)) {
        m_msgPool.Free(element);
        return false;
    }
    return true;
}

void CVncViewMP::Notify(uint32_t event, uint64_t wParam, int64_t lParam) {
    if (t_deferredEvents != nullptr) {
        t_deferredEvents->emplace_back(event, wParam, lParam);
        return;
    }
    if (!m_bNotify.load() || m_notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || m_notify.pCallback == nullptr)
        return;
    m_notify.pCallback(m_notify.nMsgID, wParam, lParam, event, m_notify.dwUserData);
}

// ---- worker ----

uint32_t CVncViewMP::ThreadProcEx() {
    VNCMP_LOG("enter ThreadProcEx");
    std::vector<std::tuple<uint32_t, uint64_t, int64_t>> events;
    const auto report = [&] {
        std::vector<std::tuple<uint32_t, uint64_t, int64_t>> now;
        now.swap(events);
        for (const auto& e : now) Notify(std::get<0>(e), std::get<1>(e), std::get<2>(e));
    };
    bool failed = false;
    try {
        for (;;) {
            WBASE_MSG msg{};
            const uint32_t r = WaitForThreadMsg(kWaitMs, &msg);
            if (r == WBASELIB::WTHREAD_WAIT_STOP) break;
            if (r != WBASELIB::WTHREAD_WAIT_MSG) continue;
            auto* element = reinterpret_cast<WBASE_MSGEX*>(static_cast<uintptr_t>(msg.wParam));
            if (msg.nMsgID == kViewMsgQuit) {
                m_msgPool.Free(element);
                break;
            }
            if (msg.nMsgID < kViewMsgSession || msg.nMsgID > kViewMsgMediaEvent || element == nullptr) continue;
            const WBASE_MSGEX copy = *element;
            m_msgPool.Free(element);
            const bool busy = WBASELIB::GetTickCount() - copy.tick > kBusyAfterMs;
            {
                ConnSection section(&m_connLock, &events);
                if (m_conn) m_conn->SetBusyFlag(busy);
                ProcessThreadMessage(copy);
            }
            report();
        }
    } catch (rdr::BadDataException& e) {
        VNCMP_LOG("Exception:%s.\n", e.str());
        failed = true;
        report();
        Notify(kVncViewBadData, m_remoteUserId, reinterpret_cast<intptr_t>(&m_requested));
    } catch (rdr::Exception& e) {
        VNCMP_LOG("Exception:%s.\n", e.str());
        failed = true;
        report();
    } catch (ViewerEnded&) {
        failed = true;
        report();
    } catch (std::exception& e) {
        // Anything else thrown while the peer's bytes are read and drawn (a decoder or a window
        // out of memory) ends the viewer as bad data does, never the process.
        VNCMP_LOG("Exception:%s.\n", e.what());
        failed = true;
        report();
        Notify(kVncViewBadData, m_remoteUserId, reinterpret_cast<intptr_t>(&m_requested));
    }
    if (failed) {
        m_workerEnded = true;
        // A writer waiting for room learns the worker is gone.
        std::lock_guard<std::mutex> guard(m_queuedLock);
        m_queuedRoom.notify_all();
    }
    Notify(kVncViewClosed, 0, 0);
    VNCMP_LOG("leave ThreadProcEx");
    return 0;
}

void CVncViewMP::ProcessThreadMessage(const WBASE_MSGEX& msg) {
    switch (msg.msgId) {
        case kViewMsgSession: {
            const uint16_t named = uint16_t(msg.lParam & 0xFFFF);
            uint16_t ours = 0;
            {
                WBASELIB::WAutoLock guard(&m_sessionLock);
                ours = m_sessionId.load();
            }
            if (named == 0 || named != ours || m_pSessionManager == nullptr) {
                VNCMP_LOG("error,CVncViewMP::pMsg->lParam=%d, m_wSessionID=%d.\n", int(msg.lParam), int(ours));
                break;
            }
            while (SESSION_EVENT2* event = m_pSessionManager->GetEvent(named)) {
                struct Give {
                    ISessionManager* m;
                    uint16_t id;
                    SESSION_EVENT2* e;
                    ~Give() { m->FreeEvent(id, e); }
                } give{m_pSessionManager, named, event};
                if (event->wSessionID == ours) ProcessSessionEvent(*event);
                unsigned long long v1 = 0;
                long long v2 = 0;
                if (m_conn && m_conn->CheckViewSize(&v1, &v2) != 0) Notify(kVncViewSizeChanged, v1, v2);
                if (m_sessionId.load() != ours) break;  // closed while handling
            }
            break;
        }
        case kViewMsgConfig: {
            VNCViewConfig_S config;
            uint32_t mode = 0;
            IVNCDataSink* sink = nullptr;
            {
                WBASELIB::WAutoLock guard(&m_configLock);
                m_applied = m_requested;
                config = m_requested;
                mode = m_renderMode;
                sink = m_dataSink;
            }
            LogConfig("do SetConfig", config, true);
            if (m_conn) {
                m_conn->SetConfig(config, mode, sink);
                m_conn->ApplyConfig();
            }
            break;
        }
        case kViewMsgSubPacket: {
            auto* buffer = reinterpret_cast<SubPktBuffer*>(static_cast<uintptr_t>(msg.wParam));
            if (m_bMediaMode.load())
                ProcessOneSubPkt(buffer);
            else if (buffer != nullptr)
                GiveBackPayload(buffer);
            break;
        }
        case kViewMsgMediaEvent:
            if (msg.wParam == SESSION_EVENT_RECONNECTED)
                SessionReconnected();
            else if (msg.wParam == SESSION_EVENT_CLOSED)
                SessionClosed();
            break;
        default:
            break;
    }
}

void CVncViewMP::ProcessSessionEvent(const SESSION_EVENT2& event) {
    switch (event.nEvent) {
        case SESSION_EVENT_CREATED:
            m_processor.WriteViewReq(m_share, m_localUserId, m_remoteUserId, m_checkCode);
            VNCMP_LOG("VNC view session created, sessionid %d.\n", int(m_sessionId.load()));
            break;
        case SESSION_EVENT_CREATEFAIL:
            CloseOwnSession();
            Notify(kVncViewLoginFailed, 0, 0);
            VNCMP_LOG("VNC view Session Create Failed.\n");
            break;
        case SESSION_EVENT_CLOSED: SessionClosed(); break;
        case SESSION_EVENT_DATA:
            if (event.pData != nullptr && event.dwDataLen > 0) m_processor.ProcessMsg(event.pData, event.dwDataLen);
            break;
        case SESSION_EVENT_RECONNECTED: SessionReconnected(); break;
        case SESSION_EVENT_SENDREADY: m_processor.SendData(); break;
        default: break;
    }
}

void CVncViewMP::ProcessOneSubPkt(SubPktBuffer* buffer) {
    if (buffer == nullptr) {
        VNCMP_LOG("ERROR: cannot get SubPktBuffer");
        return;
    }
    struct Back {
        CVncViewMP* view;
        SubPktBuffer* b;
        ~Back() { view->GiveBackPayload(b); }
    } back{this, buffer};
    if (buffer->length < vncmp::VNCMP_DATA_HEADER) {
        VNCMP_LOG("ERROR: get a NULL SubPktBuffer");
        return;
    }
    // Taken as one data packet whatever its id says.
    uint8_t header[vncmp::VNCMP_DATA_HEADER];
    std::memcpy(header, buffer->data, sizeof header);
    header[0] = uint8_t(vncmp::VNCMP_DATA & 0xFF);
    header[1] = uint8_t(vncmp::VNCMP_DATA >> 8);
    std::memcpy(buffer->data, header, sizeof header);
    m_processor.ProcessMsg(buffer->data, buffer->length);
}

void CVncViewMP::CloseOwnSession() {
    WBASELIB::WAutoLock guard(&m_sessionLock);
    const uint16_t id = m_sessionId.load();
    if (id != 0 && m_pSessionManager != nullptr) m_pSessionManager->CloseSession(id);
    m_sessionId = 0;
}

void CVncViewMP::SessionClosed() {
    CloseOwnSession();
    m_bLogined = false;
    if (m_conn) m_conn->ChangeToInvalidState();
    VNCMP_LOG("VNC view Session closed");
    Notify(kVncViewClosed, 0, 0);
}

void CVncViewMP::SessionReconnected() {
    VNCMP_LOG("SESSION Reconnected, vncview is going to die, must RESET, sessionid %d.", int(m_sessionId.load()));
    CloseOwnSession();
    m_bLogined = false;
    if (m_conn) m_conn->ChangeToInvalidState();
    VNCMP_LOG("Notify VNC_EVENT_VIEWER_BADDATA");
    Notify(kVncViewBadData, m_remoteUserId, reinterpret_cast<intptr_t>(&m_requested));
    // The viewer does not outlive a break: the worker ends (event 3 follows) and the owner
    // starts a new viewer.
    throw ViewerEnded{};
}

}  // namespace vncview
