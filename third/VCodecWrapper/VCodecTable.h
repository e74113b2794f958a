// The table of compiled-in video codec plug-ins and the exported functions that hand it out. The
// codec loader (ZODudu/WVideo/VideoCode/VideoCodecLoader.h) reads it once, row by row.
//
// Rows, in order: OpenH264 encoder and decoder, x264 encoder, VideoToolbox H.264 and H.265
// encoders through FFmpeg, FFmpeg H.264, H.265, WMV9, VP8 and VP9 decoders.
#pragma once

#include "third/VCodecWrapper/VCodecWrapper.h"

// 0x80070057: a row index out of range or a null output.
inline constexpr int32_t kVCodecInvalidArg = int32_t(0x80070057u);

extern const VideoCodecDllEx g_VideoCodecEx[];
extern const int g_nCodecCountEx;  // 9

extern "C" {
// Writes the row count through count when it is not null; returns 0.
int ZMVCodecGetCountEx_VCodecWraper(int* count);
// Copies row `index` to *row and returns 0; kVCodecInvalidArg for a bad index or a null row.
int ZMVCodecGetInfoEx_VCodecWraper(int index, VideoCodecDllEx* row);
}
