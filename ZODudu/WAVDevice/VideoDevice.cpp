#include "ZODudu/WAVDevice/VideoDevice.h"

#include <algorithm>
#include <new>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/GlobalDeviceManager.h"
#include "ZODudu/WAVDevice/IAVEnv.h"
#include "framecore/base/WTextConv.h"
#include "framecore/framework/ComponentCreate.h"

namespace av_device {

namespace {

constexpr const char* kLog = "ZODudu/WAVDevice/VideoDevice";
constexpr HRESULT kFail = HRESULT(0x80004005);
constexpr HRESULT kPointer = HRESULT(0x80004003);

// Holds a lock taken with TryLock until the scope ends.
class TriedLock {
public:
    explicit TriedLock(WBASELIB::WLock& lock) : m_lock(lock), m_held(lock.TryLock()) {}
    ~TriedLock() {
        if (m_held) m_lock.UnLock();
    }
    TriedLock(const TriedLock&) = delete;
    TriedLock& operator=(const TriedLock&) = delete;
    bool Held() const { return m_held; }

private:
    WBASELIB::WLock& m_lock;
    bool m_held;
};

void* AsArg(intptr_t value) { return reinterpret_cast<void*>(value); }

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CVideoDevice::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                   int32_t* result) {
    AVDEV_LOG(kLog, "CreateInstance");
    return FRAMEWORKSDK::CreateComponent<CVideoDevice>(outer, factory, result);
}

CVideoDevice::CVideoDevice(IUnknown* outer, IComponentFactory* factory, int32_t* result)
    : CFrameUnknown("VideoDevice", outer, factory) {
    AVDEV_LOG(kLog, "INF:Construction VideoDevice Component.\n");
    if (factory != nullptr) {
        IAVEnv* env = nullptr;
        if (factory->CreateComponent(CLSID_AVEnv, IID_IAVEnv, nullptr, reinterpret_cast<void**>(&env)) != 0 ||
            env == nullptr) {
            AVDEV_LOG(kLog, "ERR:CVideoDevice CreateComponent IAVEnv failed.\n");
        } else {
            if (env->QueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&m_devManager)) != 0 ||
                m_devManager == nullptr) {
                m_devManager = nullptr;
                AVDEV_LOG(kLog, "QueryInterface IID_IAVDevManager Component failed.\n");
            }
            env->Release();
        }
    }
    if (m_devManager != nullptr) {
        m_globalManager = dynamic_cast<CGlobalDeviceManager*>(m_devManager);
        m_stmId = CGlobalDeviceManager::MallocStmID();
    } else {
        AVDEV_LOG(kLog, "ERR:Construction VideoDevice Component DeviceManager is NULL.\n");
    }
    m_param = MakeDefaultVideoParam();
    *result = 0;
    AVDEV_LOG(kLog, "INF:Construction VideoDevice Component success, stmid[%d],this[%p]!.\n", int(m_stmId),
              static_cast<void*>(this));
}

CVideoDevice::~CVideoDevice() {
    AVDEV_LOG(kLog, "INF:Destruction VideoDevice Component stmid[%d],this[%p].\n", int(m_stmId),
              static_cast<void*>(this));
    {
        WBASELIB::WAutoLock guard(&m_devLock);
        if (m_pDevSource != nullptr) StopCapture();
        // A processor left by a source that could not start.
        WBASELIB::WAutoLock frames(&m_writeLock);
        m_pProcessor.reset();
    }
    {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        m_sinks.clear();
        m_sinkCount.store(0);
    }
    if (m_devManager != nullptr) m_devManager->Release();
    m_devManager = nullptr;
}

HRESULT CVideoDevice::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return kPointer;
    if (iid == IID_IVideoDevice) return GetComponentInterface(static_cast<IVideoDevice*>(this), ppv);
    if (iid == IID_IVideoEncSource) return GetComponentInterface(static_cast<IVideoEncSource*>(this), ppv);
    if (iid == IID_IVideoRenderManager) return GetComponentInterface(static_cast<IVideoRenderManager*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

// ---- parameters and events ----

Video_Param CVideoDevice::StoredParam() {
    std::lock_guard<std::mutex> guard(m_paramMutex);
    return m_param;
}

void CVideoDevice::StoreParam(const Video_Param& param) {
    std::lock_guard<std::mutex> guard(m_paramMutex);
    m_param = param;
}

void CVideoDevice::SendEvent(uint32_t event, int64_t parameter) {
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || m_notify.pCallback == nullptr) return;
    m_notify.pCallback(m_notify.nMsgID, event, parameter, 0, m_notify.dwUserData);
}

