// Plug-in entries of the x264 row, apart from the encoder class so that the plug-in table can
// name them without x264.h (whose NAL unit names clash with OpenH264's).
#pragma once

#include "third/VCodecWrapper/VCodecWrapper.h"

VideoCodecPluginInfoEx* X264EncoderInfo_VCodecWraper(VideoCodecPluginInfoEx* info);
void* X264EncoderOpen_VCodecWraper(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format);
int32_t X264EncoderFrameEnc_VCodecWraper(void* encoder, Video_Code_Frame2* frame);
int32_t X264EncoderConfig_VCodecWraper(void* encoder, EncConfigType type, const void* value);
void X264EncoderClose_VCodecWraper(void* encoder);
