#include "ZODudu/WVideo/PreProcess/VideoPreProcessNodeYuv.h"

#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "ZODudu/WVideo/PreProcess/Filter/OpenglesUtil.h"
#include "ZODudu/WVideo/TImageFilter.h"
#include "ZODudu/WVideo/WVideo.h"

namespace WVideo {
namespace {

constexpr const char* kNodeSource = "ZODudu/WVideo/PreProcess/VideoPreProcessNodeYuv";
constexpr uint32_t kFourCCYV12 = MakeFourCC('Y', 'V', '1', '2');

std::atomic<CVideoPreProcessBaseYuv::PFN_Alloc> g_workAlloc{nullptr};

uint32_t AbsDim(int32_t v) { return v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v); }

bool IsRgbFamily(uint32_t c) {
    return c == 0 || c == 3 || c == MakeFourCC('R', 'G', 'B', '5') || c == MakeFourCC('R', 'G', 'B', '6');
}

bool IsPlanar(uint32_t c) { return c == kFourCCI420 || c == kFourCCIYUV || c == kFourCCYV12; }

bool IsRightAngle(int32_t rotation) { return rotation == 90 || rotation == 180 || rotation == 270; }

// Bytes of a planar picture: the luma plane and two chroma planes of half the size, rounded up.
uint64_t PlanarSize(uint64_t w, uint64_t h) { return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2); }

struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int yStride;
    int cStride;
};

Planes PlanesOf(const uint8_t* base, uint32_t w, uint32_t h, uint32_t fourcc) {
    uint8_t* y = const_cast<uint8_t*>(base);
    const uint32_t cw = (w + 1) / 2;
    uint8_t* first = y + uint64_t(w) * h;
    uint8_t* second = first + uint64_t(cw) * ((h + 1) / 2);
    if (fourcc == kFourCCYV12) std::swap(first, second);
    return Planes{y, first, second, int(w), int(cw)};
}

}  // namespace

void CVideoPreProcessBaseYuv::SetWorkBufferAllocator(PFN_Alloc alloc) { g_workAlloc.store(alloc); }

CVideoPreProcessBaseYuv::CVideoPreProcessBaseYuv(uint32_t streamId) : m_streamId(streamId) {}

CVideoPreProcessBaseYuv::~CVideoPreProcessBaseYuv() {
    DestroyPreprocess(nullptr);
    m_gl.reset();
}

bool CVideoPreProcessBaseYuv::AllocateWorkBuffers(uint64_t bytes) {
    if (bytes <= m_workSize) return m_workSize > 0;
    FreeWorkBuffers();
    PFN_Alloc alloc = g_workAlloc.load();
    if (bytes <= UINT32_MAX) {
        m_work[0] = static_cast<uint8_t*>(alloc != nullptr ? alloc(size_t(bytes)) : std::malloc(size_t(bytes)));
        m_work[1] = static_cast<uint8_t*>(alloc != nullptr ? alloc(size_t(bytes)) : std::malloc(size_t(bytes)));
    }
    if (m_work[0] == nullptr || m_work[1] == nullptr) {
        WVIDEO_LOG(kNodeSource, "ERR:SetParam stmid[%d] malloc proc buff failed!", int(m_streamId));
        FreeWorkBuffers();  // size 0: frames that need the buffers are refused
        return false;
    }
    m_workSize = uint32_t(bytes);
    return true;
}

void CVideoPreProcessBaseYuv::FreeWorkBuffers() {
    std::free(m_work[0]);
    std::free(m_work[1]);
    m_work[0] = m_work[1] = nullptr;
    m_workSize = 0;
}

