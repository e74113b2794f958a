#include "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter.h"

#include "ZODudu/WVideo/WVideo.h"

namespace WVideo {

namespace {
constexpr const char* kAdapterSource = "ZODudu/WVideo/CamCaptureSource/VideoDevSourceOutWriteAdapter";
}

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
    const uint32_t width = uint32_t(m_param.CapParam.nWidth);
    const uint32_t height = uint32_t(m_param.CapParam.nHeight);
    tagBITMAPINFOHEADER& format = para->format;
    format.biWidth = m_param.CapParam.nWidth;
    format.biHeight = m_param.CapParam.nHeight;
    switch (m_param.CapParam.nVideoCsp) {
    case kVideoCspI420:
        format.biCompression = kFourCCI420;
        format.biBitCount = 12;
        format.biSizeImage = width * height * 3 / 2;
        break;
    case kVideoCspRGB32:
        format.biCompression = kFourCCRGB;
        format.biBitCount = 32;
        format.biSizeImage = width * height * 4;
        break;
    case kVideoCspTexture:
        format.biCompression = kFourCCTexture;
        format.biBitCount = 12;
        format.biSizeImage = width * height * 3 / 2;
        break;
    default:
        format.biCompression = kFourCCNV21;
        format.biBitCount = 12;
        format.biSizeImage = width * height * 3 / 2;
        break;
    }
    return S_OK;
}

HRESULT VideoDevSourceOutWriteAdapter::WriteVideoFrame(VideoFrame* frame) {
    if (m_sink == nullptr) return E_FAIL;
    if (frame == nullptr) return E_POINTER;
    // A frame written as bare sample bytes carries no size; the capture size stays.
    if (frame->width != 0 && frame->height != 0 &&
        (int32_t(frame->width) != m_param.CapParam.nWidth || int32_t(frame->height) != m_param.CapParam.nHeight)) {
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
