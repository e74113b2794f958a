// CVideoDevice ("VideoDevice"): one local video stream of the AV device module, normally the
// camera. It owns the stream's capture source (taken from the global device manager, which owns
// the sources), the video processor that pre-processes and encodes what the source delivers, and
// the list of data sinks (the media sender) that receive the encoded frames. Capture runs while
// the stream has a data sink or a render: the first one starts it (CheckDevice), removing the
// last stops it. The app's camera code writes frames through WriteVideoFrame.
//
// Answers IVideoDevice (the conference core and the app), IVideoEncSource (the media sender) and
// IVideoRenderManager (the local preview's renders, which also keep the capture running).
//
// Events through the event notify, when its mode is 5 (message id, event, parameter, 0, user):
// 4100 StartCapture was called (the requested device index), 4101 a running capture stops (the
// index the source reports), 4098 AdjustVideoParamByWndSize (a pointer to width and height, two
// unsigned 16-bit values, valid during the call only).
//
// Threads and locks:
// - m_devLock (recursive): the source, the processor, the capture restarts and the event notify.
//   Taken before m_writeLock and the processor's own locks. The processor's callbacks that run
//   under the processor's lock (encoder settings) and the media sender's bandwidth, SVC and
//   key-frame calls only try it and give up (0x80004005) when it is busy. The frame path does not
//   take it: a control call holding it may wait for the processor's lock, which the processor
//   thread holds through a frame's pre-processing, and the camera must not wait for that.
// - m_writeLock (recursive): the frame path. WriteVideoFrame and WriteVideoSample hold it while a
//   frame goes through the source into the processor (whose input side has a lock of its own,
//   never held through pre-processing: see VideoProcessor.h); the capture start and stop hold it,
//   under m_devLock, while they set or clear the source and the processor. So the writer waits
//   at most for a capture start or stop and for the processor's input lock, never for a frame
//   being processed. The processor's encoder-settings callback on the writer's thread only tries
//   m_devLock (order m_devLock -> m_writeLock is never reversed by a wait).
// - m_sinkLock (recursive): the sink list; held while the sinks are called, so that a sink whose
//   RemoveDataSink returned is not called again. Never held together with m_devLock: the number
//   of sinks that CheckDevice reads is kept apart, atomically.
// - m_cbLock (recursive): the capture-frame callback; the processor thread only tries it.
// - m_paramMutex: the stored parameters; a leaf, so GetParam answers while m_devLock is busy.
// - The render-proxy manager's locks (render_proxy_manager.h) come after the processor's: the
//   processor thread writes the preview through it; it is never held while this device is called.
// Event listeners are called with m_devLock held: they may call this device from their own thread
// only. Data sinks are called on the encoder thread (with m_sinkLock held): from there they may
// call only SetEncSourceValue, SetVideoBitRate, EnableSvcEncode, ForceEncodeVideoKeyFrame and
// GetParam. Not AddDataSink or RemoveDataSink: those take m_devLock, which a thread stopping the
// capture holds while it waits for the encoder thread, and the last sink's removal would stop the
// processor from its own encoder thread. The capture-frame callback runs on the processor thread
// and may not call the device at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "ZODudu/WAVDevice/IAVDevManager.h"
#include "ZODudu/WAVDevice/IEncSource.h"
#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/WAVDevice/ModuleComponent.h"
#include "ZODudu/WVideo/Render/render_proxy_manager.h"
#include "ZODudu/WVideo/VideoProcessor.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WLock.h"
#include "framecore/framework/ComponentCreate.h"
#include "framecore/framework/FrameUnknown.h"