bool CVideoPreProcessBaseYuv::CreateImgConverter(const tagBITMAPINFOHEADER& in, const tagBITMAPINFOHEADER& out,
                                                 bool flip) {
    DestroyImgConverter();
    m_converter = TImage_Convert_Create();
    if (m_converter == nullptr) {
        WVIDEO_LOG(kNodeSource, "ERR:CreateImgConverter stmid[%d] TImage_Convert_Create Fail!\n", int(m_streamId));
        return false;
    }
    m_bConverterReady = TImage_Convert_SetFormat(m_converter, in, out, flip) == 1;
    if (!m_bConverterReady)
        WVIDEO_LOG(kNodeSource, "ERR:CreateImgConverter stmid[%d] TImage_Convert_SetFormat,input compression = %u.\n",
                   int(m_streamId), in.biCompression);
    return true;
}

void CVideoPreProcessBaseYuv::DestroyImgConverter() {
    if (m_converter != nullptr) TImage_Convert_Destroy(m_converter);
    m_converter = nullptr;
    m_bConverterReady = false;
}

void CVideoPreProcessBaseYuv::CreateDenoiseFilter() {
    if (m_denoise == nullptr) m_denoise = TImage_DenoiseFilter_Create();
    TImage_DenoiseFilter_SetFormat(m_denoise, m_procFormat);
    TImage_DenoiseFilter_SetStrength(m_denoise, 30);
}

void CVideoPreProcessBaseYuv::FreeDenoiseFilter() {
    TImage_DenoiseFilter_Destroy(m_denoise);
    TImage_SharpenFilter_Destroy(m_sharpen);
    TImage_ColorEnhance_Destroy(m_colorEnhance);
    m_denoise = m_sharpen = m_colorEnhance = nullptr;
}

int CVideoPreProcessBaseYuv::SetPreProcessNodePreviewParam(VideoPreProcossPara* para) {
    if (para == nullptr) return 0;
    const tagBITMAPINFOHEADER cap = para->capFormat;
    if (cap.biWidth == 0 || cap.biHeight == 0) {
        WVIDEO_LOG(kNodeSource, "ERR:SetParam stmid[%d] invalid capture size %dx%d", int(m_streamId),
                   int(cap.biWidth), int(cap.biHeight));
        return 0;
    }
    m_bDeinterlace = para->deinterlace != 0;
    m_bDenoise = para->denoise != 0;
    m_rotation = para->rotation;
    if (para->beautyLevel >= 0 && para->beautyLevel <= 5) m_beautyLevel = para->beautyLevel;
    m_inFormat = cap;
    WVIDEO_LOG(kNodeSource,
               "SetPreProcessNodeParam m_biInCap  w:%d, h:%d,  input compression:%d, output .biCompression:%d",
               int(cap.biWidth), int(cap.biHeight), int(cap.biCompression), int(m_outFormat.biCompression));

    const bool negativeHeight = cap.biHeight < 0;
    const uint32_t w = AbsDim(cap.biWidth);
    const uint32_t h = AbsDim(cap.biHeight);
    m_inFormat.biWidth = int32_t(w);
    m_inFormat.biHeight = int32_t(h);
    uint64_t need = uint64_t(w) * h * 3;
    if (m_encFormat.biWidth > 0 && m_encFormat.biHeight > 0) {
        const uint64_t enc = PlanarSize(uint64_t(m_encFormat.biWidth), uint64_t(m_encFormat.biHeight));
        if (enc > need) need = enc;
    }
    AllocateWorkBuffers(need);

    m_bMirror = para->mirror != 0;
    bool supported = TImage_TextFilter_IsSupportFormat(m_inFormat, &m_outFormat, false);
    const int32_t rotation = IsRightAngle(m_rotation) ? m_rotation : 0;
    if (rotation != 0) {
        m_outFormat = m_inFormat;
        m_outFormat.biCompression = kFourCCI420;
        m_outFormat.biPlanes = 3;
        m_outFormat.biBitCount = 12;
        m_outFormat.biSizeImage = uint32_t(uint64_t(w) * h * 12 / 8);
        supported = false;
    }
    const bool flipTerm = negativeHeight != (para->vflip != 0);
    const bool flip = (flipTerm != IsRgbFamily(cap.biCompression)) != IsRgbFamily(m_outFormat.biCompression);
    m_bConverterFlip = flip;
    m_bNeedConverter = flip || !supported;
    if (m_bNeedConverter) {
        if (!CreateImgConverter(m_inFormat, m_outFormat, flip))
            WVIDEO_LOG(kNodeSource, "ERR:SetParam stmid[%d] CreateImgConverter failed\n", int(m_streamId));
    } else {
        DestroyImgConverter();
    }

    tagBITMAPINFOHEADER processed = m_outFormat;
    if (rotation == 90 || rotation == 270) std::swap(processed.biWidth, processed.biHeight);
    para->capFormat = processed;
    if (std::memcmp(&processed, &m_procFormat, sizeof processed) != 0) {
        m_procFormat = processed;
        m_textWriter.SetVideoFormat(m_procFormat);
    }
    if (m_bDenoise)
        CreateDenoiseFilter();
    else
        FreeDenoiseFilter();
    m_bLoggedSize = false;
    return 1;
}