HRESULT CVideoDevice::SetEventNotify(WBASE_NOTIFY* notify) {
    AVDEV_LOG(kLog, "SetEventNotify");
    if (notify == nullptr) return kFail;
    WBASELIB::WAutoLock guard(&m_devLock);
    m_notify = *notify;
    return 0;
}

HRESULT CVideoDevice::SetParam(const Video_Param* param) {
    if (param == nullptr) return kPointer;
    AVDEV_LOG(kLog, "SetParam stmid[%d], width[%d], nVideoCsp[%d]", int(m_stmId), int(param->CapParam.nWidth),
              int(param->CapParam.nVideoCsp));
    Video_Param record = *param;
    record.EncParam.nEncoderMode = 1;
    WBASELIB::WAutoLock guard(&m_devLock);
    return InternalSetParam(record);
}

HRESULT CVideoDevice::InternalSetParam(const Video_Param& param) {
    const int32_t inUse = StoredParam().CapParam.nCapDevIndex;
    StoreParam(param);
    if (m_pDevSource == nullptr) {
        AVDEV_LOG(kLog, "InternalSetParam  m_pDevSource is NULL.");
        return 0;
    }
    const Video_Capture_Param& cap = param.CapParam;
    AVDEV_LOG(kLog, "InternalSetParam,stmid[%d] devid[%d] csp[%d] w[%d] h[%d] fr[%d]codec[%d] mode[%d] br[%d bps]",
              int(m_stmId), int(cap.nCapDevIndex), int(cap.nVideoCsp), int(cap.nWidth), int(cap.nHeight),
              int(cap.nFrameRate), int(param.EncParam.nEncoderID), int(param.EncParam.nEncoderMode),
              int(param.EncParam.nBitRate));
    Video_Param stored = param;
    if (cap.nCapDevIndex == inUse) {
        m_pDevSource->SetParam(&stored);
        return SetProcessor() ? 0 : kFail;
    }
    if (m_globalManager != nullptr && m_globalManager->NeedRecreateVideoCapture(inUse, cap.nCapDevIndex)) {
        StopCapture();
        return StartCapture(&stored);
    }
    return m_pDevSource->SetParam(&stored);
}

HRESULT CVideoDevice::GetParam(Video_Param* param) {
    if (param == nullptr) return kPointer;
    TriedLock guard(m_devLock);
    if (guard.Held() && m_pDevSource != nullptr) {
        CamPara para{};
        m_pDevSource->GetParam(&para);
        *param = para.param;
    } else {
        *param = StoredParam();
    }
    return 0;
}

// ---- capture ----

HRESULT CVideoDevice::StartCapture(Video_Param* param) {
    AVDEV_LOG(kLog, "StartCapture stmid[%d]", int(m_stmId));
    if (param == nullptr) return kPointer;
    WBASELIB::WAutoLock guard(&m_devLock);
    SendEvent(kVideoDeviceEventStart, param->CapParam.nCapDevIndex);
    // The colour space changes through SetParam only.
    param->CapParam.nVideoCsp = StoredParam().CapParam.nVideoCsp;
    return InternalStartCapture(param);
}

HRESULT CVideoDevice::InternalStartCapture(Video_Param* param) {
    if (m_pDevSource != nullptr) {
        // SetParam stores the record once it has read the device index in use, so that another
        // index moves the capture to that device.
        AVDEV_LOG(kLog, "CALL InternalStartCapture m_pDevSource:[%p], nVideoCsp:[%d].",
                  static_cast<void*>(m_pDevSource), int(param->CapParam.nVideoCsp));
        return SetParam(param);
    }
    StoreParam(*param);
    HRESULT hr = kFail;
    if (m_pProcessor == nullptr && !CreateProcessor()) {
        AVDEV_LOG(kLog, " InternalStartCapture fail, stmid[%d]!\n", int(m_stmId));
        return kFail;
    }
    Video_Param stored = StoredParam();
    IVideoDevSource* source = nullptr;
    if (m_globalManager != nullptr) hr = m_globalManager->GetVideoDevSourceInstance(m_stmId, &stored, &source);
    if (source != nullptr) {
        {
            WBASELIB::WAutoLock frames(&m_writeLock);
            m_pDevSource = source;
        }
        if (m_bReapplyInput) SetVideoInput(uint32_t(stored.CapParam.nVideoInputIndex), m_pendingInput, false);
        source->SetDataSink(m_pProcessor.get());
        source->SetParam(&stored);
        if (!SetProcessor()) hr = kFail;
        AVDEV_LOG(kLog, "StartCapture end stmid=%d, m_pDevSource=%p, ret=%d.", int(m_stmId),
                  static_cast<void*>(m_pDevSource), int(hr));
    } else {
        AVDEV_LOG(kLog, "ERR:InternalStartCapture Create Capture Fail, stmid[%d] Enable[%d]!.\n", int(m_stmId),
                  int(m_bEnabled));
    }
    if (hr != 0) AVDEV_LOG(kLog, " InternalStartCapture fail, stmid[%d]!\n", int(m_stmId));
    return hr;
}

