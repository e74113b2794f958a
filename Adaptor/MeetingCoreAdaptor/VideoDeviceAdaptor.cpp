#include "Adaptor/MeetingCoreAdaptor/VideoDeviceAdaptor.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "ZODudu/WAVDevice/IVideoDevice.h"
#include "ZODudu/WAVDevice/IVideoRenderManager.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WBaseMsg.h"
#include "framecore/base/WTextConv.h"
#include "meetingcore/core/ConfDataContainer.h"

namespace {

constexpr int kWideChars = 256;   // wide buffers to and from the core
constexpr int kUtf8Bytes = 256;   // UTF-8 buffer of the names coming back

CConfDataContainer& VideoContainer() { return CConfDataContainer::getInstance(); }

IVideoDevice* DeviceAt(uint64_t index) {
    if (index > static_cast<uint64_t>(INT32_MAX)) return nullptr;
    return VideoContainer().GetVideoDevice(static_cast<int32_t>(index));
}

// A core name (wide, in a buffer of kWideChars) into the caller's text.
void VideoNameOut(wchar_t (&wide)[kWideChars], std::string* out) {
    wide[kWideChars - 1] = 0;  // a name that filled the buffer ends at its 255th character
    char utf8[kUtf8Bytes];
    std::memset(utf8, 0, sizeof(utf8));
    WBASELIB::ConvertUnicodeToUtf8(wide, utf8, kUtf8Bytes);
    out->assign(utf8);
}

}  // namespace

std::unique_ptr<VideoDeviceAdaptor> VideoDeviceAdaptor::initWithIndex(uint64_t index) {
    std::unique_ptr<VideoDeviceAdaptor> adaptor(new VideoDeviceAdaptor(index));
    if (adaptor->videoDevice() == nullptr) return nullptr;
    return adaptor;
}

VideoDeviceAdaptor::~VideoDeviceAdaptor() { m_storedDevice = nullptr; }

IVideoDevice* VideoDeviceAdaptor::videoDevice() const { return DeviceAt(m_index); }

void VideoDeviceAdaptor::ClearParam(Video_Param* param) {
    std::memset(param, 0, sizeof(*param));
    param->EncParam.cTemporalLayerNum = 1;
    param->EncParam.cSpatialLayerNum = 1;
    param->EncParam.cQualityLayerNum = 1;
}

bool VideoDeviceAdaptor::Video_CapEnc_ParamObjToVideo_CapEnc_Param(const Video_CapEnc_ParamObj& obj, Video_Param* param) {
    const Video_Capture_ParamObj* cap = obj.videoCaptureParamObj.get();
    const Video_Encoder_ParamObj* enc = obj.videoEncoderParamObj.get();
    if (param == nullptr || cap == nullptr || enc == nullptr) return false;
    Video_Capture_Param& c = param->CapParam;
    c.nCapDevIndex = cap->nCapDevIndex;
    c.nWidth = cap->nWidth;
    c.nHeight = cap->nHeight;
    c.nFrameRate = cap->nFrameRate;
    c.nVideoInputIndex = cap->nVideoInputIndex;
    c.nVideoStandand = cap->nVideoStandand;
    c.bVideoDenoise = cap->bVideoDenoise ? 1 : 0;
    c.bVFlip = cap->bVFlip ? 1 : 0;
    c.nVideoCsp = static_cast<uint32_t>(cap->nVideoCsp);
    Video_Encoder_Param& e = param->EncParam;
    e.nEncoderID = enc->nEncoderID;
    e.nEncoderMode = enc->nEncoderMode;
    e.nFrameRate = enc->nFrameRate;
    e.nVBRQuality = enc->nVBRQuality;
    e.nQuality = enc->nQuality;
    e.nBitRate = enc->nBitRate;
    e.nKeyFrameInterval = enc->nKeyFrameInterval;
    return true;
}