int CVideoPreProcessBaseYuv::SetPreProcessNodeEncodeParam(const tagBITMAPINFOHEADER& format,
                                                          const Video_Encoder_Param& /*param*/, bool /*hardware*/) {
    m_encFormat = format;
    m_encFormat.biWidth = int32_t(AbsDim(format.biWidth));
    m_encFormat.biHeight = int32_t(AbsDim(format.biHeight));
    // The scaled picture goes into a work buffer: keep them large enough for it.
    if (m_inFormat.biWidth > 0 && m_inFormat.biHeight > 0) {
        uint64_t need = uint64_t(m_inFormat.biWidth) * uint64_t(m_inFormat.biHeight) * 3;
        const uint64_t enc = PlanarSize(uint64_t(m_encFormat.biWidth), uint64_t(m_encFormat.biHeight));
        if (enc > need) need = enc;
        AllocateWorkBuffers(need);
    }
    return 1;
}

void CVideoPreProcessBaseYuv::RunBeauty(uint8_t* picture, uint32_t& length, uint32_t width, uint32_t height,
                                        uint32_t& fourcc, VideoFrame* out) {
    if (!m_gl) m_gl = std::make_unique<OpenglesProcess>();
    VideoFrame frame{};
    frame.width = width;
    frame.height = height;
    frame.fourcc = fourcc;
    frame.data = picture;
    frame.length = length;
    VideoFrame scratch{};
    const uint64_t pixelBytes = uint64_t(width) * height * 4;
    if (out->data != nullptr && out->length >= pixelBytes) {
        scratch.data = out->data;
        scratch.length = out->length;
    } else if (pixelBytes <= UINT32_MAX) {
        if (m_glScratch.size() < pixelBytes) m_glScratch.resize(size_t(pixelBytes));
        scratch.data = m_glScratch.data();
        scratch.length = uint32_t(m_glScratch.size());
    }
    m_gl->SetBeautyLevel(m_beautyLevel);
    if (m_gl->RunPreprocessWithOpengl(&frame, &scratch) == 1) {
        fourcc = frame.fourcc;
        length = frame.length;
    }
}

bool CVideoPreProcessBaseYuv::I420RotateWrap(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t width,
                                             uint32_t height, uint32_t fourcc) {
    if (!IsPlanar(fourcc) || srcLength < PlanarSize(width, height) || m_workSize < PlanarSize(width, height))
        return false;
    const bool swapped = m_rotation == 90 || m_rotation == 270;
    const uint32_t dw = swapped ? height : width;
    const uint32_t dh = swapped ? width : height;
    const Planes s = PlanesOf(src, width, height, fourcc);
    const Planes d = PlanesOf(dst, dw, dh, fourcc);
    if (!IsRightAngle(m_rotation))
        return libyuv::I420Copy(s.y, s.yStride, s.u, s.cStride, s.v, s.cStride, d.y, d.yStride, d.u, d.cStride, d.v,
                                d.cStride, int(width), int(height)) == 0;
    return libyuv::I420Rotate(s.y, s.yStride, s.u, s.cStride, s.v, s.cStride, d.y, d.yStride, d.u, d.cStride, d.v,
                              d.cStride, int(width), int(height), libyuv::RotationMode(m_rotation)) == 0;
}