bool CVideoDevice::CreateProcessor() {
    auto processor = std::make_unique<WVideo::CVideoProcessor>(m_stmId, this, &CVideoDevice::OnEncodedFrame);
    if (!processor->StartProcessor()) {
        AVDEV_LOG(kLog, "ERR:CreateProcessor StartProcessor failed, stmid[%d].\n", int(m_stmId));
        return false;
    }
    WBASELIB::WAutoLock frames(&m_writeLock);
    m_pProcessor = std::move(processor);
    return true;
}

bool CVideoDevice::SetProcessor() {
    if (m_pDevSource == nullptr || m_pProcessor == nullptr) {
        AVDEV_LOG(kLog, "CALL SetProcessor is NULL");
        return false;
    }
    CamPara para{};
    m_pDevSource->GetParam(&para);
    const bool configured = m_pProcessor->SetParam(para);
    const int listened = m_pProcessor->SetBandwidthAdaptationRangeChangeCallBack(m_listener);
    m_pProcessor->SetRawDataCb(this, &CVideoDevice::OnRawFrame);
    m_pProcessor->SetEncCamParaCb(this, &CVideoDevice::OnEncoderSettings);
    if (m_sinkCount.load() > 0) m_pProcessor->EnableDataCallback(true);
    return configured && listened != 0;
}

HRESULT CVideoDevice::StopCapture() {
    AVDEV_LOG(kLog, "StopCapture stmid[%d]", int(m_stmId));
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pDevSource != nullptr) {
        CamPara para{};
        m_pDevSource->GetParam(&para);
        SendEvent(kVideoDeviceEventStop, para.param.CapParam.nCapDevIndex);
    }
    return InternalStopCapture();
}

HRESULT CVideoDevice::InternalStopCapture() {
    // No frame is on its way through the source or the processor while they go.
    WBASELIB::WAutoLock frames(&m_writeLock);
    if (m_pDevSource != nullptr) {
        m_pDevSource->StopCapture();
        m_pDevSource = nullptr;
    }
    if (m_pProcessor != nullptr) {
        m_pProcessor->StopProcessor();
        m_pProcessor.reset();
        AVDEV_LOG(kLog, "CloseProcessor bRet[%d]\n", 1);
    }
    AVDEV_LOG(kLog, "InternalStopCapture end hr:%p", static_cast<void*>(nullptr));
    return 0;
}

HRESULT CVideoDevice::CheckDevice() {
    WBASELIB::WAutoLock guard(&m_devLock);
    const size_t sinks = m_sinkCount.load();
    const size_t renders = m_renders.GetCount();
    const bool need = sinks > 0 || renders > 0;
    AVDEV_LOG(kLog, "CheckDevice stmid[%d] bNeed[%d] pCapture[%p], renderCnt[%d], sinkCnt[%d]", int(m_stmId),
              int(need), static_cast<void*>(m_pDevSource), int(renders), int(sinks));
    if (!need && m_pDevSource != nullptr) return StopCapture();
    if (need && m_pDevSource == nullptr) {
        Video_Param param = StoredParam();
        return StartCapture(&param);
    }
    return 0;
}

bool CVideoDevice::IsCapturing() {
    WBASELIB::WAutoLock guard(&m_devLock);
    return m_pDevSource != nullptr;
}

size_t CVideoDevice::SinkCount() { return m_sinkCount.load(); }

HRESULT CVideoDevice::Enable(bool enable) {
    AVDEV_LOG(kLog, "Enable stmid[%d] bEnable[%d]", int(m_stmId), int(enable));
    WBASELIB::WAutoLock guard(&m_devLock);
    if (enable != m_bEnabled) {
        m_bEnabled = enable;
        if (m_pDevSource != nullptr) StopCapture();
        CheckDevice();
    }
    if (m_pProcessor != nullptr) m_pProcessor->DisableCamera(m_bEnabled);
    return 0;
}

HRESULT CVideoDevice::Enable2(bool enable, const char*) {
    AVDEV_LOG(kLog, "Enable2 stmid[%d] bEnable[%d]", int(m_stmId), int(enable));
    return 0;
}

// ---- data sinks ----

