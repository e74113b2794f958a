#include "third/VCodecWrapper/VCodecTable.h"

#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"
#include "third/VCodecWrapper/ffmpeg/H264Encoder.h"
#include "third/VCodecWrapper/openh264/VideoDecoderOpenH264.h"
#include "third/VCodecWrapper/openh264/VideoEncoderOpenH264.h"
#include "third/VCodecWrapper/x264/X264Entries.h"

// Each row: Info, EncOpen, EncFrameEnc, EncConfig, EncClose, DecOpen, DecFrameDec, DecClose and
// five reserved words.
const VideoCodecDllEx g_VideoCodecEx[] = {
    {OpenH264CodecInfo_VCodecWraper, OpenH264EncoderOpen_VCodecWraper, OpenH264EncoderFrameEnc_VCodecWraper,
     OpenH264EncoderConfig_VCodecWraper, OpenH264EncoderClose_VCodecWraper, OpenH264DecoderOpen_VCodecWraper,
     OpenH264DecoderFrameDec_VCodecWraper, OpenH264DecoderClose_VCodecWraper, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {X264EncoderInfo_VCodecWraper, X264EncoderOpen_VCodecWraper, X264EncoderFrameEnc_VCodecWraper,
     X264EncoderConfig_VCodecWraper, X264EncoderClose_VCodecWraper, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr},
    {FFVtbhwH264EncoderInfo, FFVtbhwH264EncoderOpen, FFHwEncoderFrameEnc, FFHwEncoderConfig, FFHwEncoderClose,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {FFVtbhwH265EncoderInfo, FFVtbhwH265EncoderOpen, FFHwEncoderFrameEnc, FFHwEncoderConfig, FFHwEncoderClose,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {FFSoftH264DecoderInfo, nullptr, nullptr, nullptr, nullptr, FFSoftH264DecoderOpen, FFSoftDecoderFrameDec,
     FFDecoderClose, nullptr, nullptr, nullptr, nullptr, nullptr},
    {FFSoftH265DecoderInfo, nullptr, nullptr, nullptr, nullptr, FFSoftH265DecoderOpen, FFSoftDecoderFrameDec,
     FFDecoderClose, nullptr, nullptr, nullptr, nullptr, nullptr},
    {FFWmv9DecoderInfo, nullptr, nullptr, nullptr, nullptr, FFWmv9DecoderOpen, FFSoftDecoderFrameDec, FFDecoderClose,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {FFVp8DecoderInfo, nullptr, nullptr, nullptr, nullptr, FFVp8DecoderOpen, FFSoftDecoderFrameDec, FFDecoderClose,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {FFVp9DecoderInfo, nullptr, nullptr, nullptr, nullptr, FFVp9DecoderOpen, FFSoftDecoderFrameDec, FFDecoderClose,
     nullptr, nullptr, nullptr, nullptr, nullptr},
};
const int g_nCodecCountEx = int(sizeof g_VideoCodecEx / sizeof g_VideoCodecEx[0]);
static_assert(sizeof g_VideoCodecEx / sizeof g_VideoCodecEx[0] == 9, "nine plug-in rows");

extern "C" int ZMVCodecGetCountEx_VCodecWraper(int* count) {
    if (count != nullptr) *count = g_nCodecCountEx;
    return 0;
}

extern "C" int ZMVCodecGetInfoEx_VCodecWraper(int index, VideoCodecDllEx* row) {
    if (row == nullptr || index < 0 || index >= g_nCodecCountEx) return kVCodecInvalidArg;
    *row = g_VideoCodecEx[index];
    return 0;
}
