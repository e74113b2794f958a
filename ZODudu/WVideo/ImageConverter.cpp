#include "ZODudu/WVideo/ImageConverter.h"

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/video_common.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZODudu/WVideo/WVideo.h"
#include "ZODudu/waudiofilter/AlignedAlloc.h"

namespace WImageFilter {

namespace {

constexpr const char* kConverterSource = "ZODudu/WVideo/ImageConverter";

constexpr uint8_t kScratchAlignment = 64;

bool IsPlanar(uint32_t c) {
    return c == libyuv::FOURCC_I420 || c == libyuv::FOURCC_IYUV || c == libyuv::FOURCC_YV12;
}

uint64_t Abs(int32_t v) { return v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v); }

// Bytes of one row of a packed frame of width w in this (canonical) format (of its luma plane for
// NV12 and NV21), 0 when unknown.
uint64_t RowBytes(uint32_t fourcc, uint64_t w) {
    switch (fourcc) {
    case libyuv::FOURCC_NV12:
    case libyuv::FOURCC_NV21:
        return w;
    case libyuv::FOURCC_YUY2:
    case libyuv::FOURCC_YUYV:
    case libyuv::FOURCC_UYVY:
    case libyuv::FOURCC_HDYC:
        return (w + 1) / 2 * 4;
    case libyuv::FOURCC_RGBO:
    case libyuv::FOURCC_RGBP:
        return w * 2;
    case libyuv::FOURCC_24BG:
    case libyuv::FOURCC_BGR3:
    case libyuv::FOURCC_RAW:
        return w * 3;
    case libyuv::FOURCC_ARGB:
    case libyuv::FOURCC_BGRA:
    case libyuv::FOURCC_RGBA:
        return w * 4;
    default:
        return 0;
    }
}

// Bytes libyuv reads from a packed frame of w x h in this (canonical) format, 0 when unknown.
uint64_t PackedSize(uint32_t fourcc, uint64_t w, uint64_t h) {
    const uint64_t rows = RowBytes(fourcc, w) * h;
    if (fourcc == libyuv::FOURCC_NV12 || fourcc == libyuv::FOURCC_NV21) return rows + (w + 1) / 2 * 2 * ((h + 1) / 2);
    return rows;
}

// The three planes of a planar frame of `height` rows at stride `stride` starting at base.
struct Planes {
    unsigned char* y;
    unsigned char* u;
    unsigned char* v;
    int chromaStride;
};

Planes PlanesOf(unsigned char* base, int stride, uint64_t height, bool yv12) {
    const uint64_t ySize = uint64_t(stride) * height;
    unsigned char* first = base + ySize;
    unsigned char* second = first + ySize / 4;
    return yv12 ? Planes{base, second, first, stride / 2} : Planes{base, first, second, stride / 2};
}

// One past the last byte a planar read or write of w x h touches in that layout.
uint64_t PlanarEnd(uint64_t stride, uint64_t height, uint64_t w, uint64_t h) {
    const uint64_t ySize = stride * height;
    const uint64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint64_t lastChroma = ySize + ySize / 4 + (ch - 1) * (stride / 2) + cw;
    const uint64_t lastLuma = (h - 1) * stride + w;
    return lastChroma > lastLuma ? lastChroma : lastLuma;
}

// Whether a planar frame of w x h written at `stride` keeps to its layout: each chroma plane's
// rows ((w + 1) / 2 bytes, (h + 1) / 2 of them) end inside its stride x h / 4 bytes, so neither
// plane overwrites the other nor the frame's end, and the luma rows fit their stride. An odd
// height never fits; says so when not.
bool PlanesFit(uint64_t w, uint64_t h, int stride) {
    const uint64_t ySize = uint64_t(stride) * h;
    if (stride > 0 && uint64_t(stride) >= w && PlanarEnd(uint64_t(stride), h, w, h) <= ySize + 2 * (ySize / 4))
        return true;
    WVIDEO_LOG(kConverterSource,
               "TlibyuvConverter::Convert,failed to convert data,planes of %llu x %llu at stride %d overlap.\n",
               static_cast<unsigned long long>(w), static_cast<unsigned long long>(h), stride);
    return false;
}

}  // namespace

CImgConverterBase::~CImgConverterBase() { aligned_free(m_pScratch); }

