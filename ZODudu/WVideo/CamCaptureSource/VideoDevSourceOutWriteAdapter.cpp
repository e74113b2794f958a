#include "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter.h"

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
    m_param = *param;
    m_streamId = streamId;
    WVIDEO_LOG(kAdapterSource, "StartCapture nVideoCsp [%d]", int(m_param.CapParam.nVideoCsp));
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::StopCapture() {
    m_sink = nullptr;
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::SetParam(const Video_Param* param) {
    if (param == nullptr) return E_POINTER;
    m_param = *param;
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::GetParam(CamPara* para) {
    if (para == nullptr) return E_POINTER;
    para->param = m_param;
    const CaptureFormat capture = CaptureFormatOf(m_param.CapParam.nVideoCsp);
    tagBITMAPINFOHEADER& format = para->format;
    format.biWidth = m_param.CapParam.nWidth;
    format.biHeight = m_param.CapParam.nHeight;
    format.biCompression = capture.fourcc;
    format.biBitCount = capture.bitCount;
    format.biSizeImage =
        uint32_t(ImageBytes(capture, uint32_t(m_param.CapParam.nWidth), uint32_t(m_param.CapParam.nHeight)));
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::WriteVideoFrame(VideoFrame* frame) {
    if (m_sink == nullptr) return E_FAIL;
    if (frame == nullptr) return E_POINTER;
    // A frame written as bare sample bytes carries no size; the capture size stays.
    if (frame->width != 0 && frame->height != 0 &&
        (int32_t(frame->width) != m_param.CapParam.nWidth || int32_t(frame->height) != m_param.CapParam.nHeight)) {
        // The capture format holds signed 32-bit sides and a 32-bit image size.
        if (frame->width > uint32_t(INT32_MAX) || frame->height > uint32_t(INT32_MAX) ||
            ImageBytes(CaptureFormatOf(m_param.CapParam.nVideoCsp), frame->width, frame->height) > UINT32_MAX) {
            WVIDEO_LOG(kAdapterSource, "WriteVideoFrame refused: %ux%u does not fit the capture format", frame->width,
                       frame->height);
            return E_INVALIDARG;
        }
        m_param.CapParam.nWidth = int32_t(frame->width);
        m_param.CapParam.nHeight = int32_t(frame->height);
    }
    m_sink->OnVideoDataCallbackDev(frame);
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::Release() {
    delete this;
    return S_OK;
}

}  // namespace WVideo