HRESULT CVideoDevice::AddDataSink(IVideoDataSink* sink, uint64_t userData) {
    AVDEV_LOG(kLog, "AddDataSink stmid[%d] pSink[%p]", int(m_stmId), static_cast<void*>(sink));
    if (sink == nullptr) return kPointer;
    {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        const bool listed = std::any_of(m_sinks.begin(), m_sinks.end(), [sink](const auto& s) { return s.first == sink; });
        if (!listed) m_sinks.emplace_back(sink, userData);
        m_sinkCount.store(m_sinks.size());
    }
    {
        WBASELIB::WAutoLock guard(&m_devLock);
        if (m_pProcessor != nullptr) m_pProcessor->EnableDataCallback(true);
    }
    CheckDevice();
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pDevSource != nullptr && m_sinkCount.load() > 0) m_pDevSource->EnableDataSink(true);
    return 0;
}

HRESULT CVideoDevice::RemoveDataSink(IVideoDataSink* sink) {
    AVDEV_LOG(kLog, "RemoveDataSink stmid[%d] pSink[%p]", int(m_stmId), static_cast<void*>(sink));
    {
        WBASELIB::WAutoLock guard(&m_sinkLock);
        auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [sink](const auto& s) { return s.first == sink; });
        if (it == m_sinks.end()) return kFail;
        m_sinks.erase(it);
        m_sinkCount.store(m_sinks.size());
    }
    WBASELIB::WAutoLock guard(&m_devLock);
    const HRESULT hr = CheckDevice();
    if (m_sinkCount.load() == 0 && m_pDevSource != nullptr) m_pDevSource->EnableDataSink(false);
    return hr;
}

HRESULT CVideoDevice::OnVideoData(uint64_t, unsigned char* data, uint32_t length, bool keyFrame) {
    if (m_forward.load() == 0) return 0;
    WBASELIB::WAutoLock guard(&m_sinkLock);
    for (size_t i = 0; i < m_sinks.size(); ++i) {
        const auto [sink, user] = m_sinks[i];
        sink->OnVideoData(user, data, length, keyFrame);
    }
    return 0;
}

HRESULT CVideoDevice::SetEncSourceValue(uint64_t value) {
    m_forward.store(value != 0 ? 1 : 0);
    return 0;
}

// ---- processor callbacks ----

int CVideoDevice::OnEncodedFrame(void* user, VideoFrame* frame) {
    if (frame == nullptr) return 0;
    static_cast<CVideoDevice*>(user)->OnVideoData(0, frame->data, frame->length, frame->keyFrame != 0);
    return 0;
}

int CVideoDevice::OnRawFrame(void* user, VideoFrame* frame) {
    if (frame == nullptr) return 0;
    CVideoDevice* self = static_cast<CVideoDevice*>(user);
    self->m_renders.WriteAllRenderFitAll(frame, self->IsForbidRender());
    TriedLock guard(self->m_cbLock);
    if (guard.Held() && self->m_cbFunc != nullptr) self->m_cbFunc(self->m_cbUser, frame);
    return int(frame->length);
}

void CVideoDevice::OnEncoderSettings(void* user, const tagBITMAPINFOHEADER& format, const Video_Encoder_Param* param,
                                     void* camPara) {
    CVideoDevice* self = static_cast<CVideoDevice*>(user);
    TriedLock guard(self->m_devLock);
    if (!guard.Held() || self->m_pDevSource == nullptr || param == nullptr || camPara == nullptr) return;
    self->m_pDevSource->OnEncoderParamChange(format, *param);
    CamPara* para = static_cast<CamPara*>(camPara);
    self->m_pDevSource->GetParam(para);
    self->StoreParam(para->param);
}

HRESULT CVideoDevice::SetCaptureVideoFrameCallback(void* user, int (*callback)(void*, VideoFrame*)) {
    AVDEV_LOG(kLog, "Call Interface SetCaptureVideoFrameCallback lpObj[%p],CallBack[%p]\n", user,
              reinterpret_cast<void*>(callback));
    WBASELIB::WAutoLock guard(&m_cbLock);
    m_cbUser = user;
    m_cbFunc = callback;
    return 0;
}

// ---- frames written by the app ----

HRESULT CVideoDevice::WriteVideoFrame(VideoFrame* frame) {
    if (frame == nullptr) return kPointer;
    // Not the device lock: a control call holding it may wait for the processor, and the camera
    // must not wait for that.
    WBASELIB::WAutoLock guard(&m_writeLock);
    const bool texture = frame->fourcc == kFourCCTexture;
    if (frame->data == nullptr && !texture) return 0;
    if (m_pDevSource != nullptr) {
        m_pDevSource->WriteVideoFrame(frame);
        return 0;
    }
    if (texture && m_pProcessor != nullptr) {
        m_pProcessor->OnVideoDataCallbackDev(frame);
        return 0;
    }
    return kFail;
}

