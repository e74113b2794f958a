// The component "VNCRenderManager": the screen-share viewer in the shape of a video render
// manager. Each render id (1, 2, ... never reused) names one viewer (VncViewMP.h) started in
// media mode; the media receiver of a shared screen writes its payloads into the render id,
// registers itself as the render's common data sink and reports its media session's breaks
// through IInnerVncViewRM.
//
// Threads: the conference core (main thread) and the media receivers' threads. One lock,
// m_lock, guards the render table and is held while a viewer's operation runs, so a viewer is
// never destroyed while another caller is inside it; a viewer's own listener must therefore not
// call the render manager. RemoveRender takes the viewer out of the table under the lock and
// stops and destroys it after releasing the lock (stopping waits for the viewer's thread, which
// may be in the receiver's common data sink waiting for a receiver thread that calls in here).
// The common data sink must not call the render manager itself (Write may wait for the viewer's
// thread to make room, VncViewMP.h). Viewers still in the table at destruction are neither stopped nor
// destroyed: the owner removes every render id first.
#pragma once

#include <cstdint>
#include <map>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/DavEduzoModule.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

namespace vncview {

class CVncViewMP;

class CVNCRenderManager : public IVideoRenderManager, public IInnerVncViewRM, public FRAMEWORKSDK::CFrameUnknown {
public:
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                              int32_t* result);

    CVNCRenderManager(IUnknown* outer, IComponentFactory* factory, int32_t* result);
    ~CVNCRenderManager() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    uint32_t GetStmID(uint32_t) override { return 0; }
    HRESULT AddRender(void*, WBASE_NOTIFY*, uint32_t*) override { return S_OK; }
    HRESULT AddRender2(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId, void* config) override;
    HRESULT SetSyncTime(uint32_t, IPlaySyncTime*) override { return S_OK; }
    HRESULT RemoveRender(uint32_t renderId) override;
    HRESULT Write(uint32_t renderId, unsigned char* data, uint32_t length, tagBITMAPINFOHEADER* format) override;
    HRESULT SetRenderPos(uint32_t, tagRECT*) override { return S_OK; }
    HRESULT Show(uint32_t, bool) override { return S_OK; }
    HRESULT ShowText(uint32_t, const wchar_t*) override { return S_OK; }
    HRESULT OnDraw(uint32_t) override { return S_OK; }
    HRESULT SavePicture(uint32_t, const wchar_t*) override { return S_OK; }
    HRESULT GetState(uint32_t renderId, VideoRender_State* state) override;
    HRESULT ShowText2(uint32_t, const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT ShowText3(uint32_t, int32_t, const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override {
        return S_OK;
    }
    HRESULT SetDisplayMode(uint32_t, int32_t) override { return S_OK; }
    HRESULT ReadLastFrame(uint32_t, unsigned char*, uint32_t*) override { return S_OK; }
    HRESULT SetRawDataCallback(uint32_t renderId, void* user, int (*onFrame)(void*, VideoFrame*),
                               bool (*onRect)(void*, tagRECT*)) override;
    HRESULT SetRenderWnd(uint32_t renderId, void* wnd) override;
    HRESULT GetRenderPos(uint32_t, tagRECT*) override { return S_OK; }
    HRESULT PauseRender(uint32_t, bool) override { return S_OK; }
    HRESULT GetRenderWinPos(uint32_t, tagRECT*) override { return S_OK; }
    HRESULT SetRenderWinPos(uint32_t, tagRECT*) override { return S_OK; }
    HRESULT AddCommonDataSink(uint32_t renderId, ICommonDataSink* sink) override;
    HRESULT SetConfig(uint32_t renderId, const void* config) override;
    HRESULT GetConfig(uint32_t renderId, void* config) override;
    HRESULT RemoveCommonDataSink(uint32_t renderId) override;
    HRESULT SetReversedDataCallback(uint32_t, IReversedDataCb*) override { return S_OK; }
    HRESULT SetCustomRender(uint32_t renderId, uint32_t kind, IVNCDataSink* sink) override;
    HRESULT ReadLastFrame2(uint32_t, unsigned char*, uint64_t, uint32_t*, tagBITMAPINFOHEADER*) override {
        return static_cast<HRESULT>(0x80004001);
    }
    HRESULT Write2(uint32_t, VideoFrame*) override { return static_cast<HRESULT>(0x80004001); }
    HRESULT StartRecvStats(uint32_t) override { return E_FAIL; }
    HRESULT StopRecvStats(uint32_t) override { return E_FAIL; }
    HRESULT GetRecvStats(uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override { return E_FAIL; }
    HRESULT StartCartonStats(uint32_t) override { return E_FAIL; }
    HRESULT StopCartonStats(uint32_t) override { return E_FAIL; }
    HRESULT GetCartonStats(uint32_t, const char*, void*) override { return E_FAIL; }
    HRESULT StartP2pRttStats(uint32_t, uint32_t, uint32_t) override { return E_FAIL; }
    HRESULT StopP2pRttStats(uint32_t) override { return E_FAIL; }

    // IInnerVncViewRM
    HRESULT NotifySessionEvent(uint32_t renderId, int32_t event) override;

    // The next render id AddRender2 hands out (for tests and tools).
    uint32_t NextRenderId();

private:
    // The viewer of a render id, or null; under m_lock.
    IVncViewMP* Find(uint32_t renderId);

    // Counted among the module's living components; first, so it goes last.
    vncmp::ModuleComponent m_moduleComponent;
    WBASELIB::WLock m_lock;
    std::map<uint32_t, IVncViewMP*> m_renders;  // under m_lock; each holds one reference
    uint32_t m_nextRenderId = 1;                // under m_lock
};

}  // namespace vncview
