#include "ZODudu/WAVDevice/VideoRenderManager.h"

#include <new>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/GlobalDeviceManager.h"
#include "ZODudu/WAVDevice/IAVEnv.h"
#include "framecore/framework/ComponentCreate.h"

namespace av_device {

namespace {

constexpr const char* kRenderManagerLog = "ZODudu/WAVDevice/VideoRenderManager";
constexpr HRESULT kRenderPointer = HRESULT(0x80004003);
constexpr HRESULT kRenderFailed = HRESULT(0x80004005);

HRESULT Found(bool found) { return found ? 0 : kRenderFailed; }

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CVideoRenderManager::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                        int32_t* result) {
    AVDEV_LOG(kRenderManagerLog, "Call CreateInstance");
    return FRAMEWORKSDK::CreateComponent<CVideoRenderManager>(outer, factory, result);
}

CVideoRenderManager::CVideoRenderManager(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("VideoRenderManager", outer, factory) {
    AVDEV_LOG(kRenderManagerLog, "CVideoRenderManager constructor");
    if (result != nullptr) *result = 0;
    if (factory == nullptr) return;
    IAVEnv* env = nullptr;
    if (factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, reinterpret_cast<void**>(&env)) != 0 ||
        env == nullptr) {
        AVDEV_LOG(kRenderManagerLog, "CreateComponent IAVEnv failed");
        return;
    }
    if (env->QueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&m_devManager)) != 0 ||
        m_devManager == nullptr) {
        m_devManager = nullptr;
        AVDEV_LOG(kRenderManagerLog, "QueryInterface IID_IAVDevManager Component failed");
    }
    env->Release();
}

CVideoRenderManager::~CVideoRenderManager() {
    AVDEV_LOG(kRenderManagerLog, "~CVideoRenderManager");
    {
        WBASELIB::WAutoLock lock(&m_lock);
        m_stmIds.clear();
    }
    if (m_devManager != nullptr) {
        m_devManager->Release();
        m_devManager = nullptr;
    }
    // m_proxies goes next: every render is removed and the render threads stop.
}

