#include "ZODudu/ROdaVU/VNCRenderManager.h"

#include <new>

#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/ROdaVU/VncViewMP.h"
#include "ZODudu/rfb/Exception.h"
#include "framecore/framework/ComponentCreate.h"

namespace vncview {

namespace {
// The viewer's own operations beyond IVncViewMP; null for a viewer of another make.
CVncViewMP* ours(IVncViewMP* view) { return dynamic_cast<CVncViewMP*>(view); }
}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CVNCRenderManager::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                      int32_t* result) {
    VNCMP_LOG("Call Interface CVNCRenderManager::CreateInstance\n");
    return FRAMEWORKSDK::CreateComponent<CVNCRenderManager>(outer, factory, result);
}

CVNCRenderManager::CVNCRenderManager(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("VideoRenderManager", outer, factory) {
    VNCMP_LOG("Enter fun CVNCRenderManager");
    if (result) *result = factory == nullptr ? E_FAIL : S_OK;
}

CVNCRenderManager::~CVNCRenderManager() {
    VNCMP_LOG("Enter fun ~CVNCRenderManager");
    WBASELIB::WAutoLock guard(&m_lock);
    m_renders.clear();
}

HRESULT CVNCRenderManager::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IVNCRenderManager) return GetComponentInterface(static_cast<IVideoRenderManager*>(this), ppv);
    if (iid == IID_IInnerVncViewRM) return GetComponentInterface(static_cast<IInnerVncViewRM*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

uint32_t CVNCRenderManager::NextRenderId() {
    WBASELIB::WAutoLock guard(&m_lock);
    return m_nextRenderId;
}

IVncViewMP* CVNCRenderManager::Find(uint32_t renderId) {
    auto it = m_renders.find(renderId);
    return it == m_renders.end() ? nullptr : it->second;
}

HRESULT CVNCRenderManager::AddRender2(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId, void* config) {
    VNCMP_LOG("Call Interface AddRender2 hWnd[%p] pNotify[%p], renderID[%d]", wnd, static_cast<void*>(notify),
              int(NextRenderId()));
    if (notify == nullptr || renderId == nullptr || config == nullptr) return E_FAIL;
    void* made = nullptr;
    if (FAILED(GetFactory()->CreateComponent(CLSID_VncViewMP, IID_IVncViewMP, nullptr, &made)) || made == nullptr)
        return E_FAIL;
    IVncViewMP* view = static_cast<IVncViewMP*>(made);
    WBASELIB::WAutoLock guard(&m_lock);
    const uint32_t id = m_nextRenderId++;
    m_renders[id] = view;
    *renderId = id;
    try {
        if (view->Initialize(nullptr, notify) != S_OK) {
            VNCMP_LOG("AddRender2 Initialize failed");
            return E_FAIL;
        }
        if (view->StartNoNetView(static_cast<const VNCViewConfig_S*>(config)) != S_OK) {
            VNCMP_LOG("AddRender2 StartNoNetView failed");
            return E_FAIL;
        }
    } catch (rdr::SystemException& e) {
        VNCMP_LOG("AddRender2 SystemException:%s", e.str());
        return E_FAIL;
    } catch (rdr::Exception& e) {
        VNCMP_LOG("AddRender2 Exception:%s", e.str());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CVNCRenderManager::RemoveRender(uint32_t renderId) {
    VNCMP_LOG("DestroyRender renderid:%d \n", int(renderId));
    IVncViewMP* view = nullptr;
    {
        // Once the entry is out of the table (with nobody inside the viewer, as the lock is
        // ours), no caller can reach the viewer: it is stopped and destroyed without the lock.
        // Stopping waits for the viewer's thread, which may be in the media receiver's sink
        // waiting for a receiver thread that is calling this manager.
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_renders.find(renderId);
        if (it == m_renders.end()) return S_OK;
        view = it->second;
        m_renders.erase(it);
    }
    if (view) {
        view->StopView();
        view->Release();
    }
    return S_OK;
}

HRESULT CVNCRenderManager::Write(uint32_t renderId, unsigned char* data, uint32_t length, tagBITMAPINFOHEADER*) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    if (view == nullptr) return E_FAIL;
    view->WriteVncData(data, length);
    return S_OK;
}

HRESULT CVNCRenderManager::GetState(uint32_t renderId, VideoRender_State* state) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    if (view == nullptr) return E_FAIL;
    if (CVncViewMP* v = ours(view)) v->GetVideoState(state);
    return S_OK;
}

HRESULT CVNCRenderManager::SetRawDataCallback(uint32_t renderId, void* user, int (*onFrame)(void*, VideoFrame*),
                                              bool (*)(void*, tagRECT*)) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    if (view == nullptr) return E_FAIL;
    return view->RegistInnerRenderRawDataCallback(user, onFrame);
}

HRESULT CVNCRenderManager::SetRenderWnd(uint32_t renderId, void* wnd) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    if (view == nullptr) return E_FAIL;
    VNCViewConfig_S config;
    view->GetConfig(&config);
    config.hWndParent = wnd;
    return view->SetConfig(&config);
}

HRESULT CVNCRenderManager::AddCommonDataSink(uint32_t renderId, ICommonDataSink* sink) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    if (view == nullptr) return E_FAIL;
    return view->SetCommonDataSink(sink);
}

HRESULT CVNCRenderManager::SetConfig(uint32_t renderId, const void* config) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    if (view == nullptr) return E_FAIL;
    return view->SetConfig(static_cast<const VNCViewConfig_S*>(config));
}

HRESULT CVNCRenderManager::GetConfig(uint32_t renderId, void* config) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    if (view == nullptr) return E_FAIL;
    return view->GetConfig(static_cast<VNCViewConfig_S*>(config));
}

HRESULT CVNCRenderManager::RemoveCommonDataSink(uint32_t renderId) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    if (view == nullptr) return E_FAIL;
    if (CVncViewMP* v = ours(view)) v->RemoveCommonDataSink();
    return S_OK;
}

HRESULT CVNCRenderManager::SetCustomRender(uint32_t renderId, uint32_t kind, IVNCDataSink* sink) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    if (view == nullptr) return E_FAIL;
    return view->SetCustomRender(kind, sink);
}

HRESULT CVNCRenderManager::NotifySessionEvent(uint32_t renderId, int32_t event) {
    WBASELIB::WAutoLock guard(&m_lock);
    IVncViewMP* view = Find(renderId);
    VNCMP_LOG("NotifySessionEvent event:%d, render:%p", int(event), static_cast<void*>(view));
    if (CVncViewMP* v = ours(view)) v->PostMediaSessionEvent(event);
    return S_OK;
}

}  // namespace vncview
