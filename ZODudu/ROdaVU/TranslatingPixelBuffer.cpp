#include "ZODudu/ROdaVU/TranslatingPixelBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/WVideo/TImageFilter.h"
#include "ZODudu/rfb/Exception.h"

namespace vncview {

namespace {

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

template <typename IN, typename OUT>
void tpbWholePixel(const void* table, const rfb::PixelFormat&, const void* inPtr, int inStride,
                   const rfb::PixelFormat&, void* outPtr, int outStride, int width, int height) {
    const OUT* t = static_cast<const OUT*>(table);
    const IN* in = static_cast<const IN*>(inPtr);
    OUT* out = static_cast<OUT*>(outPtr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) out[x] = t[in[x]];
        in += inStride;
        out += outStride;
    }
}

template <typename IN, typename OUT>
void tpbPerChannel(const void* table, const rfb::PixelFormat& inPF, const void* inPtr, int inStride,
                   const rfb::PixelFormat&, void* outPtr, int outStride, int width, int height) {
    const OUT* red = static_cast<const OUT*>(table);
    const OUT* green = red + inPF.redMax + 1;
    const OUT* blue = green + inPF.greenMax + 1;
    const IN* in = static_cast<const IN*>(inPtr);
    OUT* out = static_cast<OUT*>(outPtr);
    const int rs = inPF.redShift, gs = inPF.greenShift, bs = inPF.blueShift;
    const uint32_t rm = uint32_t(inPF.redMax), gm = uint32_t(inPF.greenMax), bm = uint32_t(inPF.blueMax);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            out[x] = OUT(red[(p >> rs) & rm] | green[(p >> gs) & gm] | blue[(p >> bs) & bm]);
        }
        in += inStride;
        out += outStride;
    }
}

// Tables [8->8, 8->16, 8->32, 16->8, 16->16, 16->32] and [16->8 .. 32->32], by input bits and
// output index (output bits / 16).
const rfb::TransFn kWholePixelFns[6] = {
    tpbWholePixel<uint8_t, uint8_t>,  tpbWholePixel<uint8_t, uint16_t>,  tpbWholePixel<uint8_t, uint32_t>,
    tpbWholePixel<uint16_t, uint8_t>, tpbWholePixel<uint16_t, uint16_t>, tpbWholePixel<uint16_t, uint32_t>,
};
const rfb::TransFn kPerChannelFns[6] = {
    tpbPerChannel<uint16_t, uint8_t>, tpbPerChannel<uint16_t, uint16_t>, tpbPerChannel<uint16_t, uint32_t>,
    tpbPerChannel<uint32_t, uint8_t>, tpbPerChannel<uint32_t, uint16_t>, tpbPerChannel<uint32_t, uint32_t>,
};

uint32_t tpbRescale(uint32_t v, int inMax, int outMax) {
    if (inMax <= 0) return 0;
    return uint32_t((uint64_t(v) * uint32_t(outMax) + uint32_t(inMax) / 2) / uint32_t(inMax));
}

template <typename OUT>
void tpbPut(std::vector<uint8_t>& table, size_t i, uint32_t v) {
    const OUT o = OUT(v);
    memcpy(table.data() + i * sizeof(OUT), &o, sizeof(OUT));
}

void tpbPutSized(std::vector<uint8_t>& table, size_t i, uint32_t v, int outBpp) {
    if (outBpp == 8) tpbPut<uint8_t>(table, i, v);
    else if (outBpp == 16) tpbPut<uint16_t>(table, i, v);
    else tpbPut<uint32_t>(table, i, v);
}

