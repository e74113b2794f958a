// The audio and video device parameters the device and render adaptors hand to the screens:
// the capture and encoder settings of a camera (joined in Video_CapEnc_ParamObj, which the
// local-video view model keeps as its camera configuration), the PCM format of the playback
// path and the state of one video render. Plain records: numbers start at 0, flags at false; the
// conversions from and to the core's records are the adaptors'.
#pragma once

#include <cstdint>
#include <memory>

// The capture part of a camera's settings.
class Video_Capture_ParamObj {
public:
    int32_t nCapDevIndex = 0;      // capture device number
    int32_t nWidth = 0;            // pixels
    int32_t nHeight = 0;
    int32_t nFrameRate = 0;        // captured frames per second
    int32_t nVideoInputIndex = 0;  // input of the device
    int32_t nVideoStandand = 0;    // video standard of the input
    bool bVideoDenoise = false;
    bool bVFlip = false;           // flipped vertically
    int32_t nVideoCsp = 0;         // colour-space code of the captured frames
};

// The encoder part of a camera's settings.
class Video_Encoder_ParamObj {
public:
    int32_t nEncoderID = 0;
    int32_t nEncoderMode = 0;
    int32_t nFrameRate = 0;        // encoded frames per second
    int32_t nVBRQuality = 0;
    int32_t nQuality = 0;
    int32_t nBitRate = 0;
    int32_t nKeyFrameInterval = 0; // frames between key frames
};

// A camera's capture and encoder settings; a new one holds both parts, so it can be filled at
// once.
class Video_CapEnc_ParamObj {
public:
    std::shared_ptr<Video_Capture_ParamObj> videoCaptureParamObj = std::make_shared<Video_Capture_ParamObj>();
    std::shared_ptr<Video_Encoder_ParamObj> videoEncoderParamObj = std::make_shared<Video_Encoder_ParamObj>();
};

// A PCM format, member for member the published WAVEFORMATEX.
class WaveFormatExObj {
public:
    uint16_t wFormatTag = 0;       // 1: PCM
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;      // bytes of one sample of every channel
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;           // bytes of extra format data
};

// The state of one video render.
class VideoRender_StateObj {
public:
    int32_t nFrameRate = 0;
    int32_t nBitrate = 0;
    int32_t nEncoderID = 0;
    uint64_t dwWidth = 0;          // from the core's 32-bit values
    uint64_t dwHeight = 0;
};
