// An FFmpeg encoder with a hardware back end (CH264Encoder), and the plug-in entries of the two
// hardware encoder rows, which reach VideoToolbox through FFmpeg's "h264_videotoolbox" and
// "hevc_videotoolbox". Those encoders are absent from this platform's FFmpeg, so the rows fail
// their open as with hardware encoding off; FFHwEncoderUseSoftwareStandIns lets tests run the
// class on "libx264" / "libx265" in their place.
//
// An encoder belongs to one thread; nothing here takes a lock. The platform-context slot of
// FFHwEncoderConfig is an atomic pointer.
#pragma once

#include <cstdint>

#include "third/VCodecWrapper/VCodecWrapper.h"

struct AVBufferRef;
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// The back end an encoder is started with.
enum _AVCODER_ID : int32_t {
    AVCODER_ID_VTB_H264 = 1,
    AVCODER_ID_VTB_H265 = 2,
    AVCODER_ID_QSV_H264 = 3,
    AVCODER_ID_QSV_H265 = 4,
    AVCODER_ID_NVENC_H264 = 5,
    AVCODER_ID_NVENC_H265 = 6,
    AVCODER_ID_VAAPI_H264 = 9,
    AVCODER_ID_VAAPI_H265 = 10,
    AVCODER_ID_AMF_H264 = 11,
    AVCODER_ID_AMF_H265 = 12,
    AVCODER_ID_MEDIACODEC_H264 = 13,
    AVCODER_ID_MEDIACODEC_H265 = 14,
};

class CH264Encoder {
public:
    CH264Encoder() = default;
    virtual ~CH264Encoder();
    CH264Encoder(const CH264Encoder&) = delete;
    CH264Encoder& operator=(const CH264Encoder&) = delete;

    // Applies settings to the codec context (also on an open encoder); modes 0, 1 and 2 only.
    virtual bool Config(const Video_Encoder_Param* param);
    // Encodes one picture of the input format into output 0, whose nOutDataLen[0] is its capacity
    // on entry (a packet that does not fit is dropped, logged, 0 bytes).
    virtual bool Compress(Video_Code_Frame2& frame);
    virtual void StopCompress();
    // "I420", "IYUV", "YV12", "NV12" or "NV21" pictures of an even size.
    virtual bool StartCompress(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param, _AVCODER_ID id);
    // Stores a platform context; nothing on this platform reads it.
    virtual bool SetJavaVM(void* vm);

    // The FFmpeg encoder name of a back end, or null.
    static const char* FindCodecNameByID(int id);
    // For inspection: the codec context (null when stopped).
    const AVCodecContext* CodecContext() const { return m_pavctx; }

private:
    bool PrepareVaapiHWFrame();

    tagBITMAPINFOHEADER m_format{};
    uint8_t* m_pChroma = nullptr;
    AVBufferRef* m_pHwDevice = nullptr;
    AVFrame* m_pavframe = nullptr;
    AVFrame* m_phwFrame = nullptr;
    const AVCodec* m_pCodec = nullptr;
    AVCodecContext* m_pavctx = nullptr;
    AVPacket* m_pPacket = nullptr;
    uint64_t m_nFramesSent = 0;
    uint64_t m_nPacketsReceived = 0;
    uint32_t m_nImageSize = 0;
    bool m_bOpened = false;
    Video_Encoder_Param m_param{};
    _AVCODER_ID m_id = AVCODER_ID_VTB_H264;
    int m_swPixFmt = 0;
    void* m_pPlatformContext = nullptr;
};

// Test hook: while on, back ends 1 and 2 use "libx264" and "libx265" (tuned for no delay).
void FFHwEncoderUseSoftwareStandIns(bool on);

// Plug-in entries of the hardware encoder rows.
VideoCodecPluginInfoEx* FFVtbhwH264EncoderInfo(VideoCodecPluginInfoEx* info);
VideoCodecPluginInfoEx* FFVtbhwH265EncoderInfo(VideoCodecPluginInfoEx* info);
void* FFVtbhwH264EncoderOpen(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format);
void* FFVtbhwH265EncoderOpen(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format);
int32_t FFHwEncoderFrameEnc(void* encoder, Video_Code_Frame2* frame);
// Type 0: new settings (Config); type 1: stores a platform context (1, or 0 for null); else 0.
int32_t FFHwEncoderConfig(void* encoder, EncConfigType type, const void* value);
void FFHwEncoderClose(void* encoder);
// The platform context last stored through FFHwEncoderConfig type 1.
void* FFHwEncoderPlatformContext();