bool CVideoPreProcessBaseYuv::I420MirrorWrap(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t width,
                                             uint32_t height, uint32_t fourcc) {
    if (!IsPlanar(fourcc) || srcLength < PlanarSize(width, height) || m_workSize < PlanarSize(width, height))
        return false;
    const Planes s = PlanesOf(src, width, height, fourcc);
    const Planes d = PlanesOf(dst, width, height, fourcc);
    return libyuv::I420Mirror(s.y, s.yStride, s.u, s.cStride, s.v, s.cStride, d.y, d.yStride, d.u, d.cStride, d.v,
                              d.cStride, int(width), int(height)) == 0;
}

bool CVideoPreProcessBaseYuv::I420ScaleWrap(const uint8_t* src, uint32_t srcLength, uint32_t width, uint32_t height,
                                            uint32_t fourcc, uint8_t* dst) {
    const uint32_t dw = uint32_t(m_encFormat.biWidth);
    const uint32_t dh = uint32_t(m_encFormat.biHeight);
    const uint32_t dstFourcc = IsPlanar(m_encFormat.biCompression) ? m_encFormat.biCompression : kFourCCI420;
    if (!IsPlanar(fourcc) || srcLength < PlanarSize(width, height) || m_workSize < PlanarSize(dw, dh)) return false;
    const Planes s = PlanesOf(src, width, height, fourcc);
    const Planes d = PlanesOf(dst, dw, dh, dstFourcc);
    return libyuv::I420Scale(s.y, s.yStride, s.u, s.cStride, s.v, s.cStride, int(width), int(height), d.y, d.yStride,
                             d.u, d.cStride, d.v, d.cStride, int(dw), int(dh), libyuv::kFilterBox) == 0;
}

