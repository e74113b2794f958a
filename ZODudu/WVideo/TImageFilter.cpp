#include "ZODudu/WVideo/TImageFilter.h"

#include <cstdio>
#include <cstdlib>

#include "ZODudu/WVideo/ImageConverter.h"
#include "ZODudu/WVideo/WVideo.h"

using WImageFilter::CImgConverterBase;
using WImageFilter::CTextFilterBase;

void* TImage_Convert_Create() { return static_cast<CImgConverterBase*>(new WImageFilter::TlibyuvConverter()); }

int TImage_Convert_SetFormat(void* handle, const tagBITMAPINFOHEADER& in, const tagBITMAPINFOHEADER& out, bool vflip) {
    if (handle == nullptr) {
        WVIDEO_LOG("ZODudu/WVideo/TImageFilter",
                   "Failed to set converter format,input compression = %u,bitcount = %d,output compression = "
                   "%u,bitcount = %d.\n",
                   in.biCompression, in.biBitCount, out.biCompression, out.biBitCount);
        return 0;
    }
    return static_cast<CImgConverterBase*>(handle)->SetBmpInfo(in, out, vflip);
}

int TImage_Convert_Convert(void* handle, unsigned char* src, unsigned int length, int srcStride, unsigned char* dst,
                           int dstStride) {
    if (handle == nullptr) return -1;
    return static_cast<CImgConverterBase*>(handle)->Convert(src, length, srcStride, dst, dstStride);
}

void TImage_Convert_Destroy(void*& handle) { delete static_cast<CImgConverterBase*>(handle); }

bool TImage_TextFilter_IsSupportFormat(const tagBITMAPINFOHEADER& format, tagBITMAPINFOHEADER* out, bool) {
    const uint32_t c = format.biCompression;
    const bool planar = c == kFourCCI420 || c == MakeFourCC('I', 'Y', 'U', 'V') || c == MakeFourCC('Y', 'V', '1', '2');
    if (out != nullptr) {
        *out = format;
        if (!planar) {
            out->biCompression = kFourCCI420;
            out->biPlanes = 3;
            out->biBitCount = 12;
            out->biSizeImage = uint32_t(uint64_t(std::abs(int64_t(format.biWidth))) *
                                        uint64_t(std::abs(int64_t(format.biHeight))) * 12 / 8);
        }
    }
    return planar;
}

void* TImage_TextFilter_Create() { return nullptr; }

void TImage_TextFilter_SetFormat(void* handle, const tagBITMAPINFOHEADER& format) {
    if (handle != nullptr) static_cast<CTextFilterBase*>(handle)->SetFormat(format);
}

void TImage_TextFilter_SetText2(void* handle, const wchar_t* text, unsigned int colour, int x, int y) {
    if (handle != nullptr) static_cast<CTextFilterBase*>(handle)->SetText2(text, colour, x, y);
}

void TImage_TextFilter_DrawText(void* handle, unsigned char* frame, int width) {
    if (handle != nullptr) static_cast<CTextFilterBase*>(handle)->DrawText(frame, width);
}

void TImage_TextFilter_DrawText2(void* handle, unsigned char* frame, int a, int b, int c, int size) {
    if (handle != nullptr) static_cast<CTextFilterBase*>(handle)->DrawText2(frame, a, b, c, size);
}

void TImage_TextFilter_Destroy(void*& handle) {
    delete static_cast<CTextFilterBase*>(handle);
    handle = nullptr;
}

void* TImage_DenoiseFilter_Create() { return nullptr; }
int TImage_DenoiseFilter_SetFormat(void*, const tagBITMAPINFOHEADER&) { return 0; }
void TImage_DenoiseFilter_SetStrength(void*, int) {}
void TImage_DenoiseFilter_Process(void*, unsigned char*, int) {}
void TImage_DenoiseFilter_Destroy(void*&) {}
void TImage_SharpenFilter_Process(void*, unsigned char*, int, int) {}
void TImage_SharpenFilter_Destroy(void*&) {}
void TImage_ColorEnhance_Process(void*, unsigned char*, int, int) {}
void TImage_ColorEnhance_Destroy(void*&) {}
void TImage_LineFilter_ProcessYUV(unsigned char*, int, int) {}