// Input formats arrive from the host; a format the tables cannot take is refused whole.
void tpbCheckInput(const rfb::PixelFormat& pf) {
    if (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32) throw rdr::Exception("PixerBuffer: unsupported input bits per pixel");
    if ((pf.bpp == 16 || pf.bpp == 32) && pf.bigEndian != kHostBigEndian)
        throw rdr::Exception("Internal error: inPF is not native endian");
    if (!pf.trueColour) {
        if (pf.bpp != 8) throw rdr::Exception("PixerBuffer: colour map of more than 8 bits");
        return;
    }
    const int maxima[3] = {pf.redMax, pf.greenMax, pf.blueMax};
    const int shifts[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    for (int c = 0; c < 3; ++c)
        if (maxima[c] < 0 || maxima[c] > 65535 || shifts[c] < 0 || shifts[c] >= pf.bpp)
            throw rdr::Exception("PixerBuffer: input format has bad colour fields");
}

bool tpbIsZeroFormat(const rfb::PixelFormat& pf) { return pf.bpp == 0; }

int tpbTrailingZeros(uint32_t mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

}  // namespace

rfb::PixelFormat NativeFormatFromHeader(const tagBITMAPINFOHEADER& h) {
    const int bits = h.biBitCount;
    rfb::PixelFormat pf(bits, 0, false, bits > 8, 0, 0, 0, 0, 0, 0);
    if (bits <= 8) {
        pf.depth = bits;
        pf.bpp = 8;
        return pf;
    }
    uint32_t masks[3] = {0, 0, 0};
    if (h.biCompression == 0 || h.biCompression == 3) {
        if (bits == 15) masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
        else if (bits == 16) masks[0] = 0xF800, masks[1] = 0x7E0, masks[2] = 0x1F;
        else if (bits == 24 || bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    int* maxima[3] = {&pf.redMax, &pf.greenMax, &pf.blueMax};
    int* shifts[3] = {&pf.redShift, &pf.greenShift, &pf.blueShift};
    for (int c = 0; c < 3; ++c) {
        // A zero mask gives shift 0 and maximum 0.
        *shifts[c] = tpbTrailingZeros(masks[c]);
        *maxima[c] = int(masks[c] >> *shifts[c]);
    }
    const uint32_t all = masks[0] | masks[1] | masks[2];
    pf.depth = all == 0 ? 0 : 32 - std::countl_zero(all);
    if (pf.bpp < pf.depth) pf.bpp = pf.depth;
    if (pf.bpp <= 16) pf.bpp = 16;
    else if (pf.bpp <= 32) pf.bpp = 32;
    return pf;
}

TranslatingPixelBuffer::TranslatingPixelBuffer(const char* logName, const char* logPath, bool logUnchangedSize)
    : m_log(logName), m_logPath(logPath), m_logUnchangedSize(logUnchangedSize),
      m_inPF(0, 0, false, false, 0, 0, 0, 0, 0, 0) {
    colourmap = this;
}

TranslatingPixelBuffer::~TranslatingPixelBuffer() { TImage_Convert_Destroy(m_converter); }

void TranslatingPixelBuffer::setSize(int w, int h) {
    if (w == width_ && h == height_) {
        if (m_logUnchangedSize) m_log.debug("size unchanged by setSize()");
        return;
    }
    if (w < 0 || h < 0) {
        m_log.error("setSize: negative size %d x %d refused", w, h);
        return;
    }
    RecreateBuffer(w, h);
}

void TranslatingPixelBuffer::RecreateBuffer(int w, int h) {
    const int oldW = width_, oldH = height_, oldStride = m_stride;
    if (w != 0 && h != 0) {
        width_ = w;
        height_ = h;
    }
    m_stride = width_;
    const size_t bytesPP = size_t(format.bpp / 8);
    const size_t size = size_t(width_) * size_t(height_) * bytesPP;
    uint8_t* fresh = size == 0 ? nullptr : new (std::nothrow) uint8_t[size]();
    if (size != 0 && fresh == nullptr) {
        // Out of memory: an empty buffer draws nothing.
        m_log.error("RecreateBuffer: %d x %d does not fit in memory", width_, height_);
        width_ = height_ = m_stride = 0;
    }
    const bool newSize = oldW != width_ || oldH != height_;
    if (newSize && data != nullptr && fresh != nullptr) {
        const int cw = std::min(oldW, width_), ch = std::min(oldH, height_);
        for (int y = 0; y < ch; ++y)
            memcpy(fresh + size_t(y) * width_ * bytesPP, data + size_t(y) * oldStride * bytesPP, size_t(cw) * bytesPP);
    }
    if (ownsData) delete[] data;
    data = fresh;
    ownsData = true;
}

void TranslatingPixelBuffer::StoreInput(const rfb::PixelFormat& pf) {
    m_inPF = pf;
    if (pf.bpp <= 8 && pf.trueColour) {
        m_log.info("creating %d-bit TrueColour palette", pf.depth);
        const int entries = pf.depth >= 8 ? 256 : (1 << std::max(pf.depth, 0));
        const int maxima[3] = {pf.redMax, pf.greenMax, pf.blueMax};
        const int shifts[3] = {pf.redShift, pf.greenShift, pf.blueShift};
        for (int i = 0; i < entries; ++i)
            for (int c = 0; c < 3; ++c) {
                const int m = maxima[c];
                m_palette[i][c] = m == 0 ? 0 : int((m / 2 + int64_t((i >> shifts[c]) & m) * 65535) / m);
            }
        RefreshPalette();
    }
}

void TranslatingPixelBuffer::setPFIn(const rfb::PixelFormat& pf) {
    if (pf.equal(m_inPF)) return;
    tpbCheckInput(pf);
    StoreInput(pf);
    m_translate = !m_inPF.equal(format);
    if (m_translate) BuildTranslation();
    m_log.debug("setPF,in format bpp = %d,depth = %d", m_inPF.bpp, m_inPF.depth);
}

void TranslatingPixelBuffer::setPF(const rfb::PixelFormat& in, const rfb::PixelFormat& out) {
    const bool inChanged = !in.equal(m_inPF), outChanged = !out.equal(format);
    if (!inChanged && !outChanged) {
        m_log.debug("pixel format unchanged by setPF()");
        return;
    }
    if (out.bpp <= 8) {
        m_log.debug("Invalid out pixel format,bpp = %d.", out.bpp);
        return;
    }
    if (out.bpp != 16 && out.bpp != 32) {
        m_log.error("setPF: unsupported out format of %d bits per pixel", out.bpp);
        return;
    }
    if (inChanged) tpbCheckInput(in);
    if (inChanged) StoreInput(in);
    if (outChanged) {
        format = out;
        RecreateBuffer(0, 0);
    }
    m_translate = !m_inPF.equal(format);
    if (m_translate) BuildTranslation();
    m_log.debug("setPF,in format bpp = %d,depth = %d,out format bpp = %d,depth = %d", m_inPF.bpp, m_inPF.depth,
                format.bpp, format.depth);
}

void TranslatingPixelBuffer::BuildTranslation() {
    m_table.clear();
    m_transFn = nullptr;
    m_method = Method::None;
    m_tableEntries = 0;
    if (tpbIsZeroFormat(m_inPF) || (format.bpp != 8 && format.bpp != 16 && format.bpp != 32)) return;
    const int outIndex = format.bpp / 16;
    const int outBytes = format.bpp / 8;
    const int outMax[3] = {format.redMax, format.greenMax, format.blueMax};
    const int outShift[3] = {format.redShift, format.greenShift, format.blueShift};
    if (m_inPF.bpp > 16 || (m_inPF.bpp == 16 && m_perChannel)) {
        m_transFn = kPerChannelFns[(m_inPF.bpp / 32) * 3 + outIndex];
        const int inMax[3] = {m_inPF.redMax, m_inPF.greenMax, m_inPF.blueMax};
        m_tableEntries = size_t(inMax[0]) + inMax[1] + inMax[2] + 3;
        m_table.assign(m_tableEntries * outBytes, 0);
        size_t i = 0;
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v <= inMax[c]; ++v)
                tpbPutSized(m_table, i++, tpbRescale(uint32_t(v), inMax[c], outMax[c]) << outShift[c], format.bpp);
        m_method = Method::PerChannel;
        return;
    }
    m_transFn = kWholePixelFns[(m_inPF.bpp / 16) * 3 + outIndex];
    m_tableEntries = size_t(1) << m_inPF.bpp;
    m_table.assign(m_tableEntries * outBytes, 0);
    for (size_t i = 0; i < m_tableEntries; ++i) {
        uint32_t v = 0;
        if (m_inPF.trueColour) {
            const uint32_t p = uint32_t(i);
            v = tpbRescale((p >> m_inPF.redShift) & m_inPF.redMax, m_inPF.redMax, outMax[0]) << outShift[0] |
                tpbRescale((p >> m_inPF.greenShift) & m_inPF.greenMax, m_inPF.greenMax, outMax[1]) << outShift[1] |
                tpbRescale((p >> m_inPF.blueShift) & m_inPF.blueMax, m_inPF.blueMax, outMax[2]) << outShift[2];
        } else {
            // Colour-mapped input: the palette's colour of the index.
            for (int c = 0; c < 3; ++c)
                v |= tpbRescale(uint32_t(m_palette[i][c]), 65535, outMax[c]) << outShift[c];
        }
        tpbPutSized(m_table, i, v, format.bpp);
    }
    m_method = Method::WholePixel;
}

void TranslatingPixelBuffer::Translate(const void* in, int inStride, void* out, int outStride, int w, int h) const {
    if (m_transFn == nullptr) {
        // Nothing to translate with (no input format yet): the picture is left as it is.
        return;
    }
    m_transFn(m_table.data(), m_inPF, in, inStride, format, out, outStride, w, h);
}

rfb::Rect TranslatingPixelBuffer::Clip(const rfb::Rect& r) const { return r.intersect(getRect()); }

void TranslatingPixelBuffer::fillRect(const rfb::Rect& r, uint32_t pixel) {
    if (!m_translate) {
        FullFramePixelBuffer::fillRect(r, pixel);
        return;
    }
    uint8_t in[4] = {};
    uint8_t out[4] = {};
    if (m_inPF.bpp == 8) in[0] = uint8_t(pixel);
    else if (m_inPF.bpp == 16) { const uint16_t p = uint16_t(pixel); memcpy(in, &p, 2); }
    else memcpy(in, &pixel, 4);
    Translate(in, 1, out, 1, 1, 1);
    uint32_t native = 0;
    if (format.bpp == 8) native = out[0];
    else if (format.bpp == 16) { uint16_t p; memcpy(&p, out, 2); native = p; }
    else memcpy(&native, out, 4);
    FullFramePixelBuffer::fillRect(r, native);
}

void TranslatingPixelBuffer::imageRect(const rfb::Rect& r, const void* pixels, int stride, int) {
    if (!m_translate) {
        FullFramePixelBuffer::imageRect(r, pixels, stride);
        return;
    }
    if (data == nullptr || pixels == nullptr) return;
    const rfb::Rect c = Clip(r);
    if (c.is_empty()) return;
    const int inStride = stride == 0 ? r.width() : stride;
    const int inBytes = m_inPF.bpp / 8, outBytes = format.bpp / 8;
    const uint8_t* in = static_cast<const uint8_t*>(pixels) +
                        (size_t(c.tl.y - r.tl.y) * inStride + size_t(c.tl.x - r.tl.x)) * inBytes;
    uint8_t* out = data + (size_t(c.tl.y) * m_stride + c.tl.x) * outBytes;
    Translate(in, inStride, out, m_stride, c.width(), c.height());
}

void TranslatingPixelBuffer::maskRect(const rfb::Rect& r, const void* pixels, const void* mask) {
    if (!m_translate) {
        FullFramePixelBuffer::maskRect(r, pixels, mask);
        return;
    }
    if (r.is_empty() || pixels == nullptr) return;
    std::vector<uint8_t> native(size_t(r.width()) * r.height() * (format.bpp / 8));
    Translate(pixels, r.width(), native.data(), r.width(), r.width(), r.height());
    FullFramePixelBuffer::maskRect(r, native.data(), mask);
}

void TranslatingPixelBuffer::maskRect(const rfb::Rect& r, uint32_t pixel, const void* mask) {
    if (!m_translate) {
        FullFramePixelBuffer::maskRect(r, pixel, mask);
        return;
    }
    uint8_t in[4] = {};
    uint8_t out[4] = {};
    if (m_inPF.bpp == 8) in[0] = uint8_t(pixel);
    else if (m_inPF.bpp == 16) { const uint16_t p = uint16_t(pixel); memcpy(in, &p, 2); }
    else memcpy(in, &pixel, 4);
    Translate(in, 1, out, 1, 1, 1);
    uint32_t native = 0;
    if (format.bpp == 8) native = out[0];
    else if (format.bpp == 16) { uint16_t p; memcpy(&p, out, 2); native = p; }
    else memcpy(&native, out, 4);
    FullFramePixelBuffer::maskRect(r, native, mask);
}

bool TranslatingPixelBuffer::CheckImgConverter(const rfb::Rect& r) {
    if (m_converter == nullptr) {
        m_converter = TImage_Convert_Create();
        if (m_converter == nullptr) {
            vncmp::VncMP_LogPrint(m_logPath, __LINE__, "TImage_Convert_Create failed.\n");
            return false;
        }
    }
    if (r.width() == m_lastI420.width() && r.height() == m_lastI420.height() && !m_lastI420.is_empty()) return true;
    tagBITMAPINFOHEADER in{};
    in.biSize = 40;
    in.biWidth = r.width();
    in.biHeight = r.height();
    in.biPlanes = 1;
    in.biBitCount = 12;
    in.biCompression = MakeFourCC('I', '4', '2', '0');
    in.biSizeImage = uint32_t(size_t(r.width()) * r.height() * 12 / 8);
    tagBITMAPINFOHEADER out = in;
    out.biBitCount = uint16_t(format.bpp);
    if (format.bpp == 16) out.biCompression = format.greenMax == 63 ? MakeFourCC('R', 'G', 'B', '6') : MakeFourCC('R', 'G', 'B', '5');
    else out.biCompression = MakeFourCC('R', 'G', 'B', 'A');
    if (!TImage_Convert_SetFormat(m_converter, in, out, false)) {
        m_lastI420 = rfb::Rect();
        vncmp::VncMP_LogPrint(m_logPath, __LINE__, "TImage_Convert_SetFormat failed.\n");
        return false;
    }
    m_lastI420 = r;
    ++m_converterSetups;
    vncmp::VncMP_LogPrint(m_logPath, __LINE__,
                          "Image size changed,width = %d,height = %d,TImage_Convert_SetFormat success.\n", r.width(),
                          r.height());
    return true;
}

void TranslatingPixelBuffer::imageRectI420(const rfb::Rect& r, const void* src, int stride) {
    if (data == nullptr || src == nullptr || r.is_empty() || !r.enclosed_by(getRect())) return;
    if (format.bpp != 16 && format.bpp != 32) return;
    if (!CheckImgConverter(r)) return;
    const int srcStride = stride == 0 ? r.width() : stride;
    if (srcStride < r.width()) return;
    const size_t length = size_t(srcStride) * r.height() * 12 / 8;
    uint8_t* dst = data + (size_t(r.tl.y) * m_stride + r.tl.x) * (format.bpp / 8);
    TImage_Convert_Convert(m_converter, const_cast<unsigned char*>(static_cast<const unsigned char*>(src) + 4),
                           unsigned(length), srcStride, dst, m_stride * (format.bpp / 8));
}

void TranslatingPixelBuffer::setColour(int i, int r, int g, int b) {
    if (i < 0 || i > 255) return;
    m_palette[i][0] = r;
    m_palette[i][1] = g;
    m_palette[i][2] = b;
    // A colour-mapped input's table follows its palette.
    if (m_translate && !m_inPF.trueColour) BuildTranslation();
}

void TranslatingPixelBuffer::getColour(int i, int* r, int* g, int* b) {
    if (i < 0 || i > 255) return;
    *r = m_palette[i][0];
    *g = m_palette[i][1];
    *b = m_palette[i][2];
}

void TranslatingPixelBuffer::RefreshPalette() {
    if (format.depth <= 8) m_log.debug("refreshing palette");
    else m_log.error("refresh palette called for truecolour DIB");
}

}  // namespace vncview