int CImgConverterBase::ConvertInPlace(unsigned char* src, unsigned int length, int srcStride) {
    if (m_inFormat.biCompression == m_outFormat.biCompression && m_inFormat.biBitCount == m_outFormat.biBitCount &&
        !m_bVFlip)
        return 0;
    if (src == nullptr || length == 0) return -1;
    const uint64_t w = Abs(m_outFormat.biWidth), h = Abs(m_outFormat.biHeight);
    const bool planarOut = IsPlanar(m_outFormat.biCompression);
    // Rows as the format lays them out (a bit count of 15 is two bytes a pixel).
    const uint64_t dstStride = planarOut ? w : RowBytes(m_outFormat.biCompression, w);
    const uint64_t dstSize = planarOut ? PlanarEnd(dstStride, h, w, h) : PackedSize(m_outFormat.biCompression, w, h);
    if (dstSize > length || dstStride > INT32_MAX) {
        WVIDEO_LOG(kConverterSource,
                   "CImgConverterBase::ConvertInPlace,destination of %llu bytes does not fit in %u.\n",
                   static_cast<unsigned long long>(dstSize), length);
        return -1;
    }
    if (m_nScratchSize < length) {
        unsigned char* grown = static_cast<unsigned char*>(aligned_malloc(length, kScratchAlignment));
        if (grown == nullptr) return -1;
        aligned_free(m_pScratch);
        m_pScratch = grown;
        m_nScratchSize = length;
    }
    std::memcpy(m_pScratch, src, length);
    return Convert(m_pScratch, length, srcStride, src, int(dstStride));
}

TlibyuvConverter::~TlibyuvConverter() = default;

int TlibyuvConverter::CanonicalFourCC(tagBITMAPINFOHEADER& format, bool& rgb) {
    uint32_t& c = format.biCompression;
    rgb = true;
    if (c == 0 || c == 3) {
        switch (format.biBitCount) {
        case 15: c = libyuv::FOURCC_RGBO; return 1;
        case 16: c = libyuv::FOURCC_RGBP; return 1;
        case 24: c = libyuv::FOURCC_24BG; return 1;
        case 32: c = libyuv::FOURCC_ARGB; return 1;
        default: return 0;
        }
    }
    switch (c) {
    case MakeFourCC('R', 'G', 'B', '5'): c = libyuv::FOURCC_RGBO; return 1;
    case MakeFourCC('R', 'G', 'B', '6'): c = libyuv::FOURCC_RGBP; return 1;
    case libyuv::FOURCC_RGBA:
    case libyuv::FOURCC_BGRA:
    case libyuv::FOURCC_ARGB:
    case libyuv::FOURCC_24BG:
    case libyuv::FOURCC_BGR3:
    case libyuv::FOURCC_RAW:
        return 1;
    }
    rgb = false;
    switch (c) {
    case libyuv::FOURCC_I420:
    case libyuv::FOURCC_IYUV:
    case libyuv::FOURCC_YV12:
    case libyuv::FOURCC_NV12:
    case libyuv::FOURCC_NV21:
    case libyuv::FOURCC_YUY2:
    case libyuv::FOURCC_YUYV:
    case libyuv::FOURCC_UYVY:
    case libyuv::FOURCC_HDYC:
        return 1;
    case MakeFourCC('V', '4', '2', '2'): c = libyuv::FOURCC_YUY2; return 1;
    default: return 0;
    }
}

int TlibyuvConverter::SetBmpInfo(const tagBITMAPINFOHEADER& in, const tagBITMAPINFOHEADER& out, bool vflip) {
    WVIDEO_LOG(kConverterSource,
               "TlibyuvConverter::SetBmpInfo,set converter format,input compression = %u,bitcount = %d,output "
               "compression = %u,bitcount = %d,vflip = %d.\n",
               in.biCompression, in.biBitCount, out.biCompression, out.biBitCount, vflip ? 1 : 0);
    if (IsPlanar(in.biCompression)) {
        m_bToPlanar = false;
        m_bYV12 = in.biCompression == libyuv::FOURCC_YV12;
    } else if (IsPlanar(out.biCompression)) {
        m_bToPlanar = true;
        m_bYV12 = out.biCompression == libyuv::FOURCC_YV12;
    } else {
        WVIDEO_LOG(kConverterSource,
                   "TlibyuvConverter::SetBmpInfo,failed to set converter format,invalid input or output "
                   "compression.\n");
        return 0;
    }
    m_inFormat = in;
    m_outFormat = out;
    bool inRgb = false, outRgb = false;
    if (!CanonicalFourCC(m_inFormat, inRgb) || !CanonicalFourCC(m_outFormat, outRgb)) return 0;
    m_bVFlip = (vflip != (m_bToPlanar ? inRgb : outRgb)) ? 1 : 0;
    return 1;
}