bool VideoDeviceAdaptor::Video_CapEnc_ParamToVideo_CapEnc_ParamObj(const Video_Param& param, Video_CapEnc_ParamObj* obj) {
    if (obj == nullptr || !obj->videoCaptureParamObj || !obj->videoEncoderParamObj) return false;
    Video_Capture_ParamObj& cap = *obj->videoCaptureParamObj;
    const Video_Capture_Param& c = param.CapParam;
    cap.nCapDevIndex = c.nCapDevIndex;
    cap.nWidth = c.nWidth;
    cap.nHeight = c.nHeight;
    cap.nFrameRate = c.nFrameRate;
    cap.nVideoInputIndex = c.nVideoInputIndex;
    cap.nVideoStandand = c.nVideoStandand;
    cap.bVideoDenoise = c.bVideoDenoise != 0;
    cap.bVFlip = c.bVFlip != 0;
    cap.nVideoCsp = static_cast<int32_t>(c.nVideoCsp);
    Video_Encoder_ParamObj& enc = *obj->videoEncoderParamObj;
    const Video_Encoder_Param& e = param.EncParam;
    enc.nEncoderID = e.nEncoderID;
    enc.nEncoderMode = e.nEncoderMode;
    enc.nFrameRate = e.nFrameRate;
    enc.nVBRQuality = e.nVBRQuality;
    enc.nQuality = e.nQuality;
    enc.nBitRate = e.nBitRate;
    enc.nKeyFrameInterval = e.nKeyFrameInterval;
    return true;
}

int64_t VideoDeviceAdaptor::getCapDevicesCount() {
    IVideoDevice* device = videoDevice();
    return device ? device->GetCapDevicesCount() : 0;
}

int64_t VideoDeviceAdaptor::getCapDeviceInfo(int32_t number, std::string* name, int64_t) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr || name == nullptr) return 0;
    wchar_t wide[kWideChars];
    std::memset(wide, 0, sizeof(wide));
    const HRESULT hr = device->GetCapDeviceInfo(number, wide, kWideChars);
    VideoNameOut(wide, name);
    return hr;
}

int64_t VideoDeviceAdaptor::startCapture(Video_CapEnc_ParamObj* param) {
    if (param == nullptr) return 0;
    getParam(param);
    IVideoDevice* device = videoDevice();
    if (VideoContainer().GetVideoDevice(0) == nullptr || device == nullptr) return 0;
    Video_Param p;
    ClearParam(&p);
    if (!Video_CapEnc_ParamObjToVideo_CapEnc_Param(*param, &p)) return 0;
    return device->StartCapture(&p);
}

int64_t VideoDeviceAdaptor::stopCapture() {
    IVideoDevice* device = videoDevice();
    if (device == nullptr || VideoContainer().GetVideoDevice(0) == nullptr) return 1;
    return device->StopCapture();
}

int64_t VideoDeviceAdaptor::addDataSink(VideoDataSinkHolder* sink, uint64_t userData) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr) return 1;
    IVideoDataSink* core = sink != nullptr ? sink->getVideoDataSink() : nullptr;
    if (core == nullptr) return 0;
    return device->AddDataSink(core, userData);
}

int64_t VideoDeviceAdaptor::removeDataSink(VideoDataSinkHolder* sink) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr) return 1;
    IVideoDataSink* core = sink != nullptr ? sink->getVideoDataSink() : nullptr;
    if (core == nullptr) return 0;
    return device->RemoveDataSink(core);
}

int64_t VideoDeviceAdaptor::setParam(const Video_CapEnc_ParamObj* param) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr || param == nullptr) return 0;
    Video_Param p;
    ClearParam(&p);
    if (!Video_CapEnc_ParamObjToVideo_CapEnc_Param(*param, &p)) return 0;
    return device->SetParam(&p);
}

int64_t VideoDeviceAdaptor::getParam(Video_CapEnc_ParamObj* param) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr || param == nullptr || VideoContainer().GetRemoteVideoRenderManager() == nullptr) return 0;
    if (!param->videoCaptureParamObj || !param->videoEncoderParamObj) return 0;
    Video_Param p;
    ClearParam(&p);
    const HRESULT hr = device->GetParam(&p);
    Video_CapEnc_ParamToVideo_CapEnc_ParamObj(p, param);
    return hr;
}

int64_t VideoDeviceAdaptor::showPropertyPage(void* window) {
    IVideoDevice* device = videoDevice();
    return device ? device->ShowPropertyPage(window) : 0;
}

int64_t VideoDeviceAdaptor::showConfigPage(void* window) {
    IVideoDevice* device = videoDevice();
    return device ? device->ShowConfigPage(window) : 0;
}

int64_t VideoDeviceAdaptor::showCrossbar(void* window) {
    IVideoDevice* device = videoDevice();
    return device ? device->ShowCrossbar(window) : 0;
}

int64_t VideoDeviceAdaptor::getVideoInputCount() {
    IVideoDevice* device = videoDevice();
    return device ? device->GetVideoInputCount() : 0;
}

int64_t VideoDeviceAdaptor::getVideoInputInfo(int32_t number, std::string* inputName, int64_t, int64_t* inputType) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr || inputName == nullptr || inputType == nullptr) return 0;
    wchar_t wide[kWideChars];
    std::memset(wide, 0, sizeof(wide));
    int32_t type = static_cast<int32_t>(*inputType);
    const HRESULT hr = device->GetVideoInputInfo(number, wide, kWideChars, &type);
    *inputType = type;
    VideoNameOut(wide, inputName);
    return hr;
}