HRESULT CVideoDevice::WriteVideoSample(double time, unsigned char* data, long length) {
    WBASELIB::WAutoLock guard(&m_writeLock);
    if (m_pDevSource == nullptr) {
        AVDEV_LOG(kLog, "WriteVideoSample stmid[%d] m_pDevSource is %p", int(m_stmId), static_cast<void*>(nullptr));
        return kFail;
    }
    if (data != nullptr && length > 0) {
        VideoFrame frame{};
        frame.sampleTime = int64_t(time);
        frame.data = data;
        frame.length = uint32_t(std::min<long>(length, long(UINT32_MAX)));
        m_pDevSource->WriteVideoFrame(&frame);
    }
    return 0;
}

// ---- encoder control ----

HRESULT CVideoDevice::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    AVDEV_LOG(kLog, "AdjustVideoParamByWndSize,wWndWidth = %d,wWndHeight = %d", int(width), int(height));
    TriedLock guard(m_devLock);
    if (!guard.Held()) return kFail;
    const HRESULT hr = m_pProcessor != nullptr ? HRESULT(m_pProcessor->AdjustVideoParamByWndSize(width, height)) : kFail;
    const uint16_t size[2] = {width, height};
    SendEvent(kVideoDeviceEventWndSize, int64_t(reinterpret_cast<intptr_t>(size)));
    return hr;
}

HRESULT CVideoDevice::SetVideoBitRate(uint32_t bitsPerSecond) {
    TriedLock guard(m_devLock);
    if (!guard.Held() || m_pDevSource == nullptr || m_pProcessor == nullptr) return kFail;
    return m_pProcessor->SetVideoBitRate(long(bitsPerSecond)) != 0 ? 0 : kFail;
}

HRESULT CVideoDevice::EnableSvcEncode(bool enable) {
    TriedLock guard(m_devLock);
    if (!guard.Held() || m_pDevSource == nullptr || m_pProcessor == nullptr) return kFail;
    m_pProcessor->EnableSvcEncode(enable);
    return 0;
}

HRESULT CVideoDevice::SetBandwidthAdaptationRangeChangeCallBack(IVideoEncoderChange* listener) {
    WBASELIB::WAutoLock guard(&m_devLock);
    m_listener = listener;
    if (m_pDevSource == nullptr) return kFail;
    if (m_pProcessor != nullptr) m_pProcessor->SetBandwidthAdaptationRangeChangeCallBack(listener);
    return 0;
}

HRESULT CVideoDevice::ForceEncodeVideoKeyFrame() {
    AVDEV_LOG(kLog, "ForceEncodeVideoKeyFrame stmid=%d", int(m_stmId));
    TriedLock guard(m_devLock);
    if (!guard.Held() || m_pProcessor == nullptr) return kFail;
    return m_pProcessor->ForceEncodeVideoKeyframe();
}

HRESULT CVideoDevice::GetCapabilities(VideoEncSourceCaps* caps) {
    AVDEV_LOG(kLog, "Call Interface GetCapabilities stmid[%d]\n", int(m_stmId));
    if (caps == nullptr) return kPointer;
    caps->dwFlags = 0;
    return 0;
}

HRESULT CVideoDevice::SetMinBitrate(uint32_t bitrate) {
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pProcessor == nullptr) return kFail;
    AVDEV_LOG(kLog, "SetVideoMinBitrate stmid[%d],bitrate[%d]\n", int(m_stmId), int(bitrate));
    return m_pProcessor->SetVideoMinBitRate(long(bitrate));
}

HRESULT CVideoDevice::StartSendStats() {
    WBASELIB::WAutoLock guard(&m_devLock);
    return m_pProcessor != nullptr ? HRESULT(m_pProcessor->StartSendStats()) : kFail;
}

HRESULT CVideoDevice::StopSendStats() {
    WBASELIB::WAutoLock guard(&m_devLock);
    return m_pProcessor != nullptr ? HRESULT(m_pProcessor->StopSendStats()) : kFail;
}

HRESULT CVideoDevice::GetSendStats(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e, uint32_t* f) {
    WBASELIB::WAutoLock guard(&m_devLock);
    return m_pProcessor != nullptr ? HRESULT(m_pProcessor->GetSendStats(a, b, c, d, e, f)) : kFail;
}

HRESULT CVideoDevice::ReportSendVideoInfo(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e,
                                          uint32_t* f) {
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pProcessor != nullptr) m_pProcessor->ReportSendVideoInfo(a, b, c, d, e, f);
    return 0;
}

void* CVideoDevice::GetSurfacetexture() {
    WBASELIB::WAutoLock guard(&m_devLock);
    return m_pProcessor != nullptr ? m_pProcessor->GetSurfacetexture() : nullptr;
}

HRESULT CVideoDevice::ReleaseSurfacetexture() {
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pProcessor != nullptr) m_pProcessor->ReleaseSurfacetexture();
    return 0;
}

// ---- texts ----

