#include "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter.h"

#include <algorithm>
#include <cstdint>

#include "ZODudu/WVideo/WVideo.h"

namespace WVideo {

namespace {
constexpr const char* kAdapterSource = "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter";

struct CaptureFormat {
    uint32_t fourcc;
    uint16_t bitCount;
};

// The frames a capture colour-space code stands for: 1 I420, 8 32-bit RGB, 13 texture
// descriptors, anything else NV21.
CaptureFormat CaptureFormatOf(uint32_t csp) {
    switch (csp) {
    case kVideoCspI420: return {kFourCCI420, 12};
    case kVideoCspRGB32: return {kFourCCRGB, 32};
    case kVideoCspTexture: return {kFourCCTexture, 12};
    default: return {kFourCCNV21, 12};
    }
}

// Bytes of one picture; above UINT32_MAX for every size whose pixels alone pass 32 bits.
uint64_t ImageBytes(const CaptureFormat& format, uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t(width) * height;
    return pixels > UINT32_MAX ? pixels : pixels * format.bitCount / 8;
}
}  // namespace

HRESULT VideoDevSourceOutWriteAdapter::StartCapture(Video_Param* param, uint32_t streamId) {
    if (param == nullptr) return E_POINTER;
    int32_t csp = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_param = *param;
        m_streamId = streamId;
        csp = m_param.CapParam.nVideoCsp;
    }
    WVIDEO_LOG(kAdapterSource, "StartCapture nVideoCsp [%d]", int(csp));
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::StopCapture() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_sink = nullptr;
    // Only the calls begun before: later ones go to a sink set since, and another stream writing
    // all the time must not keep this one waiting.
    const uint64_t before = m_nextCall;
    m_sinkIdle.wait(guard, [this, before] {
        return std::none_of(m_callsUnderWay.begin(), m_callsUnderWay.end(), [before](uint64_t c) { return c < before; });
    });
    return S_OK;
}

void VideoDevSourceOutWriteAdapter::SetDataSink(CVideoDataCallbackDev* sink) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sink = sink;
}

HRESULT VideoDevSourceOutWriteAdapter::SetParam(const Video_Param* param) {
    if (param == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    m_param = *param;
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::GetParam(CamPara* para) {
    if (para == nullptr) return E_POINTER;
    Video_Param param;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        param = m_param;
    }
    para->param = param;
    const CaptureFormat capture = CaptureFormatOf(param.CapParam.nVideoCsp);
    tagBITMAPINFOHEADER& format = para->format;
    format.biWidth = param.CapParam.nWidth;
    format.biHeight = param.CapParam.nHeight;
    format.biCompression = capture.fourcc;
    format.biBitCount = capture.bitCount;
    format.biSizeImage =
        uint32_t(ImageBytes(capture, uint32_t(param.CapParam.nWidth), uint32_t(param.CapParam.nHeight)));
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::WriteVideoFrame(VideoFrame* frame) {
    CVideoDataCallbackDev* sink = nullptr;
    bool refused = false;
    uint64_t call = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_sink == nullptr) return E_FAIL;
        if (frame == nullptr) return E_POINTER;
        // A frame written as bare sample bytes carries no size; the capture size stays.
        if (frame->width != 0 && frame->height != 0 &&
            (int32_t(frame->width) != m_param.CapParam.nWidth || int32_t(frame->height) != m_param.CapParam.nHeight)) {
            // The capture format holds signed 32-bit sides and a 32-bit image size.
            if (frame->width > uint32_t(INT32_MAX) || frame->height > uint32_t(INT32_MAX) ||
                ImageBytes(CaptureFormatOf(m_param.CapParam.nVideoCsp), frame->width, frame->height) > UINT32_MAX) {
                refused = true;
            } else {
                m_param.CapParam.nWidth = int32_t(frame->width);
                m_param.CapParam.nHeight = int32_t(frame->height);
            }
        }
        if (!refused) {
            sink = m_sink;
            call = m_nextCall++;
            m_callsUnderWay.push_back(call);
        }
    }
    if (refused) {
        WVIDEO_LOG(kAdapterSource, "WriteVideoFrame refused: %ux%u does not fit the capture format", frame->width,
                   frame->height);
        return E_INVALIDARG;
    }
    sink->OnVideoDataCallbackDev(frame);
    std::lock_guard<std::mutex> guard(m_lock);
    m_callsUnderWay.erase(std::find(m_callsUnderWay.begin(), m_callsUnderWay.end(), call));
    m_sinkIdle.notify_all();
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::Release() {
    delete this;
    return S_OK;
}

}  // namespace WVideo
