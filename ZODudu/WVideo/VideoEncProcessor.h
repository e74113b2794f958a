// One video encoder opened through the codec API (VideoCode/VideoCoder.h): opens it with the
// key-frame interval from the configuration, encodes one picture at a time into per-layer output
// buffers with the frame header (VideoFrameHeader.h) in front of each layer, and replaces a
// failing hardware encoder by what the codec API opens once that codec id is marked unsupported.
//
// Output buffers: the caller hands, in a Video_Code_Frame2, pOutBuf[i] = the start of layer i's
// buffer and nOutDataLen[i] = its capacity. The header goes at the start (13 bytes for layer 0:
// the 8-byte word and the SVC item; 8 for the others) and the encoder writes behind it. On
// success nOutDataLen[i] = header + data for each layer, 0 above the layer count.
//
// Failures: a frame of the wrong length, no open encoder, or a software encoder's failure drop
// the frame (false). A hardware encoder's first 5 failures drop their frames; the next failure
// marks its codec id unsupported, reopens with the same format and settings, and encodes that
// frame again. Successful frames do not clear the count.
//
// No lock: the encoder thread calls it under its own lock.
#pragma once

#include <cstdint>

#include "ZODudu/WVideo/VideoCode/VideoCoder.h"
#include "ZODudu/WVideo/VideoParam.h"

namespace WVideo {

class CVideoEncProcessor {
public:
    static constexpr int kMaxLayers = 8;
    static constexpr int kHardwareFailuresKept = 5;
    static constexpr uint32_t kDefaultKeyIntervalSeconds = 2;

    // media: read the key-frame interval from "avcore.media.keyframe.interval" instead of
    // "avcore.video.keyframe.interval".
    explicit CVideoEncProcessor(bool media = false);
    virtual ~CVideoEncProcessor();
    CVideoEncProcessor(const CVideoEncProcessor&) = delete;
    CVideoEncProcessor& operator=(const CVideoEncProcessor&) = delete;

    bool Create() { return true; }
    void Destroy() { CloseEncoder(); }

    // Closes the encoder and opens one for the format and settings; true when one is open, with
    // its codec id written to codecId (when given).
    bool SetParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param, int* codecId);
    // Encodes one picture; true on success (the frame's key flag then tells a key frame).
    bool Process(Video_Code_Frame2& frame);
    void CloseEncoder();
    // One-frame duration = 1000 / frameRate ms for 1 to 60, else 66. Returns 1.
    int SetEncOneFrameDuration(uint32_t frameRate);

    bool IsOpen() const { return VIDEO_Codec_IsValid(m_handle); }
    bool IsHardware() const { return m_bHardware; }
    int CodecId() const { return m_codecId; }
    uint32_t OneFrameDuration() const { return m_oneFrameMs; }
    int FailureCount() const { return m_failures; }
    // The settings as opened (one layer filled in, the key interval in frames, the codec id).
    const Video_Encoder_Param& Param() const { return m_param; }
    const tagBITMAPINFOHEADER& Format() const { return m_format; }

private:
    bool Compress(Video_Code_Frame2& frame, const Video_Code_Frame2& given, uint32_t now);

    VCodecHandle m_handle{};
    tagBITMAPINFOHEADER m_format{};
    uint32_t m_oneFrameMs = 66;
    uint8_t m_codecId = 0;
    Video_Encoder_Param m_param{};
    bool m_bHardware = false;
    int m_failures = 0;
    bool m_bMedia;
};

}  // namespace WVideo

// The same as CVideoEncProcessor::SetEncOneFrameDuration; a null processor is ignored.
void WVideo_EncProcessor_SetEncOneFrameDuration(void* processor, unsigned frameRate);