HRESULT CVideoDevice::SetText(const wchar_t* text) {
    AVDEV_LOG(kLog, "Call Interface SetText stmid[%d]\n", int(m_stmId));
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pDevSource == nullptr || m_pProcessor == nullptr) return kFail;
    return m_pProcessor->SetText(text);
}

HRESULT CVideoDevice::SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t xPos,
                               int32_t yPos) {
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pDevSource == nullptr || m_pProcessor == nullptr) return kFail;
    return m_pProcessor->SetText2(text, color, num, den, xPos, yPos);
}

HRESULT CVideoDevice::SetText3(int32_t textIndex, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                               int32_t xPos, int32_t yPos) {
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pDevSource == nullptr) return kFail;
    if (m_pProcessor == nullptr) return 0;
    return m_pProcessor->SetText3(textIndex, text, color, num, den, xPos, yPos);
}

// ---- capture devices and the source's own commands ----

int32_t CVideoDevice::GetCapDevicesCount() {
    AVDEV_LOG(kLog, "GetCapDevicesCount stmid[%d]", int(m_stmId));
    return m_devManager != nullptr ? m_devManager->GetVideoCapDevCount() : 0;
}

HRESULT CVideoDevice::GetCapDeviceInfo(int32_t index, wchar_t* name, uint32_t length) {
    if (m_devManager == nullptr) return HRESULT(0x8000FFFF);
    const HRESULT hr = m_devManager->GetVideoCapDevInfo(index, name, length);
    char text[256] = {0};
    if (name != nullptr && length > 0 && WBASELIB::ConvertUnicodeToUtf8(name, text, sizeof(text)) < 1) text[0] = 0;
    AVDEV_LOG(kLog, "GetCapDeviceInfo stmid[%d] nDevIndex[%d] name[%s]", int(m_stmId), int(index), text);
    return hr;
}

int32_t CVideoDevice::GetCapDeviceInfo(VideoCapDeviceInfo* records, uint32_t count) {
    AVDEV_LOG(kLog, "GetCapDeviceInfo stmid[%d]", int(m_stmId));
    return m_devManager != nullptr ? m_devManager->GetVideoCapDevInfo(records, count) : 0;
}

HRESULT CVideoDevice::NotifyCapDeviceChange() {
    AVDEV_LOG(kLog, "NotifyCapDeviceChange stmid[%d]", int(m_stmId));
    if (m_devManager == nullptr) return kFail;
    m_devManager->NotifyCapDeviceChange();
    return 0;
}

HRESULT CVideoDevice::SourceCommand(uint32_t command, void* a1, void* a2, void* a3, void* a4) {
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pDevSource == nullptr) return kFail;
    return m_pDevSource->DoCommand(command, a1, a2, a3, a4);
}

HRESULT CVideoDevice::SetUseExternalImageData(const tagBITMAPINFOHEADER&) {
    AVDEV_LOG(kLog, "Call Interface SetUseExternalImageData stmid[%d]\n", int(m_stmId));
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pDevSource == nullptr) {
        AVDEV_LOG(kLog, "ERR:SetUseExternalImageData stmid[%d] Capture is Null!\n", int(m_stmId));
        return kFail;
    }
    return m_pDevSource->SetUseExternalImageData(true);
}

HRESULT CVideoDevice::ShowPropertyPage(void* owner) {
    AVDEV_LOG(kLog, "Call Interface ShowPropertyPage stmid[%d] hWndOwner[%p]\n", int(m_stmId), owner);
    return SourceCommand(kVideoDevCmdShowPropertyPage, owner, nullptr, nullptr, nullptr);
}

HRESULT CVideoDevice::ShowConfigPage(void* owner) {
    AVDEV_LOG(kLog, "Call Interface ShowConfigPage stmid[%d] hWndOwner[%p]\n", int(m_stmId), owner);
    return SourceCommand(kVideoDevCmdShowConfigPage, owner, nullptr, nullptr, nullptr);
}

HRESULT CVideoDevice::ShowCrossbar(void* owner) {
    AVDEV_LOG(kLog, "Call Interface ShowCrossbar stmid[%d] hWndOwner[%p]\n", int(m_stmId), owner);
    return SourceCommand(kVideoDevCmdShowCrossbar, owner, nullptr, nullptr, nullptr);
}

int32_t CVideoDevice::GetVideoInputCount() {
    AVDEV_LOG(kLog, "Call Interface GetVideoInputCount stmid[%d]\n", int(m_stmId));
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pDevSource == nullptr) return 0;
    return int32_t(m_pDevSource->DoCommand(kVideoDevCmdGetInputCount, nullptr, nullptr, nullptr, nullptr));
}

