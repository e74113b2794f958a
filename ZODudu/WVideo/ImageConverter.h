// Pixel-format conversion over libyuv, between planar YUV ("I420", "IYUV", "YV12") and the packed
// formats libyuv takes (the RGB family, "NV12", "NV21", "YUY2", "UYVY" and their aliases).
//
// A planar frame of w x h is the Y plane (stride s) followed by two chroma planes of s / 2 bytes a
// row: U then V, or V then U for "YV12", each s x h / 4 bytes after the one before. The RGB
// family's rows run bottom-up, so a conversion with an RGB side flips unless asked to flip.
// Messages go to the video module's log. A converter belongs to one owner, which serialises calls.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"

namespace WImageFilter {

class CImgConverterBase {
public:
    virtual ~CImgConverterBase();
    // Source format, destination format, vertical flip: 1 when the pair can be converted, else 0.
    virtual int SetBmpInfo(const tagBITMAPINFOHEADER& in, const tagBITMAPINFOHEADER& out, bool vflip) = 0;
    // (source, source length, source stride, destination, destination stride): 0 on success.
    virtual int Convert(unsigned char* src, unsigned int length, int srcStride, unsigned char* dst,
                        int dstStride) = 0;
    // Converts the frame in its own buffer (through a scratch copy), the destination's rows packed
    // (stride = the bytes of a row of the width in that format). Nothing happens when both formats are the same without a
    // flip. -1 when the converted frame would not fit in length bytes.
    virtual int ConvertInPlace(unsigned char* src, unsigned int length, int srcStride);

protected:
    tagBITMAPINFOHEADER m_inFormat{};
    tagBITMAPINFOHEADER m_outFormat{};
    int32_t m_bVFlip = 0;  // the effective flip
    unsigned char* m_pScratch = nullptr;  // aligned_malloc'd; only the in-place conversion uses it
    uint32_t m_nScratchSize = 0;
};

class TlibyuvConverter : public CImgConverterBase {
public:
    ~TlibyuvConverter() override;
    int SetBmpInfo(const tagBITMAPINFOHEADER& in, const tagBITMAPINFOHEADER& out, bool vflip) override;
    // Refused (-1, nothing written) for zero sizes, null buffers, a planar stride below the width,
    // a destination larger than a packed source, a source shorter than its format and size need,
    // and a planar destination whose chroma rows would not keep to their planes (an odd height).
    int Convert(unsigned char* src, unsigned int length, int srcStride, unsigned char* dst, int dstStride) override;

    // Rewrites format's compression to the FourCC libyuv knows it by; rgb tells whether it is of
    // the RGB family. 1 when libyuv can take the format, else 0.
    static int CanonicalFourCC(tagBITMAPINFOHEADER& format, bool& rgb);

private:
    bool m_bToPlanar = false;  // packed to planar; else planar to packed
    bool m_bYV12 = false;      // the planar side is "YV12"
};

}  // namespace WImageFilter
