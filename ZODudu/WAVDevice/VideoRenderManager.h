// CVideoRenderManager ("VideoRenderManager"): the component through which received video is shown.
// The media receiver writes every received coded frame into it, the screen layer adds renders for
// its video views and moves, pauses, shows and hides them. The work goes to a threaded render
// proxy manager (ZODudu/WVideo/Render/render_proxy_manager.h), whose render threads decode and
// draw. The component adds a stream id for every render (from the global device manager's
// process-wide allocator), the device manager's forbid-render switch applied to every written
// frame, and status results with one log line per configuration call.
//
// Without a device manager (no factory, or the AV environment could not be made or asked)
// renders get stream id 0, are not entered in the stream-id map, and frames are never forbidden.
//
// Any thread may call. Locks, in this order: m_lock (the stream-id map only; nothing is called
// under it) and then the render proxy manager's own locks, which the component never holds
// together with m_lock.
#pragma once

#include <cstdint>
#include <map>

#include "ZODudu/WAVDevice/IAVDevManager.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/WAVDevice/ModuleComponent.h"
#include "ZODudu/WVideo/Render/render_proxy_manager.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

namespace av_device {

class CVideoRenderManager : public IVideoRenderManager, public FRAMEWORKSDK::CFrameUnknown {
public:
    // The largest state GetState passes on; larger values are reported as zeros.
    static constexpr uint32_t kMaxStateSide = 4096;
    static constexpr uint32_t kMaxStateFrameRate = 500;
    static constexpr uint32_t kMaxStateBitrate = 209715200;
    static constexpr uint32_t kMaxStateEncoderId = 100;

    // The create function of the component. Null result -> null.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    CVideoRenderManager(IUnknown* outer, IComponentFactory* factory, int32_t* result);
    ~CVideoRenderManager() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    uint32_t GetStmID(uint32_t renderId) override;
    // 0x80004005 for a null notify or id pointer (nothing is made). A null window gives an id that
    // names no render.
    HRESULT AddRender(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId) override;
    HRESULT AddRender2(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId, void* reserved) override;
    HRESULT SetSyncTime(uint32_t renderId, IPlaySyncTime* sync) override;
    // Always 0, also for an unknown id.
    HRESULT RemoveRender(uint32_t renderId) override;
    // 0 when the render took the frame; 0x80004005 when not found or the frame is shorter than
    // its 8-byte header.
    HRESULT Write(uint32_t renderId, unsigned char* data, uint32_t length, tagBITMAPINFOHEADER* format) override;
    HRESULT SetRenderPos(uint32_t renderId, tagRECT* rect) override;
    HRESULT Show(uint32_t renderId, bool show) override;
    HRESULT ShowText(uint32_t renderId, const wchar_t* text) override;
    HRESULT OnDraw(uint32_t renderId) override;
    HRESULT SavePicture(uint32_t renderId, const wchar_t* path) override;
    // 0x80004003 for a null record; a state past the bounds above is logged and given as zeros.
    HRESULT GetState(uint32_t renderId, VideoRender_State* state) override;
    HRESULT ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t xPos,
                      int32_t yPos) override;
    HRESULT ShowText3(uint32_t renderId, int32_t textIndex, const wchar_t* text, uint32_t color, int32_t num,
                      int32_t den, int32_t xPos, int32_t yPos) override;
    HRESULT SetDisplayMode(uint32_t renderId, int32_t mode) override;
    HRESULT ReadLastFrame(uint32_t renderId, unsigned char* buffer, uint32_t* size) override;
    HRESULT SetRawDataCallback(uint32_t renderId, void* user, int (*onFrame)(void*, VideoFrame*),
                               bool (*onRect)(void*, tagRECT*)) override;
    HRESULT SetRenderWnd(uint32_t renderId, void* wnd) override;
    HRESULT GetRenderPos(uint32_t renderId, tagRECT* rect) override;
    // 0 when the render's pause state changed (a coded render), else 0x80004005.
    HRESULT PauseRender(uint32_t renderId, bool pause) override;
    HRESULT GetRenderWinPos(uint32_t renderId, tagRECT* rect) override;
    HRESULT SetRenderWinPos(uint32_t renderId, tagRECT* rect) override;
    HRESULT AddCommonDataSink(uint32_t renderId, ICommonDataSink* sink) override;
    HRESULT SetConfig(uint32_t renderId, const void* config) override;
    HRESULT GetConfig(uint32_t renderId, void* config) override;
    HRESULT RemoveCommonDataSink(uint32_t renderId) override;
    HRESULT SetReversedDataCallback(uint32_t renderId, IReversedDataCb* callback) override;
    HRESULT SetCustomRender(uint32_t renderId, uint32_t kind, IVNCDataSink* sink) override;
    HRESULT ReadLastFrame2(uint32_t renderId, unsigned char* buffer, uint64_t capacity, uint32_t* size,
                           tagBITMAPINFOHEADER* format) override;
    HRESULT Write2(uint32_t renderId, VideoFrame* frame) override;
    HRESULT StartRecvStats(uint32_t renderId) override;
    HRESULT StopRecvStats(uint32_t renderId) override;
    HRESULT GetRecvStats(uint32_t renderId, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) override;
    HRESULT StartCartonStats(uint32_t renderId) override;
    HRESULT StopCartonStats(uint32_t renderId) override;
    HRESULT GetCartonStats(uint32_t renderId, const char* name, void* monitor) override;
    HRESULT StartP2pRttStats(uint32_t renderId, uint32_t a, uint32_t b) override;
    HRESULT StopP2pRttStats(uint32_t renderId) override;

    // For tests and diagnostics.
    wvideo::RenderProxyManager& RenderProxies() { return m_proxies; }
    bool HasDeviceManager() const { return m_devManager != nullptr; }

private:
    // Counted among the module's living components; first, so it goes last.
    ModuleComponent m_moduleComponent;
    WBASELIB::WLock m_lock;
    std::map<uint32_t, uint32_t> m_stmIds;  // render id -> stream id
    IAVDevManager* m_devManager = nullptr;   // one reference held, or none
    wvideo::RenderProxyManager m_proxies{wvideo::RENDER_PROXY_MANAGER_THREADED};
};

}  // namespace av_device