HRESULT CVideoRenderManager::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return kRenderPointer;
    if (iid == IID_IVideoRenderManager) return GetComponentInterface(static_cast<IVideoRenderManager*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

uint32_t CVideoRenderManager::GetStmID(uint32_t renderId) {
    WBASELIB::WAutoLock lock(&m_lock);
    auto it = m_stmIds.find(renderId);
    return it == m_stmIds.end() ? 0 : it->second;
}

HRESULT CVideoRenderManager::AddRender(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId) {
    if (notify == nullptr || renderId == nullptr) return kRenderFailed;
    const uint32_t stmId = m_devManager != nullptr ? CGlobalDeviceManager::MallocStmID() : 0;
    AVDEV_LOG(kRenderManagerLog, "AddRender stmid[%d] hWnd[%p] pNotify[%p]", int(stmId), wnd,
              static_cast<void*>(notify));
    const uint32_t id = m_proxies.AddRender(wnd, *notify, stmId, kFourCCH264);
    if (m_devManager != nullptr) {
        WBASELIB::WAutoLock lock(&m_lock);
        m_stmIds[id] = stmId;
    }
    *renderId = id;
    return 0;
}

HRESULT CVideoRenderManager::AddRender2(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId, void*) {
    return AddRender(wnd, notify, renderId);
}

HRESULT CVideoRenderManager::SetSyncTime(uint32_t renderId, IPlaySyncTime* sync) {
    AVDEV_LOG(kRenderManagerLog, "SetSyncTime dwRenderID[%d]", int(renderId));
    return Found(m_proxies.SetSyncTime(renderId, sync));
}

HRESULT CVideoRenderManager::RemoveRender(uint32_t renderId) {
    AVDEV_LOG(kRenderManagerLog, "RemoveRender dwRenderID[%d], stmid[%d]", int(renderId), int(GetStmID(renderId)));
    m_proxies.PreDestroyRender(renderId);
    m_proxies.DestroyRender(renderId);
    WBASELIB::WAutoLock lock(&m_lock);
    m_stmIds.erase(renderId);
    return 0;
}

HRESULT CVideoRenderManager::Write(uint32_t renderId, unsigned char* data, uint32_t length,
                                   tagBITMAPINFOHEADER* format) {
    // Without a device manager nothing can forbid rendering.
    const bool forbid = m_devManager != nullptr && m_devManager->IsForbidRender();
    return Found(m_proxies.Write(renderId, data, length, format, forbid));
}

HRESULT CVideoRenderManager::SetRenderPos(uint32_t, tagRECT*) { return 0; }

HRESULT CVideoRenderManager::Show(uint32_t renderId, bool show) {
    AVDEV_LOG(kRenderManagerLog, "Show dwRenderID[%d] bShow[%d]", int(renderId), int(show));
    return Found(m_proxies.Show(renderId, show));
}

HRESULT CVideoRenderManager::ShowText(uint32_t renderId, const wchar_t* text) {
    return Found(m_proxies.ShowText(renderId, text));
}

HRESULT CVideoRenderManager::OnDraw(uint32_t renderId) { return Found(m_proxies.OnDraw(renderId)); }

HRESULT CVideoRenderManager::SavePicture(uint32_t renderId, const wchar_t* path) {
    AVDEV_LOG(kRenderManagerLog, "SavePicture dwRenderID[%d]", int(renderId));
    return Found(m_proxies.SavePicture(renderId, path));
}

HRESULT CVideoRenderManager::GetState(uint32_t renderId, VideoRender_State* state) {
    if (state == nullptr) return kRenderPointer;
    if (!m_proxies.GetState(renderId, state)) return kRenderFailed;
    if (state->dwWidth <= kMaxStateSide && state->dwHeight <= kMaxStateSide &&
        uint32_t(state->nFrameRate) <= kMaxStateFrameRate && uint32_t(state->nBitrate) <= kMaxStateBitrate &&
        uint32_t(state->nEncoderID) <= kMaxStateEncoderId) {
        return 0;
    }
    AVDEV_LOG(kRenderManagerLog, "GetState error:dwWidth[%d],dwHeight[%d],nFrameRate[%d],nBitrate[%d],nEncoderID[%d]",
              int(state->dwWidth), int(state->dwHeight), int(state->nFrameRate), int(state->nBitrate),
              int(state->nEncoderID));
    state->dwWidth = 0;
    state->dwHeight = 0;
    state->nFrameRate = 0;
    state->nBitrate = 0;
    state->nEncoderID = 0;
    return 0;
}

HRESULT CVideoRenderManager::ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num,
                                       int32_t den, int32_t xPos, int32_t yPos) {
    return Found(m_proxies.ShowText2(renderId, text, color, num, den, xPos, yPos));
}

HRESULT CVideoRenderManager::ShowText3(uint32_t renderId, int32_t textIndex, const wchar_t* text, uint32_t color,
                                       int32_t num, int32_t den, int32_t xPos, int32_t yPos) {
    return Found(m_proxies.ShowText3(renderId, textIndex, text, color, num, den, xPos, yPos));
}

HRESULT CVideoRenderManager::SetDisplayMode(uint32_t renderId, int32_t mode) {
    AVDEV_LOG(kRenderManagerLog, "SetDisplayMode dwRenderID[%d] mode[%d]", int(renderId), int(mode));
    return Found(m_proxies.SetDisplayMode(renderId, mode));
}

HRESULT CVideoRenderManager::ReadLastFrame(uint32_t renderId, unsigned char* buffer, uint32_t* size) {
    if (size == nullptr) return kRenderPointer;
    return Found(m_proxies.ReadLastFrame(renderId, buffer, size));
}

HRESULT CVideoRenderManager::SetRawDataCallback(uint32_t renderId, void* user, int (*onFrame)(void*, VideoFrame*),
                                                bool (*onRect)(void*, tagRECT*)) {
    AVDEV_LOG(kRenderManagerLog, "SetRawDataCallback dwRenderID[%d]", int(renderId));
    m_proxies.SetRawDataCallback(renderId, user, onFrame, onRect);
    return 0;
}