int64_t VideoDeviceAdaptor::getVideoColor(int32_t attribute, int64_t* value) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr || value == nullptr) return 0;
    long v = static_cast<long>(*value);
    const HRESULT hr = device->GetVideoColor(attribute, &v);
    *value = v;
    return hr;
}

int64_t VideoDeviceAdaptor::setVideoColor(int32_t attribute, int32_t value) {
    IVideoDevice* device = videoDevice();
    return device ? device->SetVideoColor(attribute, value) : 0;
}

int64_t VideoDeviceAdaptor::setVideoInput(uint32_t input, int32_t type, bool inputByIndex) {
    IVideoDevice* device = videoDevice();
    return device ? device->SetVideoInput(input, type, inputByIndex) : 0;
}

namespace {

// The text as the core takes it: wide, at most 255 characters, in a cleared buffer.
struct WideText {
    explicit WideText(const std::string& text) {
        std::memset(chars, 0, sizeof(chars));
        WBASELIB::ConvertUtf8ToUnicode(text.c_str(), chars, kWideChars);
        chars[kWideChars - 1] = 0;
    }
    wchar_t chars[kWideChars];
};

}  // namespace

int64_t VideoDeviceAdaptor::setText(const std::string& text) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr) return 0;
    WideText wide(text);
    return device->SetText(wide.chars);
}

int64_t VideoDeviceAdaptor::setText2(const std::string& text, uint32_t color, int32_t num, int32_t den, int32_t xPos,
                                     int32_t yPos) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr) return 0;
    WideText wide(text);
    return device->SetText2(wide.chars, color, num, den, xPos, yPos);
}

int64_t VideoDeviceAdaptor::setText3(int32_t textIndex, const std::string& text, uint32_t color, int32_t num,
                                     int32_t den, int32_t xPos, int32_t yPos) {
    IVideoDevice* device = videoDevice();
    if (device == nullptr) return 0;
    WideText wide(text);
    return device->SetText3(textIndex, wide.chars, color, num, den, xPos, yPos);
}

int64_t VideoDeviceAdaptor::enable(bool on) {
    IVideoDevice* device = videoDevice();
    return device ? device->Enable(on) : 0;
}

int64_t VideoDeviceAdaptor::writeVideoSample(double, uint8_t* buffer, uint64_t bufferSize, int32_t imgWidth,
                                             int32_t imgHeight) {
    // Nothing the device could not read safely: no pixels, a size it cannot hold, no picture.
    if (buffer == nullptr || bufferSize == 0 || bufferSize > UINT32_MAX || imgWidth <= 0 || imgHeight <= 0) return 0;
    if (m_index > static_cast<uint64_t>(INT32_MAX)) return 0;
    // On the capture queue, while the main thread may release the cameras: the camera is taken
    // with a reference of this frame's own (camera 0 exists whenever a camera of any index does).
    IVideoDevice* device = VideoContainer().HoldVideoDevice(static_cast<int32_t>(m_index));
    if (device == nullptr) return 0;
    VideoFrame frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.width = static_cast<uint32_t>(imgWidth);
    frame.height = static_cast<uint32_t>(imgHeight);
    frame.fourcc = 0;
    frame.sampleTime = 0;
    frame.data = buffer;
    frame.length = static_cast<uint32_t>(bufferSize);
    const HRESULT hr = device->WriteVideoFrame(&frame);
    device->Release();
    return hr;
}

uint64_t VideoDeviceAdaptor::addRender(void* view, void*, void*) {
    if (videoDevice() == nullptr) return 0;
    IVideoRenderManager* render = VideoContainer().GetLocalRenderManager(0);
    if (render == nullptr) return 0;
    WBASE_NOTIFY notify;
    std::memset(&notify, 0, sizeof(notify));
    notify.nNotifyMode = 5;
    notify.pCallback = nullptr;
    notify.nMsgID = 200;
    notify.dwUserData = reinterpret_cast<uint64_t>(this);
    uint32_t renderID = 0;
    render->AddRender(view, &notify, &renderID);
    return renderID;
}

int64_t VideoDeviceAdaptor::setDisplayMode(uint64_t renderID, int32_t mode) {
    IVideoRenderManager* render = VideoContainer().GetLocalRenderManager(0);
    if (render == nullptr) return 0;
    return render->SetDisplayMode(static_cast<uint32_t>(renderID), mode);
}