int CVideoPreProcessBaseYuv::RunPreprocess(VideoFrame* in, VideoFrame* out) {
    if (in == nullptr || out == nullptr || in->data == nullptr || in->length == 0) return 0;
    const uint32_t inW = uint32_t(m_inFormat.biWidth);
    const uint32_t inH = uint32_t(m_inFormat.biHeight);
    if (inW == 0 || inH == 0) return 0;
    if (in->width != inW || in->height != inH) {
        if (!m_bLoggedSize) {
            WVIDEO_LOG(kNodeSource, "ERR:RunPreprocess stmid[%d] frame %ux%u, configured %ux%u", int(m_streamId),
                       in->width, in->height, inW, inH);
            m_bLoggedSize = true;
        }
        return 0;
    }
    const bool haveBuffers = m_workSize > 0;
    uint8_t* current = in->data;
    uint8_t* spare = m_work[0];
    uint32_t length = in->length;
    if (m_bNeedConverter) {
        if (m_converter == nullptr || !m_bConverterReady || !haveBuffers) return 0;
        const int bytesPerPixel = m_inFormat.biBitCount >= 16 ? m_inFormat.biBitCount / 8 : 1;
        if (TImage_Convert_Convert(m_converter, in->data, in->length, int(inW) * bytesPerPixel, m_work[0],
                                   int(inW)) != 0) {
            if (!m_bLoggedSize) {
                WVIDEO_LOG(kNodeSource, "ERR:RunPreprocess stmid[%d] conversion of %u bytes failed", int(m_streamId),
                           in->length);
                m_bLoggedSize = true;
            }
            return 0;
        }
        current = m_work[0];
        spare = m_work[1];
        length = uint32_t(PlanarSize(inW, inH));
        in->length = length;
    }
    uint32_t width = uint32_t(m_outFormat.biWidth);
    uint32_t height = uint32_t(m_outFormat.biHeight);
    uint32_t fourcc = m_outFormat.biCompression;

    if (m_beautyLevel > 0) RunBeauty(current, length, width, height, fourcc, out);

    if (m_rotation != 0) {
        if (!haveBuffers) return 0;
        if (I420RotateWrap(current, length, spare, width, height, fourcc)) {
            width = uint32_t(m_procFormat.biWidth);
            height = uint32_t(m_procFormat.biHeight);
            length = uint32_t(PlanarSize(width, height));
            std::swap(current, spare);
            if (spare == in->data) spare = current == m_work[0] ? m_work[1] : m_work[0];
        }
    }
    if (m_bMirror) {
        if (!haveBuffers) return 0;
        if (I420MirrorWrap(current, length, spare, width, height, fourcc)) {
            // The work buffer holds the picture alone, whatever the camera's buffer held behind it.
            length = uint32_t(PlanarSize(width, height));
            std::swap(current, spare);
            if (spare == in->data) spare = current == m_work[0] ? m_work[1] : m_work[0];
        }
    }
    if (m_bDeinterlace) TImage_LineFilter_ProcessYUV(current, int(width), int(height));
    m_textWriter.WriteText(current, int(width));
    if (m_bDenoise && width <= 1919) {
        TImage_DenoiseFilter_Process(m_denoise, current, int(length));
        TImage_SharpenFilter_Process(m_sharpen, current, int(width), int(height));
        TImage_ColorEnhance_Process(m_colorEnhance, current, int(width), int(height));
    }
    in->width = width;
    in->height = height;
    in->length = length;
    if (m_rawCallback != nullptr) {
        m_callbackFrame = VideoFrame{};
        m_callbackFrame.width = width;
        m_callbackFrame.height = height;
        m_callbackFrame.fourcc = fourcc;
        m_callbackFrame.data = current;
        m_callbackFrame.length = length;
        m_callbackFrame.keyFrame = 1;
        m_rawCallback(m_rawUser, &m_callbackFrame);
    }
    const uint32_t encW = uint32_t(m_encFormat.biWidth);
    const uint32_t encH = uint32_t(m_encFormat.biHeight);
    if (encW != 0 && encH != 0 && (width != encW || height != encH)) {
        if (!haveBuffers || !I420ScaleWrap(current, length, width, height, fourcc, spare)) {
            if (!m_bLoggedSize) {
                WVIDEO_LOG(kNodeSource, "ERR:RunPreprocess stmid[%d] scaling %ux%u to %ux%u failed", int(m_streamId),
                           width, height, encW, encH);
                m_bLoggedSize = true;
            }
            return 0;
        }
        current = spare;
        width = encW;
        height = encH;
        fourcc = IsPlanar(m_encFormat.biCompression) ? m_encFormat.biCompression : kFourCCI420;
        length = uint32_t(PlanarSize(width, height));
        in->length = length;
    }
    out->width = width;
    out->height = height;
    out->fourcc = fourcc;
    out->data = current;
    out->length = length;
    return 1;
}

int CVideoPreProcessBaseYuv::DestroyPreprocess(VideoFrame* /*frame*/) {
    m_textWriter.ClearText();
    FreeWorkBuffers();
    DestroyImgConverter();
    FreeDenoiseFilter();
    m_bNeedConverter = false;
    m_inFormat = tagBITMAPINFOHEADER{};
    m_outFormat = tagBITMAPINFOHEADER{};
    m_procFormat = tagBITMAPINFOHEADER{};
    m_encFormat = tagBITMAPINFOHEADER{};
    return 1;
}

void CVideoPreProcessBaseYuv::SetText3(int index, const wchar_t* text, unsigned int colour, int scaleNum,
                                       int scaleDen, int x, int y) {
    m_textWriter.SetText3(index, text, colour, x, y, scaleDen != 0 ? float(scaleNum) / float(scaleDen) : 0.0f);
}

void CVideoPreProcessBaseYuv::SetText2(const wchar_t* text, unsigned int colour, int scaleNum, int scaleDen, int x,
                                       int y) {
    m_textWriter.SetText2(text, colour, x, y, scaleDen != 0 ? float(scaleNum) / float(scaleDen) : 0.0f);
}

void CVideoPreProcessBaseYuv::SetText(const wchar_t* text) { m_textWriter.SetText(text); }

}  // namespace WVideo