HRESULT CVideoRenderManager::SetRenderWnd(uint32_t renderId, void* wnd) {
    AVDEV_LOG(kRenderManagerLog, "SetRenderWnd dwRenderID[%d] hWnd[%p]", int(renderId), wnd);
    m_proxies.SetRenderWnd(renderId, wnd);
    return 0;
}

HRESULT CVideoRenderManager::GetRenderPos(uint32_t renderId, tagRECT* rect) {
    if (rect == nullptr) return kRenderPointer;
    return Found(m_proxies.GetRenderPos(renderId, rect));
}

HRESULT CVideoRenderManager::PauseRender(uint32_t renderId, bool pause) {
    AVDEV_LOG(kRenderManagerLog, "PauseRender dwRenderID[%d] bPause[%d]", int(renderId), int(pause));
    return m_proxies.PauseRender(renderId, pause) != 0 ? 0 : kRenderFailed;
}

HRESULT CVideoRenderManager::GetRenderWinPos(uint32_t renderId, tagRECT* rect) {
    if (rect == nullptr) return kRenderPointer;
    return Found(m_proxies.GetRenderWinPos(renderId, rect));
}

HRESULT CVideoRenderManager::SetRenderWinPos(uint32_t renderId, tagRECT* rect) {
    if (rect == nullptr) return kRenderPointer;
    return Found(m_proxies.SetRenderWinPos(renderId, rect));
}

HRESULT CVideoRenderManager::AddCommonDataSink(uint32_t renderId, ICommonDataSink* sink) {
    return m_proxies.AddCommonDataSink(renderId, sink);
}

HRESULT CVideoRenderManager::SetConfig(uint32_t, const void*) { return 0; }

HRESULT CVideoRenderManager::GetConfig(uint32_t, void*) { return 0; }

HRESULT CVideoRenderManager::RemoveCommonDataSink(uint32_t renderId) { return m_proxies.RemoveCommonDataSink(renderId); }

HRESULT CVideoRenderManager::SetReversedDataCallback(uint32_t renderId, IReversedDataCb* callback) {
    AVDEV_LOG(kRenderManagerLog, "SetReversedDataCallback dwRenderID[%d]", int(renderId));
    return Found(m_proxies.SetReversedDataCallback(renderId, callback));
}

HRESULT CVideoRenderManager::SetCustomRender(uint32_t, uint32_t, IVNCDataSink*) { return 0; }

HRESULT CVideoRenderManager::ReadLastFrame2(uint32_t renderId, unsigned char* buffer, uint64_t capacity,
                                            uint32_t* size, tagBITMAPINFOHEADER* format) {
    return m_proxies.ReadLastFrame2(renderId, buffer, unsigned(capacity), size, format);
}

HRESULT CVideoRenderManager::Write2(uint32_t renderId, VideoFrame* frame) {
    return Found(m_proxies.Write(renderId, frame));
}

HRESULT CVideoRenderManager::StartRecvStats(uint32_t renderId) { return m_proxies.StartRecvStats(renderId); }

HRESULT CVideoRenderManager::StopRecvStats(uint32_t renderId) { return m_proxies.StopRecvStats(renderId); }

HRESULT CVideoRenderManager::GetRecvStats(uint32_t renderId, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) {
    return m_proxies.GetRecvStats(renderId, a, b, c, d);
}

HRESULT CVideoRenderManager::StartCartonStats(uint32_t renderId) { return m_proxies.StartCartonStats(renderId); }

HRESULT CVideoRenderManager::StopCartonStats(uint32_t renderId) { return m_proxies.StopCartonStats(renderId); }

HRESULT CVideoRenderManager::GetCartonStats(uint32_t renderId, const char* name, void* monitor) {
    return m_proxies.GetCartonStats(renderId, name, monitor);
}

HRESULT CVideoRenderManager::StartP2pRttStats(uint32_t renderId, uint32_t a, uint32_t b) {
    return m_proxies.StartP2pRttStats(renderId, a, b);
}

HRESULT CVideoRenderManager::StopP2pRttStats(uint32_t renderId) { return m_proxies.StopP2pRttStats(renderId); }

}  // namespace av_device