int TlibyuvConverter::Convert(unsigned char* src, unsigned int length, int srcStride, unsigned char* dst,
                              int dstStride) {
    const tagBITMAPINFOHEADER& in = m_inFormat;
    const tagBITMAPINFOHEADER& out = m_outFormat;
    if (in.biWidth == 0 || in.biHeight == 0 || out.biWidth == 0 || out.biHeight == 0 || src == nullptr ||
        dst == nullptr) {
        WVIDEO_LOG(kConverterSource, "TlibyuvConverter::Convert,failed to convert data,invalid param.\n");
        return -1;
    }
    const uint64_t inW = Abs(in.biWidth), inH = Abs(in.biHeight);
    const uint64_t outW = Abs(out.biWidth), outH = Abs(out.biHeight);

    if (m_bToPlanar) {
        const uint64_t need = PackedSize(in.biCompression, inW, inH);
        if (dstStride < int64_t(outW) || outW > inW || outH > inH || need == 0 || length < need) {
            WVIDEO_LOG(kConverterSource,
                       "TlibyuvConverter::Convert,failed to convert data,source of %u bytes, %llu needed.\n", length,
                       static_cast<unsigned long long>(need));
            return -1;
        }
        if (!PlanesFit(outW, outH, dstStride)) return -1;
        const Planes p = PlanesOf(dst, dstStride, outH, m_bYV12);
        return libyuv::ConvertToI420(src, length, p.y, dstStride, p.u, p.chromaStride, p.v, p.chromaStride, 0, 0,
                                     int(inW), m_bVFlip ? -int(inH) : int(inH), int(outW), int(outH),
                                     libyuv::kRotate0, in.biCompression);
    }
    const bool planarOut = IsPlanar(out.biCompression);
    if (srcStride < int64_t(outW) || dstStride <= 0 || (!planarOut && RowBytes(out.biCompression, outW) == 0) ||
        outH > inH || length < PlanarEnd(uint64_t(srcStride), inH, outW, outH)) {
        WVIDEO_LOG(kConverterSource,
                   "TlibyuvConverter::Convert,failed to convert data,source of %u bytes at stride %d too short.\n",
                   length, srcStride);
        return -1;
    }
    if (planarOut && !PlanesFit(outW, outH, dstStride)) return -1;
    Planes p = PlanesOf(src, srcStride, inH, m_bYV12);
    int yStride = srcStride;
    if (m_bVFlip) {
        // The source is read bottom-up. (Given a negated height instead, libyuv places the second
        // plane of a planar or NV12 destination from it, before the buffer.)
        const uint64_t lastChromaRow = (outH + 1) / 2 - 1;
        p.y += (outH - 1) * uint64_t(srcStride);
        p.u += lastChromaRow * uint64_t(p.chromaStride);
        p.v += lastChromaRow * uint64_t(p.chromaStride);
        yStride = -yStride;
        p.chromaStride = -p.chromaStride;
    }
    if (planarOut) {
        // A planar frame flipped, or its chroma planes swapped, plane by plane in this layout.
        const Planes d = PlanesOf(dst, dstStride, outH, out.biCompression == libyuv::FOURCC_YV12);
        return libyuv::I420Copy(p.y, yStride, p.u, p.chromaStride, p.v, p.chromaStride, d.y, dstStride, d.u,
                                d.chromaStride, d.v, d.chromaStride, int(outW), int(outH));
    }
    return libyuv::ConvertFromI420(p.y, yStride, p.u, p.chromaStride, p.v, p.chromaStride, dst, dstStride, int(outW),
                                   int(outH), out.biCompression);
}

}  // namespace WImageFilter