HRESULT CVideoDevice::GetVideoInputInfo(int32_t index, wchar_t* name, uint32_t length, int32_t* type) {
    AVDEV_LOG(kLog, "Call Interface GetVideoInputInfo stmid[%d] nInputIndex[%d]\n", int(m_stmId), int(index));
    if (name == nullptr || type == nullptr) return kPointer;
    return SourceCommand(kVideoDevCmdGetInputInfo, AsArg(index), type, AsArg(intptr_t(length)), name);
}

HRESULT CVideoDevice::GetVideoColor(int32_t which, long* value) {
    AVDEV_LOG(kLog, "Call Interface GetVideoColor stmid[%d]\n", int(m_stmId));
    if (value == nullptr) return kPointer;
    return SourceCommand(kVideoDevCmdGetColor, AsArg(which), value, nullptr, nullptr);
}

HRESULT CVideoDevice::SetVideoColor(int32_t which, int32_t value) {
    AVDEV_LOG(kLog, "Call Interface SetVideoColor stmid[%d]\n", int(m_stmId));
    return SourceCommand(kVideoDevCmdSetColor, AsArg(which), &value, nullptr, nullptr);
}

HRESULT CVideoDevice::SetVideoInput(uint32_t index, int32_t value, bool keep) {
    AVDEV_LOG(kLog, "Call Interface SetVideoInput stmid[%d] nIndex[%d]\n", int(m_stmId), int(index));
    WBASELIB::WAutoLock guard(&m_devLock);
    m_bReapplyInput = !keep;
    m_pendingInput = value;
    if (keep) {
        std::lock_guard<std::mutex> params(m_paramMutex);
        m_param.CapParam.nVideoInputIndex = value;
    }
    return SourceCommand(kVideoDevCmdSetInput, AsArg(intptr_t(index)), &value, AsArg(keep ? 1 : 0), nullptr);
}

// ---- renders of the local preview ----

bool CVideoDevice::HasRender(uint32_t renderId) {
    {
        WBASELIB::WAutoLock guard(&m_devLock);
        if (m_windowlessRenders.count(renderId) != 0) return true;
    }
    return m_renders.FindRender(renderId) != nullptr;
}

HRESULT CVideoDevice::AddRender(void* wnd, WBASE_NOTIFY* notify, uint32_t* renderId) {
    const uint32_t csp = StoredParam().CapParam.nVideoCsp;
    {
        WBASELIB::WAutoLock guard(&m_devLock);
        AVDEV_LOG(kLog, "Call Interface AddRender stmid[%d] hWnd[%p] nVideoCsp[%d] m_hProcessor [%p]\n", int(m_stmId),
                  wnd, int(csp), static_cast<void*>(m_pProcessor.get()));
    }
    if (notify == nullptr || renderId == nullptr) return kFail;
    const bool texture = csp == kVideoCspTexture;
    if (texture) {
        const uint32_t id = m_renders.AddRender(nullptr, *notify, m_stmId, kFourCCTexture);
        {
            WBASELIB::WAutoLock guard(&m_devLock);
            m_textureRenderId = id;
            m_windowlessRenders.insert(id);
        }
        *renderId = id;
        AVDEV_LOG(kLog, "Call Interface AddRender stmid[%d] hWnd[%p] m_nRenderId[%d]\n", int(m_stmId), wnd, int(id));
    } else {
        *renderId = m_renders.AddRender(wnd, *notify, m_stmId, kFourCCI420);
        if (wnd == nullptr) {
            WBASELIB::WAutoLock guard(&m_devLock);
            m_windowlessRenders.insert(*renderId);
        }
        AVDEV_LOG(kLog, "Call Interface AddRender stmid[%d] renderId[%d] hWnd[%p]  nVideoCsp[%d]\n", int(m_stmId),
                  int(*renderId), wnd, int(csp));
    }
    const HRESULT hr = CheckDevice();
    if (hr < 0) {
        AVDEV_LOG(kLog, "ERR:AddRender, Chech device failed, stmid[%d] hr[%d]\n", int(m_stmId), int(hr));
        return hr;
    }
    if (texture) {
        WBASELIB::WAutoLock guard(&m_devLock);
        if (m_pProcessor != nullptr) m_pProcessor->SetRenderHwnd(wnd);
    }
    return 0;
}

HRESULT CVideoDevice::RemoveRender(uint32_t renderId) {
    AVDEV_LOG(kLog, "Call Interface RemoveRender stmid[%d] dwRenderID[%d]\n", int(m_stmId), int(renderId));
    if (!HasRender(renderId)) return kFail;
    bool windowless = false;
    {
        WBASELIB::WAutoLock guard(&m_devLock);
        if (m_pProcessor != nullptr) m_pProcessor->SetRenderHwnd(nullptr);
        if (m_textureRenderId >= 0 && uint32_t(m_textureRenderId) == renderId) m_textureRenderId = -1;
        windowless = m_windowlessRenders.erase(renderId) != 0;
    }
    m_renders.PreDestroyRender(renderId);
    // An id without a render still counts until it is gone (pre-destroying has nothing to drop).
    if (windowless) m_renders.DestroyRender(renderId);
    CheckDevice();
    m_renders.DestroyRender(renderId);
    return 0;
}