namespace av_device {

class CGlobalDeviceManager;

// Events of the video device.
inline constexpr uint32_t kVideoDeviceEventStart = 4100;
inline constexpr uint32_t kVideoDeviceEventStop = 4101;
inline constexpr uint32_t kVideoDeviceEventWndSize = 4098;

class CVideoDevice : public IVideoDevice,
                     public IVideoEncSource,
                     public IVideoRenderManager,
                     public IVideoDataSink,
                     public FRAMEWORKSDK::CFrameUnknown {
public:
    // The create function of the "VideoDevice" component. Null result -> null.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               int32_t* result);

    // IUnknown of both interfaces, to the owner.
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return GetOwner()->QueryInterface(iid, ppv); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // IVideoDevice
    uint32_t GetStmID() override { return m_stmId; }
    int32_t GetCapDevicesCount() override;
    HRESULT GetCapDeviceInfo(int32_t index, wchar_t* name, uint32_t length) override;
    int32_t GetCapDeviceInfo(VideoCapDeviceInfo* records, uint32_t count) override;
    HRESULT NotifyCapDeviceChange() override;
    HRESULT StartCapture(Video_Param* param) override;
    HRESULT StopCapture() override;
    void* GetSurfacetexture() override;
    HRESULT SetUseExternalImageData(const tagBITMAPINFOHEADER& format) override;
    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userData) override;
    HRESULT RemoveDataSink(IVideoDataSink* sink) override;
    HRESULT SetParam(const Video_Param* param) override;
    HRESULT GetParam(Video_Param* param) override;
    HRESULT ShowPropertyPage(void* owner) override;
    HRESULT ShowConfigPage(void* owner) override;
    HRESULT ShowCrossbar(void* owner) override;
    int32_t GetVideoInputCount() override;
    HRESULT GetVideoInputInfo(int32_t index, wchar_t* name, uint32_t length, int32_t* type) override;
    HRESULT GetVideoColor(int32_t which, long* value) override;
    HRESULT SetVideoColor(int32_t which, int32_t value) override;
    HRESULT SetVideoInput(uint32_t index, int32_t value, bool keep) override;
    HRESULT SetText(const wchar_t* text) override;
    HRESULT SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t xPos,
                     int32_t yPos) override;
    HRESULT SetText3(int32_t textIndex, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t xPos,
                     int32_t yPos) override;
    HRESULT Enable(bool enable) override;
    HRESULT WriteVideoSample(double time, unsigned char* data, long length) override;
    HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) override;
    HRESULT StartRecordCapEnc() override { return 0; }
    HRESULT StopRecordCapEnc() override { return 0; }
    HRESULT SetEventNotify(WBASE_NOTIFY* notify) override;
    HRESULT SetMinBitrate(uint32_t bitrate) override;
    HRESULT SetCaptureVideoFrameCallback(void* user, int (*callback)(void*, VideoFrame*)) override;
    HRESULT WriteVideoFrame(VideoFrame* frame) override;
    HRESULT Enable2(bool enable, const char* reason) override;
    HRESULT StartSendStats() override;
    HRESULT StopSendStats() override;
    HRESULT GetSendStats(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e, uint32_t* f) override;
    HRESULT ReportSendVideoInfo(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e,
                                uint32_t* f) override;
    HRESULT ReleaseSurfacetexture() override;

    // IVideoEncSource (AddDataSink, RemoveDataSink, SetParam, GetParam and
    // AdjustVideoParamByWndSize are the IVideoDevice ones)
    HRESULT SetEncSourceValue(uint64_t value) override;
    HRESULT GetCapabilities(VideoEncSourceCaps* caps) override;
    HRESULT SetVideoBitRate(uint32_t bitsPerSecond) override;
    HRESULT EnableSvcEncode(bool enable) override;
    HRESULT SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener) override;
    HRESULT OnSenderNotify(unsigned char*, uint32_t, uint32_t) override { return 0; }
    HRESULT ForceEncodeVideoKeyFrame() override;

    // IVideoRenderManager: the local preview's renders, on the component's own render-proxy
    // manager without threads (they draw on the processor thread, which writes every
    // pre-processed frame to all of them). An unknown render id answers 0x80004005.
    uint32_t GetStmID(uint32_t) override { return 0; }
    HRESULT AddRender(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId) override;
    HRESULT AddRender2(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId, void*) override {
        return AddRender(wnd, notify, renderId);
    }
    HRESULT SetSyncTime(uint32_t, IPlaySyncTime*) override { return HRESULT(0x80004001); }
    HRESULT RemoveRender(uint32_t renderId) override;
    HRESULT Write(uint32_t renderId, unsigned char* data, uint32_t length, tagBITMAPINFOHEADER* format) override;
    HRESULT SetRenderPos(uint32_t, tagRECT*) override { return 0; }
    HRESULT Show(uint32_t renderId, bool show) override;
    HRESULT ShowText(uint32_t renderId, const wchar_t* text) override;
    HRESULT OnDraw(uint32_t renderId) override;
    HRESULT SavePicture(uint32_t renderId, const wchar_t* path) override;
    HRESULT GetState(uint32_t renderId, VideoRender_State* state) override;
    HRESULT ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t xPos,
                      int32_t yPos) override;
    HRESULT ShowText3(uint32_t renderId, int32_t textIndex, const wchar_t* text, uint32_t color, int32_t num,
                      int32_t den, int32_t xPos, int32_t yPos) override;
    HRESULT SetDisplayMode(uint32_t renderId, int32_t mode) override;
    HRESULT ReadLastFrame(uint32_t, unsigned char*, uint32_t*) override { return HRESULT(0x80004001); }
    HRESULT SetRawDataCallback(uint32_t renderId, void* user, int (*onFrame)(void*, VideoFrame*),
                               bool (*onRect)(void*, tagRECT*)) override;
    HRESULT SetRenderWnd(uint32_t renderId, void* wnd) override;
    HRESULT GetRenderPos(uint32_t renderId, tagRECT* rect) override;
    HRESULT PauseRender(uint32_t, bool) override { return 0; }
    HRESULT GetRenderWinPos(uint32_t, tagRECT*) override { return 0; }
    HRESULT SetRenderWinPos(uint32_t, tagRECT*) override { return 0; }
    HRESULT AddCommonDataSink(uint32_t, ICommonDataSink*) override { return 0; }
    HRESULT SetConfig(uint32_t, const void*) override { return 0; }
    HRESULT GetConfig(uint32_t, void*) override { return 0; }
    HRESULT RemoveCommonDataSink(uint32_t) override { return 0; }
    HRESULT SetReversedDataCallback(uint32_t, IReversedDataCb*) override { return 0; }
    HRESULT SetCustomRender(uint32_t, uint32_t, IVNCDataSink*) override { return 0; }
    HRESULT ReadLastFrame2(uint32_t renderId, unsigned char* buffer, uint64_t capacity, uint32_t* size,
                           tagBITMAPINFOHEADER* format) override;
    HRESULT Write2(uint32_t renderId, VideoFrame* frame) override;
    HRESULT StartRecvStats(uint32_t) override { return HRESULT(0x80004005); }
    HRESULT StopRecvStats(uint32_t) override { return HRESULT(0x80004005); }
    HRESULT GetRecvStats(uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override { return HRESULT(0x80004005); }
    HRESULT StartCartonStats(uint32_t) override { return HRESULT(0x80004005); }
    HRESULT StopCartonStats(uint32_t) override { return HRESULT(0x80004005); }
    HRESULT GetCartonStats(uint32_t, const char*, void*) override { return HRESULT(0x80004005); }
    HRESULT StartP2pRttStats(uint32_t, uint32_t, uint32_t) override { return HRESULT(0x80004005); }
    HRESULT StopP2pRttStats(uint32_t) override { return HRESULT(0x80004005); }

    // IVideoDataSink: the encoded frames, handed to every sink while forwarding is on.
    HRESULT OnVideoData(uint64_t userData, unsigned char* data, uint32_t length, bool keyFrame) override;

    // Start or stop the capture as the sinks and renders ask. Under the device lock.
    HRESULT CheckDevice();

    // For tests.
    bool IsCapturing();
    size_t SinkCount();
    // Runs fn with the processor (null when none) under the device lock.
    template <typename Fn>
    auto WithProcessor(Fn fn) {
        WBASELIB::WAutoLock guard(&m_devLock);
        return fn(m_pProcessor.get());
    }
    wvideo::RenderProxyManager& RenderProxies() { return m_renders; }
    // The device lock, for tests that hold it on another thread.
    WBASELIB::WLock& DeviceLock() { return m_devLock; }

private:
    friend struct FRAMEWORKSDK::ComponentCreator;  // made and destroyed by CreateInstance only
    CVideoDevice(IUnknown* outer, IComponentFactory* factory, int32_t* result);
    ~CVideoDevice() override;

    // Under the device lock.
    HRESULT InternalStartCapture(Video_Param* param);
    HRESULT InternalStopCapture();
    HRESULT InternalSetParam(const Video_Param& param);
    bool CreateProcessor();
    bool SetProcessor();
    // Mode-5 delivery of one event, with the device lock held.
    void SendEvent(uint32_t event, int64_t parameter);
    Video_Param StoredParam();
    void StoreParam(const Video_Param& param);
    // Whether the render exists (also one without a window).
    bool HasRender(uint32_t renderId);
    bool IsForbidRender() { return m_devManager != nullptr && m_devManager->IsForbidRender(); }
    // The source's DoCommand, 0x80004005 when not capturing.
    HRESULT SourceCommand(uint32_t command, void* a1, void* a2, void* a3, void* a4);

    // Callbacks of the processor.
    static int OnEncodedFrame(void* user, VideoFrame* frame);
    static int OnRawFrame(void* user, VideoFrame* frame);
    static void OnEncoderSettings(void* user, const tagBITMAPINFOHEADER& format, const Video_Encoder_Param* param,
                                  void* camPara);

    // Counted among the module's living components; first, so it goes last.
    ModuleComponent m_moduleComponent;
    IAVDevManager* m_devManager = nullptr;       // one reference, for the component's life
    CGlobalDeviceManager* m_globalManager = nullptr;  // the same object, for the source calls
    WBASELIB::WLock m_devLock;
    WBASELIB::WLock m_writeLock;
    // Not owned; non-null exactly while capturing. Written under m_devLock and m_writeLock, read
    // under either.
    IVideoDevSource* m_pDevSource = nullptr;
    uint32_t m_stmId = 0;
    WBASELIB::WLock m_sinkLock;
    std::vector<std::pair<IVideoDataSink*, uint64_t>> m_sinks;
    std::atomic<size_t> m_sinkCount{0};
    std::atomic<uint8_t> m_forward{1};
    std::mutex m_paramMutex;
    Video_Param m_param{};
    bool m_bReapplyInput = false;
    int32_t m_pendingInput = 2;
    WBASE_NOTIFY m_notify{};
    bool m_bEnabled = true;
    IVideoEncoderChange* m_listener = nullptr;   // not owned
    std::unique_ptr<WVideo::CVideoProcessor> m_pProcessor;  // as m_pDevSource
    wvideo::RenderProxyManager m_renders{wvideo::RENDER_PROXY_MANAGER_PREVIEW};
    int64_t m_textureRenderId = -1;              // the render of texture capture, under the device lock
    // Ids of renders made without a window (the render manager keeps them without a render and
    // never finds them), under the device lock.
    std::set<uint32_t> m_windowlessRenders;
    WBASELIB::WLock m_cbLock;
    void* m_cbUser = nullptr;
    int (*m_cbFunc)(void*, VideoFrame*) = nullptr;
};

}  // namespace av_device
