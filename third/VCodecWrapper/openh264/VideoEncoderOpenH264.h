// The scalable H.264 encoder over OpenH264: Video_Encoder_Param mapped onto OpenH264's extended
// parameters, one output of a Video_Code_Frame2 per spatial layer (layer 1, the smallest, in
// output 0). An encoder belongs to one thread; nothing here takes a lock.
#pragma once

#include <cstdint>

#include "third/VCodecWrapper/VCodecWrapper.h"

#include <wels/codec_api.h>

class CVideoEncoderOpenH264 {
public:
    static constexpr int kMaxLayers = 4;

    CVideoEncoderOpenH264() = default;
    virtual ~CVideoEncoderOpenH264();
    CVideoEncoderOpenH264(const CVideoEncoderOpenH264&) = delete;
    CVideoEncoderOpenH264& operator=(const CVideoEncoderOpenH264&) = delete;

    // New settings: the encoder is made again from them (the stream restarts with an IDR picture).
    virtual bool Config(const Video_Encoder_Param* param);
    // Encodes one I420 picture. Each output's nOutDataLen is its capacity on entry; a layer that
    // does not fit is refused (false, logged). False for a skipped picture.
    virtual bool Compress(Video_Code_Frame2& frame);
    virtual void StopCompress();
    // "I420" pictures; 1 to 4 spatial layers.
    virtual bool StartCompress(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param);

    // Encoder threads for a picture size: 2 above 640 x 480 pixels, else 1.
    static int ThreadCount(int width, int height);
    // For inspection: the parameters the encoder was initialised with.
    const SEncParamExt& EncoderParams() const { return m_encParam; }

private:
    bool ConfigEncoderParams();

    tagBITMAPINFOHEADER m_format{};
    Video_Encoder_Param m_param{};
    ISVCEncoder* m_pEncoder = nullptr;
    SEncParamExt m_encParam{};
    uint8_t* m_pLayerBuf[kMaxLayers] = {};
    uint32_t m_nLayerCapacity[kMaxLayers] = {};
    int32_t m_nLayerBytes[kMaxLayers] = {};
    uint32_t m_nFrames = 0;
};

// OpenH264's trace sink for encoders and decoders: every message is discarded.
void libopenh264_trace_callback(void* context, int level, const char* message);

// Plug-in entries of the OpenH264 row (the decoder entries are in VideoDecoderOpenH264.h).
VideoCodecPluginInfoEx* OpenH264CodecInfo_VCodecWraper(VideoCodecPluginInfoEx* info);
void* OpenH264EncoderOpen_VCodecWraper(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format);
int32_t OpenH264EncoderFrameEnc_VCodecWraper(void* encoder, Video_Code_Frame2* frame);
int32_t OpenH264EncoderConfig_VCodecWraper(void* encoder, EncConfigType type, const void* value);
void OpenH264EncoderClose_VCodecWraper(void* encoder);
