// The image helpers the video path calls through opaque handles: the pixel-format converter, and
// the text, denoise, sharpen, colour-enhance and line filters. No text renderer or filter exists
// on this platform: their creators return null and a null handle does nothing.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoParam.h"

namespace WImageFilter {

// What a text-filter handle points at.
class CTextFilterBase {
public:
    virtual ~CTextFilterBase() = default;
    virtual void SetFormat(const tagBITMAPINFOHEADER& format) = 0;
    virtual void SetText2(const wchar_t* text, unsigned int colour, int x, int y) = 0;
    virtual void DrawText(unsigned char* frame, int width) = 0;
    virtual void DrawText2(unsigned char* frame, int a, int b, int c, int size) = 0;
};

}  // namespace WImageFilter

// A new TlibyuvConverter.
void* TImage_Convert_Create();
// SetBmpInfo on the converter: 1 success, 0 failure (a null handle prints why and gives 0).
int TImage_Convert_SetFormat(void* handle, const tagBITMAPINFOHEADER& in, const tagBITMAPINFOHEADER& out, bool vflip);
// Convert on the converter; a null handle does nothing (-1).
int TImage_Convert_Convert(void* handle, unsigned char* src, unsigned int length, int srcStride, unsigned char* dst,
                           int dstStride);
// Deletes the converter; the caller clears its handle.
void TImage_Convert_Destroy(void*& handle);

// True for planar YUV ("I420", "IYUV", "YV12"). With out given, the format is copied into it and,
// when unsupported, the copy becomes "I420" (3 planes, 12 bits, width x height x 12 / 8 bytes).
bool TImage_TextFilter_IsSupportFormat(const tagBITMAPINFOHEADER& format, tagBITMAPINFOHEADER* out, bool vflip);
void* TImage_TextFilter_Create();
void TImage_TextFilter_SetFormat(void* handle, const tagBITMAPINFOHEADER& format);
void TImage_TextFilter_SetText2(void* handle, const wchar_t* text, unsigned int colour, int x, int y);
void TImage_TextFilter_DrawText(void* handle, unsigned char* frame, int width);
void TImage_TextFilter_DrawText2(void* handle, unsigned char* frame, int a, int b, int c, int size);
// Deletes a non-null filter and clears the handle.
void TImage_TextFilter_Destroy(void*& handle);

void* TImage_DenoiseFilter_Create();
int TImage_DenoiseFilter_SetFormat(void* handle, const tagBITMAPINFOHEADER& format);
void TImage_DenoiseFilter_SetStrength(void* handle, int strength);
void TImage_DenoiseFilter_Process(void* handle, unsigned char* frame, int length);
void TImage_DenoiseFilter_Destroy(void*& handle);
void TImage_SharpenFilter_Process(void* handle, unsigned char* frame, int width, int height);
void TImage_SharpenFilter_Destroy(void*& handle);
void TImage_ColorEnhance_Process(void* handle, unsigned char* frame, int width, int height);
void TImage_ColorEnhance_Destroy(void*& handle);
void TImage_LineFilter_ProcessYUV(unsigned char* frame, int width, int height);