HRESULT CVideoDevice::Write(uint32_t renderId, unsigned char* data, uint32_t length, tagBITMAPINFOHEADER* format) {
    return m_renders.Write(renderId, data, length, format, IsForbidRender()) ? 0 : kFail;
}

HRESULT CVideoDevice::Write2(uint32_t renderId, VideoFrame* frame) {
    return m_renders.Write(renderId, frame) ? 0 : kFail;
}

HRESULT CVideoDevice::Show(uint32_t renderId, bool show) {
    AVDEV_LOG(kLog, "Call Interface Show stmid[%d] dwRenderID[%d] bShow[%d]\n", int(m_stmId), int(renderId), int(show));
    return m_renders.Show(renderId, show) ? 0 : kFail;
}

HRESULT CVideoDevice::ShowText(uint32_t renderId, const wchar_t* text) {
    return m_renders.ShowText(renderId, text) ? 0 : kFail;
}

HRESULT CVideoDevice::ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                                int32_t xPos, int32_t yPos) {
    return m_renders.ShowText2(renderId, text, color, num, den, xPos, yPos) ? 0 : kFail;
}

HRESULT CVideoDevice::ShowText3(uint32_t renderId, int32_t textIndex, const wchar_t* text, uint32_t color,
                                int32_t num, int32_t den, int32_t xPos, int32_t yPos) {
    return m_renders.ShowText3(renderId, textIndex, text, color, num, den, xPos, yPos) ? 0 : kFail;
}

HRESULT CVideoDevice::OnDraw(uint32_t renderId) { return m_renders.OnDraw(renderId) ? 0 : kFail; }

HRESULT CVideoDevice::SavePicture(uint32_t renderId, const wchar_t* path) {
    AVDEV_LOG(kLog, "Call Interface SavePicture stmid[%d] dwRenderID[%d]\n", int(m_stmId), int(renderId));
    return m_renders.SavePicture(renderId, path) ? 0 : kFail;
}

HRESULT CVideoDevice::GetState(uint32_t renderId, VideoRender_State* state) {
    if (state == nullptr) return kPointer;
    return m_renders.GetState(renderId, state) ? 0 : kFail;
}

HRESULT CVideoDevice::SetDisplayMode(uint32_t renderId, int32_t mode) {
    AVDEV_LOG(kLog, "Call Interface SetDisplayMode stmid[%d] dwRenderID[%d] nMode[%d]\n", int(m_stmId),
              int(renderId), int(mode));
    if (!m_renders.SetDisplayMode(renderId, mode)) return kFail;
    WBASELIB::WAutoLock guard(&m_devLock);
    if (m_pProcessor != nullptr) m_pProcessor->SetRenderDisplayMode(mode);
    return 0;
}

HRESULT CVideoDevice::SetRawDataCallback(uint32_t renderId, void* user, int (*onFrame)(void*, VideoFrame*),
                                         bool (*onRect)(void*, tagRECT*)) {
    AVDEV_LOG(kLog, "Call Interface SetRawDataCallback stmid[%d] dwRenderID[%d]\n", int(m_stmId), int(renderId));
    if (!HasRender(renderId)) return kFail;
    m_renders.SetRawDataCallback(renderId, user, onFrame, onRect);
    return 0;
}

HRESULT CVideoDevice::SetRenderWnd(uint32_t renderId, void* wnd) {
    AVDEV_LOG(kLog, "Call Interface SetRenderWnd stmid[%d] dwRenderID[%d] hWnd[%d]\n", int(m_stmId), int(renderId),
              int(reinterpret_cast<intptr_t>(wnd)));
    if (!HasRender(renderId)) return kFail;
    m_renders.SetRenderWnd(renderId, wnd);
    return 0;
}

HRESULT CVideoDevice::GetRenderPos(uint32_t renderId, tagRECT* rect) {
    if (rect == nullptr) return kPointer;
    return m_renders.GetRenderPos(renderId, rect) ? 0 : kFail;
}

HRESULT CVideoDevice::ReadLastFrame2(uint32_t renderId, unsigned char* buffer, uint64_t capacity, uint32_t* size,
                                     tagBITMAPINFOHEADER* format) {
    const unsigned int cap = capacity > UINT32_MAX ? UINT32_MAX : unsigned(capacity);
    return m_renders.ReadLastFrame2(renderId, buffer, cap, size, format);
}

}  // namespace av_device
